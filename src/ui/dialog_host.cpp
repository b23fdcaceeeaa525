#include "ui/dialog_host.h"

namespace drav {

namespace {

// No toolkit: nothing can be shown.
class HeadlessDialogHost : public DialogHost {
public:
    int message_box(WindowHandle, MessageBoxType, std::string_view, std::string_view) override {
        return kDlgFailed;
    }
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

DialogHost& dialog_host() { return g_host != nullptr ? *g_host : g_headless; }

DialogHost* dialog_host_install(DialogHost* host) {
    DialogHost* previous = g_host;
    g_host = host;
    return previous;
}

}  // namespace drav
