// The Qt dialog host, offscreen: boxes placed over their owner and
// answered, the file dialog and the colour chooser answered from a timer.
#include "qt/dialog_host_qt.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "ui/msgbox.h"

namespace drav::gui {
namespace {

namespace fs = std::filesystem;

// Once the next modal dialog is up, run act on it (polling every 10 ms; the
// dialog's own loop runs the timer).
void when_modal(std::function<void(QWidget*)> act) {
    // On the heap because this function returns before the dialog opens: the caller arms it first,
    // then makes the host call that blocks in the dialog's loop. Each call serves one dialog, so a
    // test that opens two arms it twice.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        // Stopped before act runs, so that an event loop entered inside act can't fire it a second
        // time. Deletion is deferred because the timer is still emitting the signal that runs this
        // lambda, and the lambda holds act.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(10);
}

// Gives each test a visible 600 by 400 owner window and a host that places its dialogs over it.
// Tests that need other surroundings move the owner or derive from this fixture.
class QtDialogHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = std::make_unique<QWidget>();
        owner->setGeometry(100, 80, 600, 400);
        owner->show();
        // Lets the show and the geometry take effect before a test maps positions from the owner.
        QApplication::processEvents();
    }
    QRect screen() const { return QGuiApplication::primaryScreen()->geometry(); }

    std::unique_ptr<QWidget> owner;
    // Built with the fixture, when owner is still null; the lambda looks the window up when
    // called, so it finds the one SetUp creates later. Being declared after owner, the host is
    // also destroyed before it.
    QtDialogHost host{[this]() { return owner.get(); }};
};

TEST_F(QtDialogHostTest, MessageBoxIsCentredOnItsOwnerAndAnswered) {
    QRect placed;
    QString text;
    // Capturing locals by reference works because message_box returns only after the click below
    // has closed the box.
    when_modal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        placed = box->frameGeometry();
        text = box->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(host.message_box(0, MessageBoxType::yes_no, "Overwrite it?", "DRAV"), kDlgNo);
    EXPECT_EQ(text, "Overwrite it?");
    // With the client corner at (100, 80), the box's centre is expected near (400, 280); the 2
    // pixels allow for rounding of odd sizes.
    const QPoint client = owner->mapToGlobal(QPoint(0, 0));
    EXPECT_NEAR(placed.center().x(), client.x() + owner->width() / 2, 2);
    EXPECT_NEAR(placed.center().y(), client.y() + owner->height() / 2, 2);
}

// A box shows the program's texts as they are, its own line breaks as
// lines, control characters and stray bytes as "\xNN".
TEST_F(QtDialogHostTest, MessageBoxTextsShowAsTheyAre) {
    // "\n\r" and "\r\n" each count as one line break and a lone "\r" as one too, while ESC (0x1B)
    // and the stray byte 0xFF come out as four visible characters each.
    const struct {
        const char* message;
        QString shown;
    } cases[] = {
        {"M\xC3\xBCller.mfrm: not found", QString::fromUtf8("M\u00FCller.mfrm: not found")},
        {"Unable to open project database file for reading\n\r/dev/zero",
         QStringLiteral("Unable to open project database file for reading\n/dev/zero")},
        {"one\r\ntwo\rthree", QStringLiteral("one\ntwo\nthree")},
        {"a\x1B[2J\xFF", QStringLiteral("a\\x1B[2J\\xFF")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        QString text, caption;
        when_modal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            text = box->text();
            caption = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        });
        // The caption holds a two-byte character, so it has to be decoded as UTF-8 just like the
        // message.
        EXPECT_EQ(host.message_box(0, MessageBoxType::warning, c.message, "DRAV \xC3\xA9"), kDlgOk);
        EXPECT_EQ(text, c.shown);
        EXPECT_EQ(caption, QString::fromUtf8("DRAV \u00E9"));
    }
}

TEST_F(QtDialogHostTest, MessageBoxStaysOnTheScreen) {
    // The owner's middle lies on the screen's right edge, so a box merely centred on it would have
    // half its width off the screen; the host has to move it left.
    owner->setGeometry(screen().right() - 100, 80, 200, 100);
    QApplication::processEvents();
    QRect placed;
    when_modal([&](QWidget* w) {
        placed = w->frameGeometry();
        qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(host.message_box(0, MessageBoxType::warning, "Shutter is open", "DRAV"), kDlgOk);
    EXPECT_LE(placed.right(), screen().right());
    EXPECT_GE(placed.left(), screen().left());
}

TEST_F(QtDialogHostTest, OkCancelAnswers) {
    when_modal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click(); });
    EXPECT_EQ(host.message_box(0, MessageBoxType::ok_cancel, "Go on?", "DRAV"), kDlgOk);
    // Rejecting the box, as Escape does, must give the same answer as its Cancel button.
    when_modal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->reject(); });
    EXPECT_EQ(host.message_box(0, MessageBoxType::ok_cancel, "Go on?", "DRAV"), kDlgCancel);
}

