/*
 * Swaps three callbacks of the shared spawn services for ones acting on the host's main window,
 * and puts the saved ones back on destruction. The callbacks hold the host by reference, so it
 * must outlive this object; nested objects must end in reverse order of creation.
 */
#include "platform/gui/spawn_window_qt.h"

#include <QApplication>

#include "platform/gui/main_window_qt.h"
#include "shell/system_spawn.h"

namespace drav::gui {

ScopedQtSpawnWindow::ScopedQtSpawnWindow(QtWindowHost& host) {
    SpawnServices& s = spawn_services();
    minimised_ = s.window_minimised;
    hide_ = s.hide_window;
    show_ = s.show_window;
    s.window_minimised = [&host] {
        const MainWindow* w = host.window();
        return w != nullptr && w->isMinimized();
    };
    s.hide_window = [&host] {
        if (MainWindow* w = host.window()) {
            w->hide();
            // Handles pending events before returning to the caller.
            QApplication::processEvents();
        }
    };
    s.show_window = [&host] {
        if (MainWindow* w = host.window()) {
            w->show();
            w->raise();
            w->activateWindow();
            QApplication::processEvents();
        }
    };
}

ScopedQtSpawnWindow::~ScopedQtSpawnWindow() {
    SpawnServices& s = spawn_services();
    s.window_minimised = minimised_;
    s.hide_window = hide_;
    s.show_window = show_;
}

}  // namespace drav::gui
