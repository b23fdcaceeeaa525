/*
 * Answers requests for message boxes, file and colour choosers and template dialogs with modal Qt
 * dialogs, converting text, packed colours and button answers between the program's types and
 * Qt's. Each request builds its dialog on the stack and runs exec(), so the call returns only
 * after the dialog has closed. The main window is fetched through a callback at each use, so it
 * may be absent. The choosers write to the caller's variables only when the user accepts.
 */
#include "platform/gui/dialog_host_qt.h"

#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

#include <utility>

#include "platform/gui/form_dialog_qt.h"
#include "platform/gui/main_window_qt.h"
#include "ui/msgbox.h"
#include "ui/vlib.h"

namespace drav::gui {

namespace {

// Each byte becomes the character with the same code. The length is passed along because a
// string_view need not end in a zero byte.
QString latin1(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// A message box that places itself once it knows its size: centred on the
// owner's client area and kept on the screen.
class CentredMessageBox : public QMessageBox {
public:
    CentredMessageBox(Icon icon, const QString& caption, const QString& text,
                      StandardButtons buttons, QWidget* owner)
        : QMessageBox(icon, caption, text, buttons, owner), owner_(owner) {}

protected:
    // The base handler runs first because QMessageBox settles its size there; place() then
    // measures the finished frame.
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        place();
    }

private:
    void place() {
        QScreen* screen = owner_ != nullptr ? owner_->screen() : this->screen();
        if (screen == nullptr) screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) return;
        const QRect s = screen->geometry();
        // Without an owner the whole screen stands in for the client area.
        PixelRect client{0, 0, s.width(), s.height()};
        if (owner_ != nullptr) {
            // Positions are taken relative to the screen's corner and shifted back in move(). On a
            // second screen starting at x = 1920, an owner at global x 2000 gives 80 here.
            const QPoint origin = owner_->mapToGlobal(QPoint(0, 0)) - s.topLeft();
            client = PixelRect{origin.x(), origin.y(), owner_->width(), owner_->height()};
        }
        const QSize box = frameGeometry().size();
        int x = 0;
        int y = 0;
        dlg_centre_box(client, box.width(), box.height(), s.width(), s.height(), x, y);
        move(s.left() + x, s.top() + y);
    }

    QWidget* owner_;
};

SystemColour to_system(const QColor& c) { return system_colour(c.red(), c.green(), c.blue()); }

// Red sits in the lowest byte, then green, then blue: 0x336699 gives red 153, green 102, blue 51.
// Higher bits are ignored.
QColor to_qt(SystemColour c) {
    return QColor(static_cast<int>(c & 255), static_cast<int>((c >> 8) & 255),
                  static_cast<int>((c >> 16) & 255));
}

}  // namespace

QtDialogHost::QtDialogHost(std::function<QWidget*()> main_window)
    : main_window_(std::move(main_window)) {}

// Handle 0, the program's own window handle and an id Qt does not know all lead to the main
// window. The result is null when there is none, so callers must accept a dialog without a parent.
QWidget* QtDialogHost::owner_widget(WindowHandle owner) const {
    QWidget* main = main_window_ ? main_window_() : nullptr;
    if (owner == 0 || owner == V_GET_HWND()) return main;
    QWidget* found = QWidget::find(static_cast<WId>(owner));
    return found != nullptr ? found : main;
}

int QtDialogHost::message_box(WindowHandle owner, MessageBoxType type, std::string_view message,
                              std::string_view caption) {
    // These defaults hold wherever a case sets only one of the two: ok_cancel and yes_no keep the
    // question icon, warning and information the single Ok button.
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
    CentredMessageBox box(icon, latin1(caption), latin1(message), buttons, owner_widget(owner));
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

// Qt wants the pattern in brackets after the description, so one already there is cut off first:
// "Text (*.txt)" with "*.txt" stays "Text (*.txt)" instead of showing it twice. "*.*" becomes "*",
// since Qt would otherwise hide names without a dot.
QString qt_name_filter(const FileFilter& filter) {
    const QString pattern = filter.pattern == "*.*" ? QStringLiteral("*") : latin1(filter.pattern);
    QString description = latin1(filter.description);
    const QString shown = "(" + latin1(filter.pattern) + ")";
    if (description.endsWith(shown)) description.chop(shown.size());
    return description.trimmed() + " (" + pattern + ")";
}

// Returns 0 with the path in chosen, or 1 with chosen untouched when the user cancels or nothing
// is selected.
int QtDialogHost::file_dialog(const FileDialogRequest& request, std::string& chosen) {
    QFileDialog dialog(owner_widget(request.owner), latin1(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Picking an existing file to save to raises no question here; its name is returned like any
    // other.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.directory.empty())
        dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(request.directory)));
    QStringList filters;
    for (const FileFilter& f : request.filters) filters << qt_name_filter(f);
    // first() must not be called on an empty list.
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
    }
    if (!request.offered_name.empty()) dialog.selectFile(latin1(request.offered_name));
    if (dialog.exec() != QDialog::Accepted) return 1;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return 1;
    chosen = QFile::encodeName(files.first()).toStdString();
    return 0;
}

bool QtDialogHost::choose_colour(WindowHandle owner, std::string_view title, SystemColour& colour,
                                 CustomColours& custom) {
    // Qt keeps one set of custom colours for the whole application, so the caller's are loaded
    // before the dialog opens and read back after it is accepted. On cancel the caller's set stays
    // as it was.
    for (int i = 0; i < kCustomColours; ++i)
        QColorDialog::setCustomColor(i, to_qt(custom[static_cast<std::size_t>(i)]));
    QColorDialog dialog(to_qt(colour), owner_widget(owner));
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(latin1(title));
    if (dialog.exec() != QDialog::Accepted) return false;
    colour = to_system(dialog.selectedColor());
    for (int i = 0; i < kCustomColours; ++i)
        custom[static_cast<std::size_t>(i)] = to_system(QColorDialog::customColor(i));
    return true;
}

DialogMetrics QtDialogHost::dialog_metrics() { return qt_dialog_metrics(); }

int QtDialogHost::template_dialog(const DialogTemplate& tmpl, const DialogProc& proc) {
    QWidget* main = main_window_ ? main_window_() : nullptr;
    // The callback asks for the main window again on each call instead of keeping the pointer
    // above. The cast gives null for a missing window or one of another class, and the refresh is
    // then skipped.
    FormDialog dialog(tmpl, proc, main, [this]() {
        QWidget* shown = main_window_ ? main_window_() : nullptr;
        if (auto* window = qobject_cast<MainWindow*>(shown)) window->refresh(true);
    });
    return dialog.exec();
}

}  // namespace drav::gui
