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

    // The user's work in the text editor: acts on the editor (keys, clicks,
    // buttons) and should leave it ended; an editor left open is noted in
    // errors and cancelled.  Dialogs the editor opens take the next steps.
    struct EditTextStep {
        std::function<void(TextEditor&)> user;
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

    // Expect a message box of type; answer it with answer.
    void expect_message_box(MessageBoxType type, int answer,
                            std::optional<std::string> message = std::nullopt);
    // Expect a file chooser; choose the path, or cancel with nullopt.
    void expect_file_dialog(std::optional<std::string> chosen);
    // Expect a colour chooser; choose the colour, or cancel with nullopt.
    void expect_colour(std::optional<SystemColour> chosen,
                       std::function<void(CustomColours&)> edit_custom = {});

    // Expect the text editor; user acts in it.
    void expect_edit_text(std::function<void(TextEditor&)> user);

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
    bool clipboard_text(std::string& text) override;
    void set_clipboard_text(std::string_view text) override;

    int button_menu(const ButtonMenuRequest& request) override;
    void popup_menu(const std::vector<std::string>& labels, const std::vector<std::int32_t>& ids,
                    bool right_button) override;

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
