/*
 * Shows the program's dialogs as Qt windows and turns their outcome into the program's own codes,
 * texts and colours. The dialogs and menus run modally: a call returns once the user has answered,
 * and the windows built here live on the stack for just that long. The owner comes from
 * owner_widget, which asks for the main window at the time of the call. Placement is worked out
 * relative to a client area or a screen and converted to global coordinates at the end. Texts pass
 * through the qt_text helpers, file names through Qt's file-name encoding.
 */
#include "qt/dialog_host_qt.h"

#include <QClipboard>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <utility>
#include <vector>

#include "qt/editor_qt.h"
#include "qt/form_dialog_qt.h"
#include "qt/list_editor_qt.h"
#include "qt/main_window_qt.h"
#include "qt/print_qt.h"
#include "qt/text_qt.h"
#include "ui/events.h"
#include "ui/msgbox.h"
#include "ui/vlib.h"

namespace drav::gui {

namespace {

// A message box that places itself once it knows its size: centred on the
// owner's client area and kept on the screen.
class CentredMessageBox : public QMessageBox {
public:
    CentredMessageBox(Icon icon, const QString& caption, const QString& text,
                      StandardButtons buttons, QWidget* owner)
        : QMessageBox(icon, caption, text, buttons, owner), owner_(owner) {}

protected:
    // The base class comes first: the box has its final size only once it has been laid out for
    // showing.
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        place();
    }

private:
    void place() {
        // The owner's screen is preferred, so the box opens on the monitor the program is on. With
        // no screen at all the box stays where Qt put it.
        QScreen* screen = owner_ != nullptr ? owner_->screen() : this->screen();
        if (screen == nullptr) screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) return;
        const QRect s = screen->geometry();
        PixelRect client{0, 0, s.width(), s.height()};
        if (owner_ != nullptr) {
            // dlg_centre_box works with a screen that starts at 0,0, so the screen's corner is
            // taken off here and added back in the move. On a second monitor starting at x = 1920,
            // an owner at global 2020 is passed as 100.
            const QPoint origin = owner_->mapToGlobal(QPoint(0, 0)) - s.topLeft();
            client = PixelRect{origin.x(), origin.y(), owner_->width(), owner_->height()};
        }
        // The frame's size, title bar included, so that the whole window is centred and not just
        // its contents.
        const QSize box = frameGeometry().size();
        int x = 0;
        int y = 0;
        dlg_centre_box(client, box.width(), box.height(), s.width(), s.height(), x, y);
        move(s.left() + x, s.top() + y);
    }

    QWidget* owner_;
};

// The mnemonic of a caption: the character after a single "&" (lower
// case); 0 when there is none.
QChar mnemonic_of(const QString& caption) {
    // Stops one short of the end, so a lone "&" in last place marks nothing. A doubled "&&" stands
    // for a printed ampersand and is stepped over whole: "Save && E&xit" gives 'x'.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return QChar();
}

// A button menu: push buttons placed in dialog units, a plain letter presses
// the button whose mnemonic it is (as in the dialogs of the system the
// program was written for), ESC and the close box give Cancel.  The grid is
// narrowed to its captions: every button as wide as the widest caption needs
// (never wider than the template's), the columns and margins narrowed in
// step, so that a menu of short words stays over the plot it serves rather
// than reaching over the panels beside it.
class ButtonMenuDialog : public QDialog {
public:
    // Keeps a reference to the request, not a copy: the request must outlive the dialog. The
    // buttons are made in one pass and placed in a second, because the narrowing depends on the
    // widest of all captions.
    ButtonMenuDialog(const ButtonMenuRequest& request, QWidget* owner, QPoint origin)
        : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
          request_(request),
          origin_(origin) {
        setWindowTitle(qt_text(request.title));
        setModal(true);
        // Has to precede the first px() or py(), which would otherwise work with the default
        // units.
        qt_dialog_base_units(font(), base_x_, base_y_);
        int widest = 0, needed = 0;
        for (const DialogButton& b : request.buttons) {
            const QString caption = qt_text(b.caption);
            auto* button = new QPushButton(caption, this);
            button->setAutoDefault(true);
            button->setDefault(b.default_button);
            widest = std::max(widest, px(b.w));
            needed = std::max(needed, button->sizeHint().width());
            buttons_.push_back({b.id, button, mnemonic_of(caption)});
        }
        // Narrow only, never widen. With a template width of 100 pixels and captions needing 60, a
        // measure of 200 becomes 120. Otherwise the ratio stays 1/1, which also covers a request
        // without buttons and keeps the divisor from being 0.
        if (needed > 0 && needed < widest) {
            narrow_ = needed;
            wide_ = widest;
        }
        for (std::size_t i = 0; i < request.buttons.size(); ++i) {
            const DialogButton& b = request.buttons[i];
            QPushButton* button = buttons_[i].button;
            button->setGeometry(hx(b.x), py(b.y), hx(b.w), py(b.h));
            // The lambda takes the id by value, as the loop's variables are gone when the click
            // comes. done(id) makes the id the result of exec().
            const int id = b.id;
            connect(button, &QPushButton::clicked, this, [this, id]() { done(id); });
        }
        // The position is not narrowed, only the width: the upper left corner stays where the
        // request puts it.
        const QRect client(origin + QPoint(px(request.x), py(request.y)),
                           QSize(hx(request.width), py(request.height)));
        setFixedSize(client.size());
        setGeometry(client);
        focus_connection_ = connect(qApp, &QApplication::focusChanged, this,
                                    [this](QWidget*, QWidget* now) { focus_moved(now); });
    }
    // The focus moves while the base classes destroy the buttons: the
    // connection ends before this part of the object is gone.
    ~ButtonMenuDialog() override { disconnect(focus_connection_); }
    ButtonMenuDialog(const ButtonMenuDialog&) = delete;
    ButtonMenuDialog& operator=(const ButtonMenuDialog&) = delete;

