// A dialog host for tests: each dialog is answered from a script.
//
// The script is one queue of steps, taken in order: every dialog shown takes
// the next step, which names the kind of dialog expected and its answer.  A
// dialog of another kind than the next step expects, or one shown when the
// script is used up, is noted in `errors` and answered as a platform failure
// (kDlgFailed, or a cancel).  Every dialog shown is recorded.  A test ends
// with EXPECT_TRUE(host.errors.empty()) and EXPECT_EQ(host.remaining(), 0).
//
// Later dialogs add their own kinds: a step type of their own, an expect_...
// function that calls push_step, and an override that calls take<Step>.
#pragma once

#include <any>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialog_host.h"

namespace drav {

// A dialog built in memory, worked the way a person works it: each action
// reports to the dialog procedure the events a toolkit reports (the focus
// leaving one control and entering the next, a selection, a click), and the
// procedure acts on the controls through DialogView.  Actions on a dialog
// that has ended do nothing; an action the dialog cannot take (a control
// that does not exist, is hidden or disabled, or cannot take the focus) is
// noted in `errors`.
class ScriptedDialog : public DialogView {
public:
    ScriptedDialog(DialogTemplate tmpl, DialogProc proc, WindowHandle window);

    // ---- What a person does ------------------------------------------------
    // Move the focus to a control (a click into it, or the keyboard).
    void focus(std::int32_t id);
    // Focus an edit field or combo and replace its text.
    void type(std::int32_t id, std::string_view text);
    // Focus a drop-down list or combo and pick entry index.
    void choose(std::int32_t id, std::int32_t index);
    // Click a button: it takes the focus first (when the focus is then taken
    // back, as after a failed check, the click is lost); check boxes toggle,
    // radio buttons switch on and the others of their run off.
    void click(std::int32_t id);
    // ENTER: clicks the focused push button, else OK; no focus change.
    void press_enter();
    // ESC: Cancel.
    void press_escape();
    // TAB: the focus moves to the next tab stop that can take it.
    void tab();
    // The timer started by the procedure runs out.
    void time_out();

    // ---- What the dialog shows ------------------------------------------------
    const DialogTemplate& tmpl() const { return tmpl_; }
    std::int32_t focused() const { return focus_; }
    bool ended() const { return ended_; }
    std::int32_t result() const { return result_; }
    // Milliseconds of the running timer; -1 when none runs.
    std::int32_t timer() const { return timer_; }
    std::vector<std::string> items(std::int32_t id) const;
    // The control whose text was selected last (0 none).
    std::int32_t text_selected() const { return selected_; }
    std::vector<std::string> errors;

    // ---- DialogView -------------------------------------------------------------
    WindowHandle window() const override { return window_; }
    std::string text(std::int32_t id) const override;
    void set_text(std::int32_t id, std::string_view text) override;
    bool checked(std::int32_t id) const override;
    void set_checked(std::int32_t id, bool on) override;
    std::int32_t list_count(std::int32_t id) const override;
    std::string list_item(std::int32_t id, std::int32_t index) const override;
    std::int32_t list_selection(std::int32_t id) const override;
    void set_list_selection(std::int32_t id, std::int32_t index) override;
    bool add_list_item(std::int32_t id, std::string_view text) override;
    void set_focus(std::int32_t id) override;
    void select_text(std::int32_t id) override;
    void start_timer(std::int32_t milliseconds) override;
    void end(std::int32_t result) override;

    // Report the start event (the host does this once).
    void start();

private:
    struct Control {
        DialogControl def;
        std::string text;
        bool checked = false;
        std::vector<std::string> items;
        std::int32_t selection = -1;
    };
    Control* find(std::int32_t id);
    const Control* find(std::int32_t id) const;
    bool can_focus(const Control& c) const;
    bool move_focus(std::int32_t id);
    void report(DialogEvent::Kind kind, std::int32_t id);

