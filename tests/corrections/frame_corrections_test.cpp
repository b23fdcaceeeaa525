// The verbs BACKGROUND, TRANSMISSION and LPA on frames written here, shown
// on a real (offscreen) screen, and their configuration records; what they
// and MASK say when they refuse.
#include "corrections/frame_corrections.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "settings/cfgstore.h"
#include "corrections/lpa_terms.h"
#include "corrections/mask_cmd.h"
#include "corrections/mask_store.h"
#include "display/display_fixture.h"
#include "display/display_services.h"
#include "ui/operator_fixture.h"
#include "ui/panels.h"
#include "ui/screen_pixels.h"
#include "frames/fra_kept.h"
#include "frames/fra_read.h"
#include "frames/frame_image.h"
#include "frames/franame.h"
#include "frames/hdr_catalogue.h"
#include "shell/grammar.h"
#include "shell/log.h"
#include "settings/run_modes.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/screen_pixels.h"

namespace drav {
namespace {

// The header values a test frame is written with. Frames left at these defaults agree in distance
// and wavelengths, so combining them raises no question about either; a test changes one item to
// provoke a question or a refusal.
struct Items {
    float elapsda = 10.0F;
    // Written to the header as it stands, not summed from the pixels, so a test can give a frame
    // any count rate whatever its pixels hold.
    std::int32_t ncounts = 0;
    std::string type = "SAMPLE";
    float distance = 12.0F;
    std::array<float, 4> wavelengths{1.54184F, 1.54056F, 1.54439F, 1.39222F};
    std::array<float, 2> centre{256.0F, 256.0F};
    std::array<float, 6> detpar{};
};

// Shared ground of the tests below: frames are written into a temporary directory, a verb is run
// from a command line or called directly, and the outcome is read back from the image memory, the
// saved file, the log or the pending error text. The verbs work on global state, which is why it
// is cleared on both sides of each test.
class FrameCorrections : public test::DisplayFixture {
protected:
    // The base class goes first because it supplies the directory and the environment used here.
    // The clearing comes before the sources, the question hook and the log are set up, as it
    // resets the command, correction and log modules they belong to.
    void SetUp() override {
        test::DisplayFixture::SetUp();
        clear_all();
        slam_set_sources(&src);
        // Lets a command line name a test file as DRAV$FRAMES:name.
        env_.set("DRAV_FRAMES", dir.path() + "/");
        // Stands in for the operator: each question is noted in order of asking and answered at
        // once with question_answer, so a test can check both what was asked and what an answer
        // leads to.
        frame_correction_services().press_enter = [this](TextIn message, StatusCode& status) {
            questions.emplace_back(text_trim(message));
            status = question_answer;
        };
        ASSERT_EQ(LOG_OPEN(dir / "test._lg", " ", 0), 0);
        // Parameter dialogs are answered with -1 at once, so a run does not wait for input.
        param_dialog_hook() = [](ParamDialogCall&) { return -1; };
    }
    // Clears while the base fixture still stands, the reverse of the order in SetUp.
    void TearDown() override {
        clear_all();
        test::DisplayFixture::TearDown();
    }
    static void clear_all() {
        slam_reset();
        frame_corrections_reset();
        log_reset();
        param_dialog_hook_reset();
        param_routine_state_reset();
        run_mode_flags_reset();
        frame_name_settings_reset();
        frame_header_reset();
        frame_image_reset();
        fra_kept_reset();
    }

    // Takes the way of a typed command: the line is queued, the grammar picks it up and parses it,
    // and only then is the verb called, which finds its parameters and qualifiers already set.
    // Calling the verb without the parse would leave it with the values of an earlier line. The
    // result is the verb's own status.
    StatusCode run(StatusCode (*verb)(std::int32_t&), const std::string& line) {
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        StatusCode status = 0;
        FixedText<256> item;
        // A value above 0 means that the grammar knew the verb. EXPECT is used since the ASSERT
        // macros cannot stand in a function that returns a value.
        EXPECT_GT(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), status),
                  0)
            << line;
        std::int32_t mode = 1;
        // The mode is given both in the global flags and as the argument, so the two agree
        // whichever one the verb consults.
        run_mode_flags().command_mode = mode;
        return verb(mode);
    }

    // A square frame with the items and pixel (r, c) = value(r, c).
    void frame(const std::string& name, std::int32_t side, const Items& items, auto value) {
        // The callback fills in the header items. They all share one status, so a single check at
        // the end covers every put.
        write_frame(name, side, value, [&](HeaderBuffer& h) {
            StatusCode st = 0;
            HDR_PUT_NUM(h, kHdrElapsda, std::span<const float>(&items.elapsda, 1), st);
            HDR_PUT_NUM(h, kHdrNcounts, std::span<const std::int32_t>(&items.ncounts, 1), st);
            HDR_PUT_TEXT(h, kHdrType, items.type, 0, st);
            HDR_PUT_NUM(h, kHdrDistanc, std::span<const float>(&items.distance, 1), st);
            HDR_PUT_NUM(h, kHdrWavelen, std::span<const float>(items.wavelengths), st);
            HDR_PUT_NUM(h, kHdrCenter, std::span<const float>(items.centre), st);
            HDR_PUT_NUM(h, kHdrDetpar, std::span<const float>(items.detpar), st);
            HDR_PUT_TEXT(h, kHdrDettype, "MULTIWIRE", 0, st);
            const std::array<float, 4> angles{};
            HDR_PUT_NUM(h, kHdrAngles, std::span<const float>(angles), st);
            // A failure here leaves just the callback, not the test that asked for the frame; the
            // test is marked as failed but runs on.
            ASSERT_EQ(st, 0);
        });
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }

    // The counts of a frame file, widened.
    std::vector<std::int32_t> counts_of(const std::string& name, HeaderBuffer& header) {
        // Sized for a full frame of widened pixels, not for the file's own pixel size, because the
        // expansion to 32 bits below happens in this same buffer.
        std::vector<std::byte> image(kFrameImageBytes);
        std::vector<std::byte> work(kScratchBufferBytes);
        StatusCode st = 0;
        const std::int32_t handle = FRA_OPEN(dir / name, " ", "OLD", header, st);
        EXPECT_EQ(st, 0) << name;
        // An empty result stands for a file that could not be opened. Callers that index into the
        // result check for it first.
        if (st != 0) return {};
        std::int32_t size = 0;
        FRA_READ_IMAGE(handle, image, header, size, st);
        // The close has its own status so that it cannot overwrite a read error held in st, which
        // is checked after the expansion.
        StatusCode closed = 0;
        FRA_CLOSE(handle, closed);
        FRA_EXP32(image, header, work, st);
        EXPECT_EQ(st, 0);
        // The size is taken from the header of the file read, so frames of any side can be read
        // back.
        const std::int32_t n = test::hdr_int(header, kHdrNrows) * test::hdr_int(header, kHdrNcols);
        std::vector<std::int32_t> out(static_cast<std::size_t>(n));
        // Valid once FRA_EXP32 has run: from then on each pixel is a 4-byte integer, whatever
        // width the file used.
        std::memcpy(out.data(), image.data(), out.size() * 4);
        return out;
    }

