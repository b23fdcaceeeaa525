// The PRINT verb's settings, names, title and page placement.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "os/clock.h"
#include "settings/cfgstore.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/params.h"
#include "support/blkio.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/dlg_layout.h"
#include "ui/eps_bmp.h"
#include "ui/operator_fixture.h"
#include "ui/pcl_tiff.h"
#include "ui/print.h"
#include "ui/print_native.h"
#include "ui/print_render.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {
namespace {

using testing::EnvGuard;
using testing::TempDir;

TEST(PrintFormatCode, TextToCode) {
    struct Case {
        const char* text;
        std::int32_t code;
    };
    const Case cases[] = {{"native", -1},          {"TIFF-grey", 1},   {"  TIFF-grey", 1},
                          {"tiff-grey", 1},        {"PostScript-grey", 2},
                          {"PostScript-color", 4}, {"TIFF-color", 5},  {"BMP", 6},
                          {"bmp", 6},              {"tiff-COLOR", 5},  {"NATIVE", -1},
                          {"0", 0},                {"3", 3},
                          {"12", 1},               {"8", 8},           {"", -1},
                          {"bm", kPrintFormatUnknown},
                          {"HP LaserJet", kPrintFormatUnknown}};
    for (const Case& c : cases) EXPECT_EQ(print_format_code(c.text), c.code) << c.text;
}

TEST(PrintResolveName, StepsTheNamePart) {
    struct Case {
        const char* name;
        const char* next;
        StatusCode status;
    };
    const Case cases[] = {{"screen.tif", "screeo.tif", 0},
                          {"dir/shot9.bmp", "dir/shota.bmp", 0},
                          {"az.eps", "b0.eps", 0},
                          {"SCREEN.TIF", "SCREEO.TIF", 0},
                          {"c:\\pics\\a9z.tif", "c:\\pics\\aa0.tif", 0},
                          {"zz.tif", "zz.tif", -2}};
    for (const Case& c : cases) {
        FixedText<80> next;
        StatusCode status = 99;
        EXPECT_EQ(PRINT_RESOLVE_NAME(FixedText<80>(c.name).view(), next.span(), status), c.status)
            << c.name;
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(next.str(), c.next) << c.name;
    }
}

class PrintSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { print_settings_reset(); }
    void TearDown() override { print_settings_reset(); }
};

TEST_F(PrintSettingsTest, StartValues) {
    FixedText<80> out;
    std::int32_t f = 0, t = 0, g = 0;
    EXPECT_EQ(PRINT_GET_PARAMS(out.span(), f, t, g), 0);
    EXPECT_EQ(out.str(), "$DEFAULT");
    EXPECT_EQ(f, -1);
    EXPECT_EQ(t, 16);
    EXPECT_EQ(g, 1);
}

TEST_F(PrintSettingsTest, SetGetRoundTrip) {
    struct Case {
        std::int32_t format;
        const char* text;
        std::int32_t greyscale;
        const char* flag;
    };
    const Case cases[] = {{0, "0", 1, "1"},          {-1, "native", 0, "0"},
                          {1, "TIFF-grey", 1, "1"},  {2, "PostScript-grey", 0, "0"},
                          {3, "3", 0, "0"},          {4, "PostScript-color", 1, "1"},
                          {5, "TIFF-color", 0, "0"}, {6, "BMP", 1, "1"},
                          {7, "7", 0, "0"}};
    for (const Case& c : cases) {
        ASSERT_EQ(PRINT_SET_PARAMS(FixedText<80>("out.x").view(), c.format, 42, c.greyscale), 0);
        const PrintSettings& s = print_settings();
        EXPECT_EQ(s.values[1].str(), c.text);
        EXPECT_EQ(s.values[2].str(), "42");
        EXPECT_EQ(s.values[3].str(), c.flag);
        // The stored text reads back as the same code (what a configuration load does).
        EXPECT_EQ(print_format_code(s.values[1].view()), c.format);
        FixedText<80> out;
        std::int32_t f = 99, t = 0, g = 0;
        PRINT_GET_PARAMS(out.span(), f, t, g);
        EXPECT_EQ(out.str(), "out.x");
        EXPECT_EQ(f, c.format);
        EXPECT_EQ(t, 42);
        EXPECT_EQ(g, c.greyscale);
    }
}