    DialogTemplate tmpl_;
    DialogProc proc_;
    WindowHandle window_;
    std::vector<Control> controls_;
    std::int32_t focus_ = 0;
    std::int32_t timer_ = -1;
    std::int32_t selected_ = 0;
    bool ended_ = false;
    std::int32_t result_ = -1;
};

class ScriptedDialogHost : public DialogHost {
public:
    // ---- Steps --------------------------------------------------------------
    struct MessageBoxStep {
        MessageBoxType type = MessageBoxType::warning;
        int answer = kDlgOk;
        std::optional<std::string> message;  // when set: the message shown must contain it
    };
    struct FileDialogStep {
        std::optional<std::string> chosen;  // nullopt: the user cancels
    };
    struct ColourStep {
        std::optional<SystemColour> chosen;  // nullopt: the user cancels
        // Changes the user makes to the custom colours before choosing.
        std::function<void(CustomColours&)> edit_custom;
    };
    struct DialogStep {
        // What the person does once the dialog has started; the dialog must
        // have ended when it returns.
        std::function<void(ScriptedDialog&)> act;
    };

    // The user's work in the text editor: acts on the editor (keys, clicks,
    // buttons) and should leave it ended; an editor left open is noted in
    // errors and cancelled.  Dialogs the editor opens take the next steps.
    struct EditTextStep {
        std::function<void(TextEditor&)> user;
    };
    // The user's work in the list editor: acts on the editor and should
    // leave it ended; an editor left open is noted in errors and cancelled.
    struct EditListStep {
        std::function<void(ListEditor&)> user;
    };
    // A move of a button menu by the user: the new position of its client
    // area in pixels (relative to the main window's client area) and the
    // dialog base units the host reports with it.
    struct ButtonMenuMove {
        int x = 0;
        int y = 0;
        int base_x = 8;
        int base_y = 16;
    };
    struct ButtonMenuStep {
        // The option pressed, 1-based (1 is the exit button; ESC and closing
        // answer the same); 0 or less: the menu cannot be shown.
        int choice = 1;
        std::vector<int> focus;  // options the user moves the focus to first, 1-based
        std::optional<ButtonMenuMove> move;  // then the user moves the menu
    };
    struct PopupMenuStep {
        std::optional<int> choice;  // the item chosen, 1-based; nullopt: none
    };
    // The print set-up dialog: the user chooses PDF output into a file, or
    // an installed printer, or cancels (neither set).
    struct PrintDialogStep {
        std::optional<std::string> pdf_file;
        std::optional<std::string> printer;
        bool as_given = false;
    };

    // Expect a message box of type; answer it with answer.
    void expect_message_box(MessageBoxType type, int answer,
                            std::optional<std::string> message = std::nullopt);
    // Expect a file chooser; choose the path, or cancel with nullopt.
    void expect_file_dialog(std::optional<std::string> chosen);
    // Expect a colour chooser; choose the colour, or cancel with nullopt.
    void expect_colour(std::optional<SystemColour> chosen,
                       std::function<void(CustomColours&)> edit_custom = {});
    // Expect a dialog built in memory (a prompt list, a form ...); act works it.
    void expect_dialog(std::function<void(ScriptedDialog&)> act);

    // Expect the text editor; user acts in it.
    void expect_edit_text(std::function<void(TextEditor&)> user);

    // Expect the list editor; user acts in it.
    void expect_edit_list(std::function<void(ListEditor&)> user);

    // The clipboard: its text, and whether it can be read.
    std::string clipboard;
    bool clipboard_readable = true;

