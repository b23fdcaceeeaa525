/*
 * Starts the Qt application, installs the window, glyph, dialog and printing services around one
 * call of the program, and removes them afterwards. The environment is settled before QApplication
 * exists, because Qt chooses its platform there; the platform it chose then decides which dialog
 * host is installed.
 */
#include "qt/program_qt.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "qt/dialog_host_qt.h"
#include "qt/glyph_provider_qt.h"
#include "qt/main_window_qt.h"
#include "qt/print_qt.h"
#include "ui/dialog_host.h"
#include "ui/unattended.h"
#include "ui/vlib.h"
#include "ui/window_host.h"

namespace drav::gui {

namespace {

// A variable that is set but empty counts as not set.
bool set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

}  // namespace

int run_with_qt(int& argc, char** argv, void (*program)()) {
    if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        std::fputs("DRAV: no display found; the main window is made offscreen.\n", stderr);
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // A window nobody sees: nobody can answer the program either.
    const QString platform = QGuiApplication::platformName();
    const bool unattended = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    ui_set_unattended(unattended);
    QtWindowHost host;
    WindowHost* previous_host = window_host_install(&host);
    auto previous_glyphs = v_install_glyph_provider(std::make_shared<QtGlyphProvider>());
    // The window is asked for at each dialog, not now, since the program has not run yet.
    QtDialogHost dialogs([&host]() -> QWidget* { return host.window(); });
    UnattendedDialogHost no_dialogs(dialogs);
    DialogHost* previous_dialogs =
        dialog_host_install(unattended ? static_cast<DialogHost*>(&no_dialogs) : &dialogs);
    {
        // The inner block puts the printing hooks back before the dialog host is removed.
        ScopedQtPrinting printing;
        program();
    }
    // The installed hosts are locals of this function, so the old ones must be back before it
    // returns.
    dialog_host_install(previous_dialogs);
    v_install_glyph_provider(previous_glyphs);
    window_host_install(previous_host);
    ui_set_unattended(false);
    return 0;
}

}  // namespace drav::gui
