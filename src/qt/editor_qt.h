// The text editor on Qt: a dialog with a QPlainTextEdit that mirrors the
// TextEditor model.  Keys, clicks and selections of the field go to the
// model, which decides what they do; the field then shows the model's text,
// selection and first visible line again.  Needs a QApplication.
#pragma once

#include <QDialog>

#include "ui/editor.h"

class QPlainTextEdit;
class QLabel;
class QPushButton;

namespace drav::gui {

class EditorDialog : public QDialog {
public:
    EditorDialog(TextEditor& editor, QWidget* owner);

    QPlainTextEdit* field() const { return field_; }
    QPushButton* button(int id) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void show_model();
    void after_action();

    TextEditor& editor_;
    QPlainTextEdit* field_ = nullptr;
    QLabel* header_ = nullptr;
    QLabel* numbers_ = nullptr;
    std::vector<std::pair<int, QPushButton*>> buttons_;
    bool updating_ = false;
    std::size_t press_pos_ = 0;
};

// Run the editor dialog modally until the model has ended.
int qt_edit_text(TextEditor& editor, QWidget* owner);

}  // namespace drav::gui
