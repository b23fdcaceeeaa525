// What the dialog layer needs of a real toolkit.
//
// Every modal dialog of the program (message boxes, the file and colour
// choosers, and the prompt lists, forms, option menus and editors built on
// top of them) is shown through the installed DialogHost.  The Qt host lives
// in platform/gui; tests install a ScriptedDialogHost (ui/scripted_dialog_host.h)
// that answers each dialog from a script, so no test needs a person.  Without
// an installed host the headless host answers every dialog as a platform
// failure: boxes give kDlgFailed, choosers report a cancel, dialogs built in
// memory -1.
//
// Dialogs that come later extend this class with further virtual functions
// (each with a headless answer in dialog_host.cpp and a scripted one).
//
// Main thread only.  A dialog runs its own modal loop: while it is open the
// program's message pump does not run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dlg_template.h"
#include "ui/vlib.h"

namespace drav {

// The four message boxes: icon and buttons.
enum class MessageBoxType {
    warning,      // warning icon, OK
    information,  // information icon, OK
    ok_cancel,    // question icon, OK and Cancel
    yes_no,       // question icon, Yes and No
    retry_cancel, // warning icon, Retry and Cancel
};

// The answers of a message box as the platform gives them; kDlgFailed when
// the box could not be shown.
constexpr int kDlgFailed = 0;
constexpr int kDlgOk = 1;
constexpr int kDlgCancel = 2;
constexpr int kDlgRetry = 4;
constexpr int kDlgYes = 6;
constexpr int kDlgNo = 7;

// One entry of a file chooser's filter: the text shown and the pattern that
// selects the files ("*.*" means every file, with or without an extension).
struct FileFilter {
    std::string description;
    std::string pattern;
    bool operator==(const FileFilter&) const = default;
};

// What a file chooser is to show.  Paths are POSIX paths: the dialog layer
// turns file specs into paths (platform/os/path.h) before the host sees them.
struct FileDialogRequest {
    WindowHandle owner = 0;     // 0: the main window
    std::string title;
    std::string directory;      // the directory to open in; empty: the current one
    std::string offered_name;   // the name offered in the name field; may be empty
    std::vector<FileFilter> filters;  // the first one is selected
    bool save = false;          // save chooser (any name) rather than open (existing file)
};

// The colour chooser's colours: red + 256 * green + 65536 * blue.
using SystemColour = std::uint32_t;
constexpr int kCustomColours = 16;
using CustomColours = std::array<SystemColour, kCustomColours>;

constexpr SystemColour system_colour(int r, int g, int b) {
    return static_cast<SystemColour>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}

class DialogHost {
public:
    virtual ~DialogHost() = default;

    // Show a message box owned by owner (0: the main window), centred on
    // the owner's client area and kept on the screen (dlg_centre_box); returns
    // when the user closed it, with kDlgOk, kDlgCancel, kDlgRetry, kDlgYes or
    // kDlgNo, or kDlgFailed when it could not be shown.
    virtual int message_box(WindowHandle owner, MessageBoxType type, std::string_view message,
                            std::string_view caption) = 0;

    // Show the file chooser; 0 with the chosen path in chosen, 1 when the
    // user cancelled or the chooser failed (chosen unchanged).  The open
    // chooser only accepts an existing file; neither changes the current
    // directory.
    virtual int file_dialog(const FileDialogRequest& request, std::string& chosen) = 0;

    // Show the colour chooser starting at colour, titled title, offering the
    // custom colours; true when the user chose a colour (colour then holds it
    // and custom the custom colours as the user left them); false on cancel
    // (both unchanged).
    virtual bool choose_colour(WindowHandle owner, std::string_view title, SystemColour& colour,
                               CustomColours& custom) = 0;

    // How texts are measured for the layout of dialogs built in memory
    // (ui/dlg_layout.h).  The default: dlg_default_metrics().
    virtual DialogMetrics dialog_metrics();

    // Show a dialog built in memory (ui/dlg_template.h), modal, owned by the
    // main window and placed (tmpl.x, tmpl.y) dialog units from its client
    // origin.  The host makes the controls, calls proc with the start event,
    // then reports what the user does until proc ends the dialog through
    // DialogView::end.  Returns the result given to end, or -1 when the
    // dialog could not be shown.
    virtual int template_dialog(const DialogTemplate& tmpl, const DialogProc& proc) = 0;
};

// The installed host (the headless one when none is installed).
DialogHost& dialog_host();
// Install host (nullptr: the headless host); returns the host installed
// before (nullptr when that was the headless one).  The caller keeps the host
// alive while it is installed.
DialogHost* dialog_host_install(DialogHost* host);

// Installs a host for the life of the object and then restores the previous one.
class ScopedDialogHost {
public:
    explicit ScopedDialogHost(DialogHost& host) : previous_(dialog_host_install(&host)) {}
    ~ScopedDialogHost() { dialog_host_install(previous_); }
    ScopedDialogHost(const ScopedDialogHost&) = delete;
    ScopedDialogHost& operator=(const ScopedDialogHost&) = delete;

private:
    DialogHost* previous_;
};

}  // namespace drav