    // A dialog unit is a quarter of the base width across and an eighth of the base height down.
    // With a base of 8 by 16, 50 units across are 100 pixels and 14 units down are 28.
    int px(int units) const { return units * base_x_ / 4; }
    int py(int units) const { return units * base_y_ / 8; }
    // A horizontal measure of the grid, narrowed to the captions.
    int hx(int units) const { return static_cast<int>(static_cast<long long>(px(units)) * narrow_ / wide_); }

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        // Set before any callback runs: from here on moves and focus changes are reported, and the
        // position just taken is the one later moves are compared with.
        placed_ = geometry().topLeft();
        shown_ = true;
        if (request_.shown) {
            const QRect outer = frameGeometry();
            request_.shown(outer.x() - origin_.x(), outer.y() - origin_.y(), outer.width(), outer.height());
        }
        for (const Button& b : buttons_)
            if (b.id == request_.focus_id) b.button->setFocus();
        // Reports the starting focus explicitly, because focus changes before shown_ was set were
        // dropped.
        focus_moved(QApplication::focusWidget());
    }

    void moveEvent(QMoveEvent* event) override {
        QDialog::moveEvent(event);
        // Moves before the first showing come from the program's own placement and are not the
        // user's.
        if (!shown_) return;
        const QPoint now = geometry().topLeft();
        if (now == placed_) return;
        placed_ = now;
        // Gives the client area's corner, whereas the shown callback gets the outer frame. The
        // base units go along so that the receiver can turn pixels back into dialog units.
        if (request_.moved) request_.moved(now.x() - origin_.x(), now.y() - origin_.y(), base_x_, base_y_);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Shift is allowed, as the letter is lower-cased anyway. Ctrl and Alt combinations go to
        // the base class.
        const bool plain = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
        if (plain && event->text().size() == 1) {
            const QChar c = event->text()[0].toLower();
            for (const Button& b : buttons_) {
                if (!b.mnemonic.isNull() && b.mnemonic == c) {
                    b.button->setFocus();
                    // The click ends the dialog through done(), so the search stops here. When two
                    // buttons share a mnemonic, the earlier one in the request wins.
                    b.button->click();
                    return;
                }
            }
        }
        QDialog::keyPressEvent(event);
    }

    // QDialog's own reject would end with the result 0; this one gives the id the caller knows as
    // Cancel.
    void reject() override { done(kDlgIdCancel); }

private:
    struct Button {
        int id;
        QPushButton* button;
        QChar mnemonic;
    };

    void focus_moved(QWidget* now) {
        // A null widget means the focus left the application; that is not reported, and neither is
        // a widget that is not one of the menu's buttons.
        if (!shown_ || now == nullptr || !request_.focus_changed) return;
        for (const Button& b : buttons_) {
            if (b.button == now) {
                request_.focus_changed(b.id);
                return;
            }
        }
    }

    const ButtonMenuRequest& request_;
    QPoint origin_;
    int base_x_ = 8;
    int base_y_ = 16;
    int narrow_ = 1;  // the grid's horizontal measures times narrow_ / wide_
    int wide_ = 1;
    std::vector<Button> buttons_;
    QPoint placed_;
    bool shown_ = false;
    QMetaObject::Connection focus_connection_;
};