// A stored format is still the same format after the settings went through
// the configuration file (format names are read back as their codes).
TEST_F(PrintSettingsTest, StoredFormatSurvivesTheConfigurationFile) {
    TempDir dir;
    const std::string file = dir / "print.cfg";
    struct Case {
        std::int32_t format;
        std::int32_t greyscale;
    };
    const Case cases[] = {{6, 1}, {0, 0}, {5, 0}, {2, 1}, {-1, 1}, {3, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(PRINT_SET_PARAMS(FixedText<80>("shot.bmp").view(), c.format, 7, c.greyscale), 0);
        StatusCode status = 0;
        CFG_OPEN(file, " ", "NEW", status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(PRINT_SAVE_DEFAULTS(), 0);
        CFG_CLOSE(status);
        print_settings_reset();
        CFG_OPEN(file, " ", "OLD", status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(PRINT_LOAD_DEFAULTS(), 0);
        CFG_CLOSE(status);
        FixedText<80> out;
        std::int32_t f = 99, t = 0, g = 0;
        PRINT_GET_PARAMS(out.span(), f, t, g);
        EXPECT_EQ(out.str(), "shot.bmp");
        EXPECT_EQ(f, c.format);
        EXPECT_EQ(t, 7);
        EXPECT_EQ(g, c.greyscale);
    }
    cfg_store_reset();
    blk_reset();
}

// One printer per call, cut to the buffer and not blank-filled; -1 ends the
// pass and the next call starts a new one.  No printer: -1 at once.
TEST_F(PrintSettingsTest, PrinterListPasses) {
    const PrinterNamesHook saved = printer_names_hook();
    std::vector<std::string> installed{"Office", "Laboratory laser"};
    printer_names_hook() = [&installed] { return installed; };
    for (int pass = 0; pass < 2; ++pass) {
        FixedText<8> buffer("........");
        EXPECT_EQ(list_printers(buffer.span()), 0);
        EXPECT_EQ(buffer.str(), "Office..");
        buffer.set(" ");
        EXPECT_EQ(list_printers(buffer.span()), 0);
        EXPECT_EQ(buffer.str(), "Laborato");
        EXPECT_EQ(list_printers(buffer.span()), -1);
    }
    installed.clear();
    FixedText<8> buffer;
    EXPECT_EQ(list_printers(buffer.span()), -1);
    EXPECT_EQ(buffer.str(), "");
    printer_names_hook() = saved;
}

TEST(PrintTitle, WithAndWithoutSite) {
    EnvGuard env;
    VirtualClock clock{epoch_us_from_utc(CivilTime{2004, 3, 7, 9, 5, 0, 0})};
    ScopedClock scoped{clock};
    env.unset("TEKO$DATE");
    env.unset("TEKO_DATE");
    time_text_state_reset();
    const FixedText<32> saved = system_config().user_name;
    system_config().user_name.set("operator");
    FixedText<80> title;
    env.unset("TEKO$SITE");
    env.unset("TEKO_SITE");
    EXPECT_EQ(print_title(title.span()), 0);
    EXPECT_EQ(title.str(), "operator - 03/07/04");
    env.set("TEKO$SITE", "Beamline 2");
    print_title(title.span());
    EXPECT_EQ(title.str(), "Beamline 2 - operator - 03/07/04");
    system_config().user_name = saved;
    time_text_state_reset();
}

TEST(PrintPlacement, ScaleAndOrigin) {
    struct Case {
        std::int32_t horz, vert, lx, ly, w, h;
        double sx, sy;
        std::int32_t dw, dh, x0, y0;
        bool ok;
    };
    const Case cases[] = {
        {4800, 6600, 600, 600, 792, 600, 6, 6, 4752, 3600, 24, 1500, true},
        // Twice the vertical resolution: sy = 2 sx while it fits.
        {4800, 6600, 300, 600, 792, 600, 5.5, 11, 4356, 6600, 222, 0, true},
        {4800, 6600, 300, 600, 400, 600, 5.5, 11, 2200, 6600, 1300, 0, true},
        {4800, 6600, 300, 600, 1600, 600, 3, 6, 4800, 3600, 0, 1500, true},
        // A page narrower than the screen.
        {700, 6600, 600, 600, 792, 600, 0, 0, 0, 0, 350, 3300, false},
    };
    for (const Case& c : cases) {
        const PrintPlacement p = print_placement(c.horz, c.vert, c.lx, c.ly, c.w, c.h);
        EXPECT_DOUBLE_EQ(p.sx, c.sx) << c.horz << "x" << c.w;
        EXPECT_DOUBLE_EQ(p.sy, c.sy);
        EXPECT_EQ(p.dw, c.dw);
        EXPECT_EQ(p.dh, c.dh);
        EXPECT_EQ(p.x0, c.x0);
        EXPECT_EQ(p.y0, c.y0);
        EXPECT_EQ(p.ok, c.ok);
    }
}

// The verb through its form: a TIFF is written and the name advances.
class PrintCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"TEKO$NOSTORE", "TEKO_NOSTORE", "TEKO$BIGFONT", "TEKO_BIGFONT"})
            env.unset(n);
        reset_all();
        cmd_services().status_line = [](TextIn) {};
        ASSERT_GT(V_OPEN(0, 0, 32, 24, 0, " ", {}, 0), 0);
    }
    void TearDown() override {
        reset_all();
        cmd_services_reset();
        param_dialog_hook_reset();
        print_settings_reset();
    }
    static void reset_all() {
        vlib_reset();
        viewport_reset();
        screen_areas_reset();
        display_state_reset();
        pcl_tiff_reset();
        eps_bmp_reset();
        brk_reset();
        blk_reset();
        print_settings_reset();
    }
    // The form answers with this output name and format.
    void answer(const std::string& name, const std::string& format) {
        param_dialog_hook() = [name, format](ParamDialogCall& call) {
            call.values[0].set(name);
            call.values[1].set(format);
            return -2;
        };
    }
    TempDir dir;
    EnvGuard env;
};

