// Writing the curve in memory (RAW_WRITE_CURVE) and INTEGRATE /WRITE: the
// formats and their files, appending, trimming the points without data,
// scaling, "$BASENAME", the overwrite question, the form and its record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frames/hdr_catalogue.h"
#include "patterns/curve_fixture.h"
#include "patterns/raw_at1.h"
#include "patterns/raw_at2.h"
#include "patterns/raw_file.h"
#include "patterns/raw_fixture.h"
#include "patterns/raw_plus.h"
#include "shell/cmd_support.h"

namespace drav {
namespace {

// The tests put a curve into memory, write it to a file in a test directory and check three
// things: the returned status, the file as the readers or its raw bytes give it, and the state
// left in memory. Writing can change that state, since it may trim the curve or set its title, so
// the table-driven tests that write rebuild the curve for each row. The completed file name is
// left in a shared buffer, which holds only the result of the latest write. The INTEGRATE /WRITE
// tests set the command text and script the dialog before the call that opens the form.
class CurveWrite : public test::CurveFixture {
protected:
    // Mode 0 asks before it replaces a file and mode 1 does not. The append flag is passed by
    // reference because the call may clear it. The name goes in through the member buffer, so a
    // test can read back the name with its extension added.
    StatusCode write(std::int32_t mode, const std::string& name, const std::string& format,
                     std::int32_t& append, float scale = 1.0F, const std::string& title = "$TITLE") {
        file.set(name);
        return RAW_WRITE_CURVE(mode, title, file.span(), format, append, scale);
    }
    // Command mode with a fresh append flag of 0, so the file is replaced and the flag's final
    // value is dropped. Tests that check the flag need the longer form.
    StatusCode write(const std::string& name, const std::string& format) {
        std::int32_t append = 0;
        return write(1, name, format, append);
    }
    // Range 1 of a RAW 1.01 file as the reader gives it.
    struct Read {
        RawFileHeader file;
        RawRangeHeader range;
        RawSupplementRecord supplement;
        // Sized for the largest range, so the vector's size says nothing about the file. The
        // number of points read is n().
        std::vector<float> points = std::vector<float>(kRawMaxPoints);
        std::int32_t n() const { return range.i32(raw_range::kPointCount); }
    };
    Read read(const std::string& name) {
        Read r;
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void. After a failed read the caller still gets a record, and its own checks fail on it
        // as well.
        EXPECT_EQ(RAW_READ_PLUS(name, 1, r.file, r.range, r.points, r.supplement), 0) << name;
        return r;
    }

    std::int32_t range_count(const std::string& name) const {
        test::Bytes b;
        b.b = dir.read(name);
        // Contents shorter than 16 bytes give -1, which matches no count a test expects, so a
        // write that produced nothing shows up as a mismatch.
        return b.b.size() >= 16 ? b.get_i32(raw_file::kRangeCount) : -1;
    }

