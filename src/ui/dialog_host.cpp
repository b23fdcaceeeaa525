/*
 * Decides which DialogHost answers the program's modal dialogs and supplies two hosts that need no
 * person: a headless one that shows nothing, and an unattended one that ends a dialog at once with
 * a fixed answer. dialog_host() gives the installed host or falls back to the static headless one,
 * so callers get a reference and need no null test. The base class bodies are the headless answers
 * of the functions that are not pure virtual. The unattended host reports through the ui_note
 * functions and, for the text editor, drives the editor itself to its end.
 */
#include "ui/dialog_host.h"

#include <string>

#include "ui/dlg_template.h"
#include "ui/editor.h"
#include "ui/list_editor.h"
#include "ui/unattended.h"

namespace drav {

namespace {

// No toolkit: nothing can be shown.
class HeadlessDialogHost : public DialogHost {
public:
    int message_box(WindowHandle, MessageBoxType, std::string_view, std::string_view) override {
        return kDlgFailed;
    }
    // 1 is the answer for a cancel, and the path string stays as the caller passed it.
    int file_dialog(const FileDialogRequest&, std::string&) override { return 1; }
    bool choose_colour(WindowHandle, std::string_view, SystemColour&, CustomColours&) override {
        return false;
    }
    int button_menu(const ButtonMenuRequest&) override { return -1; }
    void popup_menu(const std::vector<std::string>&, const std::vector<std::int32_t>&,
                    bool) override {}
    int template_dialog(const DialogTemplate&, const DialogProc&) override { return -1; }
};

HeadlessDialogHost g_headless;
DialogHost* g_host = nullptr;

}  // namespace

int DialogHost::edit_text(TextEditor&) { return -1; }
int DialogHost::edit_list(ListEditor&) { return -1; }
bool DialogHost::clipboard_text(std::string&) { return false; }
void DialogHost::set_clipboard_text(std::string_view) {}
DialogMetrics DialogHost::dialog_metrics() { return dlg_default_metrics(); }
bool DialogHost::print_dialog(PrinterSetup&) { return false; }

// ---- The unattended host -----------------------------------------------------------

int UnattendedDialogHost::message_box(WindowHandle, MessageBoxType type, std::string_view message,
                                      std::string_view caption) {
    // OK stands for the warning, information and OK/Cancel boxes; the two types below replace it.
    int answer = kDlgOk;
    std::string_view shown = "OK";
    if (type == MessageBoxType::yes_no) {
        answer = kDlgYes;
        shown = "Yes";
    } else if (type == MessageBoxType::retry_cancel) {
        answer = kDlgCancel;
        shown = "Cancel";
    }
    // Caption and message are noted as one line, "Caption: message". Line breaks become blanks one
    // for one, so "\r\n" leaves two.
    std::string text(caption);
    if (!text.empty()) text += ": ";
    text += message;
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    if (answer == kDlgCancel)
        ui_note_declined(text, shown);
    else
        ui_note_answer(text, shown);
    return answer;
}

int UnattendedDialogHost::file_dialog(const FileDialogRequest& request, std::string&) {
    ui_note_declined(request.title, "Cancel");
    return 1;
}

bool UnattendedDialogHost::choose_colour(WindowHandle, std::string_view title, SystemColour&,
                                         CustomColours&) {
    ui_note_declined(title, "Cancel");
    return false;
}

int UnattendedDialogHost::edit_text(TextEditor& editor) {
    // The text the person would have read, under its title with the end a
    // time-out gives (none set: Cancel).
    if (editor.timeout_seconds() > 0)
        ui_note_answer(editor.title(), "time-out");
    else
        ui_note_declined(editor.title(), "Cancel");
    // Lines at the end that are empty or hold only spaces are not noted; an empty line also gives
    // npos. Blank lines between others are kept.
    std::int32_t lines = editor.line_count();
    while (lines > 0 && editor.line_text(lines - 1).find_first_not_of(' ') == std::string::npos)
        --lines;
    for (std::int32_t line = 0; line < lines; ++line) ui_note_line(editor.line_text(line));
    if (editor.timeout_seconds() > 0) {
        editor.time_out();
    } else {
        editor.press(kEdButtonCancel);
    }
    // The editor has the last word: if it has not ended after the time-out or the Cancel press,
    // the answer is that of a dialog not shown.
    return editor.ended() ? 0 : -1;
}

int UnattendedDialogHost::edit_list(ListEditor& editor) {
    ui_note_declined(editor.title(), "Cancel");
    return -1;
}

int UnattendedDialogHost::button_menu(const ButtonMenuRequest& request) {
    ui_note_declined(request.title, "Exit");
    return kDlgIdCancel;
}

void UnattendedDialogHost::popup_menu(const std::vector<std::string>&,
                                      const std::vector<std::int32_t>&, bool) {}

int UnattendedDialogHost::template_dialog(const DialogTemplate& tmpl, const DialogProc&) {
    ui_note_declined(tmpl.title, "Cancel");
    return -1;
}

bool UnattendedDialogHost::print_dialog(PrinterSetup& printer) {
    // A set-up that already writes the file the command named is what a
    // person would confirm: the file is written.  Without one nobody can
    // choose a printer.
    const std::string file = printer.pdf_file();
    if (!file.empty()) {
        ui_note_answer("Print set-up: PDF file " + file, "OK");
        return true;
    }
    ui_note_declined("Print set-up", "Cancel");
    return false;
}

DialogHost& dialog_host() { return g_host != nullptr ? *g_host : g_headless; }

// The previous pointer is returned as it was, nullptr included, so installing it again brings back
// the headless host. ScopedDialogHost relies on this when scopes nest.
DialogHost* dialog_host_install(DialogHost* host) {
    DialogHost* previous = g_host;
    g_host = host;
    return previous;
}

}  // namespace drav