TEST_F(PrintCommandTest, TiffNameAdvances) {
    answer(dir / "screen.tif", "TIFF-grey");
    std::int32_t mode = 0;
    EXPECT_EQ(PRINT_CMD(mode), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "screen.tif"));
    EXPECT_EQ(print_settings().values[0].str(), dir / "screeo.tif");
    EXPECT_EQ(print_settings().numbers[1], 1.0F);
}

// A print into a name beyond ASCII writes its file and succeeds in every
// format.  A file format's name advances where a letter or digit can count
// up (tête -> têtf); one with none that can (экран, 画面, zz: every
// position carried) stays, and the print is still a success, with a
// notice that the next print offers the same name.  PCL names stay as
// they are.
TEST_F(PrintCommandTest, NamesBeyondAsciiInEveryFormat) {
    const struct {
        const char* format;
        const char* ext;
        bool advances;
    } formats[] = {{"0", "pcl", false},          {"TIFF-grey", "tif", true},
                   {"PostScript-grey", "eps", true}, {"3", "pcl", false},
                   {"PostScript-color", "eps", true}, {"TIFF-color", "tif", true},
                   {"BMP", "bmp", true}};
    const struct {
        const char* name;
        const char* next;  // "" when it cannot advance
    } names[] = {{"экран", ""}, {"tête", "têtf"}, {"画面", ""}, {"zz", ""}, {"Ωmega9", "Ωmegaa"}};
    for (const auto& f : formats)
        for (const auto& n : names) {
            const std::string file = dir / (std::string(n.name) + "." + f.ext);
            SCOPED_TRACE(file + " " + f.format);
            answer(file, f.format);
            cmd_services().log_write = [](TextIn, std::int32_t) { return 0; };
            (void)cmd_notice_shown();
            std::int32_t mode = 0;
            EXPECT_EQ(PRINT_CMD(mode), 0) << pending_error_text().str();
            EXPECT_TRUE(std::filesystem::exists(file));
            EXPECT_GT(std::filesystem::file_size(file), 0U);
            const bool advanced = f.advances && *n.next != '\0';
            EXPECT_EQ(print_settings().values[0].str(),
                      advanced ? dir / (std::string(n.next) + "." + f.ext) : file);
            const bool kept = f.advances && !advanced;
            EXPECT_EQ(cmd_pending_notice(), kept ? file + std::string(kPrintNameKeptText) : "");
            EXPECT_EQ(cmd_notice_shown(), kept);
            std::filesystem::remove(file);
        }
}