    // The lines of the log file, which is closed.
    std::vector<std::string> log_lines() const {
        // Closing first puts the buffered lines into the file. It also ends logging for the test,
        // so this is called after the last run whose lines matter.
        LOG_CLOSE();
        std::vector<std::string> lines;
        std::istringstream in(dir.read("test._lg"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The text a refusal leaves behind, without its padding. It stays until reset, so a test with
    // several refusals resets it in between, or it could match an older text.
    std::string pending() const { return std::string(text_trim(pending_error_text().view())); }

    // The status of the read is not looked at: the callers compare the text, and a missing item
    // fails that comparison.
    std::string text_item(HeaderIn h, TextIn key) {
        FixedText<80> t;
        StatusCode st = 0;
        HDR_GET_TEXT(h, key, t.span(), 0, st);
        return t.str();
    }

    // Handed over by address in SetUp, hence a member that lives as long as the test and not a
    // local of SetUp.
    MemorySlamSources src;
    std::vector<std::string> questions;
    // 0 lets the verb go on after a question; 1029 is the answer of the ESC key and ends it.
    StatusCode question_answer = 0;
};

// ---- TRANSMISSION -------------------------------------------------------------------------

class Transmission : public FrameCorrections {
protected:
    // Frames whose rate NCOUNTS / ELAPSDA is the given one (ELAPSDA 10).
    void rate_frame(const std::string& name, std::int32_t rate, float elapsda = 10.0F) {
        // NCOUNTS is ten times the rate whatever time is passed. Rate 400 gives 4000 counts in 10
        // s, while an elapsda of 0 gives a frame that has counts but no time. The pixels are all 1
        // and do not add up to NCOUNTS, so a result taken from the pixels would differ.
        Items items;
        items.elapsda = elapsda;
        items.ncounts = rate * 10;
        frame(name, 32, items, [](std::int32_t, std::int32_t) { return 1; });
    }
    // Four different rates, so that exchanging two of the frames changes the computed
    // transmission.
    void SetUp() override {
        FrameCorrections::SetUp();
        rate_frame("gc_bg.mfrm", 400);  // Ic
        rate_frame("gc_s.mfrm", 100);   // Isc
        rate_frame("s.mfrm", 20);       // Is
        rate_frame("bg.mfrm", 10);      // Ia
    }
};

// With Tc = 0.5 the rates give (100/0.5 - 20) / (400/0.5 - 10) = 180 / 790 = 0.2278, logged as
// 0.228. The Ip in the printed formula is the rate of the fourth frame, called Ia where the frames
// are written.
TEST_F(Transmission, ExampleIsComputedShownAndLogged) {
    ASSERT_EQ(run(TRANSMISSION_CMD,
                  "TRANSMISSION DRAV$FRAMES:gc_bg.mfrm DRAV$FRAMES:gc_s.mfrm DRAV$FRAMES:s.mfrm "
                  "DRAV$FRAMES:bg.mfrm /TRANSMISSION=0.5"),
              0);
    const std::vector<std::string> log = log_lines();
    ASSERT_GE(log.size(), 4U);
    // The lines are counted from the end, since the log may hold others before the report.
    const std::size_t n = log.size();
    EXPECT_EQ(log[n - 4], "!>");
    EXPECT_EQ(log[n - 3], "!> TRANSMISSION Statistics:  03/07/04 09:05:00");
    EXPECT_EQ(log[n - 2], "!> Method:             Ts = (Isc/Tc-Is) / (Ic/Tc-Ip)");
    EXPECT_EQ(log[n - 1], "!> Transmission Unk:        0.228");

    // The same frames through the function itself, which gives the value before it is rounded to
    // three decimals for the log.
    float ts = 0.0F;
    std::int32_t method = 0;
    ASSERT_EQ(TRANSMISSION_COMPUTE(dir / "gc_bg.mfrm", dir / "gc_s.mfrm", dir / "s.mfrm",
                                   dir / "bg.mfrm", 0.5F, ts, method),
              0);
    EXPECT_NEAR(ts, 180.0 / 790.0, 1e-6);
    EXPECT_EQ(method, 2);
}

// Without a sample-only frame Tc divides both rates and drops out: 100 / 400 = 0.250, although
// /TRANSMISSION=0.5 is given. The file missing.mfrm is not written by any test here, so a status
// of 0 shows that the run does not depend on it.
TEST_F(Transmission, NullSampleGivesTheRatioAndItsMethod) {
    ASSERT_EQ(run(TRANSMISSION_CMD,
                  "TRANSMISSION DRAV$FRAMES:gc_bg.mfrm DRAV$FRAMES:gc_s.mfrm $null "
                  "DRAV$FRAMES:missing.mfrm /TRANSMISSION=0.5"),
              0);
    const std::vector<std::string> log = log_lines();
    // The notice is the last line, after the result, which puts the method and the value one place
    // further from the end than in a run with all four frames.
    const std::size_t n = log.size();
    ASSERT_GE(n, 3U);
    EXPECT_EQ(log[n - 3], "!> Method:             Ts = Isc/Ic");
    EXPECT_EQ(log[n - 2], "!> Transmission Unk:        0.250");
    // The background-only frame named takes no part: said, not left unsaid.
    EXPECT_NE(log[n - 1].find("TRANSMISSION: Ts = Isc/Ic without a sample-only frame; background-only "
                              "DRAV$FRAMES:missing.mfrm not used"),
              std::string::npos)
        << log[n - 1];
}

// A transmission that cannot be (Ts <= 0 or above 1.05) is still shown and
// logged, with a warning on the status line and in the log; a frame of no
// counts, which gives no rate to compute it from, is refused with its name.
TEST_F(Transmission, ATransmissionOutsideItsRangeIsReportedAsAWarning) {
    // Filled by the hook below in place of the status line, and emptied before each case so that a
    // warning counts for its own run.
    std::vector<std::string> warnings;
    frame_correction_services().warn = [&](TextIn text) { warnings.emplace_back(text_trim(text)); };
    struct Case {
        std::int32_t isc;  // with Ic 400: Ts = isc / 400
        const char* warning;
    };
    // The ratios are 0.25, 1.05, 5.8 and 0. The second lies exactly on the upper limit, which
    // still belongs to the range, so it gives no warning. The last does not get as far as a ratio:
    // it is refused for having no counts.
    const Case cases[] = {
        {100, nullptr},
        {420, nullptr},
        {2320, "Warning: transmission Ts = 5.800 is outside 0 < Ts <= 1.05"},
        {0, "sample_gc.mfrm holds no counts (NCOUNTS 0)"},
    };
    // Built up along with the cases and compared once after the loop, because reading the log
    // closes it.
    std::vector<std::string> expected_log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isc);
        warnings.clear();
        pending_error_text_reset();
        // The same file name with new counts in each case, so every run has to take the header as
        // it is now.
        rate_frame("sample_gc.mfrm", c.isc);
        const StatusCode status =
            run(TRANSMISSION_CMD, "TRANSMISSION DRAV$FRAMES:gc_bg.mfrm DRAV$FRAMES:sample_gc.mfrm $null $null");
        // The refused case adds nothing to the expected log, so a transmission line logged for it
        // would make the final comparison fail.
        if (c.isc == 0) {
            EXPECT_EQ(status, -1);
            EXPECT_NE(pending().find(c.warning), std::string::npos) << pending();
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_EQ(status, 0);
        char unk[64];
        // The number has a fixed width of 10 with three decimals; the blanks in front of it are
        // part of the comparison.
        std::snprintf(unk, sizeof unk, "!> Transmission Unk:   %10.3f", c.isc / 400.0);
        expected_log.emplace_back(unk);
        if (c.warning != nullptr) {
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
            // Pushed after the transmission line, which fixes the order: the value first, then the
            // warning about it.
            expected_log.push_back(std::string("!> ") + c.warning);
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
    // Just the result and warning lines are kept, in the order logged; headings and method lines
    // would otherwise have to be listed for every case.
    std::vector<std::string> logged;
    for (const std::string& line : log_lines())
        if (line.rfind("!> Transmission Unk", 0) == 0 || line.rfind("!> Warning", 0) == 0)
            logged.push_back(line);
    EXPECT_EQ(logged, expected_log);
}

// Each run shows its own result in the read-out panel or says why it gave
// none: a sample-only or background-only frame that the method leaves out
// is said in a notice, and a refused run leaves no earlier result beside
// its refusal.
TEST_F(Transmission, EachRunShowsItsOwnResultOrSaysWhyItGaveNone) {
    // Glyphs that carry their character, so that other values draw other
    // pixels.
    const std::shared_ptr<GlyphProvider> kept =
        v_install_glyph_provider(std::make_shared<testing_support::CodeGlyphs>());
    // The panel is compared by its pixels, which shows what is really drawn and not just what was
    // computed.
    const auto panel = [] { return test::screen_area_pixels(kWinReadout); };
    rate_frame("untimed.mfrm", 100, 0.0F);
    // Gives a known blank panel as the reference for "empty", before any result has been drawn.
    READOUT_PANEL_CLEAR();
    const std::vector<std::uint8_t> empty = panel();
    const std::string frames = "TRANSMISSION DRAV$FRAMES:gc_bg.mfrm DRAV$FRAMES:gc_s.mfrm ";
    struct Case {
        const char* name;
        std::string line;
        StatusCode status;
        const char* notice;  // "" none
        const char* shown;   // "empty", "new" or "same" (as the run before)
    };
    // The order matters, since "new" and "same" refer to the run before. The first three runs all
    // give 100 / 400 = 0.250, so the panel stays alike. The fourth uses all four frames and gives
    // another value, 0.228 with Tc 0.5 or 0.205 with Tc 1. The last one is refused and has to
    // leave the panel blank although a result was just shown.
    const std::vector<Case> cases = {
        {"the ratio", frames + "$null $null /TRANSMISSION=0.5", 0, "", "new"},
        {"a sample-only frame without a background-only one", frames + "DRAV$FRAMES:s.mfrm $null", 0,
         "TRANSMISSION: Ts = Isc/Ic without a background-only frame; sample-only DRAV$FRAMES:s.mfrm not used",
         "same"},
        {"a background-only frame without a sample-only one", frames + "$null DRAV$FRAMES:bg.mfrm", 0,
         "TRANSMISSION: Ts = Isc/Ic without a sample-only frame; background-only DRAV$FRAMES:bg.mfrm not used",
         "same"},
        {"all four frames", frames + "DRAV$FRAMES:s.mfrm DRAV$FRAMES:bg.mfrm", 0, "", "new"},
        {"a frame without its time", "TRANSMISSION DRAV$FRAMES:gc_bg.mfrm DRAV$FRAMES:untimed.mfrm $null $null",
         -1, "", "empty"},
    };
    std::vector<std::uint8_t> before = empty;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)cmd_notice_shown();
        EXPECT_EQ(run(TRANSMISSION_CMD, c.line), c.status);
        if (*c.notice != '\0') {
            // The text is compared before the call to cmd_notice_shown below, the same call that
            // the start of each pass uses to dispose of a notice left over.
            EXPECT_EQ(cmd_pending_notice(), c.notice);
        }
        EXPECT_EQ(cmd_notice_shown(), *c.notice != '\0');
        const std::vector<std::uint8_t> now = panel();
        const std::string shown = c.shown;
        if (shown == "empty") {
            EXPECT_EQ(now, empty);
        }
        if (shown == "same") {
            EXPECT_EQ(now, before);
        }
        if (shown == "new") {
            EXPECT_NE(now, before);
            EXPECT_NE(now, empty);
        }
        // Taken after a refused run as well, so "before" is what the panel really showed and not
        // the last good result.
        before = now;
    }
    // The glyph provider is global and has to be put back, or later tests would draw with the
    // glyphs of this one.
    v_install_glyph_provider(kept);
}

// The name $frame stands for the frame in memory, in either case of letters, and its rate comes
// from the header in memory: 20 / 400 = 0.05.
TEST_F(Transmission, FrameInMemoryGivesItsHeader) {
    ASSERT_EQ(DISPLAY_FRAME(1, dir / "s.mfrm", 0, 0, 100, 16, 16, 1), 0);  // Is = 20 in memory
    float ts = 0.0F;
    std::int32_t method = 0;
    ASSERT_EQ(TRANSMISSION_COMPUTE(dir / "gc_bg.mfrm", "$frame", "$NULL", "$NULL", 1.0F, ts,
                                   method),
              0);
    EXPECT_NEAR(ts, 20.0 / 400.0, 1e-6);
    // The header is still there, but the flag alone is enough for the frame to count as not
    // loaded, and the same call now returns 1025.
    frame_memory().frame_invalid = 1;
    EXPECT_EQ(TRANSMISSION_COMPUTE(dir / "gc_bg.mfrm", "$FRAME", "$NULL", "$NULL", 1.0F, ts,
                                   method),
              1025);
}

TEST_F(Transmission, MissingTimeAndZeroDenominatorAreRefusedBeforeAnythingIsShown) {
    rate_frame("untimed.mfrm", 100, 0.0F);
    // A value that no transmission can have. Finding it unchanged after the refusal proves that
    // the output is not written on failure.
    float ts = -5.0F;
    std::int32_t method = 0;
    EXPECT_EQ(TRANSMISSION_COMPUTE(dir / "gc_bg.mfrm", dir / "untimed.mfrm", "$null", "$null",
                                   1.0F, ts, method),
              -1);
    EXPECT_NE(pending().find("untimed.mfrm: no exposure time (ELAPSDA)"), std::string::npos);
    EXPECT_EQ(ts, -5.0F);

    // Ic / Tc = Ia: 400 / 0.025 ... use Tc 1 and Ia = Ic.
    rate_frame("bg400.mfrm", 400);
    // Clears the text of the first refusal, so that the search below can find just the text of the
    // second.
    pending_error_text_reset();
    // The denominator is 400 / 1 - 400 = 0. The numerator, 100 - 20 = 80, is sound, so the refusal
    // comes from the denominator alone.
    EXPECT_EQ(TRANSMISSION_COMPUTE(dir / "gc_bg.mfrm", dir / "gc_s.mfrm", dir / "s.mfrm",
                                   dir / "bg400.mfrm", 1.0F, ts, method),
              -1);
    EXPECT_NE(pending().find("Ts = (Isc/Tc-Is) / (Ic/Tc-Ip)"), std::string::npos);
    // The same refusal through the verb, which must stop before it writes any part of its report
    // to the log.
    EXPECT_EQ(run(TRANSMISSION_CMD,
                  "TRANSMISSION DRAV$FRAMES:gc_bg.mfrm DRAV$FRAMES:gc_s.mfrm DRAV$FRAMES:s.mfrm "
                  "DRAV$FRAMES:bg400.mfrm /TRANSMISSION=1"),
              -1);
    for (const std::string& line : log_lines()) EXPECT_EQ(line.find("!> Transmission"), std::string::npos);
}

// ---- BACKGROUND ---------------------------------------------------------------------------

class Background : public FrameCorrections {
protected:
    // Small, so that a test can list its cases by hand: at most 32 of them, one for each column.
    static constexpr std::int32_t kSide = 32;
    // Column c of every frame carries case c.
    struct Pixel {
        // Counts of one column in the three frames. With the times set in write, they are
        // collected over 10 s, 5 s and 2 s.
        std::int32_t sample, air, electronic;
    };
    std::vector<Pixel> pixels;

    // Writes the three frames a subtraction needs. An air time of 10 counts as not set and becomes
    // 5, so that sample and air differ in time and a missing scaling would show; a time of 0 is
    // kept, for the test of the missing exposure time. In the same way the air type SAMPLE becomes
    // SAMPLE AIR, which agrees with the sample over the five characters compared.
    void write(const std::vector<Pixel>& p, Items sample = {}, Items air = {}) {
        pixels = p;
        sample.elapsda = 10.0F;
        air.elapsda = air.elapsda == 10.0F ? 5.0F : air.elapsda;
        air.type = air.type == "SAMPLE" ? "SAMPLE AIR" : air.type;
        Items electronic;
        electronic.elapsda = 2.0F;
        // Picks the counts by member pointer, so one function serves all three frames. Columns
        // beyond the list are 0, and their result is 0 too.
        const auto column = [this](std::int32_t c, auto member) {
            return c < static_cast<std::int32_t>(pixels.size()) ? pixels[static_cast<std::size_t>(c)].*member : 0;
        };
        frame("smp.mfrm", kSide, sample, [&](std::int32_t, std::int32_t c) { return column(c, &Pixel::sample); });
        frame("air.mfrm", kSide, air, [&](std::int32_t, std::int32_t c) { return column(c, &Pixel::air); });
        frame("el.mfrm", kSide, electronic,
              [&](std::int32_t, std::int32_t c) { return column(c, &Pixel::electronic); });
    }
    // Reads row 5, away from the border; as the frames do not vary with the row, any other row
    // would do. Column 2 is element 5 x 32 + 2 = 162 of the 32-bit image.
    std::int32_t memory(std::int32_t c) const { return FrameImage[static_cast<std::size_t>(5 * kSide + c)]; }
};

// The first column gives 100 / 10 - 20 / 5 = 6, the third 1 - 10 = -9. Halves are covered on both
// sides, since rounding them away from zero would turn 10.5 into 11 and -0.5 into -1.
TEST_F(Background, AirSubtractedPerSecondRoundedAndNegativesKept) {
    // T = 1, K = 1: I_s / 10 - I_a / 5, halves rounded to even (10.5 -> 10,
    // -0.5 -> 0, 11.5 -> 12); a difference below 0 is kept, in memory and
    // in the saved frame.
    write({{100, 20, 0}, {105, 0, 0}, {10, 50, 0}, {0, 0, 0}, {36, 3, 0}, {0, 3, 0}, {15, 10, 0},
           {115, 0, 0}});
    ASSERT_EQ(BACKGROUND_SUBTRACT(1, "smp", "air", "$null", 1.0F, 1.0F, "out_1_001"), 0);
    const std::int32_t expected[] = {6, 10, -9, 0, 3, -1, 0, 12};
    for (std::int32_t c = 0; c < 8; ++c) EXPECT_EQ(memory(c), expected[c]) << c;
    HeaderBuffer h;
    const std::vector<std::int32_t> saved = counts_of("out_1_001.mfrm", h);
    ASSERT_FALSE(saved.empty());
    for (std::int32_t c = 0; c < 8; ++c) EXPECT_EQ(saved[static_cast<std::size_t>(c)], expected[c]);
    EXPECT_EQ(test::hdr_int(h, kHdrNpixelb), 4);
    EXPECT_NE(text_item(h, kHdrType).find(", BACKCORR"), std::string::npos);
    // Distances, wavelengths and types agree here, so the subtraction runs through without asking
    // anything.
    EXPECT_TRUE(questions.empty());
}

// The scale of 10 undoes the division by the sample's time, so a column without air counts keeps
// its value: 105 stays 105. The first gives 100 - 2 x 20 = 60, and the sum of the row is 60 + 105
// - 90 + 0 + 30 = 105.
TEST_F(Background, KZeroKeepsTheSampleCountsAndNoClipReport) {
    // K 0 is t_s x T = 10: I_s - 2 I_a; column 2 is -90 in all rows.
    write({{100, 20, 0}, {105, 0, 0}, {10, 50, 0}, {0, 0, 0}, {36, 3, 0}});
    ASSERT_EQ(BACKGROUND_SUBTRACT(1, "smp", "air", "$null", 1.0F, 0.0F, "k0_1_001"), 0);
    const std::int32_t expected[] = {60, 105, -90, 0, 30};
    for (std::int32_t c = 0; c < 5; ++c) EXPECT_EQ(memory(c), expected[c]) << c;
    // The sample's TYPE with the marker, not the combination's; NCOUNTS the
    // signed sum: 32 rows of 105.
    HeaderBuffer h;
    ASSERT_FALSE(counts_of("k0_1_001.mfrm", h).empty());
    EXPECT_EQ(text_item(h, kHdrType), "SAMPLE, BACKCORR");
    EXPECT_EQ(test::hdr_int(h, kHdrNcounts), 32 * 105);
    // Nothing is clipped, so nothing is reported.
    const std::vector<std::string> log = log_lines();
    // The negative column is in the result as it is, so a report of clipped pixels would be false.
    EXPECT_FALSE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
        return l.find("clipped") != std::string::npos;
    }));
}

