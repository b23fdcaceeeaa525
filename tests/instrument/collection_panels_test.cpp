// What the screen says after a collection that is not shown or is stopped:
// ADD and SCAN on the simulated instrument, stopped by ESC or Ctrl+C or
// left to end, the frame saved or not.  The information panel names only
// the frame whose picture the image area shows, with that frame's counts
// and time.
#include "frames/frame_cmds.h"
#include "instrument/add_cmd.h"
#include "instrument/scan_fixture.h"
#include "ui/keys.h"

namespace drav {
namespace {

using test::ScanCmd;
namespace fs = std::filesystem;

// The image area after the case: the picture shown before it, none, or a
// new one.
enum class Picture { kBefore, kCleared, kNew };

class CollectionPanels : public ScanCmd {
protected:
    void SetUp() override {
        ScanCmd::SetUp();
        add_settings_reset();
        frame_cmds_reset();
        StatusCode st = 0;
        WIN_AREA_RECT(kWinImage, area_x, area_y, area_w, area_h, st);
        ASSERT_EQ(st, 0);
    }
    void TearDown() override {
        add_settings_reset();
        frame_cmds_reset();
        ScanCmd::TearDown();
    }
    // The pixels inside the image area's border.
    std::vector<std::uint8_t> image_area() const {
        std::vector<std::uint8_t> v;
        for (std::int32_t y = area_y + 1; y < area_y + area_h - 1; ++y)
            for (std::int32_t x = area_x + 1; x < area_x + area_w - 1; ++x)
                v.push_back(display_device().surface.at(x, y));
        return v;
    }
    Picture picture(const std::vector<std::uint8_t>& before) const {
        const std::vector<std::uint8_t> now = image_area();
        if (now == before) return Picture::kBefore;
        const bool blank = std::all_of(now.begin(), now.end(),
                                       [](std::uint8_t p) { return p == v_pixel_value(0); });
        return blank ? Picture::kCleared : Picture::kNew;
    }
    // The last value the panel sent under tag, "" when none.
    std::string last(const std::string& tag) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->first == tag) return it->second;
        return "";
    }
    StatusCode command(const std::string& line) {
        std::int32_t mode = 1;
        if (line.rfind("SCAN", 0) == 0) return run(line, mode);
        SLAM_QUEUE_LINE(line);
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        EXPECT_EQ(st, 0) << line;
        return line.rfind("ADD", 0) == 0 ? DETECTOR_ADD(mode) : SAVE_CMD(mode);
    }

    std::int32_t area_x = 0, area_y = 0, area_w = 0, area_h = 0;
};

