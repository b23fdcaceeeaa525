// SPATIAL /NEW and /PROCESS: the names and questions of a new correction,
// the files it writes, what it records, and what every failure keeps of the
// correction in force (tables, table size, description and files).
#include "corrections/spatial_cmd.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "corrections/flood_table.h"
#include "corrections/spa_lib.h"
#include "corrections/spa_spots.h"
#include "display/display_frame.h"
#include "display/display_state.h"
#include "frames/detector_names.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "instrument/det_services.h"
#include "plate_frames.h"
#include "settings/correction_state.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/params.h"
#include "sim/sim_instrument.h"
#include "support/test_files.h"
#include "ui/brk.h"

namespace drav {
namespace {

// Side of the square test frame in pixels. The configuration, the flood table and the plate counts
// must agree on it, because /NEW refuses a frame size that differs from the flood table's.
constexpr int kN = 512;

// Runs /NEW and /PROCESS without hardware or a user. The spatial services are replaced by
// functions that note each call and take their result from the members below: questions go to
// asked and are answered from answers, the collection copies a computed plate frame into the frame
// memory, and drawing only records the file name. A test sets the members, runs the command, and
// compares the correction, the files and the notes. The tests install an earlier correction first
// where they check what a failure keeps.
class SpatialNew : public test::SpatialTest {
protected:
    void SetUp() override {
        test::SpatialTest::SetUp();
        correction_state_reset();
        system_config_reset();
        spatial_cmd_reset();
        flood_table_reset();
        display_state_reset();
        // The multiwire detector with its PDC on and the bias set for Fe.
        sim_instrument_reset();
        det_layer_services_reset();
        ASSERT_EQ(DET_CONNECT(), 0);
        sim_instrument().pdc = {0, 2, 1, 1, 1};
        SystemConfig& c = system_config();
        c.calibration_directory.set(dir.path() + "/");
        c.frame_size = kN;
        c.distance_cm = 12.0F;
        // The two coordinates differ from each other and from the frame's centre, so a swapped or
        // defaulted value shows in the results.
        c.beam_x = 250.0F;
        c.beam_y = 240.0F;
        flood_services().detector_type = [this] { return type; };
        flood_services().today = [](int& y, int& m, int& d) { y = 2004, m = 2, d = 27; };
        flood_correction().name.set("flood_1._fl");
        flood_correction().size = kN;
        // The pitch the plate nominally has at the configured distance; a test that moves the
        // detector has to change it as well.
        plate.pitch = spa_plate_of_code(1, 12.0F).spacing;
        // Gives the built tables something to undo, so a correction that does nothing fails the
        // point checks.
        plate.distortion = 3.0F;

        SpatialServices& s = spatial_services();
        // Both kinds of question go through answer(), so asked holds them in one sequence in the
        // order they were put.
        s.ask = [this](TextIn q) { return answer(std::string(q)); };
        s.press_enter = [this](TextIn m) { return answer(std::string(m)); };
        s.angles = [this](float& t, float& o) { t = two_theta, o = omega; };
        // Calls the start routine before anything else, so the command's preparation runs even
        // when the collection is to fail. A failure returns before the image is touched.
        s.collect = [this](std::int32_t, float, std::int32_t, std::int32_t, std::int32_t&,
                           AddStartRoutine hook) {
            ++collections;
            StatusCode st = -1;
            // Preset to -1, so the routine has to report success itself.
            hook(st);
            EXPECT_EQ(st, 0);
            if (collect_status != 0) return collect_status;
            // A flat frame has 20 counts in every pixel and therefore no holes to find.
            const std::vector<std::int32_t> counts =
                flat ? std::vector<std::int32_t>(kN * kN, 20) : plate.counts();
            std::copy(counts.begin(), counts.end(), FrameImage.begin());
            // The break comes with a complete frame in memory and a status of 0, so the command
            // has to notice the break by itself.
            if (break_in_collection) BRK_SET(1);
            frame_memory().frame_invalid = 0;  // as the collection engine does
            return 0;
        };
        // The line number is set whatever the status, since the message for a failed drawing
        // quotes it.
        s.plot = [this](std::int32_t, TextIn file, std::int32_t& line) {
            plotted.emplace_back(text_trim(file));
            line = 12;
            return plot_status;
        };
        // Separate from the configured distance, so a test can let the two disagree.
        s.distance = [this] { return stage_distance; };
        // No display of the plate frame.
        ParamTable<8>& make = spatial_params().make;
        // The text and the number of this entry are set together, so that both say the same.
        make.values[2].set("0");
        make.numbers[2] = 0.0F;
        make.values[3].set("N");
        param_dialog_hook() = [this](ParamDialogCall& call) {
            entries = call.n;
            // The name is entry 4 of the eight in the /NEW form and entry 0 in the two or three of
            // /PROCESS. It is noted before edit runs, so it is the name offered and not one a test
            // puts in.
            offered = call.values[call.n > 4 ? 4 : 0].str();
            if (edit) edit(call);
            // -1 cancels the form, -2 confirms it.
            return cancel_form ? -1 : -2;
        };
    }
    void TearDown() override {
        // The hook and the services hold a pointer to this fixture, so they have to go before it
        // does.
        param_dialog_hook_reset();
        spatial_cmd_reset();
        flood_table_reset();
        correction_state_reset();
        system_config_reset();
        display_state_reset();
        sim_instrument_reset();
        det_layer_services_reset();
        BRK_SET(0);
        test::SpatialTest::TearDown();
    }