SystemColour to_system(const QColor& c) { return system_colour(c.red(), c.green(), c.blue()); }

// Red is in the lowest byte, then green, then blue: 0x00FF8000 gives red 0, green 128, blue 255.
QColor to_qt(SystemColour c) {
    return QColor(static_cast<int>(c & 255), static_cast<int>((c >> 8) & 255),
                  static_cast<int>((c >> 16) & 255));
}

}  // namespace

QtDialogHost::QtDialogHost(std::function<QWidget*()> main_window)
    : main_window_(std::move(main_window)) {}

// Handle 0 and the program's own window handle both mean the main window. A handle that belongs to
// no Qt widget of this process falls back to it too. The result is null when there is no main
// window.
QWidget* QtDialogHost::owner_widget(WindowHandle owner) const {
    QWidget* main = main_window_ ? main_window_() : nullptr;
    if (owner == 0 || owner == V_GET_HWND()) return main;
    QWidget* found = QWidget::find(static_cast<WId>(owner));
    return found != nullptr ? found : main;
}

int QtDialogHost::message_box(WindowHandle owner, MessageBoxType type, std::string_view message,
                              std::string_view caption) {
    // The defaults serve the types that do not set both values: ok_cancel and yes_no keep the
    // question icon, warning and information keep the single OK button.
    QMessageBox::Icon icon = QMessageBox::Question;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (type) {
        case MessageBoxType::warning: icon = QMessageBox::Warning; break;
        case MessageBoxType::information: icon = QMessageBox::Information; break;
        case MessageBoxType::ok_cancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
        case MessageBoxType::yes_no: buttons = QMessageBox::Yes | QMessageBox::No; break;
        case MessageBoxType::retry_cancel:
            icon = QMessageBox::Warning;
            buttons = QMessageBox::Retry | QMessageBox::Cancel;
            break;
    }
    CentredMessageBox box(icon, qt_text(caption), qt_text(message), buttons, owner_widget(owner));
    const int answer = box.exec();
    switch (answer) {
        case QMessageBox::Ok: return kDlgOk;
        case QMessageBox::Cancel: return kDlgCancel;
        case QMessageBox::Yes: return kDlgYes;
        case QMessageBox::No: return kDlgNo;
        case QMessageBox::Retry: return kDlgRetry;
        default: break;
    }
    // Closed another way: the answer of the box's cancelling button.
    switch (type) {
        case MessageBoxType::ok_cancel:
        case MessageBoxType::retry_cancel: return kDlgCancel;
        case MessageBoxType::yes_no: return kDlgNo;
        default: return kDlgOk;
    }
}

int QtDialogHost::edit_text(TextEditor& editor) {
    return qt_edit_text(editor, owner_widget(0));
}

int QtDialogHost::edit_list(ListEditor& editor) {
    return qt_edit_list(editor, owner_widget(0));
}

bool QtDialogHost::clipboard_text(std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // On failure text is left as it was. An empty clipboard is no failure: the result is true with
    // an empty text.
    if (clipboard == nullptr) return false;
    text = qt_bytes(clipboard->text());
    return true;
}

void QtDialogHost::set_clipboard_text(std::string_view text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(qt_text_exact(text));
}

QString qt_name_filter(const FileFilter& filter) {
    // Qt would take "*.*" literally and hide names without a dot, so it becomes "*". A pattern
    // already at the end of the description is cut off before one is added: "All files (*.*)"
    // becomes "All files (*)", and "Frames (*.raw)" comes out unchanged instead of showing the
    // pattern twice.
    const QString pattern = filter.pattern == "*.*" ? QStringLiteral("*") : qt_text(filter.pattern);
    QString description = qt_text(filter.description);
    const QString shown = "(" + qt_text(filter.pattern) + ")";
    if (description.endsWith(shown)) description.chop(shown.size());
    return description.trimmed() + " (" + pattern + ")";
}

