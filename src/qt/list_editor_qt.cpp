/*
 * Shows a ListEditor model as a grid of Qt widgets and sends the user's input back to it. Signals
 * of the cells, buttons and scroll bar, the timeout and focus changes end in act(), which runs one
 * model action and then either closes the dialog or lets show_model() copy the model into the
 * widgets again. busy_ keeps the changes made by that copying from being taken for input, and
 * closed_ stops reports once the model has ended or the dialog is being destroyed. The dialog
 * holds a reference to the editor, which must outlive it.
 */
#include "qt/list_editor_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "qt/form_dialog_qt.h"
#include "qt/text_qt.h"
#include "ui/dlg_layout.h"

namespace drav::gui {

namespace {

}  // namespace

ListEditorDialog::ListEditorDialog(ListEditor& editor, QWidget* owner)
    : QDialog(owner), editor_(editor) {
    setFont(dialog_font());
    setWindowTitle(qt_text(editor.title()));
    setModal(true);
    const DialogUnits u = dialog_units(font());
    const std::int32_t m = editor.table_rows();
    const std::int32_t c = editor.columns();

    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(m, c, this);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(editor.has_scroll_bar() ? Qt::ScrollBarAlwaysOn
                                                               : Qt::ScrollBarAlwaysOff);
    QStringList headings;
    for (std::int32_t col = 0; col < c; ++col) headings << qt_text(editor.heading(col));
    table_->setHorizontalHeaderLabels(headings);
    table_->verticalHeader()->setVisible((editor.flags() & kElNumbers) != 0);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A row is never lower than a line edit wants to be, or the style would cut off the text in
    // it.
    const int row_height = std::max(u.px_y(12), QLineEdit().sizeHint().height());
    table_->verticalHeader()->setDefaultSectionSize(row_height);
    int width = 0;
    for (std::int32_t col = 0; col < c; ++col) {
        const int w = u.px_x(editor.column_width(col));
        table_->setColumnWidth(col, w);
        width += w;
    }
    // One pointer per cell, row after row. The vector must have its full size before build_cell()
    // stores into it.
    cells_.assign(static_cast<std::size_t>(m) * static_cast<std::size_t>(c), nullptr);
    for (std::int32_t row = 0; row < m; ++row)
        for (std::int32_t col = 0; col < c; ++col) build_cell(row, col);
    const int frame = 2 * table_->frameWidth();
    if (table_->verticalHeader()->isVisible()) width += table_->verticalHeader()->sizeHint().width();
    if (editor.has_scroll_bar()) width += table_->verticalScrollBar()->sizeHint().width();
    // The table holds table_rows() rows but is only as high as visible_rows() of them; the others
    // are reached by scrolling.
    table_->setFixedSize(width + frame, table_->horizontalHeader()->sizeHint().height() +
                                            row_height * editor.visible_rows() + frame);
    layout->addWidget(table_);

    auto* row = new QHBoxLayout;
    for (const ListEditorButton& b : editor.buttons()) {
        auto* button = new QPushButton(qt_text(b.caption), this);
        // Without this a QDialog makes the focused button the default one, and Enter would press
        // it instead of OK.
        button->setAutoDefault(false);
        button->setDefault(b.id == kElButtonOk);
        const int id = b.id;
        // The identifier is captured by value, because the loop's reference is gone when the click
        // comes.
        connect(button, &QPushButton::clicked, this, [this, id]() { act([this, id]() { editor_.press(id); }); });
        row->addWidget(button);
        buttons_.emplace_back(b.id, button);
    }
    row->addStretch();
    layout->addLayout(row);

    // The table scrolls per item, so the bar's value is a row number and can go to the model as it
    // is.
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (busy_) return;
        act([this, v]() { editor_.scroll_to(v); });
    });
    if (editor.timeout_ms() > 0) {
        // With this dialog as the context object, the shot is dropped when the dialog is destroyed
        // before it fires.
        QTimer::singleShot(editor.timeout_ms(), this,
                           [this]() { act([this]() { editor_.time_out(); }); });
    }
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focus_changed(now); });
    // Keeps the first filling of the widgets from being reported to the model as input.
    busy_ = true;
    show_model();
    busy_ = false;
}

ListEditorDialog::~ListEditorDialog() {
    // Cells that lose the focus while they are destroyed report nothing.
    closed_ = true;
    // The child widgets are destroyed in the base class destructor, after this class's members are
    // gone, so the focus signal must be cut here.
    disconnect(qApp, nullptr, this, nullptr);
}

