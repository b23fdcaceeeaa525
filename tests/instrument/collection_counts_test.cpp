// The numbers the panels give while and after every collection verb runs
// on the simulated instrument (both detector kinds): a number called the
// frame's counts is the saved frame's NCOUNTS and the sum of its pixels,
// and the live one follows the frame as it is read out; the detector's own
// count of events is called so.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "frames/fra_read.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "instrument/companion_link.h"
#include "instrument/instrument_fixture.h"

namespace drav {
namespace {

using test::Before;
using test::Instrument;

// Where the frame of a case is afterwards.
enum class Kept { frames, calib, memory };

struct CountsCase {
    const char* name;
    std::int32_t detector;   // 1 multiwire, 2 CCD
    const char* attachment;  // the simulated world's attachment
    Before setup;
    std::vector<std::string> lines;
    Kept kept;
    const char* frame;  // its file in that directory ("" for the memory)
    bool live;          // a real-time display that follows the frame
};

void PrintTo(const CountsCase& c, std::ostream* os) { *os << c.name; }

// The counts the panels send and the frame's pixel sums at each read-out,
// in the order they come.
struct Seen {
    std::string what;  // "panel" (the read-out panel's text), "SH" (the information panel's
                       // counts), "read" (the frame's pixel sum after a read-out)
    std::string text;
    std::int64_t value = 0;
    std::int64_t header = -1;  // SH: FrameHeader's NCOUNTS as it is sent
    std::int64_t memory = -1;  // SH: the sum of FrameImage's pixels as it is sent
};

class CollectionCounts : public Instrument, public ::testing::WithParamInterface<CountsCase> {
protected:
    // The smallest frame a header tells by its default size.
    static constexpr std::int32_t kSide = 512;

