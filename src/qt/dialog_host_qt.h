// The dialog host on Qt: the message boxes (QMessageBox, moved to the place
// dlg_centre_box computes), Qt's own file dialog (never the platform's),
// QColorDialog, the button menus (a QDialog of QPushButtons placed in dialog
// units), the pop-up menu (QMenu at the pointer), the dialogs built in
// memory (FormDialog, qt/form_dialog_qt.h) and the print set-up
// dialog (QPrintDialog).  Texts are taken as
// Latin-1.  Needs a QApplication.
#pragma once

#include <QWidget>

#include <functional>

#include "ui/dialog_host.h"

namespace drav::gui {

class QtDialogHost : public DialogHost {
public:
    // main_window gives the main window (nullptr while there is none); boxes
    // owned by 0 or by the drawing layer's handle (V_GET_HWND) belong to it.
    explicit QtDialogHost(std::function<QWidget*()> main_window = {});

    int message_box(WindowHandle owner, MessageBoxType type, std::string_view message,
                    std::string_view caption) override;
    int file_dialog(const FileDialogRequest& request, std::string& chosen) override;
    bool choose_colour(WindowHandle owner, std::string_view title, SystemColour& colour,
                       CustomColours& custom) override;
    // The text editor (qt/editor_qt.h) and the system clipboard
    // (Latin-1).
    int edit_text(TextEditor& editor) override;
    // The list editor (qt/list_editor_qt.h).
    int edit_list(ListEditor& editor) override;
    bool clipboard_text(std::string& text) override;
    void set_clipboard_text(std::string_view text) override;

    int button_menu(const ButtonMenuRequest& request) override;
    void popup_menu(const std::vector<std::string>& labels, const std::vector<std::int32_t>& ids,
                    bool right_button) override;

    DialogMetrics dialog_metrics() override;
    // Owned by the main window; when that is the program's MainWindow it is
    // brought up to date with the framebuffer after every event (the help
    // lines the procedure draws).
    int template_dialog(const DialogTemplate& tmpl, const DialogProc& proc) override;
    // QPrintDialog over the QPrinter of a QtPrinterSetup (qt/print_qt.h);
    // any other printer cannot be set up here (false).
    bool print_dialog(PrinterSetup& printer) override;

    // The widget of an owner handle: the main window for 0 and for the
    // drawing layer's handle, else the widget whose window id it is (the main
    // window when there is none).
    QWidget* owner_widget(WindowHandle owner) const;

private:
    std::function<QWidget*()> main_window_;
};

// The name filter Qt shows for a filter entry; "*.*" matches every file.
QString qt_name_filter(const FileFilter& filter);

// The dialog base units of a font: the average width of the 52 letters and
// the font's height, in pixels.
void qt_dialog_base_units(const QFont& font, int& base_x, int& base_y);

}  // namespace drav::gui
