// The main window while a started program runs in the foreground: SYSTEM
// hides it (unless it is minimised) and shows it again afterwards.
#pragma once

#include <functional>

namespace drav::gui {

class QtWindowHost;

// Installs the Qt main window's minimised test, hide and show into the spawn
// services for its lifetime and puts the previous ones back afterwards.
class ScopedQtSpawnWindow {
public:
    explicit ScopedQtSpawnWindow(QtWindowHost& host);
    ~ScopedQtSpawnWindow();
    ScopedQtSpawnWindow(const ScopedQtSpawnWindow&) = delete;
    ScopedQtSpawnWindow& operator=(const ScopedQtSpawnWindow&) = delete;

private:
    std::function<bool()> minimised_;
    std::function<void()> hide_;
    std::function<void()> show_;
};

}  // namespace drav::gui