    void world(std::int32_t detector, const char* attachment) {
        system_config().frame_size = kSide;
        flood_set_linear_tables(flood_correction(), kSide);
        flood_correction().size = kSide;
        SimSettings settings;
        settings.detector_type = detector;
        settings.attachment = attachment;
        sim_instrument_configure(settings);
        ASSERT_EQ(DET_CONNECT(), 0);
        StatusCode opened = 0;
        GC_OPEN(opened);
        ASSERT_EQ(opened, 0);
        flood_services().detector_type = [detector] { return detector; };
    }
    void watch() {
        DetLayerServices& s = det_layer_services();
        s.panel_line = [this, real = s.panel_line](std::int32_t y, TextIn text) {
            seen.push_back({"panel", std::to_string(y) + " " + std::string(text), 0});
            real(y, text);
        };
        s.read_image = [this, real = s.read_image](std::span<std::int32_t> image, std::int32_t size) {
            const StatusCode status = real(image, size);
            const auto n = static_cast<std::ptrdiff_t>(size) * size;
            seen.push_back({"read", "", std::accumulate(image.begin(), image.begin() + n, std::int64_t{0})});
            return status;
        };
        DisplayFrameServices& d = display_frame_services();
        d.send_int = [this, real = d.send_int](TextIn tag, std::int32_t v) {
            if (tag == "SH") {
                std::int32_t header = -1;
                StatusCode st = 0;
                HDR_GET_NUM(FrameHeader, kHdrNcounts, std::span<std::int32_t>(&header, 1), st);
                const std::span<const std::int32_t> image(FrameImage);
                const std::int64_t memory = std::accumulate(
                    image.begin(), image.begin() + std::ptrdiff_t{kSide} * kSide, std::int64_t{0});
                seen.push_back({"SH", "", v, header, memory});
            }
            return real(tag, v);
        };
    }
    // The frame's NCOUNTS and the sum of its pixels.
    std::pair<std::int64_t, std::int64_t> frame_counts(const CountsCase& c) {
        HeaderBuffer h{};
        std::vector<std::byte> pixels;
        std::int32_t n = 0;
        if (c.kept == Kept::memory) {
            h = FrameHeader;
            n = kSide;
            pixels.assign(frame_image_bytes().begin(), frame_image_bytes().begin() + 4 * n * n);
        } else {
            const std::string path =
                (c.kept == Kept::frames ? dir.path() : calib.path()) + "/" + c.frame;
            StatusCode st = 0;
            const std::int32_t handle = FRA_OPEN(path, " ", "OLD", h, st);
            EXPECT_EQ(st, 0) << path;
            pixels.assign(16777216, std::byte{0});
            std::vector<std::byte> scratch(kScratchBufferBytes);
            std::int32_t bytes = 0;
            fra_read_image_widened(handle, pixels, h, scratch, bytes, st);
            EXPECT_EQ(st, 0) << path;
            FRA_CLOSE(handle, st);
            HDR_GET_NUM(h, kHdrNrows, std::span<std::int32_t>(&n, 1), st);
        }
        std::int32_t ncounts = -1;
        StatusCode st = 0;
        HDR_GET_NUM(h, kHdrNcounts, std::span<std::int32_t>(&ncounts, 1), st);
        EXPECT_EQ(st, 0);
        std::int64_t sum = 0;
        for (std::int32_t i = 0; i < n * n; ++i) {
            std::int32_t v = 0;
            std::memcpy(&v, pixels.data() + 4 * static_cast<std::size_t>(i), 4);
            sum += v;
        }
        return {ncounts, sum};
    }
    void TearDown() override {
        companion_limits_reset();
        Instrument::TearDown();
    }
    std::vector<Seen> seen;
};

TEST_P(CollectionCounts, ThePanelsCountsAreTheFramesAndTheDetectorsEventsSaySo) {
    const CountsCase& c = GetParam();
    world(c.detector, c.attachment);
    prepare(c.setup);
    // No radial-integration program answers the target notices: they are
    // given up soon.
    companion_limits().connect_ms = 50;
    companion_limits().reply_ms = 300;
    watch();
    for (const std::string& line : c.lines) {
        SCOPED_TRACE(line);
        ASSERT_EQ(run_verb(line), 0) << pending_error_text().str();
    }
    const auto [ncounts, sum] = frame_counts(c);
    EXPECT_GT(ncounts, 0);
    EXPECT_EQ(ncounts, sum);

    // The read-out panel: the detector's own count is called events; no
    // number there is called the frame's counts.
    std::size_t events = 0;
    for (const Seen& s : seen) {
        if (s.what != "panel") continue;
        EXPECT_EQ(s.text.find("Counts"), std::string::npos) << s.text;
        if (s.text.rfind(std::to_string(kDetPanelLine3) + " ", 0) == 0) {
            EXPECT_NE(s.text.find(" Events: "), std::string::npos) << s.text;
            ++events;
        }
    }
    // A detector that does not count (the CCD) says nothing of events.
    if (c.detector == 2) {
        EXPECT_EQ(events, 0u);
    } else {
        EXPECT_GT(events, 0u);
    }

    // The information panel: the frame's counts as last sent; a count it
    // gives that its header does not hold yet (the live display's) is what
    // the frame in memory holds as it is sent.
    std::int64_t last_sent = -1;
    std::size_t live = 0;
    for (const Seen& s : seen) {
        if (s.what != "SH") continue;
        last_sent = s.value;
        if (s.value == s.header) continue;
        ++live;
        EXPECT_EQ(s.value, s.memory) << "a count the frame in memory does not hold";
    }
    EXPECT_EQ(last_sent, ncounts);
    if (c.live) {
        EXPECT_GT(live, 0u) << "the panel's counts stood still while the frame grew";
    }
}

const CountsCase kCountsCases[] = {
    {"ADD not shown", 2, "plate", Before::none,
     {"ADD 3 /CLEAR /SHUTTER=Y /DISPLAY=0", "SAVE c1"}, Kept::frames, "c1.mfrm", false},
    {"ADD shown at the end", 1, "plate", Before::none,
     {"ADD 3 /CLEAR /SHUTTER=Y /DISPLAY=20 /REALTIME=N", "SAVE c2"}, Kept::frames, "c2.mfrm", false},
    {"ADD live, CCD", 2, "plate", Before::none,
     {"ADD 3 /CLEAR /SHUTTER=Y /DISPLAY=20 /REALTIME=Y", "SAVE c3"}, Kept::frames, "c3.mfrm", true},
    {"ADD live, multiwire", 1, "plate", Before::none,
     {"ADD 3 /CLEAR /SHUTTER=Y /DISPLAY=20 /REALTIME=Y", "SAVE c4"}, Kept::frames, "c4.mfrm", true},
    {"ADD onto the frame kept", 1, "plate", Before::none,
     {"ADD 2 /CLEAR /SHUTTER=Y /DISPLAY=20 /REALTIME=Y", "ADD 2 /CLEAR=N /SHUTTER=Y /DISPLAY=20",
      "SAVE c5"},
     Kept::frames, "c5.mfrm", true},
    {"ADD in sub-exposures", 1, "plate", Before::none,
     {"ADD 5 /CLEAR /SHUTTER=Y /DISPLAY=20 /REALTIME=Y /RESET=2", "SAVE c6"}, Kept::frames,
     "c6.mfrm", true},
    {"DETECTOR /ADD", 1, "plate", Before::service,
     {"DETECTOR /ADD 3 /CLEAR /SHUTTER=Y /DISPLAY=20 /REALTIME=Y /BARTIME=0.5", "SAVE c7"}, Kept::frames,
     "c7.mfrm", true},
    {"SCAN /SINGLERUN live", 1, "plate", Before::none,
     {"SCAN /SINGLERUN 2 /START=5 /FIXED=2 /WIDTH=0 /AXIS=X /SCANTIME=3 /NAME=pn /RUN=1 "
      "/FRAMENO=001 /TITLE=t /SAMPLE=s /CLEAR /DISPLAY=20 /REALTIME=Y"},
     Kept::frames, "pn_1_002.mfrm", true},
    {"SCAN /SINGLERUN not shown, CCD", 2, "plate", Before::none,
     {"SCAN /SINGLERUN 2 /START=5 /FIXED=2 /WIDTH=0 /AXIS=X /SCANTIME=3 /NAME=pn /RUN=1 "
      "/FRAMENO=001 /TITLE=t /SAMPLE=s /CLEAR /DISPLAY=0"},
     Kept::frames, "pn_1_002.mfrm", false},
    {"SCAN /MULTIRUN", 1, "plate", Before::runs,
     {"SCAN /MULTIRUN job /STARTRUN=1 /ENDRUN=2 /YVAL=4 /TITLE=t /SAMPLE=s /DISPLAY=20 /REALTIME=Y"},
     Kept::frames, "job_2_001.mfrm", true},
    {"SCAN /MULTITARGETS", 2, "plate", Before::targets,
     {"SCAN /MULTITARGETS job /STARTRUN=1 /ENDRUN=2 /TITLE=t /SAMPLE=s /DISPLAY=20 /REALTIME=Y"},
     Kept::frames, "job_2_001.mfrm", true},
    {"FLOOD /NEW, CCD", 2, "flood", Before::none,
     {"FLOOD /NEW 30 /COUNTS=2147483647 /DISPLAY=20 /REALTIME=Y /FILE=fl"}, Kept::calib, "fl._ff",
     true},
    {"FLOOD /NEW, multiwire", 1, "flood", Before::none,
     {"FLOOD /NEW 3 /COUNTS=2147483647 /DISPLAY=20 /REALTIME=Y /FILE=fl"}, Kept::memory, "", true},
    {"SPATIAL /NEW", 2, "plate", Before::none,
     {"SPATIAL /NEW 3 /COUNTS=2147483647 /DISPLAY=20 /REALTIME=Y /FILE=sp /THRESHOLD=8"},
     Kept::calib, "sp._br", true},
};

INSTANTIATE_TEST_SUITE_P(EveryCollection, CollectionCounts, ::testing::ValuesIn(kCountsCases),
                         [](const ::testing::TestParamInfo<CountsCase>& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
                             return name;
                         });

}  // namespace
}  // namespace drav