// The electronic frame is weighted with (1/T - 1) / t_e = 1 / 2. The third column shows the single
// rounding: 11.4 - 0.5 = 10.9 gives 11, whereas rounding 11.4 to 11 before taking off 0.5 would
// leave 10.5 and so 10. The fourth, 4 - 15 = -11, shows that nothing is held at 0.
TEST_F(Background, ElectronicFrameInOneStep) {
    // T = 0.5, K = 1, t_s 10, t_a 5, t_e 2: 0.2 I_s - 0.2 I_a - 0.5 I_e in
    // one combination, rounded once (no intermediate tenths, nothing held
    // at 0).
    write({{100, 20, 4}, {10, 30, 0}, {57, 0, 1}, {20, 0, 30}, {12, 0, 3}});
    ASSERT_EQ(run(BACKGROUND_CMD, "BACKGROUND smp air el /TRANSMISSION=0.5 /K=1 $null"), 0);
    const std::int32_t expected[] = {14, -4, 11, -11, 1};
    for (std::int32_t c = 0; c < 5; ++c) EXPECT_EQ(memory(c), expected[c]) << c;
}

TEST_F(Background, TypeComparedOverFiveCharactersAndQuestionsAnswered) {
    // The types "AIR SCATTER" and "air s, BACKCORR" agree in their first five characters once case
    // is ignored, so no question about the type is expected even though the full texts differ.
    Items sample, air;
    air.type = "AIR SCATTER";
    sample.type = "air s, BACKCORR";
    sample.distance = 12.5F;  // differs: asked
    sample.wavelengths = {1.6F, 1.54056F, 1.6F, 1.39222F};  // two values differ: asked twice
    write({{10, 0, 0}}, sample, air);
    // Every question is answered with 0, so the subtraction goes on and saves its result in spite
    // of the differences.
    ASSERT_EQ(BACKGROUND_SUBTRACT(1, "smp", "air", "$null", 1.0F, 1.0F, "kept_1_001"), 0);
    // Compares the whole list, which fixes the number and the order of the questions: the distance
    // first, then one for each wavelength that differs.
    EXPECT_EQ(questions, (std::vector<std::string>{
                             "Data frame and background frame distance disagree",
                             "Data frame and background frame wavelength disagree",
                             "Data frame and background frame wavelength disagree"}));
    EXPECT_TRUE(exists("kept_1_001.mfrm"));

    // A type that differs, answered with ESC: 1029 and nothing saved.
    questions.clear();
    Items other;
    other.type = "GLASS";
    write({{10, 0, 0}}, Items{}, other);
    question_answer = 1029;
    EXPECT_EQ(BACKGROUND_SUBTRACT(1, "smp", "air", "$null", 1.0F, 1.0F, "none_1_001"), 1029);
    EXPECT_EQ(questions, (std::vector<std::string>{"Data frame and background frame type disagree"}));
    EXPECT_FALSE(exists("none_1_001.mfrm"));
}

