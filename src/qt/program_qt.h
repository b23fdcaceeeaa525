// Running the program on Qt: the application object, the window host, the
// glyph provider, the dialog host, the printing routines and the main
// window's hide and show for SYSTEM.  The header itself needs no Qt.
#pragma once

namespace drav::gui {

// Create the application (QApplication::exec is never called: the program
// pumps the events itself), install the Qt window host, the Qt glyph
// provider, the Qt dialog host, the Qt printing and the window's hide and
// show for SYSTEM, run program, and take them down again.
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY set, and no
// QT_QPA_PLATFORM chosen) the window is made offscreen, with a note on the
// standard error.  A window made offscreen (or on the "minimal" platform) is
// seen by nobody: the run is unattended (ui/unattended.h) and the dialogs go
// to the unattended dialog host.  Returns 0.
int run_with_qt(int& argc, char** argv, void (*program)());

}  // namespace drav::gui
