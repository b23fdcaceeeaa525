// The SPATIAL verb: the loading steps of /LOAD (the default name, what a
// failed load keeps) and the option menu's statuses.
#include "corrections/spatial_cmd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/system_config.h"
#include "settings/correction_state.h"
#include "corrections/flood_table.h"
#include "corrections/spa_lib.h"
#include "corrections/spa_spots.h"
#include "plate_frames.h"
#include "shell/params.h"
#include "support/test_files.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/scripted_dialog_host.h"

namespace drav {
namespace {

// Runs the verb's loading steps and its menu against spot files written into a temporary
// directory, which is also the calibration directory. A test usually installs a recognisable 1024
// correction, runs one command on a 512 file, and then checks either that all of it was replaced
// or that all of it is still there. The correction, the tables, the configuration and the break
// flag are global, so they are reset before each test and again after it.
class SpatialCmd : public test::SpatialTest {
protected:
    void SetUp() override {
        test::SpatialTest::SetUp();
        correction_state_reset();
        system_config_reset();
        spatial_cmd_reset();
        flood_table_reset();
        system_config().calibration_directory.set(dir.path() + "/");
        system_config().distance_cm = 12.0F;
        // Reads the member at each call, so a test switches detectors by assigning type after
        // SetUp.
        flood_services().detector_type = [this] { return type; };
        // A fixed day makes the dated default name predictable: 1024_2004-02-27._ix for a 1024
        // frame.
        flood_services().today = [](int& y, int& m, int& d) { y = 2004, m = 2, d = 27; };
        // The same name that spot_file writes by default, so an unmodified spot file raises no
        // question about its flood table.
        flood_correction().name.set("LINEAR");
    }
    void TearDown() override {
        spatial_cmd_reset();
        flood_table_reset();
        correction_state_reset();
        system_config_reset();
        // MenuStatuses sets a break, and the flag would outlive the test.
        BRK_SET(0);
        test::SpatialTest::TearDown();
    }

    // A version-6 spot file of nominal spots (rows and columns -8..8 about
    // the centre hole) of the given detector, taken at the distance with the
    // flood table named, or none.
    void spot_file(const std::string& name, int n, const std::string& detector, bool spots = true,
                   float distance = 12.0F, const std::string& flood = "LINEAR") {
        // Hole pitch in pixels of an n-pixel frame: the plate's spacing counts for 512 pixels, so
        // a 1024 frame gets twice as many pixels between holes.
        const float s = spa_plate_of_code(1, distance).spacing * static_cast<float>(n) / 512.0F;
        char head[64];
        std::snprintf(head, sizeof head, "!DISTANCE(cm)=%10.2f\n", static_cast<double>(distance));
        std::string text = "!INDEX of a test plate\n" + std::string(head) + "!FLOOD=" + flood + "\n";
        text += "!FRAMESIZE= " + std::to_string(n) + "\n!VERSION 6\n!DETTYPE=" + detector + "\n";
        // The flag is tested in the loop condition, so without spots the file still has its whole
        // header and its end line. With spots there are 17 x 17 = 289 lines. Hole 32,32 falls on
        // the frame's centre, pixel 256 of 512.
        for (int j = 24; spots && j <= 40; ++j)
            for (int i = 24; i <= 40; ++i) {
                char line[80];
                const float x = static_cast<float>(n / 2) + static_cast<float>(i - 32) * s;
                const float y = static_cast<float>(n / 2) + static_cast<float>(j - 32) * s;
                // The row is written counted from the opposite edge: for n = 512 the centre hole
                // at y = 256 goes into the file as 511 - 256 = 255.
                std::snprintf(line, sizeof line, "%12.3f%12.3f%12.3f%5d%5d\n", static_cast<double>(x),
                              static_cast<double>(static_cast<float>(n - 1) - y), 50.0, i, j);
                text += line;
            }
        text += "!@!P\n";
        dir.write(name, text);
    }
    // A built 1024 correction of constant tables, as installed before.
    static void install_earlier() {
        SPA_SET_TABLE_SIZE(1024);
        // The value 7 and the size 1024 both differ from what a 512 load installs, so either one
        // gives away a table that was replaced.
        std::vector<float> t(kSpaTableLength, 7.0F);
        std::int32_t n2 = 0;
        // Preset to a value other than 0, so the check below also fails if puttables leaves the
        // status alone.
        StatusCode st = -99;
        puttables(kSpaTableLength, n2, t, t, t, t, st);
        ASSERT_EQ(st, 0);
        spatial_correction().name.set("earlier._ix");
        spatial_correction().frame_size = 1024;
    }
    // The counterpart of install_earlier. One element is enough to recognise the table, since it
    // was filled with a single value.
    static void expect_earlier() {
        EXPECT_TRUE(spa_tables().built);
        EXPECT_EQ(SPA_TABLE_SIZE(), 1024);
        EXPECT_EQ(spa_tables().forward_x[10], 7.0F);
        EXPECT_EQ(spatial_correction().name.str(), "earlier._ix");
        EXPECT_EQ(spatial_correction().frame_size, 1024);
    }
    // The loading steps without the form, on the multiwire default name
    // 0512_012._ix.
    StatusCode load() {
        // With detector type 1 and the distance of 12 cm this gives the default name: 512 in four
        // digits, then 12 in three.
        system_config().frame_size = 512;
        return SPATIAL_LOAD_TABLE(1);
    }

