#include "ui/scripted_dialog_host.h"

#include "ui/editor.h"
#include "ui/events.h"

namespace drav {

namespace {

const char* type_name(MessageBoxType type) {
    switch (type) {
        case MessageBoxType::warning: return "warning";
        case MessageBoxType::information: return "information";
        case MessageBoxType::ok_cancel: return "ok_cancel";
        case MessageBoxType::yes_no: return "yes_no";
        case MessageBoxType::retry_cancel: return "retry_cancel";
    }
    return "?";
}

}  // namespace

void ScriptedDialogHost::push_step(std::string kind, std::any step) {
    steps_.push_back({std::move(kind), std::move(step)});
}

void ScriptedDialogHost::expect_message_box(MessageBoxType type, int answer,
                                            std::optional<std::string> message) {
    push_step("message_box", MessageBoxStep{type, answer, std::move(message)});
}

void ScriptedDialogHost::expect_file_dialog(std::optional<std::string> chosen) {
    push_step("file_dialog", FileDialogStep{std::move(chosen)});
}

void ScriptedDialogHost::expect_colour(std::optional<SystemColour> chosen,
                                       std::function<void(CustomColours&)> edit_custom) {
    push_step("colour", ColourStep{chosen, std::move(edit_custom)});
}

void ScriptedDialogHost::expect_edit_text(std::function<void(TextEditor&)> user) {
    push_step("edit_text", EditTextStep{std::move(user)});
}

int ScriptedDialogHost::edit_text(TextEditor& editor) {
    editor_titles.push_back(editor.title());
    std::optional<EditTextStep> step = take<EditTextStep>("edit_text");
    if (!step) return -1;
    if (step->user) step->user(editor);
    if (!editor.ended()) {
        errors.push_back("the text editor was left open");
        editor.press(kEdButtonCancel);
    }
    return 0;
}

bool ScriptedDialogHost::clipboard_text(std::string& text) {
    if (!clipboard_readable) return false;
    text = clipboard;
    return true;
}

void ScriptedDialogHost::set_clipboard_text(std::string_view text) { clipboard = text; }

void ScriptedDialogHost::expect_button_menu(int choice, std::vector<int> focus,
                                            std::optional<ButtonMenuMove> move) {
    push_step("button_menu", ButtonMenuStep{choice, std::move(focus), move});
}

void ScriptedDialogHost::expect_popup_menu(std::optional<int> choice) {
    push_step("popup_menu", PopupMenuStep{choice});
}

int ScriptedDialogHost::message_box(WindowHandle owner, MessageBoxType type,
                                    std::string_view message, std::string_view caption) {
    message_boxes.push_back({owner, type, std::string(message), std::string(caption)});
    std::optional<MessageBoxStep> step = take<MessageBoxStep>("message_box");
    if (!step) return kDlgFailed;
    if (step->type != type) {
        errors.push_back(std::string("message box of type ") + type_name(type) +
                         ", the script expects " + type_name(step->type));
    }
    if (step->message && message.find(*step->message) == std::string_view::npos) {
        errors.push_back("message box \"" + std::string(message) + "\" does not hold \"" +
                         *step->message + "\"");
    }
    return step->answer;
}

int ScriptedDialogHost::file_dialog(const FileDialogRequest& request, std::string& chosen) {
    file_dialogs.push_back(request);
    std::optional<FileDialogStep> step = take<FileDialogStep>("file_dialog");
    if (!step || !step->chosen) return 1;
    chosen = *step->chosen;
    return 0;
}

bool ScriptedDialogHost::choose_colour(WindowHandle owner, std::string_view title,
                                       SystemColour& colour, CustomColours& custom) {
    colour_dialogs.push_back({owner, std::string(title), colour, custom});
    std::optional<ColourStep> step = take<ColourStep>("colour");
    if (!step || !step->chosen) return false;
    if (step->edit_custom) step->edit_custom(custom);
    colour = *step->chosen;
    return true;
}

int ScriptedDialogHost::button_menu(const ButtonMenuRequest& request) {
    button_menus.push_back(request);
    std::optional<ButtonMenuStep> step = take<ButtonMenuStep>("button_menu");
    if (!step || step->choice < 1) return -1;
    auto id_of = [&](int option) -> std::optional<int> {
        if (option < 1 || option > static_cast<int>(request.buttons.size())) {
            errors.push_back("button menu has no option " + std::to_string(option));
            return std::nullopt;
        }
        return request.buttons[static_cast<std::size_t>(option - 1)].id;
    };
    if (request.focus_changed) request.focus_changed(request.focus_id);
    for (int option : step->focus) {
        std::optional<int> id = id_of(option);
        if (id && request.focus_changed) request.focus_changed(*id);
    }
    if (step->move && request.moved)
        request.moved(step->move->x, step->move->y, step->move->base_x, step->move->base_y);
    std::optional<int> id = id_of(step->choice);
    return id ? *id : -1;
}

void ScriptedDialogHost::popup_menu(const std::vector<std::string>& labels,
                                    const std::vector<std::int32_t>& ids, bool right_button) {
    popup_menus.push_back({labels, ids, right_button});
    std::optional<PopupMenuStep> step = take<PopupMenuStep>("popup_menu");
    if (!step || !step->choice) return;
    const int choice = *step->choice;
    if (choice < 1 || choice > static_cast<int>(ids.size())) {
        errors.push_back("pop-up menu has no item " + std::to_string(choice));
        return;
    }
    main_window_proc(V_GET_HWND(), WindowMessage::kCommand, ids[static_cast<std::size_t>(choice - 1)],
                     0);
}

}  // namespace drav