TEST_F(CollectionPanels, PanelsAfterACollectionNotShownOrStopped) {
    write_frame("before_1_001.mfrm", kN, [](std::int32_t r, std::int32_t c) { return (r + c) % 90; });
    // The counts and time of a frame as its header holds them, as the panel
    // sends them.
    auto facts = [](HeaderIn h) {
        std::int32_t counts = 0;
        float seconds = 0.0F;
        StatusCode st = 0;
        HDR_GET_NUM(h, kHdrNcounts, std::span<std::int32_t>(&counts, 1), st);
        HDR_GET_NUM(h, kHdrCumulat, std::span<float>(&seconds, 1), st);
        EXPECT_EQ(st, 0);
        return std::make_pair(std::to_string(counts), std::to_string(seconds));
    };
    const std::string kScan =
        "SCAN /SINGLERUN 2 /START=5 /FIXED=2 /WIDTH=0 /AXIS=X /SCANTIME=3 /NAME=pn /RUN=1 "
        "/FRAMENO=001 /TITLE=t /SAMPLE=s /CLEAR ";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* stop;     // "", "esc" or "ctrl-c"
        const char* during;   // the status line after which the first readout stops it
        Picture picture;
        // The name the panel gives; "" for the one shown before, nullptr when
        // the save writes it (its facts are not sent through the display).
        const char* panel;
        const char* counted;  // the file whose counts and time the panel shows; "" the memory's
    };
    const std::vector<Case> cases = {
        {"ADD not shown, ESC, saved", {"ADD 5 /CLEAR /DISPLAY=0", "SAVE fesc"}, "esc", "Adding",
         Picture::kCleared, "fesc.mfrm", "fesc.mfrm"},
        {"ADD not shown, saved", {"ADD 2 /CLEAR /DISPLAY=0", "SAVE fall"}, "", "",
         Picture::kCleared, "fall.mfrm", "fall.mfrm"},
        // Not shown, the picture of the frame before goes all the same: the
        // panel follows the frame in memory.
        {"ADD not shown, Ctrl+C, unsaved", {"ADD 5 /CLEAR /DISPLAY=0"}, "ctrl-c", "Adding",
         Picture::kCleared, "Partial frame, not saved", ""},
        {"ADD live, Ctrl+C, unsaved", {"ADD 5 /CLEAR /DISPLAY=7 /REALTIME"}, "ctrl-c", "Adding",
         Picture::kNew, "Partial frame, not saved", ""},
        {"ADD shown at the end, ESC, unsaved", {"ADD 5 /CLEAR /DISPLAY=7"}, "esc", "Adding",
         Picture::kNew, "Partial frame, not saved", ""},
        {"ADD live, saved", {"ADD 2 /CLEAR /DISPLAY=7 /REALTIME", "SAVE flive"}, "", "",
         Picture::kNew, nullptr, "flive.mfrm"},
        {"SCAN not shown", {kScan + "/DISPLAY=0"}, "", "", Picture::kCleared, "pn_1_002.mfrm",
         "pn_1_002.mfrm"},
        {"SCAN live, Ctrl+C in the second frame, unsaved", {kScan + "/DISPLAY=7 /REALTIME"},
         "ctrl-c", "Collecting pn_1_002", Picture::kNew, "Partial frame, not saved", ""},
        {"SCAN live, ESC in the second frame", {kScan + "/DISPLAY=7 /REALTIME"}, "esc",
         "Collecting pn_1_002", Picture::kNew, "Real-time display", "pn_1_002.mfrm"},
        {"SCAN shown after saving, Ctrl+C in the second frame, unsaved", {kScan + "/DISPLAY=7"},
         "ctrl-c", "Collecting pn_1_002", Picture::kNew, "pn_1_001.mfrm", "pn_1_001.mfrm"},
        {"SCAN shown after saving, Ctrl+C in the second frame, saved",
         {kScan + "/DISPLAY=7", "SAVE fpart"}, "ctrl-c", "Collecting pn_1_002", Picture::kCleared,
         "fpart.mfrm", "fpart.mfrm"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const char* f : {"fesc.mfrm", "fall.mfrm", "flive.mfrm", "fpart.mfrm", "pn_1_001.mfrm",
                              "pn_1_002.mfrm"})
            fs::remove(dir / f);
        pause_state_reset();
        brk_reset();
        ASSERT_EQ(DISPLAY_FRAME(1, dir / "before_1_001.mfrm", 0, 0, 100, kN / 2, kN / 2, 1), 0);
        const std::vector<std::uint8_t> before = image_area();
        sent.clear();

        bool armed = false, stopped = false;
        on_line = [&](const std::string& l) {
            if (*k.during != '\0' && l.rfind(k.during, 0) == 0) armed = true;
        };
        const auto panel_line = det_layer_services().panel_line;
        det_layer_services().panel_line = [&](std::int32_t y, TextIn text) {
            panel_line(y, text);
            if (!armed || stopped || text_trim(text).rfind("Seconds:", 0) != 0) return;
            stopped = true;
            if (std::string(k.stop) == "esc")
                host.host.key(kVkEscape, 27);
            else if (std::string(k.stop) == "ctrl-c")
                BRK_SET(1);
        };
        for (const std::string& line : k.lines) {
            const StatusCode status = command(line);
            const bool stops_scan = line.rfind("SCAN", 0) == 0 && *k.stop != '\0';
            EXPECT_EQ(status, stops_scan ? kInterruptedByUser : 0) << line;
            BRK_SET(0);
        }
        det_layer_services().panel_line = panel_line;
        on_line = nullptr;
        EXPECT_EQ(stopped, *k.stop != '\0');

        EXPECT_EQ(picture(before), k.picture);
        if (k.panel != nullptr && *k.panel == '\0') {
            EXPECT_EQ(last("SB"), "");  // the panel still tells the frame shown before
            continue;
        }
        if (k.panel != nullptr) {
            EXPECT_EQ(last("SB"), k.panel);
        }
        const auto [counts, seconds] =
            facts(*k.counted == '\0' ? HeaderIn(FrameHeader) : HeaderIn(header(k.counted)));
        EXPECT_EQ(last("SH"), counts);
        EXPECT_EQ(last("SI"), seconds);
        // What the file holds is what the memory holds.
        if (std::string(k.counted).rfind("f", 0) == 0) {
            EXPECT_EQ(facts(header(k.counted)), facts(FrameHeader));
        }
    }
}

}  // namespace
}  // namespace drav