// Formats that write nothing here (8 and 9; 7 to a name that is no printer
// port; "77", whose first digit reads as 7; a text that is no format) are
// refused before anything is printed: the form comes back, and what it
// was given is not remembered.
TEST_F(PrintCommandTest, FormatsThatWriteNothingAreRefusedAndNotKept) {
    bool native_asked = false;
    print_native_hook() = [&native_asked](const std::string&, std::span<const std::uint8_t>) {
        native_asked = true;
        return StatusCode{0};
    };
    for (const char* format : {"8", "9", "7", "77", "tiff-colour", "HP LaserJet"}) {
        SCOPED_TRACE(format);
        int shown = 0;
        std::string shown_again;
        param_dialog_hook() = [&](ParamDialogCall& call) {
            if (++shown > 1) {
                shown_again = call.values[1].str();
                return -1;  // the user gives up
            }
            call.values[0].set(dir / "none.bmp");
            call.values[1].set(format);
            return -2;
        };
        std::int32_t mode = 0;
        EXPECT_EQ(PRINT_CMD(mode), 1029);
        EXPECT_EQ(shown, 2);  // the form came back
        EXPECT_EQ(shown_again, format);  // with what was typed
        EXPECT_FALSE(std::filesystem::exists(dir / "none.bmp"));
        EXPECT_EQ(print_settings().values[0].str(), "$DEFAULT");
        EXPECT_EQ(print_settings().values[1].str(), "native");
        EXPECT_EQ(print_settings().numbers[1], -1.0F);
    }
    EXPECT_FALSE(native_asked);
    print_native_hook_reset();
}

// The words of each refusal: the text as typed (cut), why, and the formats
// there are, short enough for an error report; a format that writes
// something has none.
TEST(PrintFormatRefusal, NamesTheFormatsThereAre) {
    const std::string formats =
        "native, BMP, TIFF-color, TIFF-grey, PostScript-color, PostScript-grey, 0, 3, 7 to LPTn/COMn";
    const struct {
        const char* format;
        const char* output;
        std::string said;
    } cases[] = {
        {"BMP", "a.bmp", ""},
        {"native", "$DEFAULT", ""},
        {"0", "a.pcl", ""},
        {"6", "a.bmp", ""},
        {"7", "LPT1", ""},
        {"7", "com2", ""},
        {"7", "a.bmp", "Format \"7\" writes nothing: " + formats},
        {"77", "a.bmp", "Format \"77\" writes nothing: " + formats},
        {"8", "LPT1", "Format \"8\" writes nothing: " + formats},
        {"9", "a.x", "Format \"9\" writes nothing: " + formats},
        {"tiff-colour", "a.tif", "Format \"tiff-colour\" is unknown: " + formats},
        {"PostScript-colour", "a.eps", "Format \"PostScri...\" is unknown: " + formats},
        {"777777777777", "a.bmp", "Format \"77777777...\" writes nothing: " + formats},
        {"bm", "a.bmp", "Format \"bm\" is unknown: " + formats},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.output);
        const std::string said = print_format_refusal(c.format, c.output);
        EXPECT_EQ(said, c.said);
        EXPECT_LE(said.size(), kPendingDetailLength);
    }
}

TEST_F(PrintCommandTest, NativeIsNotAvailableYet) {
    answer("$DEFAULT", "native");
    std::int32_t mode = 0;
    EXPECT_EQ(PRINT_CMD(mode), kNotAvailableYet);
}

// Format words in any case write their files, and nothing goes to the
// system printer (a word that names no format: FormatsThatWriteNothing...).
TEST_F(PrintCommandTest, FormatWordsInAnyCaseWriteTheirFiles) {
    struct Case {
        const char* file;
        const char* format;
        bool written;
    };
    const Case cases[] = {{"p.tif", "tiff-color", true},
                          {"q.bmp", "bmp", true},
                          {"r.tif", "Tiff-Grey", true},
                          {"s.eps", "postscript-grey", true}};
    bool native_asked = false;
    print_native_hook() = [&native_asked](const std::string&, std::span<const std::uint8_t>) {
        native_asked = true;
        return StatusCode{0};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        answer(dir / c.file, c.format);
        pending_error_text().set("");
        std::int32_t mode = 0;
        const StatusCode status = PRINT_CMD(mode);
        EXPECT_EQ(std::filesystem::exists(dir / c.file), c.written);
        if (c.written) continue;
        EXPECT_EQ(status, -1);
        const std::string said = pending_error_text().str();
        EXPECT_NE(said.find("tiff-colour"), std::string::npos) << said;
        EXPECT_NE(said.find("TIFF-color"), std::string::npos) << said;
    }
    EXPECT_FALSE(native_asked);
    print_native_hook_reset();
}

