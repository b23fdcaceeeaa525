// SCAN /MULTITARGETS on the simulated instrument with a fake
// radial-integration program: the notices around each frame, the disk and
// position checks, the refusals before anything moves, the end of the list,
// the recording, and the refusal while target lists are accepted.
#include <cstdio>
#include <memory>

#include "instrument/companion_link.h"
#include "instrument/rad_listener.h"
#include "instrument/rad_services.h"
#include "instrument/scan_fixture.h"
#include "instrument/scan_raster.h"
#include "instrument/target_list.h"
#include "os/socket.h"
#include "peer/companion_peer.h"
#include "settings/project_info.h"
#include "shell/system_spawn.h"
#include "support/test_env.h"

namespace drav {
namespace {

using namespace testing::peer;
using test::ScanCmd;
namespace fs = std::filesystem;

// A target-list line: run, frame number, X, Y, seconds, RSW.
std::string target(const char* run, const char* frame, float x, float y, float seconds,
                   float rsw = 0.0F) {
    // The fields fill fixed columns: run 1-4, frame number 6-11, X 12-19, Y 20-27, seconds 28-39,
    // RSW 41-48. That makes 48 characters, well inside the buffer. The tests that damage a line by
    // column count on this layout, so a changed width here breaks them.
    char b[64];
    std::snprintf(b, sizeof b, "%-4s %6s%8.3f%8.3f%12.2f %8.3f", run, frame, static_cast<double>(x),
                  static_cast<double>(y), static_cast<double>(seconds), static_cast<double>(rsw));
    return b;
}

// Sets up the list, the listener, the waits and the two pipe names that a multi-target scan uses,
// on top of the ScanCmd fixture. The list, listener and waits are shared by the whole process, so
// they are reset at both ends or on the way out, and no test sees another's.
class ScanTargets : public ScanCmd {
protected:
    void SetUp() override {
        ScanCmd::SetUp();
        env.set("DRAV$RADIAL_REQUEST_PIPE", "unix:" + request);
        env.set("DRAV$RADIAL_NOTICE_PIPE", "unix:" + (work / "notice"));
        // With no peer running, each notice costs at most these short waits. with_peer() raises
        // them for its call and puts these same two numbers back, so a change here must be
        // repeated there.
        companion_limits().connect_ms = 50;
        companion_limits().reply_ms = 300;
        os_socket_reset();
        target_list_reset();
    }
    // Undoes SetUp() from the inside out: the listener goes first, and the base fixture is torn
    // down last, after everything that was built on it.
    void TearDown() override {
        rad_listener_reset();
        target_list_reset();
        companion_limits_reset();
        os_socket_reset();
        ScanCmd::TearDown();
    }
    // All lines are cleared before the new ones go in, so the rest of the list is blank, and an
    // empty string leaves a blank line in the middle. The list does not grow here: the caller must
    // pass no more lines than it holds.
    void set_targets(const std::vector<std::string>& lines) {
        for (auto& l : target_list().lines) l.clear();
        for (std::size_t i = 0; i < lines.size(); ++i) target_list().lines[i].set(lines[i]);
    }
    // Run line with a fake radial-integration program that answers
    // `requests` requests; its log.
    std::vector<std::string> with_peer(std::size_t requests, const std::function<void()>& call) {
        // Default-made steps are plain answers; a test that needs a special reply builds the steps
        // itself and calls the overload below.
        return with_peer(std::vector<Step>(requests), call);
    }
    // The peer is started before the call and joined after it, so the log is read only when the
    // peer has finished. The number of steps is the number of requests the test expects, which
    // makes it part of the check.
    std::vector<std::string> with_peer(std::vector<Step> steps, const std::function<void()>& call) {
        // A loaded machine may be slow to connect; without a peer the
        // short wait keeps the ignored notices cheap.
        companion_limits().connect_ms = 2000;
        companion_limits().reply_ms = 2000;
        CompanionPeer peer(Role::kRadial, request, std::move(steps), 30000);
        peer.start();
        call();
        peer.join();
        companion_limits().connect_ms = 50;
        companion_limits().reply_ms = 300;
        return peer.log();
    }
    // Built from the base's work directory, which exists by then because base members are
    // initialised first. SetUp() and the fake peer must use the same path, or the requests would
    // reach nobody.
    std::string request = work / "request";
    testing::EnvGuard env;
};

// Starts with a blank so that it can be appended straight to a command line.
constexpr const char* kQualifiers = " /TITLE=t /SAMPLE=s /DISPLAY=0";

TEST_F(ScanTargets, EachTargetIsCollectedAtItsPositionsBetweenTwoNotices) {
    set_targets({target("1", "001", 2.0F, 3.0F, 0.1F, 10.0F), "",
                 target("2", "001", 4.5F, 1.25F, 0.1F, -20.0F)});
    // A status the command is not expected to return, so a call that never ran cannot pass for
    // success.
    StatusCode status = -99;
    const std::vector<std::string> log = with_peer(4, [&] {
        status = run(std::string("SCAN /MULTITARGETS job /STARTRUN=1 /ENDRUN=2") + kQualifiers);
    });
    EXPECT_EQ(status, 0) << pending_error_text().str();
    // The notice before a frame carries the target's X and Y; the one after it carries nothing.
    // The order also shows that the first frame is closed before the second target is announced.
    EXPECT_EQ(log, (std::vector<std::string>{"RAD 6 a1=2 a2=3", "RAD 7", "RAD 6 a1=4.5 a2=1.25",
                                             "RAD 7"}));
    ASSERT_EQ(files(), (std::vector<std::string>{"job_1_001.mfrm", "job_2_001.mfrm"}));
    // Final positions in the order X, Y, an axis the list does not set, and RSW. The loop below
    // therefore compares elements 0, 1 and 3 and leaves out 2.
    const struct {
        const char* name;
        std::array<float, 4> ending;
    } frames[] = {{"job_1_001.mfrm", {2.0F, 3.0F, 0.0F, 10.0F}},
                  {"job_2_001.mfrm", {4.5F, 1.25F, 0.0F, -20.0F}}};
    for (const auto& f : frames) {
        const auto e = ending2(f.name);
        for (const std::size_t axis : {0U, 1U, 3U}) EXPECT_NEAR(e[axis], f.ending[axis], 1e-3F) << f.name;
        // The header names X, the axis the list moves, and the target's X.
        EXPECT_EQ(axis_and_start(f.name), std::make_pair(5, f.ending[0])) << f.name;
    }
    // The form keeps the last target started.
    const auto& t = scan_forms().targets;
    // The form holds text with the decimals of its fields, so 4.5 comes back as "4.500". The
    // indexes count from 0: values[9] is the tenth field.
    EXPECT_EQ(t.values[9].str(), "4.500");
    EXPECT_EQ(t.values[10].str(), "1.250");
    EXPECT_EQ(t.values[11].str(), "0.100");
    EXPECT_EQ(t.values[12].str(), "2");
    EXPECT_EQ(t.values[14].str(), "2");
    EXPECT_TRUE(fs::exists(work / "drav._sc"));
    // The recording has one entry per target, written as a SCAN /SINGLERUN of zero width that
    // starts at the target's X, so a replay needs no target list.
    const auto rec = recorded();
    ASSERT_EQ(rec.size(), 2U);
    EXPECT_EQ(rec[1].rfind("SCAN /SINGLERUN 1 /START=4.500 /WIDTH=0.0 /SCANTIME=0.100", 0), 0U) << rec[1];
    for (const char* item : {"/RUN=2 /FRAMENO=001", "/YVAL=1.250 /FIXED=1.250", "/RSW=-20.000",
                             "/AXIS=X"})
        EXPECT_NE(rec[1].find(item), std::string::npos) << item << " in " << rec[1];
}

// A job at a long path names the targets' frames whole; one whose frames
// would pass 256 characters is refused before any notice or move.
TEST_F(ScanTargets, AJobAtALongPathNamesTheFramesWhole) {
    // The length is that of the whole frame path: 120 is an ordinary long path, 257 is one
    // character past the limit of 256.
    for (const std::size_t length : {120U, 257U}) {
        SCOPED_TRACE(length);
        const std::string top = dir.path() + "/";
        // Pads the directory name until the frame path has exactly the wanted length. With a top
        // of 20 characters and the 15 of "/job_1_001.mfrm", 120 leaves 85 letters. The subtraction
        // is unsigned, so the temporary directory's path must be shorter than 105 characters.
        const std::string sub(length - top.size() - std::string("/job_1_001.mfrm").size(), 'd');
        fs::create_directories(top + sub);
        const std::string job = top + sub + "/job";
        set_targets({target("1", "001", 2.0F, 3.0F, 0.1F)});
        const std::string line = "SCAN /MULTITARGETS \"" + job + "\" /STARTRUN=1 /ENDRUN=1" +
                                 std::string(kQualifiers);
        if (length > 256) {
            // Run without a peer, since the refusal comes before the first notice; the directory
            // must stay empty.
            EXPECT_EQ(run(line), 2043);
            EXPECT_EQ(pending_error_text().str(),
                      file_name_refusal(job + "_1_001.mfrm"));
            EXPECT_TRUE(fs::is_empty(top + sub));
            continue;
        }
        StatusCode status = -99;
        const std::vector<std::string> log = with_peer(2, [&] { status = run(line); });
        EXPECT_EQ(status, 0) << pending_error_text().str();
        EXPECT_TRUE(fs::exists(job + "_1_001.mfrm"));
        const auto rec = recorded();
        ASSERT_FALSE(rec.empty());
        // The recorded command must carry the job's full path in quotes, not a shortened one.
        EXPECT_NE(rec.back().find("/NAME=\"" + job + "\""), std::string::npos) << rec.back();
    }
}

TEST_F(ScanTargets, TheListEndsTheCommandOrNothingIsCollected) {
    std::vector<std::string> five;
    for (int k = 1; k <= 5; ++k)
        five.push_back(target(std::to_string(k).c_str(), "001", static_cast<float>(k), 1.0F, 0.05F));
    struct Case {
        const char* name;
        std::string range;
        StatusCode status;
        const char* pending;
        std::size_t frames;
    };
    // Run 5 is the last, so an end of 512 yields five frames and status 0. A start behind the end,
    // 3 to 2, collects nothing and is no error either, while a start at 6 is one, because the list
    // has no such run.
    const Case cases[] = {
        // The normal end of the list is no error.
        {"past the last target", " /STARTRUN=1 /ENDRUN=512", 0, "", 5},
        {"start after the end", " /STARTRUN=3 /ENDRUN=2", 0, "", 0},
        {"start beyond the list", " /STARTRUN=6 /ENDRUN=7", -1,
         "# Runs in EditTargets array < starting Run#: the target list (SCAN /EDITTARGETS) has no run 6", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frames and the recording of the case before are removed, so that the counts below
        // belong to this case alone.
        for (const std::string& f : files()) fs::remove(dir / f);
        fs::remove(work / "drav._sc");
        pending_error_text_reset();
        set_targets(five);
        ScriptedDialogHost none;  // no disk question
        const ScopedDialogHost scoped(none);
        // No peer answers here, yet five frames are collected with status 0: the notices are a
        // courtesy to the other program, and its absence does not stop the scan.
        EXPECT_EQ(run("SCAN /MULTITARGETS job" + c.range + kQualifiers), c.status);
        EXPECT_EQ(pending_error_text().str(), c.pending);
        EXPECT_EQ(files().size(), c.frames);
        // The recording is made even when a valid range turns out empty, as in the case 3 to 2;
        // only the refused start leaves none.
        EXPECT_EQ(fs::exists(work / "drav._sc"), c.status == 0 || c.frames > 0);
        EXPECT_TRUE(none.errors.empty()) << none.errors.front();
    }
}

TEST_F(ScanTargets, BadListsAreRefusedBeforeAnythingMoves) {
    const std::string good = target("1", "001", 2.0F, 3.0F, 0.1F);
    std::string letters = target("2", "001", 2.0F, 3.0F, 0.1F);
    // Offset 11 with 8 characters is columns 12-19, the X field. The replacement is also 8 long,
    // so the fields behind it stay in their columns.
    letters.replace(11, 8, "     abc");
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* pending;
    };
    const Case cases[] = {
        {"empty list", {}, "No runs in EditTargets array"},
        {"two targets of one name", {good, target("2", "002", 4.0F, 1.0F, 0.1F), good},
         "EditTargets lines 1 and 3 give the same frame name"},
        {"a name that cannot be built", {good, target("2", "123456", 4.0F, 1.0F, 0.1F)},
         "Frame name of EditTargets line 2 cannot be built: run \"2\" or frame number \"123456\" has more "
         "digits than its part of the name"},
        {"X that is not a number", {good, letters},
         "EditTargets line 2 (the target list of SCAN /EDITTARGETS): its X \"abc\" (columns 12-19) is not a "
         "number"},
        // A line cut after its X is no target at Y 0 (then "a probable
        // collision"): it is refused as cut.
        {"a line cut after its X", {good, "3    001      6.000"},
         "EditTargets line 2 (the target list of SCAN /EDITTARGETS): it ends at column 19, before its Y (columns "
         "20-27)"},
    };
    FRA_SET_NAME_RULES(8, 1, 10, 3, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pending_error_text_reset();
        set_targets(c.lines);
        // The drive count is compared with its value before the command, so a move shows up even
        // if the axes came back to where they were.
        const std::int32_t drives = sim_instrument().drives;
        EXPECT_EQ(run(std::string("SCAN /MULTITARGETS job /STARTRUN=1 /ENDRUN=3") + kQualifiers), -1);
        EXPECT_EQ(pending_error_text().str(), c.pending);
        EXPECT_TRUE(files().empty());
        EXPECT_EQ(sim_instrument().drives, drives);
    }
}

TEST_F(ScanTargets, ATargetListOutsideTheLimitsIsRefusedBeforeAnythingMoves) {
    // Lines 7 and 8 lie outside the X travel: only line 7 is named.
    std::vector<std::string> lines;
    // Runs 1 to 6 lie at X 10 to 60, inside the limits set below; runs 7 and 8 lie at 150, above
    // the upper limit of 100.
    for (int k = 1; k <= 8; ++k)
        lines.push_back(target(std::to_string(k).c_str(), "001", k >= 7 ? 150.0F : 10.0F * k, 1.0F, 0.05F));
    // X is axis 5 counted from 1, as the frame header gives it, and so element 4 here.
    sim_instrument().limits_low[4] = 0.0F;
    sim_instrument().limits_high[4] = 100.0F;
    run_mode_flags().command_mode = 0;
    auto& form = scan_forms().targets;
    form.values[0].set("job");
    // No display (and so no live one): the collision warning is the point.
    for (const auto& [field, value] :
         {std::pair{5U, 0.0F}, std::pair{6U, 0.0F}, std::pair{8U, 1.0F}, std::pair{9U, 8.0F}}) {
        form.values[field - 1].set(std::to_string(static_cast<int>(value)));
        form.numbers[field - 1] = value;
    }
    // Takes the place of the form's dialog and changes nothing, so the command works on the values
    // filled in above.
    param_dialog_hook() = [](ParamDialogCall&) { return -2; };
    // Refused before anything moves, in words naming the first target
    // outside, its position and the limits: never collected up to a drive
    // refused partway.
    set_targets(lines);
    ScriptedDialogHost dialogs;
    const ScopedDialogHost scoped(dialogs);
    const std::int32_t drives = sim_instrument().drives;
    pending_error_text_reset();
    EXPECT_EQ(run("SCAN /MULTITARGETS", 0), -1);
    EXPECT_EQ(pending_error_text().str(),
              "EditTargets line 7 (run 7): X 150.000 asked; its software limits are 0.000 to 100.000: nothing moved");
    // The limits are checked before any question is put: no message box may have appeared, not
    // even the collision warning.
    EXPECT_TRUE(dialogs.message_boxes.empty());
    EXPECT_EQ(sim_instrument().drives, drives);
    EXPECT_TRUE(files().empty());
}

// While the listener accepts target lists, a typed command is turned away with kRadListBusy. The
// same command passes in two ways, both tried with the listener still running: its line came from
// the listener's queue, or the mode word has the bit 256 set.
TEST_F(ScanTargets, RefusedWhileAcceptingUnlessTheListenerQueuedIt) {
    set_targets({target("1", "001", 2.0F, 3.0F, 0.05F)});
    ASSERT_EQ(RAD_START_LISTENER(), 0);
    EXPECT_EQ(run(std::string("SCAN /MULTITARGETS job /STARTRUN=1 /ENDRUN=1") + kQualifiers), kRadListBusy);
    EXPECT_TRUE(files().empty());

    // The listener's line, and the mode word's listener bit.
    slam_queue_listener_line(std::string("SCAN /MULTITARGETS job /STARTRUN=1 /ENDRUN=1") + kQualifiers);
    int kind = 0, position = 0;
    StatusCode st = 0;
    // The queued line has to be read before the menu is called, since the menu works on the
    // command read last.
    SLAM_READ_COMMAND(kind, position, st);
    std::int32_t mode = 1;
    EXPECT_EQ(SCAN_MENU(mode), 0);
    EXPECT_EQ(files(), std::vector<std::string>{"job_1_001.mfrm"});

    // Both runs write the same frame name; without the removal the second check could be met by
    // the first run's frame.
    fs::remove(dir / "job_1_001.mfrm");
    // This line goes through the ordinary queue, so only the bit in the mode word can let it pass.
    SLAM_QUEUE_LINE(std::string("SCAN /MULTITARGETS job /STARTRUN=1 /ENDRUN=1") + kQualifiers);
    SLAM_READ_COMMAND(kind, position, st);
    mode = 1 | 256;
    EXPECT_EQ(SCAN_MULTITARGETS(mode), 0);
    EXPECT_EQ(files(), std::vector<std::string>{"job_1_001.mfrm"});
}

TEST_F(ScanTargets, DiskSpaceQuestion) {
    // Both sizes fit one byte per pixel plus 72 kbytes: 1024 x 1024 pixels are 1024 kbytes, giving
    // 1096, and 512 x 512 are 256, giving 328. Twenty of the larger frames make the 21920 used in
    // the cases below.
    EXPECT_EQ(scan_frame_kb(1024), 1096);
    EXPECT_EQ(scan_frame_kb(512), 328);
    EXPECT_EQ(20 * scan_frame_kb(1024), 21920);
    run_mode_flags().command_mode = 0;
    struct Case {
        std::int64_t need;
        std::int64_t free;
        int answer;  // 0: no question
        StatusCode status;
    };
    // Space that is just enough raises no question, and neither does an unknown amount, given as
    // -1. Only a known shortage asks: No ends with 1029, Yes goes on with 0.
    const Case cases[] = {
        {21920, 21920, 0, 0},
        {0, 0, 0, 0},
        {21920, -1, 0, 0},  // free space unknown
        {21920, 5000, kDlgNo, 1029},
        {21920, 5000, kDlgYes, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.need - c.free);
        ScriptedDialogHost dialogs;
        // The box is scripted only where one is due; in the other cases the host has none to
        // offer, and a question would show up in its errors.
        if (c.answer != 0)
            dialogs.expect_message_box(MessageBoxType::yes_no, c.answer,
                                       "Warning: insufficient disk space for entire frame series.\r\n"
                                       " (Need: 21920 Have: 5000 kbytes)  Continue?");
        const ScopedDialogHost scoped(dialogs);
        EXPECT_EQ(scan_ask_disk_space(c.need, c.free), c.status);
        EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    }
}

// ---- SCAN /VELDRONY ------------------------------------------------------------------------

TEST(ScanRasterGrid, SerpentineRowsFromSignedSteps) {
    struct Case {
        const char* name;
        float xb, xe, xs, yb, ye, ys;
        std::int32_t rows, points;
        std::vector<float> forward, backward;  // X of rows 0 and 1
    };
    // From 1 to 5 by 0.2 there are 20 steps and so 21 points, although 0.2 as a float is slightly
    // too large and the exact quotient falls just short of 20. From 1 to 2 by 0.3 the step does
    // not fit: the forward row stops at 1.9, and the backward row starts at 2.0, so the two rows
    // do not share their X values.
    const Case cases[] = {
        {"1 to 5 by 0.2", 1.0F, 5.0F, 0.2F, 1.0F, 5.0F, 0.2F, 21, 21, {1.0F, 1.2F}, {5.0F, 4.8F}},
        {"5 down to 1", 5.0F, 1.0F, -0.2F, 1.0F, 5.0F, 0.2F, 21, 21, {5.0F, 4.8F}, {1.0F, 1.2F}},
        {"1 to 2 by 0.3", 1.0F, 2.0F, 0.3F, 0.0F, 1.0F, 1.0F, 2, 4, {1.0F, 1.3F, 1.6F, 1.9F},
         {2.0F, 1.7F, 1.4F, 1.1F}},
        {"one point per row", 3.0F, 3.0F, 0.5F, 0.0F, 1.0F, 1.0F, 2, 1, {3.0F}, {3.0F}},
        {"one row", 0.0F, 1.0F, 0.5F, 2.0F, 2.0F, 0.5F, 1, 3, {0.0F, 0.5F, 1.0F}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRaster r;
        ASSERT_TRUE(scan_raster_make(c.xb, c.xe, c.xs, c.yb, c.ye, c.ys, r));
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.points, c.points);
        for (std::size_t i = 0; i < c.forward.size(); ++i)
            EXPECT_NEAR(r.x(0, static_cast<std::int32_t>(i)), c.forward[i], 1e-5F) << i;
        for (std::size_t i = 0; i < c.backward.size(); ++i)
            EXPECT_NEAR(r.x(1, static_cast<std::int32_t>(i)), c.backward[i], 1e-5F) << i;
        EXPECT_NEAR(r.y(c.rows - 1), c.ye, 1e-5F);
    }
    ScanRaster r;
    // A zero step cannot lead from 1 to 2. The second grid has valid steps but about 90,000 points
    // each way, a total beyond 32 bits, and is refused for its size.
    EXPECT_FALSE(scan_raster_make(1.0F, 2.0F, 0.0F, 1.0F, 2.0F, 1.0F, r));
    EXPECT_FALSE(scan_raster_make(0.0F, 90.0F, 0.001F, 0.0F, 90.0F, 0.001F, r));  // 8e9 points
}

TEST(ScanRasterGrid, SyntheticCountsWithoutDetector) {
    ScanRaster r;
    ASSERT_TRUE(scan_raster_make(1.0F, 5.0F, 0.2F, 1.0F, 5.0F, 0.2F, r));
    // The expected counts fit 256 less 128 times the difference between the fractions of the X and
    // Y ranges covered. At row 0, point 20 that is 1 - 0, giving 128. Row 1 starts at the far X,
    // so its first point has 1 - 0.05: 128 x 0.95 is 121.6, and 256 - 121 is 135.
    EXPECT_EQ(scan_raster_synthetic_counts(r, 0, 0), 256);
    EXPECT_EQ(scan_raster_synthetic_counts(r, 0, 20), 128);
    EXPECT_EQ(scan_raster_synthetic_counts(r, 1, 0), 135);
}

class ScanVeldrony : public ScanTargets {
protected:
    void SetUp() override {
        ScanTargets::SetUp();
        project_info().working_directory.set(dir.path() + "/");
        // Replaces the start of a program by a note of its arguments and reports success, so no
        // process is created. The function holds a pointer to this fixture, which is why
        // TearDown() must reset the services.
        spawn_services().launch = [this](const std::vector<std::string>& argv, bool) {
            started.push_back(argv);
            return StatusCode{0};
        };
    }
    // The detector services are reset too, because a test may have hung a function on them that
    // refers to its own local variables.
    void TearDown() override {
        spawn_services_reset();
        project_info_reset();
        det_layer_services_reset();
        ScanTargets::TearDown();
    }
    // A 2 x 2 grid at X and Y 2 and 3, background at (5, 5).
    StatusCode raster() {
        return run("SCAN /VELDRONY veld \"bg\" 5 5 0.1 /XBEG=2 /XEND=3 /XINC=1 /YBEG=2 /YEND=3 "
                   "/YINC=1 /SCANTIME=0.1 /RSW=0");
    }
    std::vector<std::vector<std::string>> started;
};

bool starts(const std::string& line, const std::string& head) { return line.rfind(head, 0) == 0; }

TEST_F(ScanVeldrony, RequestsFrameAndListenerInOrder) {
    StatusCode status = -99;
    // Nine requests: four to open (ping, grid, settings, names), one for each of the four points,
    // and one to end.
    const std::vector<std::string> log = with_peer(9, [&] { status = raster(); });
    EXPECT_EQ(status, 0) << pending_error_text().str();
    ASSERT_EQ(log.size(), 9U);
    EXPECT_EQ(log[0], "RAD 5");
    EXPECT_EQ(log[1], "RAD 1 a1=2 a2=3 a3=1 a4=2 a5=3 a6=1");
    EXPECT_TRUE(starts(log[2], "RAD 8 a1=0.1 a2=40 a3=20 ")) << log[2];
    EXPECT_NE(log[2].find(" extra=64"), std::string::npos) << log[2];
    EXPECT_TRUE(starts(log[3], "RAD 9 a1=5 a2=5 a3=40 a4=20 a5=0.1 text=veld")) << log[3];
    EXPECT_TRUE(log[3].ends_with("000.mfrm & 001")) << log[3];
    // The rows run in serpentine order: X goes 2, 3 at Y 2 and then 3, 2 at Y 3.
    const char* points[] = {"RAD 4 a1=2 a2=2 ", "RAD 4 a1=3 a2=2 ", "RAD 4 a1=3 a2=3 ", "RAD 4 a1=2 a2=3 "};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(starts(log[4 + i], points[i])) << log[4 + i];
    EXPECT_EQ(log[8], "RAD 3 text=" + dir.path() + "/veld.rad");
    const std::vector<std::string> frames = files();
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_TRUE(frames[0].ends_with("000.mfrm") && frames[1].ends_with("001.mfrm")) << frames[0];
    // One background frame is taken before the raster and one after it, both at the background
    // position (5, 5), outside the grid.
    for (const std::string& f : frames) {
        const auto e = ending2(f);
        EXPECT_NEAR(e[0], 5.0F, 1e-3F);
        EXPECT_NEAR(e[1], 5.0F, 1e-3F);
    }
    // A completed raster leaves the program listening for target lists, with the shutter closed;
    // the tests that stop early expect the opposite of the first.
    EXPECT_TRUE(SCAN_ACCEPTING_TARGETS());
    EXPECT_EQ(sim_instrument().shutter, 0);
    EXPECT_TRUE(started.empty());
    const auto rec = recorded();
    ASSERT_EQ(rec.size(), 1U);
    EXPECT_TRUE(starts(rec[0], "SCAN /VELDRONY veld")) << rec[0];
}

TEST_F(ScanVeldrony, WithoutDetectorCountsAreSyntheticAndNothingIsCollected) {
    run_mode_flags().no_detector = -1;
    StatusCode status = -99;
    // X 1, 1.5, 2 forward then 2, 1.5, 1; Y 1 and 2.
    const std::vector<std::string> log = with_peer(11, [&] {
        status = run("SCAN /VELDRONY veld bg 5 5 0.1 /XBEG=1 /XEND=2 /XINC=0.5 /YBEG=1 /YEND=2 "
                     "/YINC=1 /SCANTIME=0.1");
    });
    EXPECT_EQ(status, 0) << pending_error_text().str();
    ASSERT_EQ(log.size(), 11U);
    const std::vector<std::string> points(log.begin() + 4, log.begin() + 10);
    EXPECT_EQ(points, (std::vector<std::string>{
                          "RAD 4 a1=1 a2=1 extra=256", "RAD 4 a1=1.5 a2=1 extra=192",
                          "RAD 4 a1=2 a2=1 extra=128", "RAD 4 a1=2 a2=2 extra=256",
                          "RAD 4 a1=1.5 a2=2 extra=192", "RAD 4 a1=1 a2=2 extra=128"}));
    EXPECT_TRUE(files().empty());
    for (const std::string& call : sim_instrument().call_log)
        EXPECT_FALSE(starts(call, "shutter")) << call;
    EXPECT_TRUE(SCAN_ACCEPTING_TARGETS());
}

TEST_F(ScanVeldrony, AnAbsentProgramIsStartedOrMissing) {
    run_mode_flags().no_detector = -1;
    const std::string system = work / "system";
    fs::create_directories(system);
    env.set("DRAV_SYSTEM", system + "/");
    const std::int32_t drives = sim_instrument().drives;

    // No program file: nothing moves.
    EXPECT_EQ(raster(), -1);
    EXPECT_EQ(pending_error_text().str(), "Radial-integration program dravrad.exe not found: looked in "
                                          "DRAV$SYSTEM: (" + system + "/dravrad.exe)");
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(sim_instrument().drives, drives);

    // Started with "/NOSPLASH"; still not answering, the grid fails.
    std::ofstream(system + "/dravrad.exe") << "#!/bin/sh\n";
    // The file must be executable to count as a program. Its content does not matter, as the
    // fixture's launch only notes the call.
    fs::permissions(system + "/dravrad.exe", fs::perms::owner_all);
    EXPECT_EQ(raster(), rad_status(1));
    ASSERT_EQ(started.size(), 1U);
    EXPECT_EQ(started[0], (std::vector<std::string>{system + "/dravrad.exe", "/NOSPLASH"}));
    EXPECT_FALSE(SCAN_ACCEPTING_TARGETS());
}

TEST_F(ScanVeldrony, AnAbortInTheProgramOrABreakEndsTheRaster) {
    // The second point's reply carries the operator's abort.
    std::vector<Step> steps(6);
    steps[5].code = 1;
    StatusCode aborted = -99;
    EXPECT_EQ(with_peer(steps, [&] { aborted = raster(); }).size(), 6U);
    EXPECT_EQ(aborted, kRadUserAbort);
    EXPECT_EQ(files().size(), 1U);  // no second background frame
    EXPECT_EQ(sim_instrument().shutter, 0);
    EXPECT_FALSE(SCAN_ACCEPTING_TARGETS());

    // A break during the raster's second reading: status 0, no end notice.
    for (const std::string& f : files()) fs::remove(dir / f);
    // Set once the pattern's line is printed, so that the readings for the background frame before
    // it are not counted.
    bool rastering = false;
    std::string said;  // the line of the pattern names the key that stops it
    on_line = [&rastering, &said](const std::string& l) {
        if (l.rfind("Collecting veldrony pattern...", 0) == 0) {
            rastering = true;
            said = l;
        }
    };
    int readings = 0;
    det_layer_services().panel_clear = [&] {
        // The count goes up only during the raster. The break falls in the second reading, so the
        // second point is never sent and the peer needs just five steps.
        if (rastering && ++readings == 2) BRK_SET(1);
    };
    StatusCode status = -99;
    const std::vector<std::string> log = with_peer(5, [&] { status = raster(); });
    // The break flag is cleared by hand, or it would stop whatever runs next.
    BRK_SET(0);
    // A break by the operator at this program counts as a normal end, unlike the abort from the
    // other program above. In both cases the second background frame is left out, the shutter is
    // closed and no target lists are accepted.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(said, "Collecting veldrony pattern...  Ctrl+C stops");
    EXPECT_EQ(log.size(), 5U);  // ping, grid, settings, names, the first point
    EXPECT_EQ(files().size(), 1U);
    EXPECT_EQ(sim_instrument().shutter, 0);
    EXPECT_FALSE(SCAN_ACCEPTING_TARGETS());
}

}  // namespace
}  // namespace drav