// Returns 0 with the name in chosen, or 1 when the user gave none; chosen is then untouched.
int QtDialogHost::file_dialog(const FileDialogRequest& request, std::string& chosen) {
    QFileDialog dialog(owner_widget(request.owner), qt_text(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The dialog does not ask before an existing file is picked for saving, so that question is
    // left to the caller.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.directory.empty())
        dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(request.directory)));
    QStringList filters;
    for (const FileFilter& f : request.filters) filters << qt_name_filter(f);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
    }
    // Set after the directory, so that a bare name refers to that directory.
    if (!request.offered_name.empty()) dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(request.offered_name)));
    if (dialog.exec() != QDialog::Accepted) return 1;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return 1;
    // The counterpart of decodeName above: the name goes back in the encoding the file system
    // uses.
    chosen = QFile::encodeName(files.first()).toStdString();
    return 0;
}

bool QtDialogHost::choose_colour(WindowHandle owner, std::string_view title, SystemColour& colour,
                                 CustomColours& custom) {
    // Qt keeps the custom colours for the whole application, not per dialog. They are loaded
    // before the dialog is built and read back only after acceptance, so a cancelled dialog leaves
    // both colour and custom unchanged.
    for (int i = 0; i < kCustomColours; ++i)
        QColorDialog::setCustomColor(i, to_qt(custom[static_cast<std::size_t>(i)]));
    QColorDialog dialog(to_qt(colour), owner_widget(owner));
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(qt_text(title));
    if (dialog.exec() != QDialog::Accepted) return false;
    colour = to_system(dialog.selectedColor());
    for (int i = 0; i < kCustomColours; ++i)
        custom[static_cast<std::size_t>(i)] = to_system(QColorDialog::customColor(i));
    return true;
}

void qt_dialog_base_units(const QFont& font, int& base_x, int& base_y) {
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average width of the 52 letters, rounded: 390 pixels give 390 / 26 = 15, and (15 + 1) /
    // 2 = 8. The lower limit of 1 keeps the units from collapsing to 0 with a tiny font.
    base_x = std::max(1, (letters / 26 + 1) / 2);
    base_y = std::max(1, metrics.height());
}

int QtDialogHost::button_menu(const ButtonMenuRequest& request) {
    QWidget* owner = owner_widget(0);
    QPoint origin;
    // The origin is what the request's positions are measured from: the main window's client area,
    // else the owner's corner, else the primary screen's. With none of these it stays 0,0.
    if (auto* main = qobject_cast<MainWindow*>(owner)) {
        origin = main->client_to_global(QPoint(0, 0));
    } else if (owner != nullptr) {
        origin = owner->mapToGlobal(QPoint(0, 0));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        origin = screen->geometry().topLeft();
    }
    ButtonMenuDialog dialog(request, owner, origin);
    return dialog.exec();
}

void QtDialogHost::popup_menu(const std::vector<std::string>& labels,
                              const std::vector<std::int32_t>& ids, bool) {
    QMenu menu(owner_widget(0));
    // A label without an id, or an id without a label, is left out.
    const std::size_t n = std::min(labels.size(), ids.size());
    for (std::size_t i = 0; i < n; ++i) menu.addAction(qt_text(labels[i]))->setData(ids[i]);
    QAction* chosen = menu.exec(QCursor::pos());
    // The choice travels as an ordinary command message with the entry's id, as there is no return
    // value. Dismissing the menu gives a null action, and nothing is sent.
    if (chosen != nullptr)
        main_window_proc(V_GET_HWND(), WindowMessage::kCommand, chosen->data().toInt(), 0);
}

DialogMetrics QtDialogHost::dialog_metrics() { return qt_dialog_metrics(); }

int QtDialogHost::template_dialog(const DialogTemplate& tmpl, const DialogProc& proc) {
    QWidget* main = main_window_ ? main_window_() : nullptr;
    // The callback asks for the main window again at each call instead of keeping the pointer, and
    // does nothing if it is not a MainWindow.
    FormDialog dialog(tmpl, proc, main, [this]() {
        QWidget* shown = main_window_ ? main_window_() : nullptr;
        if (auto* window = qobject_cast<MainWindow*>(shown)) window->refresh(true);
    });
    return dialog.exec();
}

}  // namespace drav::gui

namespace drav::gui {

bool QtDialogHost::print_dialog(PrinterSetup& printer) {
    auto* setup = dynamic_cast<QtPrinterSetup*>(&printer);
    // A printer set-up of another kind has no QPrinter to offer, so the caller gets the same false
    // as for a cancelled dialog.
    if (setup == nullptr) return false;
    // Goes back to one copy on each call, so an earlier choice does not carry over. The dialog
    // works on the set-up's own printer, which is how the user's choices reach the caller.
    setup->printer().setCopyCount(1);
    QPrintDialog dialog(&setup->printer(), owner_widget(0));
    dialog.setMinMax(1, 1);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace drav::gui