// The form: its layout and choice routine; a cancelled form ends the verb
// with 1029 and prints nothing.
TEST_F(PrintCommandTest, CancelledFormPrintsNothing) {
    std::int32_t width = 0;
    std::vector<std::int32_t> rows, styles, widths;
    ParamChoiceRoutine choices = nullptr;
    param_dialog_hook() = [&](ParamDialogCall& call) {
        width = call.width;
        choices = call.choice_list;
        if (call.layout != nullptr) {
            rows.assign(call.layout->rows.begin(), call.layout->rows.end());
            styles.assign(call.layout->styles.begin(), call.layout->styles.end());
            widths.assign(call.layout->widths.begin(), call.layout->widths.end());
        }
        call.values[0].set(dir / "screen.tif");
        call.values[1].set("TIFF-grey");
        return -1;
    };
    int printed = 0;
    print_native_hook() = [&](const std::string&, std::span<const std::uint8_t>) {
        ++printed;
        return StatusCode{0};
    };
    std::int32_t mode = 0;
    EXPECT_EQ(PRINT_CMD(mode), 1029);
    EXPECT_EQ(width, 50);
    EXPECT_EQ(choices, &PRINT_FORMAT_LIST);
    EXPECT_EQ(rows, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(styles, (std::vector<std::int32_t>{4, 3, 2, 1}));
    EXPECT_EQ(widths, (std::vector<std::int32_t>{20, 10, 4, 0}));
    EXPECT_EQ(printed, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "screen.tif"));
    print_native_hook_reset();
}

// Native printing: the output name is translated and cut after its last
// non-blank; the title is on the status line while the screen is printed,
// which is cleared afterwards; the name does not advance.
TEST_F(PrintCommandTest, NativeGetsTheTranslatedNameAndTheTitle) {
    struct Case {
        const char* typed;
        const char* printer;
        StatusCode result;
    };
    const Case cases[] = {{"  $default", "$default", 0},
                          {"TEKO$TESTPRN", "Office laser", 0},
                          {"Lab printer", "Lab printer", 50}};
    env.set("TEKO$TESTPRN", "Office laser");
    env.unset("TEKO$SITE");
    env.unset("TEKO_SITE");
    std::vector<std::string> messages;
    cmd_services().status_line = [&messages](TextIn text) { messages.emplace_back(text_trim(text)); };
    for (const Case& c : cases) {
        answer(c.typed, "native");
        messages.clear();
        std::string seen = "(none)";
        std::size_t messages_at_print = 0;
        print_native_hook() = [&](const std::string& printer, std::span<const std::uint8_t>) {
            seen = printer;
            messages_at_print = messages.size();
            return c.result;
        };
        std::int32_t mode = 0;
        EXPECT_EQ(PRINT_CMD(mode), c.result) << c.typed;
        EXPECT_EQ(seen, c.printer);
        ASSERT_GE(messages_at_print, 1U);
        FixedText<80> title;
        print_title(title.span());
        EXPECT_EQ(messages[messages_at_print - 1], title.str());
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "");
        EXPECT_EQ(print_settings().values[0].str(), text_trim(std::string_view(c.typed).substr(
                                                        std::string_view(c.typed).find_first_not_of(' '))));
    }
    print_native_hook_reset();
}