QWidget* ListEditorDialog::cell(std::int32_t row, std::int32_t col) const {
    if (row < 0 || col < 0 || row >= editor_.table_rows() || col >= editor_.columns()) return nullptr;
    return cells_[static_cast<std::size_t>(row * editor_.columns() + col)];
}

QPushButton* ListEditorDialog::button(int id) const {
    for (const auto& [i, b] : buttons_)
        if (i == id) return b;
    return nullptr;
}

// Makes the widget for one cell and connects its user signals to the model. The signals chosen are
// those Qt sends for the user's own actions, not for values set by code, so show_model() is not
// echoed back.
void ListEditorDialog::build_cell(std::int32_t row, std::int32_t col) {
    QWidget* w = nullptr;
    switch (editor_.control(col)) {
        case kFormCheckBox: {
            auto* box = new QCheckBox;
            connect(box, &QCheckBox::clicked, this,
                    [this, row, col]() { act([this, row, col]() { editor_.click(row, col); }); });
            w = box;
            break;
        }
        case kFormRadio: {
            auto* radio = new QRadioButton;
            // Radio buttons under one parent would otherwise exclude each other across the whole
            // table, and the marked one could not be cleared by code. Here the model decides which
            // marks stand.
            radio->setAutoExclusive(false);
            connect(radio, &QRadioButton::clicked, this,
                    [this, row, col]() { act([this, row, col]() { editor_.click(row, col); }); });
            w = radio;
            break;
        }
        case kFormPushButton: {
            auto* push = new QPushButton(qt_text(editor_.heading(col)));
            push->setAutoDefault(false);
            connect(push, &QPushButton::clicked, this,
                    [this, row, col]() { act([this, row, col]() { editor_.click(row, col); }); });
            w = push;
            break;
        }
        case kFormEdit: {
            auto* edit = new QLineEdit;
            edit->setReadOnly(!editor_.editable());
            connect(edit, &QLineEdit::textEdited, this, [this, row, col](const QString& t) {
                act([this, row, col, t]() { editor_.type(row, col, qt_bytes(t)); });
            });
            w = edit;
            break;
        }
        case kFormDropList:
        case kFormDropCombo: {
            auto* combo = new QComboBox;
            for (const std::string& item : editor_.items(col)) combo->addItem(qt_text(item));
            if (editor_.control(col) == kFormDropCombo) {
                combo->setEditable(true);
                // What is typed is the cell's text: the list only offers
                // values, it never completes or takes in a typed one.
                combo->setInsertPolicy(QComboBox::NoInsert);
                combo->setCompleter(nullptr);
                // The inner line edit receives the keys itself, so the filter on the combo box
                // alone would not see F1 there.
                combo->lineEdit()->installEventFilter(this);
                connect(combo->lineEdit(), &QLineEdit::textEdited, this,
                        [this, row, col](const QString& t) {
                            act([this, row, col, t]() { editor_.type(row, col, qt_bytes(t)); });
                        });
            }
            // Sent also when the user picks the entry that is already selected, so the model hears
            // of a repeated choice too.
            connect(combo, &QComboBox::activated, this, [this, row, col](int index) {
                act([this, row, col, index]() { editor_.choose(row, col, index); });
            });
            w = combo;
            break;
        }
        default: {
            auto* label = new QLabel;
            // Text that looks like markup is shown literally instead of being formatted.
            label->setTextFormat(Qt::PlainText);
            w = label;
            break;
        }
    }
    w->setObjectName(QStringLiteral("cell%1_%2").arg(row).arg(col));
    // In a list that cannot be edited, fields and labels stay enabled: the fields are read-only
    // but can still take the focus and have their text selected.
    w->setEnabled(editor_.editable() || editor_.control(col) == kFormEdit ||
                  editor_.control(col) == kFormReadOnly);
    w->installEventFilter(this);
    // The table takes ownership of the widget; cells_ keeps a plain pointer for lookup.
    table_->setCellWidget(row, col, w);
    cells_[static_cast<std::size_t>(row * editor_.columns() + col)] = w;
}

// Climbs from the widget through its parents up to the dialog, because the focus may sit in a part
// of a cell, such as a combo box's line edit. The position follows from the index: with 3 columns,
// index 7 is row 2, column 1. When nothing is found, row and col are left unchanged.
bool ListEditorDialog::cell_of(QWidget* widget, std::int32_t& row, std::int32_t& col) const {
    for (QWidget* w = widget; w != nullptr && w != this; w = w->parentWidget()) {
        const auto it = std::find(cells_.begin(), cells_.end(), w);
        if (it != cells_.end()) {
            const auto i = static_cast<std::int32_t>(it - cells_.begin());
            row = i / editor_.columns();
            col = i % editor_.columns();
            return true;
        }
    }
    return false;
}