// The time of 0 passes through write unchanged. Refusing it avoids a division by zero when the air
// counts are scaled to a rate. The message gives the name as the caller wrote it, without
// directory or extension.
TEST_F(Background, MissingExposureTimeIsRefused) {
    Items air;
    air.elapsda = 0.0F;
    write({{10, 0, 0}}, Items{}, air);
    EXPECT_EQ(BACKGROUND_SUBTRACT(1, "smp", "air", "$null", 1.0F, 1.0F, "out_1_001"), -1);
    EXPECT_EQ(pending(), "air: no exposure time (ELAPSDA)");
    EXPECT_FALSE(exists("out_1_001.mfrm"));
}

TEST_F(Background, FrameInMemoryIsTheSample) {
    write({{100, 20, 0}});
    // No frame has been displayed yet in this test, so there is nothing in memory to correct.
    EXPECT_EQ(BACKGROUND_SUBTRACT(1, "$FRAME", "air", "$null", 1.0F, 1.0F, "$null"), 1025);
    // After DISPLAY a 4-byte frame may stay as it is; widen happens anyway.
    ASSERT_EQ(DISPLAY_FRAME(1, dir / "smp.mfrm", 0, 0, 100, 16, 16, 1), 0);
    ASSERT_EQ(BACKGROUND_SUBTRACT(1, "$frame", "air", "$null", 1.0F, 1.0F, "$null"), 0);
    // 100 / 10 - 20 / 5 = 6, the same as for a sample read from its file.
    EXPECT_EQ(memory(0), 6);
}