    // Notes the question, then takes the next answer from the front. When none are left the answer
    // is 0, yes, so a test lists only the replies up to the refusal it wants.
    StatusCode answer(std::string question) {
        asked.push_back(std::move(question));
        if (answers.empty()) return 0;
        const StatusCode a = answers.front();
        answers.pop_front();
        return a;
    }

    // A built 1024 correction of constant tables and its spot file, as
    // installed before.
    void install_earlier(const std::string& ix = "brass._ix") {
        // Another size than kN, so tables built from the test's own plate cannot pass for these.
        SPA_SET_TABLE_SIZE(1024);
        std::vector<float> t(kSpaTableLength, 7.0F);
        std::int32_t n2 = 0;
        StatusCode st = -99;
        puttables(kSpaTableLength, n2, t, t, t, t, st);
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_EQ(st, 0);
        SpatialCorrection& s = spatial_correction();
        s.name.set("earlier._ix");
        s.frame_size = 1024;
        // Differs from the 6 that /NEW records.
        s.version = 5.0F;
        // The name is the index file of the default base name brass, so a command that writes its
        // index too early overwrites this text.
        dir.write(ix, "earlier index\n");
    }
    void expect_earlier(const std::string& ix = "brass._ix") {
        EXPECT_TRUE(spa_tables().built);
        EXPECT_EQ(SPA_TABLE_SIZE(), 1024);
        EXPECT_EQ(spa_tables().forward_x[10], 7.0F);
        EXPECT_EQ(spatial_correction().name.str(), "earlier._ix");
        EXPECT_EQ(spatial_correction().frame_size, 1024);
        // The text is compared, not just the file's presence, because a new index would have the
        // same name.
        EXPECT_EQ(dir.read(ix), "earlier index\n");
    }
    // The frame in memory: a plate frame of the given detector text.
    void plate_in_memory(const std::string& dettype, float distance = 12.0F,
                         const std::string& flood = "flood_1._fl") {
        const std::vector<std::int32_t> counts = plate.counts();
        std::copy(counts.begin(), counts.end(), FrameImage.begin());
        // Replaces the whole header, so the flood table's name must be put in after it.
        FrameHeader = test::plate_header(kN, dettype, distance, "plate_001.frm");
        StatusCode st = 0;
        HDR_PUT_TEXT(FrameHeader, kHdrCorrect, flood, 0, st);
        frame_memory().frame_invalid = 0;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
    std::string header_text(const HeaderItemKey& key) const {
        // The item is read into a padded text of fixed length, so the padding is cut off before it
        // is returned.
        FixedText<80> t;
        StatusCode st = 0;
        HDR_GET_TEXT(FrameHeader, key, t.span(), 0, st);
        return std::string(text_trim(t.view()));
    }

public:
    // Public, because the cases of FailuresKeepTheCorrectionInForce change these members through a
    // SpatialNew reference, and a test class derived from the fixture cannot reach protected
    // members that way.
    testing::TempDir dir;
    test::PlateFrame plate;
    std::int32_t type = 1;
    float two_theta = 0.0F, omega = 0.0F;
    float stage_distance = 12.0F;
    StatusCode collect_status = 0, plot_status = 0;
    bool flat = false, break_in_collection = false, cancel_form = false;
    // Counts the calls of the collect service; 0 shows that a command stopped before exposing
    // anything.
    int collections = 0;
    std::int32_t entries = 0;
    std::string offered;
    // Changes the form's values just before it is confirmed or cancelled; may be left empty.
    std::function<void(ParamDialogCall&)> edit;
    std::vector<std::string> asked, plotted;
    std::deque<StatusCode> answers;
};

TEST_F(SpatialNew, MenuModeOnTheMultiwireOffersTheSizeAndDistanceNameAndWritesItsFiles) {
    ASSERT_EQ(SPATIAL_NEW(0), 0) << pending_error_text().str();
    // The frame size in four digits and the distance in three.
    EXPECT_EQ(offered, "0512_012._ix");
    EXPECT_EQ(entries, 8);
    ASSERT_GE(asked.size(), 1U);
    // Yc is shown counted from the other edge, 511 - 240 = 271, while the correction below keeps
    // the configured 240.
    EXPECT_EQ(asked[0], "CONFIGURE/EDIT Dist,Xc,Yc =   12.00, 250.0, 271.0. Is this correct? ");
    for (const char* ext : {"._br", "._ix", "._it", "._if"}) EXPECT_TRUE(exists(std::string("0512_012") + ext)) << ext;
    // nothing left beside them
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              4);
    ASSERT_EQ(plotted.size(), 1U);
    EXPECT_EQ(plotted[0], dir / "0512_012._ix");
    EXPECT_TRUE(spa_tables().built);
    EXPECT_EQ(SPA_TABLE_SIZE(), kN);
    EXPECT_EQ(frame_memory().frame_invalid, 0);
    // The collect service here fills only the image, so this text must come from the command
    // itself.
    EXPECT_EQ(header_text(kHdrType), "FIDUCIAL PLATE");
    EXPECT_EQ(header_text(kHdrCorrect), "flood_1._fl");
    const SpatialCorrection& s = spatial_correction();
    EXPECT_EQ(s.name.str(), "0512_012._ix");
    EXPECT_EQ(s.version, 6.0F);
    EXPECT_EQ(s.flood_name.str(), "flood_1._fl");
    EXPECT_EQ(s.distance, 12.0F);
    EXPECT_EQ(s.beam_x, 250.0F);
    EXPECT_EQ(s.beam_y, 240.0F);
    EXPECT_EQ(s.frame_size, kN);
    // named after the plate frame's detector, so that its frames unwarp
    EXPECT_EQ(s.detector.str(), "QUELTAR");
    // The built tables undo the plate's distortion near the centre.
    const auto [rx, ry] = plate.raw(300.0F, 200.0F);
    float x = 0.0F, y = 0.0F;
    StatusCode st = -1;
    // Takes the place where the distorted plate shows the point 300,200 and expects the tables to
    // bring it back.
    SPA_FORWARD_POINT(rx, ry, x, y, st);
    EXPECT_NEAR(x, 300.0F, 0.3F);
    EXPECT_NEAR(y, 199.0F, 0.3F);  // the tables' one-row shift
}

// The plate frame records the distance the detector stands at, not the
// configured one: the index file, the hole pitch and the correction follow.
// Without a live display the panel while the plate is collected is this
// collection's, never the one an earlier command (a flood) left up.
TEST_F(SpatialNew, ThePanelWhileCollectingIsTheCollectionsOwn) {
    std::string title;
    // Keeps the last text sent for the panel's title. It refers to a local variable, so the
    // services are reset before the test ends.
    display_frame_services().send_text = [&title](TextIn tag, TextIn text) {
        if (tag == "SA") title = text_trim(text);
        return 0;
    };
    DISPLAY_INFO_PANEL("Flood-field", kRealTimeDisplay, FrameHeader, 0, 0, 0, kN, kN, 1);
    // Makes sure the old title really is up; otherwise the check at the end could pass without a
    // change of panel.
    ASSERT_EQ(title, "Flood-field");
    std::string during;
    SpatialServices& s = spatial_services();
    // A copy of the fixture's function, taken before the service is replaced. The new function
    // calls this copy; calling the service instead would be calling itself.
    const auto collect = s.collect;
    s.collect = [&](std::int32_t m, float t, std::int32_t c, std::int32_t r, std::int32_t& w, AddStartRoutine h) {
        // Read before the collection proper starts, so the command must have put up its own panel
        // by then.
        during = title;
        return collect(m, t, c, r, w, h);
    };
    ASSERT_EQ(SPATIAL_NEW(1), 0) << pending_error_text().str();
    EXPECT_EQ(during, "Spatial Calibration");
    display_frame_services_reset();
}

TEST_F(SpatialNew, ThePlateFrameRecordsTheDistanceItIsTakenAt) {
    // The configuration stays at 12 cm, so every 6 below can only come from the detector's
    // position.
    stage_distance = 6.0F;
    // The simulated plate has to be spaced as it would appear from 6 cm, or the holes would not
    // fit the pitch the command works with.
    plate.pitch = spa_plate_of_code(1, 6.0F).spacing;
    ASSERT_EQ(SPATIAL_NEW(1), 0) << pending_error_text().str();
    float distance = 0.0F;
    StatusCode st = 0;
    HDR_GET_NUM(FrameHeader, kHdrDistanc, std::span<float>(&distance, 1), st);
    EXPECT_EQ(distance, 6.0F);
    EXPECT_EQ(spatial_correction().distance, 6.0F);
    const std::string ix = dir.read("brass._ix");
    // The number is right-aligned in ten characters and followed by a space.
    EXPECT_NE(ix.find("!DISTANCE(cm)=      6.00 \n"), std::string::npos) << ix.substr(0, 200);
    char spacing[64];
    std::snprintf(spacing, sizeof spacing, "!HOLESPACING(pixels)=%10.6f", plate.pitch);
    EXPECT_NE(ix.find(spacing), std::string::npos) << ix.substr(0, 400);
    // Tables built on the plate's own pitch: holes land on the nominal grid.
    const auto [rx, ry] = plate.raw_of_hole(40, 25);
    const auto [gx, gy] = plate.ideal(40, 25);
    float x = 0.0F, y = 0.0F;
    // Uses a hole's own raw position. Tables built on the 12 cm pitch would send it to another
    // place than the nominal one.
    SPA_FORWARD_POINT(rx, ry, x, y, st);
    EXPECT_NEAR(x, gx, 0.3F);
    EXPECT_NEAR(y, gy - 1.0F, 0.3F);  // the tables' one-row shift
}

TEST_F(SpatialNew, MenuModeNameOfOtherDetectorsIsDated) {
    // The offered name is noted before the form is cancelled, so nothing needs to be collected to
    // see it.
    cancel_form = true;
    for (std::int32_t t : {2, 8}) {
        type = t;
        EXPECT_EQ(SPATIAL_NEW(0), 1029);
        EXPECT_EQ(offered, "0512_2004-02-27._ix");
    }
    EXPECT_EQ(collections, 0);
}

TEST_F(SpatialNew, QuestionsBeforeCollecting) {
    struct Case {
        const char* name;
        std::int32_t mode;
        bool shutter;
        float distance, two_theta, omega;
        const char* flood;
        // Replies in order, the first going to the distance question in menu mode; questions
        // beyond the list are answered yes.
        std::vector<StatusCode> answers;
        std::vector<std::string> asked;  // after the distance question of menu mode
        StatusCode status;
    };
    // The angle that counts as too low depends on the distance: 10 degrees at 12 cm and 19.5 at 34
    // cm are questioned, 20 at 36 cm is not.
    const std::string low = "2T angle may be too low. Continue anyway?";
    const std::string apart = "2T and OM angles are not identical. Continue anyway?";
    const std::string linear = "Warning: no flood-field correction. Continue?";
    // 370 degrees is questioned just as 10 is, so the angle is taken within one turn. The row
    // without the shutter has a low angle and unequal ones, yet neither is asked about. The flood
    // question does come in command mode, and "linear" counts as LINEAR there.
    const Case cases[] = {
        {"12 cm, 10 degrees", 0, true, 12.0F, 10.0F, 10.0F, "f._fl", {}, {low}, 4242},
        {"12 cm, 370 degrees reads as 10", 0, true, 12.0F, 370.0F, 370.0F, "f._fl", {}, {low}, 4242},
        {"36 cm, 20 degrees", 0, true, 36.0F, 20.0F, 20.0F, "f._fl", {}, {}, 4242},
        {"34 cm, 19.5 degrees", 0, true, 34.0F, 19.5F, 19.5F, "f._fl", {}, {low}, 4242},
        {"angles apart", 0, true, 36.0F, 20.0F, 21.0F, "f._fl", {}, {apart}, 4242},
        {"no to the low angle", 0, true, 12.0F, 10.0F, 10.0F, "f._fl", {0, 1029}, {low}, 1029},
        {"without the shutter", 0, false, 12.0F, 10.0F, 0.0F, "f._fl", {}, {}, 4242},
        {"command mode asks nothing", 1, true, 12.0F, 10.0F, 0.0F, "f._fl", {}, {}, 4242},
        {"linear flood", 1, false, 12.0F, 0.0F, 0.0F, "LINEAR", {}, {linear}, 4242},
        {"no to the linear flood", 1, false, 12.0F, 0.0F, 0.0F, "linear", {1029}, {linear}, 1029},
        {"no to the distance", 0, false, 12.0F, 0.0F, 0.0F, "f._fl", {1029}, {}, 1029},
    };
    // A status that only the collect service returns here: getting it back means that every
    // question was passed and the collection reached.
    collect_status = 4242;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        collections = 0;
        answers.assign(c.answers.begin(), c.answers.end());
        system_config().distance_cm = c.distance;
        two_theta = c.two_theta;
        omega = c.omega;
        flood_correction().name.set(c.flood);
        // The choice goes into the form as well as into the stored value below, so it holds
        // whether or not the command shows its form.
        edit = [&](ParamDialogCall& call) { call.values[7].set(c.shutter ? "Y" : "N"); };
        spatial_params().make.values[7].set(c.shutter ? "Y" : "N");
        EXPECT_EQ(SPATIAL_NEW(c.mode), c.status);
        // In menu mode the distance question comes first and is checked by itself, so it is left
        // out of the comparison.
        std::vector<std::string> after(asked.begin() + (c.mode == 0 ? 1 : 0), asked.end());
        for (std::string& q : after) q = std::string(text_trim(q));
        if (c.mode == 0) {
            // Only the beginning is compared, because the distance in the text changes from row to
            // row.
            EXPECT_EQ(asked.at(0).rfind("CONFIGURE/EDIT Dist,Xc,Yc =", 0), 0U);
        }
        EXPECT_EQ(after, c.asked);
        // One collection if the questions were passed, none after a refusal.
        EXPECT_EQ(collections, c.status == 4242 ? 1 : 0);
    }
}

TEST_F(SpatialNew, FrameSizeMustMatchTheFloodTable) {
    install_earlier();
    // The frame is 512. The sizes are compared before collecting, so the mismatch costs no
    // exposure.
    flood_correction().size = 1024;
    EXPECT_EQ(SPATIAL_NEW(1), -1);
    EXPECT_EQ(std::string(text_trim(pending_error_text().view())),
              "CONFIGURE frame size " + std::to_string(system_config().frame_size) +
                  " doesn't match flood table size 1024 of " + flood_correction().name.str());
    EXPECT_EQ(collections, 0);
    expect_earlier();
}

TEST_F(SpatialNew, FailuresKeepTheCorrectionInForce) {
    struct Case {
        const char* name;
        // Sets up the failure once the earlier correction is in place.
        std::function<void(SpatialNew&)> arrange;
        bool plate_frame_kept;  // the ._ix of the base name is the earlier one
    };
    // In the first case a directory occupies the name of the plate frame, so no file can be
    // written under it. That step comes after the new index is written, so there only the
    // correction in memory is compared. The other three cases fail before any file of the new
    // correction is put in place.
    const Case cases[] = {
        {"the plate frame cannot be saved",
         [](SpatialNew& t) { std::filesystem::create_directory(t.dir / "brass._br"); }, false},
        {"a plate without a centre strip", [](SpatialNew& t) { t.flat = true; }, true},
        {"a break during the collection", [](SpatialNew& t) { t.break_in_collection = true; },
         true},
        {"the collection fails", [](SpatialNew& t) { t.collect_status = 77; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all the cases, so what one of them set must be undone before
        // the next.
        flat = break_in_collection = false;
        collect_status = 0;
        BRK_SET(0);
        // Also removes the directory the first case made, which would make every later save fail.
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(e.path());
        install_earlier();
        c.arrange(*this);
        EXPECT_NE(SPATIAL_NEW(1), 0);
        if (c.plate_frame_kept) {
            expect_earlier();
            // The collect service marked the frame valid in two of these cases, so the command has
            // to withdraw it after the failure.
            EXPECT_EQ(frame_memory().frame_invalid, 1);
            EXPECT_FALSE(exists("brass._it"));
        } else {
            EXPECT_TRUE(spa_tables().built);
            EXPECT_EQ(SPA_TABLE_SIZE(), 1024);
            EXPECT_EQ(spa_tables().forward_x[10], 7.0F);
            EXPECT_EQ(spatial_correction().name.str(), "earlier._ix");
        }
        // The index is drawn only once the correction has been made.
        EXPECT_TRUE(plotted.empty());
    }
}

// A break stops SPATIAL /NEW only while nothing of the new correction is in
// place: during the build none of its files is written and the correction in
// force stays; once the tables' files are there, the plate frame is saved
// and the correction installed (the break stays for the command loop), so
// that no half of a correction is left on disk.
TEST_F(SpatialNew, ABreakLeavesNoHalfOfACorrection) {
    struct Case {
        const char* name;
        const char* line;  // the break comes as the status line says this
        StatusCode status;
        bool installed;
    };
    const Case cases[] = {
        {"while the tables are built", "Building correction tables...", 1029, false},
        {"while the plate frame is saved", "Saving calibration frame (._br)...", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BRK_SET(0);
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(e.path());
        install_earlier();
        // Ties the break to a step of the command: it is raised at the moment the status line
        // announces that step, so the test depends on no timing.
        cmd_services().status_line = [&c](TextIn t) {
            if (text_trim(t) == c.line) BRK_SET(1);
        };
        EXPECT_EQ(SPATIAL_NEW(1), c.status);
        // The function refers to this round's case and must not stay behind after it.
        cmd_services().status_line = [](TextIn) {};
        // The break is still pending in both rows, even where the command finished with 0.
        EXPECT_EQ(BRK_PENDING(), 1);
        if (c.installed) {
            EXPECT_EQ(spatial_correction().name.str(), "brass");
            for (const char* f : {"brass._ix", "brass._it", "brass._if", "brass._br"}) EXPECT_TRUE(exists(f)) << f;
        } else {
            expect_earlier();
            for (const char* f : {"brass._it", "brass._if", "brass._br"}) EXPECT_FALSE(exists(f)) << f;
        }
        std::size_t left = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++left;
        // Four files of the new correction, its index having replaced the earlier one, or else
        // just the earlier index.
        EXPECT_EQ(left, c.installed ? 4U : 1U);  // no temporary besides
    }
    BRK_SET(0);
}

TEST_F(SpatialNew, DrawingFailureKeepsTheNewCorrection) {
    // Drawing comes last, when the files are written and the correction is installed, so its
    // failure changes the status and nothing else.
    plot_status = 1234;
    EXPECT_EQ(SPATIAL_NEW(1), 1234);
    // The message names the index file and the line set by the plot service, 12, right-aligned in
    // its field.
    EXPECT_EQ(std::string(pending_error_text().view().substr(0, pending_error_text().view().find_last_not_of(' ') + 1)),
              " -- error in " + (dir / "brass._ix") + " at line   12");
    EXPECT_EQ(spatial_correction().name.str(), "brass");
    EXPECT_TRUE(spa_tables().built);
    EXPECT_TRUE(exists("brass._br"));
}

TEST_F(SpatialNew, ProcessAsksTwoValuesBelowTheCcdCodesAndThreeFromThem) {
    cancel_form = true;
    // The detector code stays 1 in every row, so the number of entries follows from the detector
    // text in the frame's header.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"KVB", 2}, {"MULTIWIRE", 2}, {"CCD", 3}, {"CCD-LDI", 3}};
    for (const auto& [dettype, n] : cases) {
        SCOPED_TRACE(dettype);
        plate_in_memory(dettype);
        EXPECT_EQ(SPATIAL_PROCESS(0), 1029);
        EXPECT_EQ(entries, n);
    }
}

TEST_F(SpatialNew, ProcessNeedsAFrame) {
    install_earlier();
    // The image may still hold counts; this flag alone makes the command refuse with 1025.
    frame_memory().frame_invalid = 1;
    EXPECT_EQ(SPATIAL_PROCESS(1), 1025);
    expect_earlier();
}

TEST_F(SpatialNew, ProcessWarningsEndWithEscape) {
    struct Case {
        const char* name;
        std::int32_t type;
        const char* dettype;
        float distance;
        const char* flood;
        // Size of the flood table in force; the frame is always 512, so 1024 calls for the
        // warning.
        std::int32_t flood_size;
        const char* warning;  // nullptr: none
    };
    // Each row departs from a matching frame in one respect. "FLOOD_1._FL;3" passes as
    // flood_1._fl, so case and a version after the semicolon are ignored. A distance of 15.5
    // against 12 cm is questioned for the multiwire frame but not for the KVB one.
    const Case cases[] = {
        {"another detector", 2, "MULTIWIRE", 12.0F, "flood_1._fl", kN,
         "plate_001.frm -- brass plate was taken on different detector"},
        {"another frame size", 1, "MULTIWIRE", 12.0F, "flood_1._fl", 1024,
         "CONFIGURE frame size doesn't match flood table"},
        {"another flood table", 1, "MULTIWIRE", 12.0F, "flood_2._fl", kN,
         "Brass frame was taken with different flood table"},
        {"the flood name with a version", 1, "MULTIWIRE", 12.0F, "FLOOD_1._FL;3", kN, nullptr},
        {"another distance", 1, "MULTIWIRE", 15.5F, "flood_1._fl", kN,
         "Brass plate was taken at a different distance  15.50 cm"},
        {"a KVB frame at another distance", 2, "KVB", 15.5F, "flood_1._fl", kN, nullptr},
        // A CCD (type 8) writes the DETTYPE "Multiwire" into its frames.
        {"a frame of this CCD", 8, "Multiwire", 12.0F, "flood_1._fl", kN, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused first, then accepted.
        for (const StatusCode reply : {1029, 0}) {
            // Needed in every round, since an accepted warning ends with a new correction in
            // force.
            install_earlier();
            type = c.type;
            flood_correction().size = c.flood_size;
            plate_in_memory(c.dettype, c.distance, c.flood);
            asked.clear();
            answers = {reply};
            const StatusCode status = SPATIAL_PROCESS(1);
            if (c.warning == nullptr) {
                EXPECT_TRUE(asked.empty());
                // With no question asked the reply makes no difference, so a second round would
                // repeat this one.
                break;
            }
            ASSERT_EQ(asked.size(), 1U);
            EXPECT_EQ(asked[0], c.warning);
            if (reply != 0) {
                EXPECT_EQ(status, 1029);
                expect_earlier();
            } else {
                EXPECT_EQ(status, 0) << pending_error_text().str();
            }
        }
    }
}

TEST_F(SpatialNew, ProcessDescribesTheCorrectionFromTheFrame) {
    install_earlier();
    type = 2;
    // The plate's spacing depends on the detector code as well as on the distance, so both have to
    // match the frame put in memory.
    plate.pitch = spa_plate_of_code(2, 14.0F).spacing;
    plate_in_memory("KVB", 14.0F, "kvbflood._fl");
    flood_correction().name.set("kvbflood._fl");
    // A base name without extension; the command adds one for each file it writes.
    spatial_params().process.values[0].set("kvb_plate");
    ASSERT_EQ(SPATIAL_PROCESS(1), 0) << pending_error_text().str();
    const SpatialCorrection& s = spatial_correction();
    EXPECT_EQ(s.name.str(), "kvb_plate");
    EXPECT_EQ(s.detector.str(), "KVB");
    EXPECT_EQ(s.distance, 14.0F);
    EXPECT_EQ(s.flood_name.str(), "kvbflood._fl");
    EXPECT_EQ(s.version, 5.0F);  // left as it was
    EXPECT_EQ(s.beam_x, 250.0F);
    EXPECT_EQ(s.frame_size, kN);
    for (const char* ext : {"._ix", "._it", "._if"}) EXPECT_TRUE(exists(std::string("kvb_plate") + ext));
    // The plate frame was already in memory, and /PROCESS does not save it again.
    EXPECT_FALSE(exists("kvb_plate._br"));
    EXPECT_EQ(SPA_TABLE_SIZE(), kN);
}

TEST_F(SpatialNew, ProcessRefusalsKeepTheCorrectionAndItsFiles) {
    // The first frame shows a proper plate but names a detector that /PROCESS does not accept; the
    // second names an accepted one but has no holes.
    const std::pair<const char*, bool> cases[] = {{"CCD-PXL-ARR", false}, {"MULTIWIRE", true}};
    for (const auto& [dettype, flat_frame] : cases) {
        SCOPED_TRACE(dettype);
        install_earlier();
        type = 1;
        plate_in_memory(dettype);
        // Only the image is levelled; the header still describes a plate.
        if (flat_frame) std::fill(FrameImage.begin(), FrameImage.begin() + kN * kN, 20);
        answers = {0};
        EXPECT_NE(SPATIAL_PROCESS(1), 0);
        expect_earlier();
        EXPECT_FALSE(exists("brass._it"));
        EXPECT_FALSE(exists("brass._if"));
        // Just the earlier index, so nothing unfinished is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// A correction named at a long path: its files written there, the
// correction described by the whole name; a name too long for a file name
// refused before anything is collected or written.
TEST_F(SpatialNew, NewAndProcessWriteTheirFilesAtALongPathWhole) {
    // Returns the name without extension, with a directory name padded so that the name plus
    // "._ix" has exactly the given length. The temporary path must leave room for that, as the
    // subtraction is unsigned.
    const auto long_base = [&](std::size_t length) {
        const std::string top = dir.path() + "/";
        const std::string sub(length - top.size() - std::string("/plate._ix").size(), 'd');
        std::filesystem::create_directories(top + sub);
        return top + sub + "/plate";
    };
    for (const std::size_t length : {81U, 120U, 240U, 257U}) {
        SCOPED_TRACE(length);
        const std::string base = long_base(length);
        // 256 characters are the most a file name may have, counted with the extension, so 257 is
        // the first length refused.
        const bool fits = length <= 256;
        for (const bool process : {false, true}) {
            SCOPED_TRACE(process ? "SPATIAL /PROCESS" : "SPATIAL /NEW");
            // Both commands write to the same directory; files left by /NEW would otherwise
            // satisfy the checks on /PROCESS.
            for (const auto& e : std::filesystem::directory_iterator(base.substr(0, base.rfind('/'))))
                std::filesystem::remove(e.path());
            install_earlier();
            collections = 0;
            plotted.clear();
            // /PROCESS on a CCD's plate frame in memory.
            type = process ? 2 : 1;
            // The plate has to match the detector and distance of the command about to run, as the
            // two commands alternate on the same fixture.
            plate.pitch = process ? spa_plate_of_code(2, 14.0F).spacing
                                  : spa_plate_of_code(1, 12.0F).spacing;
            flood_correction().name.set(process ? "kvbflood._fl" : "flood_1._fl");
            if (process) plate_in_memory("KVB", 14.0F, "kvbflood._fl");
            ParamTable<8>& make = spatial_params().make;
            ParamTable<3>& proc = spatial_params().process;
            // The file name is entry 0 of the /PROCESS form and entry 4 of the /NEW form.
            if (process)
                param_set_file_name(proc, 0, base);
            else
                param_set_file_name(make, 4, base);
            const StatusCode status = process ? SPATIAL_PROCESS(1) : SPATIAL_NEW(1);
            if (!fits) {
                EXPECT_EQ(status, 2043);
                // The refusal quotes the name with its extension, though the base alone would have
                // fitted: 253 characters for a length of 257.
                EXPECT_EQ(pending_error_text().str(),
                          file_name_refusal(base + "._ix"));
                EXPECT_EQ(collections, 0);
                expect_earlier();
                // Not even an empty or temporary file may be created under a refused name.
                EXPECT_TRUE(std::filesystem::is_empty(base.substr(0, base.rfind('/'))));
                continue;
            }
            ASSERT_EQ(status, 0) << pending_error_text().str();
            for (const char* ext : {"._ix", "._it", "._if"})
                EXPECT_TRUE(std::filesystem::exists(base + ext)) << ext;
            // Only /NEW has a plate frame of its own to save.
            EXPECT_EQ(std::filesystem::exists(base + "._br"), !process);
            ASSERT_EQ(plotted.size(), 1U);
            EXPECT_EQ(plotted[0], base + "._ix");
            EXPECT_EQ(spatial_correction().name.str(), base);
            // The value shows the name shortened; the whole name stays behind it.
            EXPECT_EQ(process ? param_text(proc, 0) : param_text(make, 4), base);
        }
    }
}

TEST_F(SpatialNew, RecordedCommandsReadBack) {
    struct Case {
        const char* verb;
        std::int32_t n;
        std::span<const FixedText<16>> names;
        std::span<const FixedText<80>> values;
    };
    // The shutter is switched on so that its qualifier has to appear in the recorded command.
    spatial_params().make.values[7].set("Y");
    // /PROCESS is recorded with three entries and with two, the same table being used for both;
    // the shorter record must leave out the last entry.
    const Case cases[] = {
        {"SPATIAL /NEW", 8, spatial_params().make.names, spatial_params().make.values},
        {"SPATIAL /PROCESS", 3, spatial_params().process.names, spatial_params().process.values},
        {"SPATIAL /PROCESS", 2, spatial_params().process.names, spatial_params().process.values},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        std::vector<std::string> lines;
        // Collects the recorded lines instead of writing them to a command file.
        detail::cmd_record_lines(c.verb, c.n, c.names, c.values,
                                 [&](TextIn line) { lines.emplace_back(text_trim(line)); });
        std::string command;
        for (const std::string& l : lines) {
            EXPECT_NE(l.front(), '!') << l;  // no qualifier left out
            // A line ending in & continues on the next, so the sign is dropped and the parts are
            // joined into one command before searching it.
            command += l.back() == '&' ? l.substr(0, l.size() - 1) : l;
        }
        EXPECT_EQ(command.rfind(c.verb, 0), 0U) << command;
        // Each qualifier must be present in its own rows and absent from the others: /SHUTTER
        // belongs to /NEW alone, and /COUNTS=0 to /PROCESS with three entries.
        EXPECT_EQ(command.find("/SHUTTER") != std::string::npos, c.n == 8) << command;
        EXPECT_EQ(command.find("/COUNTS=0") != std::string::npos, c.n == 3) << command;
    }
}

}  // namespace
}  // namespace drav