// The print key: only -12 and the character 16 print, with the stored
// settings; nothing is advanced, and the current screen area comes back.
TEST_F(PrintCommandTest, PrintKey) {
    struct Case {
        std::int32_t code;
        bool prints;
    };
    const Case cases[] = {{-12, true}, {16, true}, {80, false}, {-11, false}, {0, false}};
    ASSERT_EQ(PRINT_SET_PARAMS(FixedText<80>("Office").view(), -1, 16, 1), 0);
    for (const Case& c : cases) {
        std::string seen;
        print_native_hook() = [&](const std::string& printer, std::span<const std::uint8_t>) {
            seen = printer;
            return StatusCode{77};
        };
        EXPECT_EQ(PRINT_QUICK(1, c.code, 0, 0, 0), c.prints ? 77 : 0) << c.code;
        EXPECT_EQ(seen, c.prints ? "Office" : "") << c.code;
    }
    print_native_hook_reset();

    // A file format: the picture is written, the stored name stays.
    const std::string file = dir / "screen.tif";
    ASSERT_EQ(PRINT_SET_PARAMS(FixedText<80>(file).view(), 1, 0, 1), 0);
    const std::int32_t before = viewport_current().number;
    EXPECT_EQ(PRINT_QUICK(1, 16, 0, 0, 0), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(print_settings().values[0].str(), file);
    EXPECT_EQ(viewport_current().number, before);
}

// On a plot screen the print key prints with threshold 1 and greyscale flag
// 0 whatever is stored (a 1-bit TIFF instead of a 4-bit one); the stored
// values stay.
TEST_F(PrintCommandTest, PrintKeyOnAPlotScreen) {
    const auto size = [](const std::string& f) { return std::filesystem::file_size(f); };
    std::int32_t threshold = 1;
    ASSERT_EQ(PRINT_RENDER(0, FixedText<80>(dir / "bw.tif").view(), 1, threshold, 0), 0);
    threshold = 16;
    ASSERT_EQ(PRINT_RENDER(0, FixedText<80>(dir / "grey.tif").view(), 1, threshold, 1), 0);
    ASSERT_NE(size(dir / "bw.tif"), size(dir / "grey.tif"));
    struct Case {
        std::int32_t screen_mode;
        const char* file;
        const char* like;
    };
    const Case cases[] = {{0, "key0.tif", "grey.tif"}, {1, "key1.tif", "bw.tif"},
                          {2, "key2.tif", "bw.tif"}};
    for (const Case& c : cases) {
        WIN_SET_SCREEN_MODE(c.screen_mode);
        ASSERT_EQ(PRINT_SET_PARAMS(FixedText<80>(dir / c.file).view(), 1, 16, 1), 0);
        EXPECT_EQ(PRINT_QUICK(1, -12, 0, 0, 0), 0);
        EXPECT_EQ(size(dir / c.file), size(dir / c.like)) << c.screen_mode;
        FixedText<80> out;
        std::int32_t f = 0, t = 0, g = 0;
        PRINT_GET_PARAMS(out.span(), f, t, g);
        EXPECT_EQ(t, 16);
        EXPECT_EQ(g, 1);
    }
    WIN_SET_SCREEN_MODE(0);
}

// A successful print is recorded with the name it was written under; a
// failed one is not recorded.
TEST_F(PrintCommandTest, RecordedOnlyWhenPrinted) {
    const std::string script = dir / "rec.slm";
    ASSERT_EQ(LOG_SCRIPT_OPEN(script, " ", 0), 0);
    answer(dir / "screen.tif", "TIFF-grey");
    std::int32_t mode = 0;
    EXPECT_EQ(PRINT_CMD(mode), 0);
    answer("Office", "native");
    print_native_hook() = [](const std::string&, std::span<const std::uint8_t>) {
        return StatusCode{50};
    };
    EXPECT_EQ(PRINT_CMD(mode), 50);
    print_native_hook_reset();
    LOG_SCRIPT_CLOSE();
    log_reset();
    std::ifstream in(script);
    // One command (continued over lines with "&").
    std::string text;
    for (std::string line; std::getline(in, line);) text += line + "\n";
    EXPECT_EQ(text.rfind("PRINT", 0), 0U) << text;
    EXPECT_EQ(text.find("PRINT", 1), std::string::npos) << text;
    EXPECT_NE(text.find("/screen.tif\""), std::string::npos) << text;
    EXPECT_NE(text.find("/FORMAT=TIFF-grey"), std::string::npos) << text;
    EXPECT_EQ(text.find("Office"), std::string::npos) << text;
}

// The PRINT form's choice lists: the installed printers (none when there
// are none) for the output name, the six format names in their order for
// the format.
class PrintFormTest : public testing_support::OperatorTest {
protected:
    void TearDown() override {
        EXPECT_TRUE(dialogs.errors.empty()) << (dialogs.errors.empty() ? "" : dialogs.errors[0]);
        EXPECT_EQ(dialogs.remaining(), 0U);
        printer_names_hook() = saved;
        print_settings_reset();
        param_dialog_hook_reset();
        OperatorTest::TearDown();
    }
    PrinterNamesHook saved = printer_names_hook();
};

TEST_F(PrintFormTest, ChoiceLists) {
    const std::vector<std::string> formats{"native",           "BMP",
                                           "TIFF-color",       "TIFF-grey",
                                           "PostScript-color", "PostScript-grey"};
    const std::vector<std::vector<std::string>> cases{{"Office", "Lab"}, {}};
    for (const std::vector<std::string>& installed : cases) {
        printer_names_hook() = [installed] { return installed; };
        dialogs.expect_dialog([&](ScriptedDialog& d) {
            EXPECT_EQ(d.items(dlg_value_id(0)), installed);
            EXPECT_EQ(d.items(dlg_value_id(1)), formats);
            d.press_escape();
        });
        std::int32_t mode = 0;
        EXPECT_EQ(PRINT_CMD(mode), 1029);
    }
}

}  // namespace
}  // namespace drav