// Both displays and the subtraction work on the same image area, so the pixels can be compared
// directly. The contrast argument, 10, has to be the same in both calls, or equal counts would be
// drawn differently.
TEST_F(Background, TheCorrectedFrameIsShown) {
    write({{100, 20, 0}, {105, 0, 0}, {36, 3, 0}});
    const auto image_area = [] { return test::screen_area_pixels(kWinImage); };
    ASSERT_EQ(DISPLAY_FRAME(1, dir / "smp.mfrm", 0, 0, 10, 16, 16, 1), 0);
    const std::vector<std::uint8_t> sample = image_area();
    ASSERT_EQ(BACKGROUND_SUBTRACT(1, "$frame", "air", "$null", 1.0F, 1.0F, "out_1_001"), 0);
    const std::vector<std::uint8_t> corrected = image_area();
    EXPECT_NE(corrected, sample);
    // The same as the saved result shown with the same contrast.
    ASSERT_EQ(DISPLAY_FRAME(1, dir / "out_1_001.mfrm", 0, 0, 10, 16, 16, 1), 0);
    EXPECT_TRUE(image_area() == corrected);
}

// The air frame of a batch is read once while its file stays as it was; a
// file rewritten in place (the same size, a new modification time) or
// renamed over the name (the same size and time, another file) is read
// again, and so is one changed too recently for its times to tell.
TEST_F(Background, AnUnchangedAirFrameIsReadOnceAndAChangedOneAgain) {
    struct Case {
        const char* what;
        bool in_place;
    };
    // Runs one subtraction without saving and gives the first two columns, which tell by their
    // values which air frame was used.
    const auto subtract = [this] {
        EXPECT_EQ(BACKGROUND_SUBTRACT(1, "smp", "air", "$null", 1.0F, 1.0F, "$null"), 0);
        return std::array<std::int32_t, 2>{memory(0), memory(1)};
    };
    const auto path = [this](const char* name) { return std::filesystem::path(dir / name); };
    // Keeps the nanoseconds too, since the renamed case needs a time equal in every part and not
    // just to the second.
    const auto modified = [](const std::filesystem::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        return st.st_mtim;
    };
    // The first element is the access time and the second the modification time; both are set
    // alike.
    const auto set_modified = [](const std::filesystem::path& p, timespec t) {
        const timespec times[2] = {t, t};
        EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    };
    for (const Case& c : {Case{"rewritten in place", true}, Case{"renamed over it", false}}) {
        SCOPED_TRACE(c.what);
        fra_kept_reset(0);  // the files written here count as settled at once
        write({{100, 20, 0}, {105, 0, 0}});
        // 100 / 10 - 20 / 5 = 6, and 10.5 rounded to the even 10.
        EXPECT_EQ(subtract(), (std::array<std::int32_t, 2>{6, 10}));
        EXPECT_EQ(subtract(), (std::array<std::int32_t, 2>{6, 10}));
        EXPECT_EQ(subtract(), (std::array<std::int32_t, 2>{6, 10}));
        // Three subtractions make one read and two reuses. The sample, read from its file as well,
        // does not appear in these counts.
        EXPECT_EQ(fra_kept_counts().reads, 1);
        EXPECT_EQ(fra_kept_counts().reuses, 2);

        // Other counts of the same range: a file of the same size.
        Items air;
        air.elapsda = 5.0F;
        air.type = "SAMPLE AIR";
        // Only column 0 shows the change clearly: 10 - 40 / 5 = 2 instead of 6. Column 1 becomes
        // 10.5 - 1 = 9.5, which rounds to the even 10 and so looks as before.
        frame("next.mfrm", kSide, air, [](std::int32_t, std::int32_t col) { return col == 0 ? 40 : 5; });
        // The condition of the whole test: with sizes that differ, a comparison of sizes alone
        // would notice the change.
        ASSERT_EQ(std::filesystem::file_size(path("next.mfrm")), std::filesystem::file_size(path("air.mfrm")));
        // Taken before the file is touched, as both cases set their time relative to this one.
        const timespec before = modified(path("air.mfrm"));
        if (c.in_place) {
            // The new pixels written over the old ones (the header stays).
            HeaderBuffer h;
            StatusCode st = 0;
            // Opened just for its header, which tells where the pixels start: the number of header
            // blocks times 512 bytes.
            const std::int32_t handle = FRA_OPEN(dir / "next.mfrm", " ", "OLD", h, st);
            ASSERT_EQ(st, 0);
            FRA_CLOSE(handle, st);
            const auto header_bytes = static_cast<std::size_t>(test::hdr_int(h, kHdrHdrblks)) * 512;
            const std::string next = dir.read("next.mfrm");
            // Opened for reading and writing, which keeps the old contents; opening for output
            // alone would empty the file and lose the header that is to stay.
            std::fstream out(path("air.mfrm"), std::ios::in | std::ios::out | std::ios::binary);
            out.seekp(static_cast<std::streamoff>(header_bytes));
            out.write(next.data() + header_bytes, static_cast<std::streamsize>(next.size() - header_bytes));
            // Closed before the time is set, because writing out the buffer afterwards would give
            // the file a new modification time.
            out.close();
            // One second earlier than before, so the file looks older and not newer. Noticing it
            // takes a test for any difference in time.
            set_modified(path("air.mfrm"), timespec{before.tv_sec - 1, before.tv_nsec});
        } else {
            // The new file gets the time of the old one before it takes its name. Name, size and
            // modification time are then the same, and what is left to tell them apart is the
            // identity of the file.
            set_modified(path("next.mfrm"), before);
            std::filesystem::rename(path("next.mfrm"), path("air.mfrm"));
        }
        EXPECT_EQ(subtract(), (std::array<std::int32_t, 2>{2, 10}));
        EXPECT_EQ(subtract(), (std::array<std::int32_t, 2>{2, 10}));
        // One more read for two more subtractions: the changed file is read once and then reused
        // in its turn.
        EXPECT_EQ(fra_kept_counts().reads, 2);
    }

    // Changed within the file system's time step of the read: read each time.
    fra_kept_reset();
    write({{100, 20, 0}});
    EXPECT_EQ(subtract()[0], 6);
    EXPECT_EQ(subtract()[0], 6);
    EXPECT_EQ(fra_kept_counts().reads, 2);
}