TEST(QtNameFilter, EveryFileForStarDotStar) {
    // To Qt "*.*" matches only names containing a dot, so it becomes "*", also inside the label's
    // parentheses, where Qt reads the pattern. Other patterns stay as they are.
    EXPECT_EQ(qt_name_filter({"all files (*.*)", "*.*"}), "all files (*)");
    EXPECT_EQ(qt_name_filter({"files in (*.mfrm)", "*.mfrm"}), "files in (*.mfrm)");
}

class QtFileDialogTest : public QtDialogHostTest {
protected:
    void SetUp() override {
        // The base creates the owner, which the host needs here too. The process id in the
        // directory's name keeps test programs running at the same time apart.
        QtDialogHostTest::SetUp();
        dir = fs::temp_directory_path() / ("drav_qtdlg_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "a.mfrm") << "x";
        std::ofstream(dir / "b.txt") << "y";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(QtFileDialogTest, OpensInTheDirectoryWithTheFiltersAndGivesThePath) {
    FileDialogRequest request;
    request.title = "Select file";
    request.directory = dir.string();
    request.filters = {{"files in (*.mfrm)", "*.mfrm"}, {"all files (*.*)", "*.*"}};
    QStringList filters;
    QString directory;
    QString title;
    // Starts as true so that the final check passes only if the lambda has really seen Qt's own
    // dialog.
    bool native = true;
    when_modal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        filters = d->nameFilters();
        directory = d->directory().absolutePath();
        title = d->windowTitle();
        native = d->testOption(QFileDialog::DontUseNativeDialog) == false;
        d->selectFile(QString::fromStdString((dir / "a.mfrm").string()));
        // QFileDialog's accept is protected, QDialog's is public; the call is virtual and still
        // reaches the file dialog's version.
        static_cast<QDialog*>(d)->accept();
    });
    std::string chosen;
    EXPECT_EQ(host.file_dialog(request, chosen), 0);
    EXPECT_EQ(chosen, (dir / "a.mfrm").string());
    EXPECT_EQ(filters, (QStringList{"files in (*.mfrm)", "all files (*)"}));
    EXPECT_EQ(directory, QString::fromStdString(dir.string()));
    EXPECT_EQ(title, "Select file");
    EXPECT_FALSE(native);
}

TEST_F(QtFileDialogTest, CancelChoosesNothing) {
    FileDialogRequest request;
    request.directory = dir.string();
    request.filters = {{"all files (*.*)", "*.*"}};
    when_modal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // A preset value shows that cancelling, answered with 1 instead of 0, leaves the caller's
    // string alone.
    std::string chosen = "unchanged";
    EXPECT_EQ(host.file_dialog(request, chosen), 1);
    EXPECT_EQ(chosen, "unchanged");
}

TEST_F(QtDialogHostTest, ColourChooserReturnsTheColourAndTheCustomColours) {
    CustomColours custom{};
    // Slot 2 tests the way into the dialog, slot 5, set below, the way back.
    custom[2] = system_colour(0, 128, 0);
    QColor offered;
    QColor custom_offered;
    QString title;
    when_modal([&](QWidget* w) {
        auto* d = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(d, nullptr);
        offered = d->currentColor();
        // Qt keeps the custom colours in one table for the whole program, not in the dialog, so
        // the host has to fill it before opening and read it back afterwards.
        custom_offered = QColorDialog::customColor(2);
        title = d->windowTitle();
        QColorDialog::setCustomColor(5, QColor(9, 8, 7));
        d->setCurrentColor(QColor(1, 2, 3));
        d->accept();
    });
    SystemColour colour = system_colour(200, 100, 50);
    EXPECT_TRUE(host.choose_colour(0, "Graph colour", colour, custom));
    EXPECT_EQ(offered, QColor(200, 100, 50));
    EXPECT_EQ(custom_offered, QColor(0, 128, 0));
    EXPECT_EQ(title, "Graph colour");
    EXPECT_EQ(colour, system_colour(1, 2, 3));
    EXPECT_EQ(custom[5], system_colour(9, 8, 7));

    when_modal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // Copied before the second call, as choose_colour takes both colour and custom as values it
    // may change; after a cancel both must be as they were.
    CustomColours before = custom;
    EXPECT_FALSE(host.choose_colour(0, "Again", colour, custom));
    EXPECT_EQ(colour, system_colour(1, 2, 3));
    EXPECT_EQ(custom, before);
}

}  // namespace
}  // namespace drav::gui