    testing::TempDir dir;
    // The detector code the flood services report: 1 is the multiwire, 8 a CCD.
    std::int32_t type = 1;
};

TEST_F(SpatialCmd, LoadInstallsTheBuiltTablesAndDescribesThem) {
    spot_file("0512_012._ix", 512, "QUELTAR");
    // With a 1024 correction in force first, the 512 size, the title and the name below can only
    // come from the load.
    install_earlier();
    ASSERT_EQ(load(), 0);
    EXPECT_TRUE(spa_tables().built);
    EXPECT_EQ(SPA_TABLE_SIZE(), 512);
    EXPECT_EQ(spa_tables().title.str(), "0512_012._ix");
    const SpatialCorrection& s = spatial_correction();
    EXPECT_EQ(s.name.str(), "0512_012._ix");
    EXPECT_EQ(s.frame_size, 512);
    EXPECT_EQ(s.distance, 12.0F);
    EXPECT_EQ(s.version, 6.0F);
    EXPECT_EQ(s.detector.str(), "QUELTAR");
    EXPECT_EQ(s.flood_name.str(), "LINEAR");
    // Nominal spots: the tables' one-row shift.
    float x = 0, y = 0;
    StatusCode st = -1;
    SPA_FORWARD_POINT(200.0F, 300.0F, x, y, st);
    EXPECT_NEAR(x, 200.0F, 0.05F);
    EXPECT_NEAR(y, 299.0F, 0.05F);
}

TEST_F(SpatialCmd, ASpotFileAtALongPathIsLoadedWholeAndStoredShortened) {
    system_config().frame_size = 512;
    // The form confirmed as offered: the shortened name, the whole behind it.
    param_dialog_hook() = [](ParamDialogCall&) { return -2; };
    // 81 is one character more than an 80-character parameter value holds, and 256 is the longest
    // file name accepted.
    for (const std::size_t length : {81U, 120U, 256U}) {
        SCOPED_TRACE(length);
        const std::string top = dir.path() + "/";
        // Pads the directory name so that the whole path has exactly the wanted length.
        // "/plate._ix" takes 10 characters, so with a 20-character top and a length of 81 the name
        // gets 51 letters. The temporary path must be short enough for this, as the subtraction is
        // unsigned and would wrap.
        const std::string sub(length - top.size() - std::string("/plate._ix").size(), 'd');
        std::filesystem::create_directories(top + sub);
        const std::string file = sub + "/plate._ix";
        spot_file(file, 512, "QUELTAR");
        const std::string whole = top + file;
        ASSERT_EQ(whole.size(), length);
        // Repeated for each length, since the round before has replaced the correction by a 512
        // one.
        install_earlier();
        param_set_file_name(spatial_params().load, 0, whole);
        ASSERT_EQ(SPATIAL_LOAD(1), 0) << pending_error_text().str();
        EXPECT_TRUE(spa_tables().built);
        EXPECT_EQ(SPA_TABLE_SIZE(), 512);
        EXPECT_EQ(spatial_correction().name.str(), whole);
        EXPECT_EQ(param_text(spatial_params().load, 0), whole);
        // A header item holds it shortened, never cut; so does a record, and
        // this session reads the record back to the whole name.
        EXPECT_EQ(correction_stored_name(whole, kCorrectionHeaderText),
                  file_name_shown(whole, kCorrectionHeaderText));
        EXPECT_EQ(correction_name_read_back(correction_stored_name(whole, 80)), whole);
    }
    // A name one character longer than a file name may be: refused, nothing changed.
    const std::string over = dir.path() + "/" + std::string(257 - dir.path().size() - 10, 'e') + "/plate._ix";
    install_earlier();
    param_set_file_name(spatial_params().load, 0, over);
    // The directory of this name was not created, so the status and the text also show that the
    // length is what is reported, not a file that cannot be found.
    EXPECT_EQ(SPATIAL_LOAD(1), 2043);
    EXPECT_EQ(pending_error_text().str(), file_name_refusal(over));
    expect_earlier();
    // The hook is global and would otherwise answer the forms of later tests.
    param_dialog_hook_reset();
}

TEST_F(SpatialCmd, FailedLoadsKeepTheInstalledCorrection) {
    const char* cases[] = {"missing", "without spots"};
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        // The missing file has to be the first case: the file written for the second stays in the
        // directory.
        if (std::string(name) != "missing") spot_file("0512_012._ix", 512, "QUELTAR", false);
        install_earlier();
        const StatusCode status = load();
        EXPECT_NE(status, 0);
        // 1029 is the status of a user's refusal or break, so a file that cannot be loaded must
        // report something else.
        EXPECT_NE(status, 1029);
        expect_earlier();
    }
}

// The questions of a load, each answered with ENTER (the load goes on and
// installs the file's tables) and with ESC (the answer's status returned and
// the earlier correction kept whole); ESC at a later question after ENTER at
// the earlier ones keeps it too.
TEST_F(SpatialCmd, LoadQuestionsGoOnWithEnterAndKeepTheCorrectionWithEscape) {
    const std::string detector = "plate._ix -- brass plate was taken on different detector";
    const std::string flood = "flood_2._fl -- brass flood table not current";
    // The messages are compared character by character, so the two spaces before the number count.
    const std::string distance = "Brass plate was taken at a different distance  15.50 cm";
    struct Case {
        const char* name;
        std::int32_t type;  // the goniometer's detector
        const char* flood;  // the file's flood table
        float distance;     // the file's distance (cm)
        // The questions expected, in order; empty where the load must go through without asking.
        std::vector<std::string> asked;
    };
    // The file's detector is always QUELTAR, and the session has 12 cm and the flood table LINEAR.
    // The first three rows each change one of these and get one question. The row with "linear"
    // shows that flood names are compared without regard to case.
    const Case cases[] = {
        {"another detector", 2, "LINEAR", 12.0F, {detector}},
        {"another flood table", 1, "flood_2._fl", 12.0F, {flood}},
        {"another distance", 1, "LINEAR", 15.5F, {distance}},
        {"all three, in this order", 2, "flood_2._fl", 15.5F, {detector, flood, distance}},
        {"the flood name in other case", 1, "linear", 12.0F, {}},
        // A CCD (type 8) names its own tables as its frames read: "QUELTAR".
        {"a table made on this CCD", 8, "LINEAR", 12.0F, {}},
    };
    // The name is typed without its extension, and plate._ix must still be found. The return value
    // -2 confirms the form.
    param_dialog_hook() = [](ParamDialogCall& call) {
        call.values[0].set("plate");
        return -2;
    };
    for (const Case& c : cases) {
        for (const bool escape : {true, false}) {
            // Without a question there is nothing to answer with ESC.
            if (escape && c.asked.empty()) continue;
            SCOPED_TRACE(std::string(c.name) + (escape ? ", ESC" : ", ENTER"));
            spot_file("plate._ix", 512, "QUELTAR", true, c.distance, c.flood);
            type = c.type;
            install_earlier();
            SpatialCorrection& s = spatial_correction();
            // These four values differ from both the file's and the session's, so a description
            // overwritten only in part is noticed: 14 cm against 12 or 15.5, version 5 against 6.
            s.distance = 14.0F;
            s.flood_name.set("earlier._fl");
            s.version = 5.0F;
            s.detector.set("KVB");
            // Copies, not references: s is the live correction, and comparing it with itself would
            // prove nothing. The same holds for the tables below.
            const SpatialCorrection before = s;
            const SpatialCorrectionTables tables = spa_tables();

            ScriptedDialogHost host;
            ScopedDialogHost scoped{host};
            // Only the last question expected gets Cancel. For the row with all three the answers
            // are OK, OK, Cancel, so the load has already passed two questions when it is given
            // up.
            for (std::size_t k = 0; k < c.asked.size(); ++k)
                host.expect_message_box(MessageBoxType::ok_cancel,
                                        escape && k + 1 == c.asked.size() ? kDlgCancel : kDlgOk);
            const StatusCode status = SPATIAL_LOAD(0);
            EXPECT_TRUE(host.errors.empty());
            // Every scripted answer was used, so no expected question was left out.
            EXPECT_EQ(host.remaining(), 0U);
            std::vector<std::string> asked;
            for (const auto& shown : host.message_boxes) asked.push_back(shown.message);
            EXPECT_EQ(asked, c.asked);
            // The value keeps the name as typed after ESC too; only the correction is held back.
            EXPECT_EQ(spatial_params().load.values[0].str(), "plate");

            if (escape) {
                EXPECT_EQ(status, kInterruptedByUser);
                EXPECT_EQ(s.name.str(), before.name.str());
                EXPECT_EQ(s.flood_name.str(), before.flood_name.str());
                EXPECT_EQ(s.detector.str(), before.detector.str());
                EXPECT_EQ(s.distance, before.distance);
                EXPECT_EQ(s.frame_size, before.frame_size);
                EXPECT_EQ(s.version, before.version);
                EXPECT_EQ(s.beam_x, before.beam_x);
                EXPECT_EQ(s.beam_y, before.beam_y);
                const SpatialCorrectionTables& now = spa_tables();
                EXPECT_TRUE(now.built);
                EXPECT_EQ(now.table_size, tables.table_size);
                EXPECT_EQ(now.title.str(), tables.title.str());
                // Here all four tables are compared whole, since a load given up halfway could
                // have changed elements other than the sampled one.
                EXPECT_TRUE(now.forward_x == tables.forward_x && now.forward_y == tables.forward_y &&
                            now.inverse_x == tables.inverse_x && now.inverse_y == tables.inverse_y);
            } else {
                ASSERT_EQ(status, 0) << pending_error_text().str();
                EXPECT_TRUE(spa_tables().built);
                EXPECT_EQ(SPA_TABLE_SIZE(), 512);
                EXPECT_EQ(spa_tables().title.str(), "plate._ix");
                EXPECT_NE(spa_tables().forward_x[10], 7.0F);
                // The correction is named as the user typed it, while the tables' title above
                // carries the extension.
                EXPECT_EQ(s.name.str(), "plate");
                EXPECT_EQ(s.frame_size, 512);
                // Confirming the distance question adopts the file's distance, 15.5 cm in those
                // rows, and not the configured 12.
                EXPECT_EQ(s.distance, c.distance);
                EXPECT_EQ(s.version, 6.0F);
                EXPECT_EQ(s.detector.str(), "QUELTAR");
                EXPECT_EQ(s.flood_name.str(), "LINEAR");  // the flood table in force
            }
        }
    }
    param_dialog_hook_reset();
}

TEST_F(SpatialCmd, DefaultForACcdIsTheNewestDatedFileAndTheValueKeepsIt) {
    type = 8;
    system_config().frame_size = 1024;
    // With no dated file: today's name.
    install_earlier();
    // No such file exists, so the load fails, but the name it tried is left in the value.
    EXPECT_NE(SPATIAL_LOAD_TABLE(1), 0);
    EXPECT_EQ(spatial_params().load.values[0].str(), "1024_2004-02-27._ix");
    expect_earlier();

    spot_file("1024_2003-11-02._ix", 1024, "CCD");
    spot_file("1024_2004-01-15._ix", 1024, "CCD");
    namespace fs = std::filesystem;
    const auto now = fs::file_time_type::clock::now();
    // The write times run against the dates in the names: the file named for January is 48 hours
    // old, the one named for November one hour. November is expected, so the newest file goes by
    // write time, not by name.
    fs::last_write_time(dir / "1024_2004-01-15._ix", now - std::chrono::hours(48));
    fs::last_write_time(dir / "1024_2003-11-02._ix", now - std::chrono::hours(1));
    // A CCD build needs a CCD frame's pixel scale: the build fails and the
    // earlier correction stays, but the value keeps the name found.
    EXPECT_NE(SPATIAL_LOAD_TABLE(1), 0);
    EXPECT_EQ(spatial_params().load.values[0].str(), "1024_2003-11-02._ix");
    expect_earlier();
}

TEST_F(SpatialCmd, LinearResetDescribesNoCorrection) {
    install_earlier();
    system_config().frame_size = 512;
    // The detector text ZOLT expected below follows from this code, as no file is read.
    type = 9;
    EXPECT_EQ(SPATIAL_LINEAR(1), 0);
    // A linear correction is marked by the built flag alone, so code that reads the tables must
    // look at the flag and not at their contents.
    EXPECT_FALSE(spa_tables().built);
    EXPECT_EQ(spa_tables().forward_x[10], 7.0F);  // contents kept
    EXPECT_EQ(SPA_TABLE_SIZE(), 512);
    const SpatialCorrection& s = spatial_correction();
    EXPECT_EQ(s.name.str(), "LINEAR");
    EXPECT_EQ(s.detector.str(), "ZOLT");
    // The middle of the 512 frame.
    EXPECT_EQ(s.beam_x, 256.0F);
    EXPECT_EQ(s.distance, 12.0F);
}

TEST_F(SpatialCmd, MenuStatuses) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> choices;  // 1 Exit, 2 New, 4 Linear
        bool break_pending;
        StatusCode status;
        // How many times the menu is opened: once for each scripted choice, so 2 where the first
        // choice leads back to it.
        std::size_t shown;
    };
    // A failure of New ends the menu with its status, -1. With a break pending the same failure
    // brings the menu back instead, and the status is then that of the Exit that follows.
    const Case cases[] = {
        {"exit", {1}, false, 0, 1},
        {"closed", {0}, false, 0, 1},
        {"linear then exit", {4, 1}, false, 0, 2},
        {"a failure is returned", {2}, false, -1, 1},
        {"a failure with a break shows the menu again", {2, 1}, true, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogHost host;
        ScopedDialogHost scoped{host};
        for (std::int32_t choice : c.choices) host.expect_button_menu(choice);
        BRK_SET(c.break_pending ? 1 : 0);
        // New fails after its form: the frame size differs from the flood table's.
        system_config().frame_size = 512;
        flood_correction().size = 1024;
        // The form is confirmed, so New gets as far as comparing the frame sizes.
        param_dialog_hook() = [](ParamDialogCall&) { return -2; };
        std::int32_t mode = 1;
        EXPECT_EQ(SPATIAL_MENU(mode), c.status);
        ASSERT_EQ(host.button_menus.size(), c.shown);
        const ButtonMenuRequest& shown = host.button_menus.front();
        EXPECT_EQ(shown.title, "SPATIAL");
        ASSERT_EQ(shown.buttons.size(), 6U);
        EXPECT_EQ(shown.buttons[5].caption, "&Unwarp");
        EXPECT_TRUE(host.errors.empty());
        // The menu has used up the break by the time it returns, also in the row that started with
        // one.
        EXPECT_EQ(BRK_PENDING(), 0);
    }
    param_dialog_hook_reset();
}

}  // namespace
}  // namespace drav