    // Expect a button menu: the focus starts where the menu puts it, moves to
    // the options in focus, the menu is moved when move is set, and choice
    // is pressed.
    void expect_button_menu(int choice, std::vector<int> focus = {},
                            std::optional<ButtonMenuMove> move = std::nullopt);
    // Expect a pop-up menu; choose the 1-based item (handed to the main
    // window as a menu command), or none with nullopt.
    void expect_popup_menu(std::optional<int> choice);
    // Expect the print set-up dialog; answer it with PDF output into the file
    // at path, or cancel with nullopt.
    void expect_print_dialog(std::optional<std::string> pdf_file);
    // Expect the print set-up dialog; choose the installed printer of that name.
    void expect_print_dialog_printer(std::string printer);
    // Expect the print set-up dialog; confirm it as it was set up.
    void expect_print_dialog_as_given();

    // Steps not yet taken.
    std::size_t remaining() const { return steps_.size(); }

    // ---- What was shown -----------------------------------------------------
    struct MessageBoxShown {
        WindowHandle owner = 0;
        MessageBoxType type = MessageBoxType::warning;
        std::string message;
        std::string caption;
    };
    struct ColourShown {
        WindowHandle owner = 0;
        std::string title;
        SystemColour colour = 0;
        CustomColours custom{};
    };
    std::vector<MessageBoxShown> message_boxes;
    std::vector<FileDialogRequest> file_dialogs;
    std::vector<std::string> editor_titles;
    // The PDF file each print set-up dialog was set up with ("" for none).
    std::vector<std::string> print_dialog_files;
    std::vector<ColourShown> colour_dialogs;
    std::vector<ButtonMenuRequest> button_menus;
    struct PopupShown {
        std::vector<std::string> labels;
        std::vector<std::int32_t> ids;
        bool right_button = false;
    };
    std::vector<PopupShown> popup_menus;
    // Kinds of every dialog shown, in order ("message_box", "file_dialog",
    // "colour", "button_menu", "popup_menu", and the kinds of later dialogs).
    // The templates of the dialogs built in memory.
    std::vector<DialogTemplate> dialogs;
    // Kinds of every dialog shown, in order ("message_box", "file_dialog",
    // "colour", "dialog", and the kinds of later dialogs).
    std::vector<std::string> shown;
    // Dialogs that did not match the script.
    std::vector<std::string> errors;

    // ---- DialogHost ---------------------------------------------------------
    int message_box(WindowHandle owner, MessageBoxType type, std::string_view message,
                    std::string_view caption) override;
    int file_dialog(const FileDialogRequest& request, std::string& chosen) override;
    bool choose_colour(WindowHandle owner, std::string_view title, SystemColour& colour,
                       CustomColours& custom) override;
    int edit_text(TextEditor& editor) override;
    int edit_list(ListEditor& editor) override;
    bool clipboard_text(std::string& text) override;
    void set_clipboard_text(std::string_view text) override;

    int button_menu(const ButtonMenuRequest& request) override;
    void popup_menu(const std::vector<std::string>& labels, const std::vector<std::int32_t>& ids,
                    bool right_button) override;
    // A dialog left open by its step, or one without a step, gives -1.
    int template_dialog(const DialogTemplate& tmpl, const DialogProc& proc) override;
    bool print_dialog(PrinterSetup& printer) override;

protected:
    void push_step(std::string kind, std::any step);
    // Note a dialog of kind as shown and take the next step, which must be of
    // that kind; nullopt (and an entry in errors) otherwise.
    template <class Step>
    std::optional<Step> take(const std::string& kind) {
        shown.push_back(kind);
        if (steps_.empty()) {
            errors.push_back("unexpected " + kind + ": the script is used up");
            return std::nullopt;
        }
        if (steps_.front().kind != kind) {
            errors.push_back("unexpected " + kind + ": the script expects " + steps_.front().kind);
            return std::nullopt;
        }
        std::any data = std::move(steps_.front().data);
        steps_.pop_front();
        if (const Step* step = std::any_cast<Step>(&data)) return *step;
        errors.push_back("step of kind " + kind + " holds another type");
        return std::nullopt;
    }

private:
    struct Step {
        std::string kind;
        std::any data;
    };
    std::deque<Step> steps_;
};

}  // namespace drav
