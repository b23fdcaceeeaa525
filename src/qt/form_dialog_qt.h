// Dialogs built in memory, on Qt.
//
// A QDialog whose controls stand at the template's positions: dialog units
// become pixels through the dialog font's character cell (a quarter of the
// average character width across, an eighth of the line height down).
// Labels and button captions take "&" as a mnemonic where the template says
// so; each run of radio buttons is one exclusive QButtonGroup.  The focus
// moving between controls, list selections, clicks, ESC or the close box
// (as a click of Cancel) and the timer are reported to the dialog procedure;
// the procedure acts through DialogView.  Needs a QApplication.
#pragma once

#include <QFont>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "ui/dlg_template.h"

class QButtonGroup;
class QDialog;
class QWidget;

namespace drav::gui {

// Dialog units of a font: base_x the average character width, base_y the
// line height, in pixels.
struct DialogUnits {
    int base_x = 8;
    int base_y = 16;
    int px_x(int du) const;
    int px_y(int du) const;
};
DialogUnits dialog_units(const QFont& font);

// The font of the dialogs built in memory.
QFont dialog_font();
// Texts measured in the dialog font, in template pixels (two to a dialog
// unit); the character height of the main window's font.
DialogMetrics qt_dialog_metrics();

class FormDialog final : public DialogView {
public:
    // owner: the main window (may be nullptr); after_event runs after every
    // event reported to the procedure (the main window shows what was drawn).
    FormDialog(const DialogTemplate& tmpl, DialogProc proc, QWidget* owner,
               std::function<void()> after_event = {});
    ~FormDialog() override;
    FormDialog(const FormDialog&) = delete;
    FormDialog& operator=(const FormDialog&) = delete;

    // Report the start event, show the dialog modally and return the result
    // the procedure ended it with (-1 when it closed otherwise).
    int exec();

    QDialog* dialog() const;
    // The widget of a control (nullptr when there is none); its object name
    // is "dlg" and the identifier.
    QWidget* control(std::int32_t id) const;

    WindowHandle window() const override;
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

private:
    class Window;

    void build(const DialogTemplate& tmpl, QWidget* owner);
    void report(DialogEvent::Kind kind, std::int32_t id);
    void focus_changed(QWidget* old, QWidget* now);
    std::int32_t id_of(QWidget* widget) const;

    DialogProc proc_;
    std::function<void()> after_event_;
    std::unique_ptr<Window> dialog_;
    std::map<std::int32_t, QWidget*> controls_;
    std::map<const QWidget*, std::int32_t> ids_;
    std::map<std::int32_t, QButtonGroup*> groups_;  // radio id -> its run
    // The text each field was given: a field not typed in gives it back as
    // it was, also bytes that it shows escaped (qt/text_qt.h).
    std::map<std::int32_t, std::string> given_;
    QTimer timer_;
    bool ended_ = false;
    std::int32_t result_ = -1;
};

}  // namespace drav::gui
