// The list editor on Qt: a dialog with a QTableWidget of cell widgets (line
// edits, check boxes, drop-down lists and combos, push and radio buttons,
// labels) that mirrors the ListEditor model.  The focus moving into a cell,
// typing, choices, clicks, the buttons and the scroll bar go to the model,
// which decides what they do; the cells then show the model's texts, marks,
// selections and focus again.  F1 is swallowed in the cells.  Needs a
// QApplication.
#pragma once

#include <QDialog>

#include <vector>

#include "ui/list_editor.h"

class QPushButton;
class QTableWidget;

namespace drav::gui {

class ListEditorDialog : public QDialog {
public:
    ListEditorDialog(ListEditor& editor, QWidget* owner);
    ~ListEditorDialog() override;

    QTableWidget* table() const { return table_; }
    QWidget* cell(std::int32_t row, std::int32_t col) const;
    QPushButton* button(int id) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void build_cell(std::int32_t row, std::int32_t col);
    void focus_changed(QWidget* now);
    // Run a model action, then show the model again (or close when it ended).
    template <class F>
    void act(F&& action);
    void show_model();
    bool cell_of(QWidget* widget, std::int32_t& row, std::int32_t& col) const;

    ListEditor& editor_;
    QTableWidget* table_ = nullptr;
    std::vector<QWidget*> cells_;
    std::vector<std::pair<int, QPushButton*>> buttons_;
    bool busy_ = false;
    bool closed_ = false;
};

// Run the list editor modally until the model has ended.
int qt_edit_list(ListEditor& editor, QWidget* owner);

}  // namespace drav::gui