void ListEditorDialog::focus_changed(QWidget* now) {
    if (busy_ || closed_ || editor_.ended()) return;
    std::int32_t row = 0, col = 0;
    if (!cell_of(now, row, col)) return;
    // The model already has this cell, for instance after show_model() moved the focus or when it
    // moved within one cell.
    if (row == editor_.focus_row() && col == editor_.focus_column()) return;
    act([this, row, col]() { editor_.focus_cell(row, col); });
}

template <class F>
void ListEditorDialog::act(F&& action) {
    // Not reentrant: signals and focus changes that arrive while an action or the copying after it
    // runs are dropped, not queued.
    if (closed_ || busy_) return;
    busy_ = true;
    action();
    if (editor_.ended()) {
        // Set before done(), so the focus changes caused by closing reach the model no more. It is
        // not reset, and the widgets are not refreshed after the end.
        closed_ = true;
        done(editor_.result() == 0 ? QDialog::Accepted : QDialog::Rejected);
    } else {
        show_model();
    }
    busy_ = false;
}

// Copies the model into the widgets, then the first row and the focus. act() calls it with busy_
// set; a call without that would let the focus changes made here come back as input.
void ListEditorDialog::show_model() {
    for (std::int32_t row = 0; row < editor_.table_rows(); ++row) {
        for (std::int32_t col = 0; col < editor_.columns(); ++col) {
            QWidget* w = cell(row, col);
            const QSignalBlocker block(w);
            const QString text = qt_text(editor_.cell_text(row, col));
            if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                // setText() moves the cursor to the end, so an equal text is left alone and the
                // user can go on typing in the middle of a field.
                if (edit->text() != text) edit->setText(text);
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                const QSignalBlocker block_edit(combo->lineEdit());
                // The selection goes first, since it overwrites the text of an editable combo box;
                // a typed text that is not in the list is then put back.
                combo->setCurrentIndex(editor_.cell_selection(row, col));
                if (combo->isEditable() && combo->currentText() != text) combo->setEditText(text);
            } else if (auto* label = qobject_cast<QLabel*>(w)) {
                label->setText(text);
            } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
                check->setChecked(editor_.cell_checked(row, col));
            } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
                radio->setChecked(editor_.cell_checked(row, col));
            }
        }
    }
    {
        const QSignalBlocker block(table_->verticalScrollBar());
        table_->verticalScrollBar()->setValue(editor_.first_row());
    }
    QWidget* focus = cell(editor_.focus_row(), editor_.focus_column());
    // After a box the dialog may not have been given back the activation.
    if (focus != nullptr && isVisible() && !isActiveWindow()) activateWindow();
    std::int32_t row = 0, col = 0;
    QWidget* now = QApplication::focusWidget();
    const bool in_cell = now != nullptr && cell_of(now, row, col);
    // The focus is moved when it sits in another cell than the model's, or when it is nowhere or
    // outside this dialog. On one of the dialog's buttons it stays, so the buttons remain
    // reachable by keyboard.
    if (focus != nullptr && in_cell &&
        (row != editor_.focus_row() || col != editor_.focus_column())) {
        focus->setFocus();
    } else if (focus != nullptr && (now == nullptr || !isAncestorOf(now))) {
        focus->setFocus();
    }
}

// ESC and the close box arrive here and become a press of Cancel. The dialog closes only if the
// model ends because of it; done() does not call reject(), so nothing loops.
void ListEditorDialog::reject() {
    act([this]() { editor_.press(kElButtonCancel); });
}

bool ListEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        return true;  // swallowed in the cells
    }
    return QDialog::eventFilter(watched, event);
}

// A model that has already ended is not shown. The dialog is destroyed before the model is ended
// as cancelled, so no widget reacts to that. The return value is 0 in either case; the outcome is
// kept in the editor.
int qt_edit_list(ListEditor& editor, QWidget* owner) {
    {
        ListEditorDialog dialog(editor, owner);
        if (!editor.ended()) dialog.exec();
    }
    if (!editor.ended()) editor.end(kDlgIdCancel);
    return 0;
}

}  // namespace drav::gui