// ---- What the refusals say -----------------------------------------------------------------

// Each refusal names the file or files, both sizes where sizes differ, and
// the cause in words: MASK without a mask or a frame, frames of different
// sizes combined, a transmission frame of no counts.
TEST_F(FrameCorrections, RefusalsNameTheFilesTheSizesAndTheCause) {
    // Counts are needed so that the carbon frame gc0.mfrm, left at 0, is the one frame refused for
    // lack of them.
    Items counted;
    counted.ncounts = 1000;
    const auto flat = [](std::int32_t, std::int32_t) { return 5; };
    frame("s.mfrm", 32, counted, flat);
    frame("air.mfrm", 32, counted, flat);
    frame("big.mfrm", 64, counted, flat);
    frame("gc_s.mfrm", 32, counted, flat);
    frame("gc0.mfrm", 32, Items{}, flat);
    const auto show = [this] { ASSERT_EQ(DISPLAY_FRAME(1, dir / "s.mfrm", 0, 0, 100, 16, 16, 1), 0); };
    // The rows share the global frame, and one shown by an earlier row would still be there. Both
    // the header and the validity flag are cleared.
    const auto nothing_loaded = [] {
        frame_header_reset();
        frame_memory().frame_invalid = 1;
    };
    // The common end of the messages about sizes; each row puts the names and the two sizes in
    // front of it.
    const std::string kMismatch = ": # rows, columns don't match in images to be combined";
    struct Row {
        const char* what;
        // Brings about the state the row needs, called after the mask has been cleared and before
        // the verb runs.
        std::function<void()> before;
        StatusCode (*verb)(std::int32_t&);
        std::string line;
        std::string report;
    };
    const std::vector<Row> rows = {
        {"MASK /SAVE without a mask", show, MASK_MENU, "MASK /SAVE m.msk", "File: m.msk (no mask loaded)"},
        {"MASK /SAVE without a frame",
         [&] {
             // A mask alone, without a frame: the order is free of overlap, as clearing the frame
             // leaves the creation of the mask to come after it.
             nothing_loaded();
             ASSERT_EQ(MSK_CREATE(32, 32), 0);
         },
         MASK_MENU, "MASK /SAVE m.msk", "File: m.msk (no frame loaded)"},
        {"MASK /SAVE of a mask of another size",
         [&] {
             // Both are present but of different sizes, so the refusal has to come from comparing
             // 16 x 16 with 32 x 32.
             show();
             ASSERT_EQ(MSK_CREATE(16, 16), 0);
         },
         MASK_MENU, "MASK /SAVE m.msk",
         "Bitmask and frame sizes disagree: the mask in memory is 16 x 16, the frame 32 x 32"},
        {"MASK /VIEW without a mask", show, MASK_MENU, "MASK /VIEW $MASK", "File: $MASK (no mask loaded)"},
        {"BACKGROUND with an air frame of another size", nothing_loaded, BACKGROUND_CMD,
         "BACKGROUND DRAV$FRAMES:s.mfrm DRAV$FRAMES:big.mfrm $null /TRANSMISSION=1 /K=1 $null",
         "Sample DRAV$FRAMES:s.mfrm is 32 x 32, air frame DRAV$FRAMES:big.mfrm 64 x 64" + kMismatch},
        {"BACKGROUND with an electronic frame of another size", nothing_loaded, BACKGROUND_CMD,
         "BACKGROUND DRAV$FRAMES:s.mfrm DRAV$FRAMES:air.mfrm DRAV$FRAMES:big.mfrm /TRANSMISSION=1 /K=1 $null",
         "Sample DRAV$FRAMES:s.mfrm is 32 x 32, electronic frame DRAV$FRAMES:big.mfrm 64 x 64" + kMismatch},
        {"BACKGROUND of the frame in memory", show, BACKGROUND_CMD,
         "BACKGROUND $FRAME DRAV$FRAMES:big.mfrm $null /TRANSMISSION=1 /K=1 $null",
         "The frame in memory is 32 x 32, air frame DRAV$FRAMES:big.mfrm 64 x 64" + kMismatch},
        {"TRANSMISSION with a carbon frame of no counts", nothing_loaded, TRANSMISSION_CMD,
         "TRANSMISSION DRAV$FRAMES:gc0.mfrm DRAV$FRAMES:gc_s.mfrm DRAV$FRAMES:s.mfrm DRAV$FRAMES:air.mfrm "
         "/TRANSMISSION=0.5",
         "Frame DRAV$FRAMES:gc0.mfrm holds no counts (NCOUNTS 0)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A mask created by an earlier row would otherwise stay and hide the refusal for a missing
        // one.
        active_pixel_mask_reset();
        row.before();
        // After the preparation and just before the verb, so that the report can come from nothing
        // but the verb.
        pending_error_text_reset();
        const StatusCode status = run(row.verb, row.line);
        EXPECT_NE(status, 0);
        FixedText<256> report;
        // Turns the status into the text an operator would see, and the whole text is compared, so
        // extra words count as a failure too.
        MSG_ERROR_TEXT(status, report.span());
        EXPECT_EQ(report.str(), row.report);
    }
    // None of the refused saves may leave a file behind, not even an empty one.
    EXPECT_FALSE(exists("m.msk"));
    for (const std::string& line : log_lines()) EXPECT_EQ(line.find("!> Transmission"), std::string::npos);

    // DISPLAY with a background of another size says both frames as well.
    pending_error_text_reset();
    // Called directly with full paths, so the message shows those paths and not the DRAV$FRAMES
    // names of the rows above.
    const StatusCode status = DISPLAY_FRAME_WITH_BACKGROUND(1, dir / "s.mfrm", 0, 0, 100, 16, 16, 1,
                                                            dir / "big.mfrm", "-", 0.0F, 0);
    FixedText<256> report;
    MSG_ERROR_TEXT(status, report.span());
    EXPECT_EQ(report.str(), "Frame " + dir / "s.mfrm" + " is 32 x 32, background frame " + dir / "big.mfrm" +
                                " 64 x 64" + kMismatch);
}

// ---- LPA ----------------------------------------------------------------------------------

class Lpa : public FrameCorrections {
protected:
    static constexpr std::int32_t kSide = 1024;
    // The same count in every pixel, so a corrected pixel shows its factor directly: a factor of
    // 1.25 would read 1250.
    static constexpr std::int32_t kCount = 1000;

    Items items;
    void SetUp() override {
        FrameCorrections::SetUp();
        // The beam is put in the middle of the frame; tests that need another place change it
        // before they write.
        items.centre = {511.0F, 512.0F};  // memory row 511
        items.distance = 10.0F;
    }
    void write(const std::string& name, std::int32_t side = kSide) {
        frame(name, side, items, [](std::int32_t, std::int32_t) { return kCount; });
    }
    // The factor of node (i, j) with /NOREVERSE Y and air mu 0 for the
    // written frame: Lorentz x face plate at (32 i, -32 j) pixels.
    static float node_factor(std::int32_t i, std::int32_t j, float distance_cm) {
        std::array<float, 3> v{};
        float tt = 0, p = 0, l = 0, a = 0, f = 0;
        // The distance in pixels, with 47.5 pixels per cm doubled for 1024 rows. A distance of 10
        // cm gives 12 x 95 = 1140. The 2 cm added here are why a distance of -2 cm comes out as 0
        // in the divide-by-zero test.
        const float d = (distance_cm + 2.0F) * 47.5F * 2.0F;  // 1024 rows
        GEO_LPA_TERMS(static_cast<float>(32 * i), static_cast<float>(-32 * j), d,
                      std::array<float, 4>{}, std::array<float, 6>{}, std::array<float, 3>{0, 0, 1},
                      1.0F, 0.0F, kLpaFacePlate, 95.0F, v, tt, p, l, a, f);
        // The polarisation and air factors are computed too but left out, which is right just for
        // runs with /NOREVERSE and air mu 0. Other settings cannot be compared with this value.
        return l * f;
    }
    // Takes x first and then the row, with kSide elements to a row, so it does not suit frames of
    // another side.
    std::int32_t at(std::int32_t x, std::int32_t row) const {
        return FrameImage[static_cast<std::size_t>(row) * kSide + static_cast<std::size_t>(x)];
    }
};

// With the centre at x = 300 the right-hand part of the frame reaches beyond 512 pixels from the
// beam, where the map ends, so the held edge can be seen inside the frame.
TEST_F(Lpa, NodesBorderAndEdgeOfAFrameOf1024) {
    items.centre = {300.0F, 512.0F};
    write("lpa_1_001.mfrm");
    ASSERT_EQ(run(LPA_CMD, "LPA lpa_1_001 1 lpa_1_101 /MONOCHROMATOR=26.6 /AIRMU=0 /NOREVERSE"), 0);
    // Gives 511. Node (2, 3) is then at x = 364 and row 607, and node (-5, -7) at x = 140 and row
    // 287; all the nodes tried lie inside the border.
    const std::int32_t row = 1023 - 512;  // CENTER y counts from the bottom row
    // On nodes the factor is the node's own (step 32).
    for (const auto& [i, j] : {std::pair{0, 0}, {2, 3}, {-5, -7}, {10, 12}})
        EXPECT_EQ(at(300 + 32 * i, row + 32 * j),
                  static_cast<std::int32_t>(std::round(kCount * static_cast<double>(node_factor(i, j, 10.0F)))))
            << i << ", " << j;
    // From 512 pixels right of the centre on, the edge column holds.
    EXPECT_EQ(at(300 + 512, row), at(1022, row));
    EXPECT_EQ(at(300 + 512, row + 64), at(1000, row + 64));
    // The outermost rows and columns stay.
    for (std::int32_t k : {0, 100, 511, 1023}) {
        EXPECT_EQ(at(k, 0), kCount);
        EXPECT_EQ(at(k, 1023), kCount);
        EXPECT_EQ(at(0, k), kCount);
        EXPECT_EQ(at(1023, k), kCount);
    }
    HeaderBuffer h;
    const std::vector<std::int32_t> saved = counts_of("lpa_1_101.mfrm", h);
    ASSERT_EQ(saved.size(), static_cast<std::size_t>(kSide) * kSide);
    // The pixel of node (2, 3) again, to show that the saved frame holds the corrected values of
    // the image in memory.
    EXPECT_EQ(saved[static_cast<std::size_t>(row + 96) * kSide + 364], at(364, row + 96));
    EXPECT_NE(text_item(h, kHdrType).find(", LPA"), std::string::npos);
}

// NCOUNTS is the sum of the frame's pixels after LPA rewrites them, in
// memory and in the frame saved (frames written with counts their pixels
// do not sum to, as a frame corrected before may carry).
TEST_F(Lpa, NcountsIsTheSumOfTheCorrectedPixels) {
    // The cases differ in monochromator, air absorption, reversal and size, so the sum is checked
    // for different sets of factors.
    struct Case {
        const char* name;
        float mono, air_mu;
        std::int32_t no_reverse;
        std::int32_t side;
    };
    const Case cases[] = {
        {"monochromator and air", 26.6F, 0.01F, 0, kSide},
        {"filter, no reverse", 0.0F, 0.0F, 1, kSide},
        {"a frame of 512", 26.6F, 0.05F, 0, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A count that does not fit the pixels, so a header left as it was, or scaled from the old
        // count, would not match the sum.
        items.ncounts = 125087261;
        items.centre = {static_cast<float>(c.side / 2 - 1), static_cast<float>(c.side / 2)};
        // Values from 400 to 1299 that vary with row and column, so that the sum depends on how
        // the factors are spread over the frame.
        frame("nc_1_001.mfrm", c.side, items, [](std::int32_t r, std::int32_t col) { return 400 + (r * 7 + col * 3) % 900; });
        ASSERT_EQ(LPA_CORRECT_FRAMES(1, "nc_1_001", 1, "nc_1_101", c.mono, c.air_mu, c.no_reverse), 0);
        // Summed in 64 bits, so the check itself cannot overflow over more than a million pixels.
        std::int64_t memory = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(c.side) * static_cast<std::size_t>(c.side); ++i)
            memory += FrameImage[i];
        EXPECT_EQ(test::hdr_int(FrameHeader, kHdrNcounts), memory);
        HeaderBuffer h;
        const std::vector<std::int32_t> saved = counts_of("nc_1_101.mfrm", h);
        // The 64-bit zero makes accumulate add in 64 bits; with a plain 0 it would add in int.
        EXPECT_EQ(test::hdr_int(h, kHdrNcounts), std::accumulate(saved.begin(), saved.end(), std::int64_t{0}));
        // Removed so that the next case, which saves under the same name, cannot pass on the file
        // of this one.
        std::filesystem::remove(dir / "nc_1_101.mfrm");
    }
}

TEST_F(Lpa, OffCentreBeamGetsItsOwnMap) {
    items.centre = {600.0F, 600.0F};
    // The second value shifts the centre in y by 100, from 600 to 700, while x stays at 600.
    items.detpar = {0.0F, 100.0F, 0.0F, 0.0F, 0.0F, 0.0F};  // centre y 700 from the bottom
    write("off_1_001.mfrm");
    ASSERT_EQ(LPA_CORRECT_FRAMES(1, "off_1_001", 1, "$null", 0.0F, 0.0F, 1), 0);
    const std::int32_t row = 1023 - 700;
    // At the foot of the normal the factor is 1, so the count is unchanged. A map still centred on
    // 600 would put this point 100 rows away.
    EXPECT_EQ(at(600, row), kCount);  // the foot of the normal
    // Node (2, -3) counted from the shifted centre: column 664, row 323 - 96 = 227.
    EXPECT_EQ(at(600 + 64, row - 96),
              static_cast<std::int32_t>(std::round(kCount * static_cast<double>(node_factor(2, -3, 10.0F)))));
    EXPECT_EQ(at(600, row - 1), at(600, row + 1));  // symmetric about the beam
}

// Input and output names are both counted up from the ones given, 001 to 003, and the count of 3
// is the number of frames, not the last number.
TEST_F(Lpa, SeriesOfThreeFramesIsNamedInTurn) {
    for (const char* n : {"ser_1_001.mfrm", "ser_1_002.mfrm", "ser_1_003.mfrm"}) write(n);
    ASSERT_EQ(run(LPA_CMD, "LPA ser_1_001 3 cor_1_001 /MONOCHROMATOR=0 /AIRMU=0.01"), 0);
    for (const char* n : {"cor_1_001.mfrm", "cor_1_002.mfrm", "cor_1_003.mfrm"})
        EXPECT_TRUE(exists(n)) << n;
    EXPECT_FALSE(exists("cor_1_004.mfrm"));
    // "$null" stays "$null" for every frame.
    ASSERT_EQ(LPA_CORRECT_FRAMES(1, "ser_1_001", 3, "$null", 0.0F, 0.0F, 0), 0);
    // Had the name been treated as an ordinary one, a file of that name would now be there.
    EXPECT_FALSE(exists("$null.mfrm"));
}

// The break is already set when the series starts, so it has to end before a second result is
// saved. Frames of 64 keep the test short.
TEST_F(Lpa, BreakEndsTheSeriesWith1029) {
    for (const char* n : {"brk_1_001.mfrm", "brk_1_002.mfrm"}) write(n, 64);
    BRK_SET(1);
    EXPECT_EQ(LPA_CORRECT_FRAMES(1, "brk_1_001", 2, "brk_1_101", 0.0F, 0.0F, 0), 1029);
    EXPECT_FALSE(exists("brk_1_102.mfrm"));
    // The break is a global flag that the fixture's clearing does not name, so it is taken back
    // here for the tests that follow.
    BRK_SET(0);
}

// With no frame loaded, $frame gives 1025. A count of 3 is refused with -1 and its own message,
// since the frame in memory is one frame and has no successor to go on to.
TEST_F(Lpa, RefusalsBeforeAnythingChanges) {
    EXPECT_EQ(LPA_CORRECT_FRAMES(1, "$frame", 1, "$null", 26.6F, 0.01F, 0), 1025);
    EXPECT_EQ(LPA_CORRECT_FRAMES(1, "$FRAME", 3, "$null", 26.6F, 0.01F, 0), -1);
    EXPECT_NE(pending().find("$FRAME"), std::string::npos);
    // A side of 16 is too small for the correction, while a side of 512 is corrected in the test
    // of NCOUNTS above.
    write("tiny_1_001.mfrm", 16);
    EXPECT_EQ(LPA_CORRECT_FRAMES(1, "tiny_1_001", 1, "tiny_1_101", 26.6F, 0.01F, 0), -1);
    EXPECT_FALSE(exists("tiny_1_101.mfrm"));
}

TEST_F(Lpa, DivideByZeroWarningAndEscape) {
    // The third value is added to the distance: 10 - 12 = -2 cm, and the fixed 2 cm bring it to 0.
    items.detpar = {0.0F, 0.0F, -12.0F, 0.0F, 0.0F, 0.0F};  // distance -2 cm: 0 pixels
    write("zero_1_001.mfrm");
    // The warning is a question that can be answered. ESC ends the run with its code before a
    // result is saved.
    question_answer = 1029;
    EXPECT_EQ(LPA_CORRECT_FRAMES(1, "zero_1_001", 1, "zero_1_101", 26.6F, 0.01F, 0), 1029);
    EXPECT_EQ(questions, (std::vector<std::string>{"Warning: Divide by zero in correction tables"}));
    EXPECT_FALSE(exists("zero_1_101.mfrm"));
}

// A save that fails does not end the series: the next frame is still read and corrected, and the
// error is kept for the return value.
TEST_F(Lpa, FailedSaveInASeriesGoesOnAndIsReturned) {
    for (const char* n : {"fs_1_001.mfrm", "fs_1_002.mfrm"}) write(n, 64);
    // The output directory does not exist: every save fails.
    const StatusCode status =
        LPA_CORRECT_FRAMES(1, "fs_1_001", 2, "DRAV$FRAMES:nodir/o_1_001", 0.0F, 0.0F, 0);
    EXPECT_NE(status, 0);
    // The name in the first display slot tells which frame was worked on last. The second one
    // there shows that the series went on after the first save failed.
    const std::string shown(text_trim(display_slots().slot[0].frame_name.view()));
    EXPECT_NE(shown.find("fs_1_002"), std::string::npos) << shown;
}

// ---- Configuration records -----------------------------------------------------------------

TEST_F(FrameCorrections, RecordsRoundTripWithTheirOwnCountsOnly) {
    const std::string file = dir / "cfg._sc";
    StatusCode st = 0;
    // One value in each set is changed, so the checks can tell loaded values from defaults.
    background_params().values[4].set("2.5");
    transmission_params().values[0].set("carbon.mfrm");
    lpa_params().values[3].set("0");
    CFG_OPEN(file, " ", "NEW", st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(BACKGROUND_SAVE_DEFAULTS(), 0);
    EXPECT_EQ(TRANSMISSION_SAVE_DEFAULTS(), 0);
    EXPECT_EQ(LPA_SAVE_DEFAULTS(), 0);
    EXPECT_EQ(TRANSMISSION_SAVE_DEFAULTS(), 0);
    CFG_CLOSE(st);

    // Back to the defaults, so that the changed values found later must come from the file.
    frame_corrections_reset();
    CFG_OPEN(file, " ", "OLD", st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(BACKGROUND_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(TRANSMISSION_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(LPA_LOAD_DEFAULTS(), 0);
    // The next record in the file is the second transmission one. Its number of values does not
    // fit the background parameters, so it is refused instead of being taken in part.
    EXPECT_NE(BACKGROUND_LOAD_DEFAULTS(), 0);  // a record of 5 values
    CFG_CLOSE(st);
    // Checked after the refused load, which therefore must have left the values loaded before it
    // in place.
    EXPECT_EQ(background_params().values[4].str(), "2.5");
    // The number is worked out again from the loaded text, as the reset had set both back.
    EXPECT_EQ(background_params().numbers[4], 2.5F);
    // A value not changed above, which comes through the file as its default.
    EXPECT_EQ(background_params().values[0].str(), "frame.smp");
    EXPECT_EQ(transmission_params().values[0].str(), "carbon.mfrm");
    EXPECT_EQ(lpa_params().values[3].str(), "0");
    EXPECT_EQ(lpa_params().values[0].str(), "$frame");
}

// The largest count is the largest number the frame-number field can hold: base to the power of
// its width, less one. Width 4 in base 36 gives 36^4 - 1 = 1679615.
TEST(FrameCorrectionParts, LpaCountLimitFollowsTheNameRules) {
    frame_name_settings_reset();
    EXPECT_EQ(lpa_max_count(), 999);  // 10^3 - 1
    FRA_SET_NAME_RULES(8, 1, 36, 4, 36);
    EXPECT_EQ(lpa_max_count(), 36 * 36 * 36 * 36 - 1);
    // A width of 0 does not lead to a limit of 10^0 - 1 = 0, which would rule out every series;
    // the limit is that of three decimal digits.
    FRA_SET_NAME_RULES(8, 1, 36, 0, 10);
    EXPECT_EQ(lpa_max_count(), 999);
    // The name rules are global and this test has no fixture to restore them.
    frame_name_settings_reset();
}

}  // namespace
}  // namespace drav
