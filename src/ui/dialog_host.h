// What the dialog layer needs of a real toolkit.
//
// Every modal dialog of the program (message boxes, the file and colour
// choosers, and the prompt lists, forms, option menus and editors built on
// top of them) is shown through the installed DialogHost.  The Qt host lives
// in qt; tests install a ScriptedDialogHost (ui/scripted_dialog_host.h)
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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dlg_template.h"
#include "ui/vlib.h"

namespace drav {

class TextEditor;  // ui/editor.h
class ListEditor;  // ui/list_editor.h

// The message boxes: icon and buttons.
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

// The status of a command whose dialog could not be shown (no window, or the
// host refused it): "The dialog could not be shown".
constexpr StatusCode kDialogNotShown = 1213;

// One entry of a file chooser's filter: the text shown and the pattern that
// selects the files ("*.*" means every file, with or without an extension).
struct FileFilter {
    std::string description;
    std::string pattern;
    bool operator==(const FileFilter&) const = default;
};

// What a file chooser is to show.  Paths are POSIX paths: the dialog layer
// turns file specs into paths (os/path.h) before the host sees them.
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

// One push button of a button menu; position and size in dialog units
// (a horizontal dialog unit is a quarter of the horizontal dialog base unit,
// a vertical one an eighth of the vertical base unit).
struct DialogButton {
    int id = 0;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    std::string caption;  // "&" marks the mnemonic
    bool default_button = false;
};

// A button menu (ui/option_menu.h): a modal dialog with caption, system menu
// and modal frame, owned by the main window.
struct ButtonMenuRequest {
    std::string title;
    int x = 0;  // position of the client area relative to the main window's
    int y = 0;  // client area, dialog units
    int width = 0;   // client size, dialog units
    int height = 0;
    std::vector<DialogButton> buttons;
    int focus_id = 0;  // the button that has the focus at the start
    // The dialog procedure: the host calls focus_changed(id) whenever the
    // focus goes to another button (also at the start), and moved(x, y,
    // base_x, base_y) when the user moved the dialog, with the new position
    // of its client area in pixels relative to the main window's client area
    // and the host's dialog base units.
    std::function<void(int id)> focus_changed;
    std::function<void(int x, int y, int base_x, int base_y)> moved;
    // The host calls shown(x, y, w, h) once the menu is on the screen: its
    // outer rectangle (frame and caption included) in pixels relative to the
    // main window's client area.
    std::function<void(int x, int y, int w, int h)> shown;
};

// The printer that the print set-up dialog sets up: the toolkit's printer
// object behind what the scripted host needs of it.
class PrinterSetup {
public:
    virtual ~PrinterSetup() = default;
    // Print on the installed printer of that name.
    virtual void select_printer(const std::string& name) = 0;
    // Print into a PDF file at path (a POSIX path) instead.
    virtual void select_pdf_file(const std::string& path) = 0;
    // The PDF file the printer is set up to write; "" when it prints on a
    // printer.
    virtual std::string pdf_file() const { return {}; }
};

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

    // Show the text editor (ui/editor.h) and run it until editor.ended():
    // the user's keys, clicks and button presses go to the editor, whose
    // text, selection and focus the dialog shows; the time-out timer (when
    // editor.timeout_seconds() is above 0) calls editor.time_out().  0 when
    // the dialog ran, -1 when it could not be shown (headless).
    virtual int edit_text(TextEditor& editor);

    // Show the list editor (ui/list_editor.h), already started, and run it
    // until editor.ended(): the user's focus moves, typing, choices, clicks,
    // button presses and scrolling go to the editor, whose cells, focus and
    // first row the dialog shows.  0 when the dialog ran, -1 when it could
    // not be shown (headless).
    virtual int edit_list(ListEditor& editor);

    // The clipboard's text (UTF-8): true with the text, false when the
    // clipboard cannot be read (headless).
    virtual bool clipboard_text(std::string& text);
    // Put text on the clipboard (nothing headless).
    virtual void set_clipboard_text(std::string_view text);

    // Show the button menu modally; the identifier of the button pressed,
    // kDlgIdCancel for ESC or closing, -1 when it could not be shown.
    virtual int button_menu(const ButtonMenuRequest& request) = 0;

    // Track a pop-up menu of the labels at the mouse pointer, owned by the
    // main window (with the right button when right_button, else the left).
    // A chosen item is handed to the main window as a menu command
    // (main_window_proc, kCommand, its identifier); nothing when none is chosen.
    virtual void popup_menu(const std::vector<std::string>& labels,
                            const std::vector<std::int32_t>& ids, bool right_button) = 0;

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

    // Show the print set-up dialog for printer, modal, owned by the main
    // window: page range 1 to 1, one copy.  true when the user pressed OK
    // (printer then set up as chosen); false when the user cancelled or the
    // dialog could not be shown (headless, or a printer of another toolkit).
    virtual bool print_dialog(PrinterSetup& printer);
};

// The installed host (the headless one when none is installed).
DialogHost& dialog_host();
// Install host (nullptr: the headless host); returns the host installed
// before (nullptr when that was the headless one).  The caller keeps the host
// alive while it is installed.
DialogHost* dialog_host_install(DialogHost* host);

// The host of an unattended run (ui/unattended.h): nobody can answer, so no
// dialog waits.  Each dialog notes its text on the standard error stream and
// ends at once as a time-out or a person leaving it would end it: message
// boxes with OK (Yes for a question, Cancel for Retry/Cancel), the choosers
// cancelled, the print set-up confirmed when it writes the PDF file the
// command named and cancelled otherwise, a button menu closed (its exit option),
// the text editor timed out when it has a time-out and cancelled otherwise;
// dialogs built in memory and the list editor are not shown (-1, which
// their callers take as a cancel).  What waits for nobody (the layout
// metrics, the clipboard) is asked of inner.
class UnattendedDialogHost : public DialogHost {
public:
    explicit UnattendedDialogHost(DialogHost& inner) : inner_(inner) {}
    int message_box(WindowHandle owner, MessageBoxType type, std::string_view message,
                    std::string_view caption) override;
    int file_dialog(const FileDialogRequest& request, std::string& chosen) override;
    bool choose_colour(WindowHandle owner, std::string_view title, SystemColour& colour,
                       CustomColours& custom) override;
    int edit_text(TextEditor& editor) override;
    int edit_list(ListEditor& editor) override;
    bool clipboard_text(std::string& text) override { return inner_.clipboard_text(text); }
    void set_clipboard_text(std::string_view text) override { inner_.set_clipboard_text(text); }
    int button_menu(const ButtonMenuRequest& request) override;
    void popup_menu(const std::vector<std::string>& labels, const std::vector<std::int32_t>& ids,
                    bool right_button) override;
    DialogMetrics dialog_metrics() override { return inner_.dialog_metrics(); }
    int template_dialog(const DialogTemplate& tmpl, const DialogProc& proc) override;
    bool print_dialog(PrinterSetup& printer) override;

private:
    DialogHost& inner_;
};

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
