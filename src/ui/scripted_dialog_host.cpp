#include "ui/scripted_dialog_host.h"

namespace drav {

namespace {

const char* type_name(MessageBoxType type) {
    switch (type) {
        case MessageBoxType::warning: return "warning";
        case MessageBoxType::information: return "information";
        case MessageBoxType::ok_cancel: return "ok_cancel";
        case MessageBoxType::yes_no: return "yes_no";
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

}  // namespace drav
