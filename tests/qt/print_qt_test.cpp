// Printing on Qt PrintSupport, offscreen: the screen and the editor's text
// printed into PDF files through the scripted print set-up dialog, read back
// with poppler-utils (pdfinfo, pdftoppm, pdftotext).
//
// The viewport table has a member named like a Qt keyword: it comes before Qt.
#include "ui/viewport.h"
#include "ui/vlib_fixture.h"

#include "qt/print_qt.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "qt/dialog_host_qt.h"
#include "shell/cmd_support.h"
#include "shell/params.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "ui/editor.h"
#include "ui/outside_tools.h"
#include "ui/print.h"
#include "ui/print_native.h"
#include "ui/screen_areas.h"
#include "ui/scripted_dialog_host.h"
#include "ui/vlib.h"

namespace drav::gui {
namespace {

namespace fs = std::filesystem;
using drav::testing::Pnm;
using drav::testing::TempDir;

// The screen: a black border, the window background (grey on the screen,
// white on paper), a block of image colour 10, a block of the window
// foreground (navy on the screen, black on paper) and a block of colour 130
// (outside the image colours: white on paper).
constexpr int kBorder = 20;
struct Block {
    int x0, y0, x1, y1, index;
};
constexpr Block kBlocks[] = {{100, 100, 300, 400, 10}, {500, 100, 700, 400, 180},
                             {350, 450, 450, 500, 130}};

int index_at(int x, int y, int w, int h) {
    if (x < kBorder || y < kBorder || x >= w - kBorder || y >= h - kBorder) return 177;
    for (const Block& b : kBlocks)
        if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) return b.index;
    return 178;
}

class QtPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        cmd_services().status_line = [](TextIn) {};
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        v_install_glyph_provider(std::make_shared<testing_support::BarGlyphs>());
    }
    void TearDown() override {
        for (const std::string& e : host.errors) ADD_FAILURE() << e;
        EXPECT_EQ(host.remaining(), 0U);
        reset();
        cmd_services_reset();
    }
    static void reset() {
        vlib_reset();
        viewport_reset();
        screen_areas_reset();
        display_state_reset();
        print_settings_reset();
        editor_files_reset();
    }

    // The main window and its areas, area 0 painted with the test screen.
    void open_screen() {
        StatusCode status = 0;
        WIN_CREATE_ALL(status);
        ASSERT_EQ(status, 0);
        std::int32_t x = 0, y = 0;
        WIN_AREA_RECT(kWinClient, x, y, W, H, status);
        ASSERT_EQ(status, 0);
        for (int py = 0; py < H; ++py)
            for (int px = 0; px < W; ++px)
                display_device().surface.row(py)[px] = v_pixel_value(index_at(px, py, W, H));
        auto set_palette = [](std::size_t k, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
            DisplayPalette[3 * k] = r;
            DisplayPalette[3 * k + 1] = g;
            DisplayPalette[3 * k + 2] = b;
        };
        set_palette(10, 200, 30, 40);
        set_palette(130, 0, 255, 0);
        display_device().colours[178] = {192, 192, 192};
        display_device().colours[180] = {0, 0, 128};
    }

    std::string pdf(const std::string& name) const { return dir / name; }
    drav::testing::ToolRun tool(const std::string& program, const std::vector<std::string>& args) {
        return drav::testing::run_tool(program, args, dir.path());
    }
    // A field of pdfinfo's report ("Pages", "Title").
    std::string pdf_info(const std::string& file, const std::string& field) {
        const drav::testing::ToolRun r = tool("pdfinfo", {file});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::istringstream in(r.out);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(field + ":", 0) != 0) continue;
            const std::size_t v = line.find_first_not_of(' ', field.size() + 1);
            return v == std::string::npos ? "" : line.substr(v);
        }
        return "";
    }
    Pnm render(const std::string& file, int dpi) {
        const drav::testing::ToolRun r =
            tool("pdftoppm", {"-r", std::to_string(dpi), "-singlefile", file, dir / "page"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        Pnm image;
        EXPECT_TRUE(drav::testing::read_pnm(dir.read("page.ppm"), image));
        return image;
    }
    std::string page_text(const std::string& file, int page) {
        const std::string p = std::to_string(page);
        const drav::testing::ToolRun r =
            tool("pdftotext", {"-layout", "-f", p, "-l", p, file, "-"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    }

    ScriptedDialogHost host;
    ScopedDialogHost scope{host};
    TempDir dir;
    std::int32_t W = 0;
    std::int32_t H = 0;
};

// The screen on one page: the job's name, the whole-number scale of the
// printable area, centred, window background white and foreground black,
// image colours as they are, colours above 127 white.
TEST_F(QtPrintTest, ScreenIntoPdfOnOnePage) {
    open_screen();
    host.expect_print_dialog(pdf("screen.pdf"));
    ASSERT_EQ(qt_print_screen("", DisplayPalette), 0);
    ASSERT_TRUE(fs::exists(pdf("screen.pdf")));
    EXPECT_EQ(pdf_info(pdf("screen.pdf"), "Pages"), "1");
    EXPECT_EQ(pdf_info(pdf("screen.pdf"), "Title"), "Halvex QOR Print Job");

    // The same page as the routine sees it.
    QPrinter reference(QPrinter::HighResolution);
    reference.setOutputFormat(QPrinter::PdfFormat);
    const PrintPlacement place = print_placement(reference.width(), reference.height(),
                                                 reference.logicalDpiX(), reference.logicalDpiY(),
                                                 W, H);
    ASSERT_TRUE(place.ok);
    EXPECT_GE(place.sx, 2);
    const QRect paint = reference.pageLayout().paintRectPixels(reference.resolution());
    const double k = 50.0 / reference.resolution();

    const Pnm page = render(pdf("screen.pdf"), 50);
    ASSERT_EQ(page.channels, 3);
    int left = page.width, top = page.height, right = -1, bottom = -1;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const std::uint8_t* p = page.at(x, y);
            if (p[0] + p[1] + p[2] > 700) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, left);
    EXPECT_NEAR(left, (paint.left() + place.x0) * k, 2);
    EXPECT_NEAR(top, (paint.top() + place.y0) * k, 2);
    EXPECT_NEAR(right - left + 1, place.dw * k, 2);
    EXPECT_NEAR(bottom - top + 1, place.dh * k, 2);

    // The colour at the middle of a screen rectangle.
    auto sample = [&](int x0, int y0, int x1, int y1) {
        const int px = left + static_cast<int>((x0 + x1) / 2.0 / W * (right - left + 1));
        const int py = top + static_cast<int>((y0 + y1) / 2.0 / H * (bottom - top + 1));
        const std::uint8_t* p = page.at(px, py);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(got[c] - want[c]) > 24) return false;
        return true;
    };
    EXPECT_TRUE(near(sample(100, 100, 300, 400), {200, 30, 40}));   // colour 10
    EXPECT_TRUE(near(sample(500, 100, 700, 400), {0, 0, 0}));       // window foreground
    EXPECT_TRUE(near(sample(350, 450, 450, 500), {255, 255, 255})); // colour 130
    EXPECT_TRUE(near(sample(320, 100, 480, 400), {255, 255, 255})); // window background
    EXPECT_TRUE(near(sample(0, 0, kBorder, H), {0, 0, 0}));         // black
}

// No printer from the name: the set-up dialog is asked; cancelled, nothing
// is printed and the status is 0.
TEST_F(QtPrintTest, DialogWhenNoPrinterResults) {
    open_screen();
    const bool has_default = !QPrinterInfo::defaultPrinterName().isEmpty();
    for (const char* name : {"", "$DEFAULT", "$default", "No Such Printer 42"}) {
        SCOPED_TRACE(name);
        if (has_default && name[0] == '$') continue;
        host.expect_print_dialog(std::nullopt);
        EXPECT_EQ(qt_print_screen(name, DisplayPalette), 0);
        EXPECT_EQ(host.remaining(), 0U);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A PDF that cannot be written: the job fails with the program's status.
TEST_F(QtPrintTest, JobThatCannotStartFails) {
    open_screen();
    // A PDF file in a folder that is not there: said with the file.
    host.expect_print_dialog(dir / "missing/screen.pdf");
    EXPECT_EQ(qt_print_screen("", DisplayPalette), 3);
    EXPECT_NE(err_pending_detail().str().find("missing/screen.pdf"), std::string::npos)
        << err_pending_detail().str();
    EXPECT_TRUE(fs::is_empty(dir.path()));
    host.expect_print_dialog(dir / "missing/text.pdf");
    EXPECT_EQ(qt_print_text({"HEAD"}, {"a", "b"}), kPrintFailed);
}

// A printer chosen in the dialog that takes no job: the job fails, nothing
// is printed.
TEST_F(QtPrintTest, PrinterThatTakesNoJobFails) {
    open_screen();
    if (!QPrinterInfo::printerInfo("No Such Printer 42").isNull()) GTEST_SKIP();
    host.expect_print_dialog_printer("No Such Printer 42");
    EXPECT_EQ(qt_print_screen("", DisplayPalette), kPrintFailed);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The editor's Print: the header lines head every page, each text line is
// printed once, in order.
TEST_F(QtPrintTest, EditorPrintRepeatsTheHeaderOnEveryPage) {
    ScopedQtPrinting printing;
    constexpr std::int32_t kW = 24;
    constexpr std::int32_t kLines = 200;
    std::vector<char> lines(static_cast<std::size_t>(kLines + 1) * kW, ' ');
    auto put = [&](std::int32_t i, const std::string& s) {
        std::copy(s.begin(), s.end(), lines.begin() + i * kW);
    };
    put(0, "RUNLIST-HEADER");
    for (std::int32_t i = 1; i <= kLines; ++i) {
        char b[16];
        std::snprintf(b, sizeof b, "entry-%03d", static_cast<int>(i));
        put(i, b);
    }
    host.expect_edit_text([](TextEditor& e) {
        e.press(kEdButtonPrint);
        e.press(kEdButtonOk);
    });
    host.expect_print_dialog(pdf("text.pdf"));
    std::int32_t count = kLines, current = 0;
    EXPECT_EQ(DLG_EDIT_TEXT("Runs", lines, kLines + 1, kW, count, 10, 2, current, 0, 0,
                            kEdViewOnly, nullptr, nullptr),
              0);
    ASSERT_TRUE(fs::exists(pdf("text.pdf")));
    EXPECT_EQ(pdf_info(pdf("text.pdf"), "Title"), "Halvex QOR Print Job");
    const int pages = std::stoi(pdf_info(pdf("text.pdf"), "Pages"));
    ASSERT_GE(pages, 2);
    int next = 1;
    for (int p = 1; p <= pages; ++p) {
        std::istringstream text(page_text(pdf("text.pdf"), p));
        std::string line;
        ASSERT_TRUE(std::getline(text, line));
        EXPECT_NE(line.find("RUNLIST-HEADER"), std::string::npos) << "page " << p;
        while (std::getline(text, line)) {
            const std::size_t at = line.find("entry-");
            if (at == std::string::npos) continue;
            EXPECT_EQ(std::stoi(line.substr(at + 6, 3)), next) << "page " << p;
            ++next;
        }
    }
    EXPECT_EQ(next, kLines + 1);
}

// A cancelled dialog prints nothing and shows no message.
TEST_F(QtPrintTest, EditorPrintCancelled) {
    ScopedQtPrinting printing;
    std::vector<char> lines(3 * 8, ' ');
    host.expect_edit_text([](TextEditor& e) {
        e.press(kEdButtonPrint);
        e.press(kEdButtonOk);
    });
    host.expect_print_dialog(std::nullopt);
    std::int32_t count = 2, current = 0;
    EXPECT_EQ(DLG_EDIT_TEXT("Runs", lines, 3, 8, count, 3, 2, current, 0, 0, kEdViewOnly,
                            nullptr, nullptr),
              0);
    EXPECT_TRUE(host.message_boxes.empty());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The Qt routines are installed for the life of the object, and what was
// there before comes back.
TEST_F(QtPrintTest, InstalledForTheLifeOfTheObject) {
    open_screen();
    {
        ScopedQtPrinting printing;
        host.expect_print_dialog(std::nullopt);
        EXPECT_EQ(print_native_hook()("", DisplayPalette), 0);
        EXPECT_EQ(printer_names_hook()(), qt_printer_names());
    }
    EXPECT_EQ(print_native_hook()("", DisplayPalette), kNotAvailableYet);
    EXPECT_EQ(editor_set_print(nullptr), nullptr);
}

// The print key with the stored settings ("native", no printer name) goes
// through the set-up dialog to the PDF.
TEST_F(QtPrintTest, PrintKeyPrintsNatively) {
    open_screen();
    ScopedQtPrinting printing;
    ASSERT_EQ(PRINT_SET_PARAMS("", -1, 16, 1), 0);
    host.expect_print_dialog(pdf("key.pdf"));
    EXPECT_EQ(PRINT_QUICK(0, -12, 0, 0, 0), 0);
    EXPECT_EQ(pdf_info(pdf("key.pdf"), "Pages"), "1");
}

// PRINT with a name that is no printer: the set-up dialog opens with that
// name as its PDF file (a relative name in the current directory, a device
// translated), and confirmed as it was given it prints there.  With
// "$DEFAULT" and no default printer the dialog offers its own.
TEST_F(QtPrintTest, ATypedNameThatIsNoPrinterIsTheDialogsFile) {
    open_screen();
    ScopedQtPrinting printing;
    const drav::testing::CwdGuard cwd(dir.path());
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "out");
    drav::testing::EnvGuard env;
    env.set("PRINTOUT", dir / "out/");
    const bool has_default = !QPrinterInfo::defaultPrinterName().isEmpty();
    const struct {
        std::string typed;
        std::string file;  // what the dialog is given; "" none
    } cases[] = {
        {"x.pdf", pdf("x.pdf")},
        {"sub/y.pdf", pdf("sub/y.pdf")},
        {pdf("z.pdf"), pdf("z.pdf")},
        {"PRINTOUT:w.pdf", pdf("out/w.pdf")},
        {"$DEFAULT", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (has_default && c.typed == "$DEFAULT") continue;
        param_dialog_hook() = [&c](ParamDialogCall& call) {
            call.values[0].set(c.typed);
            call.values[1].set("native");
            return -2;
        };
        if (c.file.empty())
            host.expect_print_dialog(std::nullopt);
        else
            host.expect_print_dialog_as_given();
        std::int32_t mode = 1;
        EXPECT_EQ(PRINT_CMD(mode), 0);
        ASSERT_FALSE(host.print_dialog_files.empty());
        EXPECT_EQ(host.print_dialog_files.back(), c.file);
        if (!c.file.empty()) {
            EXPECT_EQ(pdf_info(c.file, "Pages"), "1");
        }
    }
    param_dialog_hook_reset();
}

// The Qt host's dialog: QPrintDialog over the QPrinter, owned by the main
// window; cancelled it answers false.  A printer of another kind cannot be
// set up.
TEST(QtPrintDialog, CancelledAndForeignPrinter) {
    QWidget owner;
    owner.show();
    QtDialogHost qt_host([&owner]() { return &owner; });
    QPrinter printer(QPrinter::HighResolution);
    QtPrinterSetup setup(printer);
    QWidget* seen_parent = nullptr;
    bool was_print_dialog = false;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&, timer]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        was_print_dialog = qobject_cast<QPrintDialog*>(modal) != nullptr;
        seen_parent = modal->parentWidget();
        modal->close();
    });
    timer->start(10);
    EXPECT_FALSE(qt_host.print_dialog(setup));
    EXPECT_TRUE(was_print_dialog);
    EXPECT_EQ(seen_parent, &owner);

    struct Foreign : PrinterSetup {
        void select_printer(const std::string&) override {}
        void select_pdf_file(const std::string&) override {}
    } foreign;
    EXPECT_FALSE(qt_host.print_dialog(foreign));
}

}  // namespace
}  // namespace drav::gui