    FixedText<256> file;
};

TEST_F(CurveWrite, FormatsPickTheLayoutAndTheExtension) {
    struct Case {
        const char* format;
        StatusCode status;
        const char* written;  // "" none
        std::int32_t type;
    };
    // Type is what RAW_FILE_TYPE reports for the result, and 0 marks a format that must be
    // refused. The rows cover single letters, lower case, leading blanks and full names.
    const Case cases[] = {
        {"t", 0, "c.plt", 4},
        {"TRACEO", 0, "c.plt", 4},
        {"v", 0, "c.raw", 3},
        {"DOZIVEVized", 0, "c.raw", 3},
        {"vestral-at", 0, "c.raw", 2},
        {"  VESTRAL-AT", 0, "c.raw", 2},
        {"o", 0, "c.raw", 1},
        {"OLD_VESTRAL-AT", 0, "c.raw", 1},
        {"x", raw_status(kRawInvalidFormat), "", 0},
        {"", raw_status(kRawInvalidFormat), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        make_curve(ramp(20));
        // Both possible targets exist beforehand. A refused format must leave the two of them as
        // they are, and an accepted one must replace its target without a question.
        dir.write("c.raw", "keep me");
        dir.write("c.plt", "keep me");
        EXPECT_EQ(write(dir / "c", c.format), c.status);
        // Even with an unusable format the name gets an extension, .raw. The row has no written
        // file, so the checks below do not apply to it.
        if (c.type == 0) {
            EXPECT_EQ(file.str(), dir / "c.raw");  // the name is completed first
            EXPECT_EQ(dir.read("c.raw"), "keep me");
            EXPECT_EQ(dir.read("c.plt"), "keep me");
            continue;
        }
        EXPECT_EQ(file.str(), dir / c.written);
        EXPECT_EQ(RAW_FILE_TYPE(dir / c.written), c.type);
    }
    // A name with its own extension keeps it.
    EXPECT_EQ(write(dir / "d.dat", "TRACEO"), 0);
    // The extension .dat says nothing about the layout, so 4 shows that the format alone chose it.
    EXPECT_EQ(RAW_FILE_TYPE(dir / "d.dat"), 4);
}

TEST_F(CurveWrite, FormatNamesAreCompleted) {
    EXPECT_EQ(raw_curve_format_name("v"), "DOZIVEVized");
    EXPECT_EQ(raw_curve_format_name("d"), "DOZIVEVized");
    // Characters after the full VESTRAL-AT are ignored, but the name has to be there up to "-AT":
    // the shorter "vestral" in the next check falls to DOZIVEVized, just as "v" does.
    EXPECT_EQ(raw_curve_format_name("vestral-at2"), "VESTRAL-AT");
    EXPECT_EQ(raw_curve_format_name("vestral"), "DOZIVEVized");
    EXPECT_EQ(raw_curve_format_name("old"), "OLD_VESTRAL-AT");
    EXPECT_EQ(raw_curve_format_name("Tr"), "TRACEO");
    EXPECT_EQ(raw_curve_format_name("xyz"), "");
}

TEST_F(CurveWrite, AppendingToAMissingFileMakesANewOne) {
    make_curve(ramp(20));
    std::int32_t append = 1;
    EXPECT_EQ(write(1, dir / "new", "DOZIVEVized", append), 0);
    // The flag went in as 1 and comes back as 0, which tells the caller that a new file was made.
    // In the second write the file exists, so the flag stays 1 and the range count goes from 1 to
    // 2.
    EXPECT_EQ(append, 0);
    EXPECT_EQ(range_count("new.raw"), 1);

    // Appending again adds a range.
    append = 1;
    EXPECT_EQ(write(1, dir / "new", "D", append), 0);
    EXPECT_EQ(append, 1);
    EXPECT_EQ(range_count("new.raw"), 2);
}

TEST_F(CurveWrite, AppendingInAnotherFormatIsRefused) {
    make_curve(ramp(20));
    ASSERT_EQ(write(dir / "f.raw", "DOZIVEVized"), 0);
    // The whole contents are kept for comparison, so even a changed header would be noticed after
    // the refusal.
    const std::string before = dir.read("f.raw");
    std::int32_t append = 1;
    EXPECT_EQ(write(1, dir / "f.raw", "VESTRAL-AT", append), raw_status(kRawWrongFormat));
    EXPECT_EQ(dir.read("f.raw"), before);
}

TEST_F(CurveWrite, PointsWithoutDataAtTheEndsAreDropped) {
    struct Case {
        std::int32_t kind;
        std::size_t start_field;
    };
    // The start moves with the trimming, and where it is stored depends on the kind of x-axis: a
    // chi curve has its own field, while the strip kind shares the one for 2-theta.
    const Case cases[] = {
        {kRawKindTwoTheta, raw_range::kTwoThetaStart},
        {kRawKindChi, raw_range::kChiStart},
        {kRawKindStrip, raw_range::kTwoThetaStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<float> v = ramp(100);
        // Three points go at the front and two at the end, which leaves 95 of 100. The curve
        // starts at 10.0 in steps of 0.5, so the new start is 10 + 3 x 0.5 = 11.5 and the new end
        // is 10 + 97 x 0.5 = 58.5.
        for (std::size_t i : {0U, 1U, 2U, 98U, 99U}) v[i] = -1.0F;
        v[50] = -1.0F;  // inside: kept
        make_curve(v, c.kind);
        ASSERT_EQ(write(dir / "trim.raw", "DOZIVEVized"), 0);
        const Read r = read(dir / "trim.raw");
        EXPECT_EQ(r.n(), 95);
        EXPECT_EQ(r.range.f64(c.start_field), 11.5);
        EXPECT_EQ(r.points[0], v[3]);
        // The inner gap was at index 50 and has moved down by the three points dropped in front,
        // to 47.
        EXPECT_EQ(r.points[47], -1.0F);
        EXPECT_EQ(r.points[94], v[97]);

        // The curve keeps the trimming.
        const RawTrace& t = raw_trace();
        EXPECT_EQ(t.range_header.i32(raw_range::kPointCount), 95);
        EXPECT_EQ(t.x_start, 11.5F);
        EXPECT_EQ(t.x_end, 58.5F);
        EXPECT_EQ(t.range_header.f64(c.start_field), 11.5);
        EXPECT_EQ(t.intensities[0], v[3]);
        EXPECT_EQ(t.intensities[94], v[97]);
        // The first place after the 95 kept points is cleared, so no old intensity is left behind
        // the shortened curve.
        EXPECT_EQ(t.intensities[95], 0.0F);
    }
}

TEST_F(CurveWrite, ACurveWithoutDataIsRefusedUntouched) {
    std::int32_t append = 0;
    // No curve has been made yet. The second write has ten points that are all -1 and gets the
    // same status, so a curve with nothing left after trimming counts as no curve.
    EXPECT_EQ(write(1, dir / "none.raw", "D", append), raw_status(kRawNoCurve));
    make_curve(std::vector<float>(10, -1.0F));
    EXPECT_EQ(write(1, dir / "none.raw", "D", append), raw_status(kRawNoCurve));
    // The refusal comes before any trimming is stored: the count is still 10 and the start still
    // 10.0.
    EXPECT_EQ(raw_trace().range_header.i32(raw_range::kPointCount), 10);
    EXPECT_EQ(raw_trace().x_start, 10.0F);
    EXPECT_FALSE(dir.exists("none.raw"));
}

TEST_F(CurveWrite, TheScaleGoesToTheFileOnly) {
    std::vector<float> v = ramp(10);
    // -1 marks a point without data and must not be scaled. Multiplied, it would become -2 at
    // scale 2 and 0 at scale 0, and would then pass for a measured value.
    v[4] = -1.0F;
    v[5] = 0.1F;  // 0.1 x 3 / 3 is not 0.1 again
    for (const float scale : {2.0F, 0.0F, 3.0F}) {
        SCOPED_TRACE(scale);
        make_curve(v);
        // A copy, not a reference, since the check after the write needs the intensities as they
        // were before it.
        const RawTrace before = raw_trace();
        std::int32_t append = 0;
        ASSERT_EQ(write(1, dir / "s.raw", "D", append, scale), 0);
        const Read r = read(dir / "s.raw");
        for (std::size_t i = 0; i < v.size(); ++i)
            EXPECT_EQ(r.points[i], v[i] == -1.0F ? -1.0F : v[i] * scale) << i;
        EXPECT_EQ(raw_trace().intensities, before.intensities);
    }
}

TEST_F(CurveWrite, TheTitleIsSetUnlessItIsTitle) {
    make_curve(ramp(10));
    std::int32_t append = 0;
    // The lower-case spelling also counts as the keyword, so the curve's own title goes into the
    // file.
    ASSERT_EQ(write(1, dir / "a.raw", "D", append, 1.0F, "$title"), 0);
    EXPECT_EQ(raw_title(read(dir / "a.raw").file).str(), "Quartz");
    ASSERT_EQ(write(1, dir / "a.raw", "D", append, 1.0F, "Silicon"), 0);
    EXPECT_EQ(raw_title(read(dir / "a.raw").file).str(), "Silicon");
    // Unlike the scale, a given title stays with the curve in memory.
    EXPECT_EQ(raw_title(raw_trace().file_header).str(), "Silicon");
}

// The 1-D files are ASCII where they hold texts: a title, user or file name
// beyond ASCII goes into every format in its ASCII form, the file keeps its
// own name on disk, and the curve loaded again has its texts as they were.
TEST_F(CurveWrite, TextsBeyondAsciiGoIntoEveryFormatInTheirAsciiForm) {
    const std::string title = "S\xC3\xA4v\xC3\xA9\xE2\x82\xAC t\xC3\xAAte";
    const std::string title_form = "S\\u00E4v\\u00E9\\u20AC t\\u00EAte";
    // The literal is split because a hex escape takes in all the hex digits that follow, and the
    // "be" of "berg" would be read as part of \x96.
    const std::string user = "Anna \xC3\x96" "berg";
    const std::string name = "kurve_\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0";
    const struct {
        const char* format;
        const char* extension;
        bool keeps_user;  // the layout has a user field
        bool text;        // the whole file is text
    } cases[] = {
        {"TRACEO", ".plt", false, true},
        {"DOZIVEVized", ".raw", true, false},
        {"VESTRAL-AT", ".raw", false, false},
        {"OLD_VESTRAL-AT", ".raw", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        make_curve(ramp(20));
        // Set directly in the header, as the write call takes a title but no user.
        raw_trace().file_header.set_text(raw_file::kUser, raw_file::kUserSize, user);
        std::int32_t append = 0;
        // The format is part of the name because three of the four formats share the extension
        // .raw and would otherwise replace one another's file.
        ASSERT_EQ(write(1, dir / (name + "_" + c.format), c.format, append, 1.0F, title), 0);
        const std::string written = name + "_" + c.format + c.extension;
        EXPECT_EQ(file.str(), dir / written);
        const std::string bytes = dir.read(written);
        EXPECT_NE(bytes.find(title_form), std::string::npos);
        EXPECT_EQ(bytes.find(title), std::string::npos);
        // The byte-by-byte check suits only the plot text. In the binary layouts numbers may hold
        // bytes of 0x80 and above.
        if (c.text) {
            EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(),
                                    [](char b) { return static_cast<unsigned char>(b) < 0x80; }));
        }
        if (c.keeps_user) {
            EXPECT_NE(bytes.find("Anna \\u00D6berg"), std::string::npos);
            EXPECT_EQ(bytes.find(user), std::string::npos);
        }

        raw_trace_reset();
        // The curve was reset just before, so the texts checked next can only come from the file.
        ASSERT_EQ(TRACE_LOAD_FILE(1, dir / written, 1, 0), 0);
        EXPECT_EQ(raw_title(raw_trace().file_header).str(), title);
        if (c.keeps_user) {
            EXPECT_EQ(raw_trace().file_header.text(raw_file::kUser, raw_file::kUserSize), user);
        }
    }
}

TEST_F(CurveWrite, BasenameIsTheShownFramesName) {
    struct Case {
        const char* frame;
        const char* written;
    };
    const Case cases[] = {
        {"sample_01_0001.mfrm", "sample_01.raw"},
        {"quartz.001", "quartz.raw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        make_curve(ramp(10));
        // Slots are numbered from 1 here, so current slot 3 is element 2 of the array.
        display_state().current_slot = 3;
        display_slots().slot[2].frame_name.set(dir / c.frame);
        // The last four characters, ".raw", are cut from the expected name. For
        // "sample_01_0001.mfrm" the base name is "sample_01", without frame number and extension.
        EXPECT_EQ(raw_frame_base_name().str(), dir / std::string(c.written).substr(0, std::string(c.written).size() - 4));
        ASSERT_EQ(write("$basename", "D"), 0);
        EXPECT_EQ(file.str(), dir / c.written);
        EXPECT_TRUE(dir.exists(c.written));
    }
}

TEST_F(CurveWrite, MenuModeAsksBeforeReplacingAFile) {
    make_curve(ramp(10));
    dir.write("m.raw", "old contents");
    std::int32_t append = 0;
    dialogs.expect_message_box(MessageBoxType::yes_no, kDlgNo, "Overwrite");
    // Answering No returns 1029, the same status as a form left with Escape, and the old file
    // stays.
    EXPECT_EQ(write(0, dir / "m.raw", "D", append), 1029);
    EXPECT_EQ(dir.read("m.raw"), "old contents");

    dialogs.expect_message_box(MessageBoxType::yes_no, kDlgYes, "Overwrite");
    EXPECT_EQ(write(0, dir / "m.raw", "D", append), 0);
    EXPECT_EQ(RAW_FILE_TYPE(dir / "m.raw"), 3);

    // Command mode and appending ask nothing; command mode notes the file
    // it replaces, which the command loop then names.
    cmd_take_replaced();
    // The list of replaced files was emptied just before, so the earlier writes of this test
    // cannot add to what is taken here.
    EXPECT_EQ(write(1, dir / "m.raw", "D", append), 0);
    EXPECT_EQ(cmd_take_replaced(), std::vector<std::string>{dir / "m.raw"});
    append = 1;
    // The flag is still 1 from the line above, and no message box is scripted for this menu-mode
    // write.
    EXPECT_EQ(write(0, dir / "m.raw", "D", append), 0);
    EXPECT_EQ(write(1, dir / "m.raw", "D", append), 0);
    EXPECT_TRUE(cmd_take_replaced().empty());
}

// ---- INTEGRATE /WRITE ---------------------------------------------------------------

TEST_F(CurveWrite, TheFormCompletesTheFormatAndTheCommandIsRecorded) {
    make_curve(ramp(10));
    display_state().current_slot = 1;
    display_slots().slot[0].frame_name.set(dir / "run_02_0005.mfrm");
    recording = true;
    command("INTEGRATE /WRITE");
    // The script is registered first and runs when INTEGRATE_WRITE opens the form.
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        EXPECT_EQ(d.text(dlg_value_id(0)), "Quartz");  // the curve's own title
        EXPECT_EQ(d.text(dlg_value_id(1)), dir / "run_02");
        EXPECT_EQ(d.items(dlg_value_id(2)),
                  (std::vector<std::string>{"VESTRAL-AT", "TRACEO", "DOZIVEVized", "OLD_VESTRAL-AT"}));
        EXPECT_EQ(d.items(dlg_value_id(4)), (std::vector<std::string>{"1.0"}));
        // The keyword in place of the offered title leaves the curve's title alone, which the last
        // check of this test confirms.
        d.type(dlg_value_id(0), "$TITLE");
        d.type(dlg_value_id(2), "t");
        // Leaving the field completes "t" to the full format name.
        d.tab();
        EXPECT_EQ(d.text(dlg_value_id(2)), "TRACEO");
        d.press_enter();
    });
    EXPECT_EQ(INTEGRATE_WRITE(0), 0);
    EXPECT_TRUE(dir.exists("run_02.plt"));
    const IntegrateWriteParams& p = integrate_write_params();
    EXPECT_EQ(p.values[2].str(), "TRACEO");
    // The form offered the name without an extension. After the write the stored value is the
    // completed one.
    EXPECT_EQ(p.values[1].str(), dir / "run_02.plt");
    ASSERT_FALSE(recorded.empty());
    // Joined into one text, so the checks do not depend on which recorded line holds which part of
    // the command.
    std::string all;
    for (const std::string& line : recorded) all += line + "\n";
    EXPECT_NE(all.find("INTEGRATE /WRITE"), std::string::npos) << all;
    EXPECT_NE(all.find("/FORMAT=TRACEO"), std::string::npos) << all;
    EXPECT_EQ(raw_title(raw_trace().file_header).str(), "Quartz");
}

TEST_F(CurveWrite, TheTitleOfferedIsTheCurvesOwnElseTheFramesSample) {
    struct Case {
        const char* curve_title;  // nullptr: no curve in memory
        const char* sample;       // nullptr: no SAMPLE item
        const char* offered;
    };
    const Case cases[] = {
        {"Quartz", "Frame sample", "Quartz"},
        {"", "Frame sample", "Frame sample"},
        {"", nullptr, "Unknown"},
        {nullptr, "Frame sample", "Frame sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        // Curve and frame header are both reset for each row. Otherwise a title or SAMPLE item
        // from the row before would be offered where the row has none.
        raw_trace_reset();
        frame_header_reset();
        if (c.curve_title != nullptr) {
            make_curve(ramp(10));
            // Set after make_curve, which gives the curve the title "Quartz" itself; the empty
            // title of two rows has to replace that.
            RAW_SET_TITLE(raw_trace(), c.curve_title);
        }
        if (c.sample != nullptr) {
            StatusCode st = 0;
            HDR_PUT_TEXT(FrameHeader, kHdrSample, c.sample, 0, st);
            ASSERT_EQ(st, 0);
        }
        command("INTEGRATE /WRITE");
        dialogs.expect_dialog([&](ScriptedDialog& d) {
            EXPECT_EQ(d.text(dlg_value_id(0)), c.offered);
            d.press_escape();
        });
        EXPECT_EQ(INTEGRATE_WRITE(0), 1029);
    }
}

TEST_F(CurveWrite, ATwoThetaCurveKeepsItsStartInTheTwoThetaStartField) {
    // Curves against 2-theta: by their x-axis kind in memory, and as loaded
    // from plot-text files of the integration types that read as 2-theta.
    struct Case {
        std::int32_t kind;     // -1: loaded from the plot text below
        const char* word;
    };
    const Case cases[] = {
        {0, ""}, {1, ""}, {16, ""}, {18, ""}, {19, ""}, {20, ""},
        {-1, "Chi"}, {-1, "Slice"}, {-1, "Rect"}, {-1, "????"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + c.word);
        raw_trace_reset();
        if (c.kind >= 0) {
            make_curve(ramp(20), c.kind);
        } else {
            std::string text = std::string("!@!!MOLVA TRACEO FILE: ") + c.word +
                               " integration type\r\n!@!!Title: T\r\n"
                               "!@!!Wavelengths    1.54184   1.54056   1.54439\r\n";
            // Twenty points from 10.0 to 19.5, so the start matches that of the curves made in
            // memory.
            for (int i = 0; i < 20; ++i) text += std::to_string(10.0 + 0.5 * i) + " 100\r\n";
            dir.write("in.plt", text);
            ASSERT_EQ(TRACE_LOAD_FILE(1, dir / "in.plt", 1, 0), 0);
        }
        // Both ways of getting the curve must give the same start, or the checks on the files
        // would prove nothing.
        ASSERT_EQ(raw_trace().x_start, 10.0F);
        ASSERT_EQ(write(dir / "d.raw", "DOZIVEVized"), 0);
        ASSERT_EQ(write(dir / "v2.raw", "VESTRAL-AT"), 0);
        ASSERT_EQ(write(dir / "v1.raw", "OLD_VESTRAL-AT"), 0);
        EXPECT_EQ(read(dir / "d.raw").range.f64(raw_range::kTwoThetaStart), 10.0);
        for (const bool v2 : {true, false}) {
            RawFileHeader f;
            RawRangeHeader r;
            std::vector<float> points(kRawMaxPoints);
            const std::string name = dir / (v2 ? "v2.raw" : "v1.raw");
            // Each older layout is read with its own reader, so the start is checked as that
            // layout stores it.
            ASSERT_EQ(v2 ? RAW_READ_AT2(name, 1, f, r, points) : RAW_READ_AT1(name, 1, f, r, points), 0);
            EXPECT_EQ(r.f64(raw_range::kTwoThetaStart), 10.0) << name;
        }
    }
}

TEST_F(CurveWrite, CommandLineValuesAndACancelledForm) {
    make_curve(ramp(10));
    // The bare word after /WRITE is the title. The file name is quoted and has no extension, which
    // the write then adds.
    command("INTEGRATE /WRITE Mine /FILENAME=\"" + (dir / "cmd") +
            "\" /FORMAT=vestral-at /APPEND=N /SCALE=2");
    // With 1 the values come from the command line and no form is scripted. On failure the pending
    // error text is printed.
    EXPECT_EQ(INTEGRATE_WRITE(1), 0) << pending_error_text().str();
    EXPECT_EQ(RAW_FILE_TYPE(dir / "cmd.raw"), 2);
    EXPECT_EQ(integrate_write_params().values[2].str(), "VESTRAL-AT");
    EXPECT_EQ(raw_title(raw_trace().file_header).str(), "Mine");

    command("INTEGRATE /WRITE");
    dialogs.expect_dialog([](ScriptedDialog& d) { d.press_escape(); });
    EXPECT_EQ(INTEGRATE_WRITE(0), 1029);
}

TEST_F(CurveWrite, RecordFortySixRoundTrips) {
    // A reference to the live parameters, so after the save, reset and load it shows the values
    // that were read back.
    IntegrateWriteParams& p = integrate_write_params();
    p.values[1].set("saved.raw");
    p.values[2].set("TRACEO");
    p.values[3].set("N");
    round_trip(INTEGRATE_WRITE_SAVE_DEFAULTS, integrate_write_reset, INTEGRATE_WRITE_LOAD_DEFAULTS);
    EXPECT_EQ(p.values[1].str(), "saved.raw");
    EXPECT_EQ(p.values[2].str(), "TRACEO");
    // The numbers follow from the texts: "N" for append gives 0. The scale was not set in this
    // test and comes back as 1.
    EXPECT_EQ(p.numbers[3], 0.0F);
    EXPECT_EQ(p.numbers[4], 1.0F);
}

}  // namespace
}  // namespace drav
