// The detector layer's collections: DETCOL, DETCOL_FLOOD and DET_RATEMETER.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "display/colour_table.h"
#include "display/display_services.h"
#include "display/real_time.h"
#include "instrument/add_overlays.h"
#include "instrument/det_live.h"
#include "instrument/det_services.h"
#include "instrument/gc_services.h"
#include "instrument/scan_pause.h"
#include "os/clock.h"
#include "shell/cmd_support.h"
#include "sim/det_lib.h"
#include "support/err.h"
#include "ui/brk.h"
#include "ui/events.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr std::int64_t kReadoutMs = 1000;
constexpr std::int64_t kReadoutMsType2 = 2000;
constexpr std::int32_t kSlowReadoutType = 2;
constexpr float kScanFrameSeconds = 15.0F;
constexpr std::int32_t kSoftFloodScale = 1024;
// The live display shows a collection at least this many times while it
// counts (a collection shorter than that many read-out intervals is read out
// more often), and never reads out more often than every kLiveMinimumMs.
constexpr std::int64_t kLiveLooks = 4;
constexpr std::int64_t kLiveMinimumMs = 100;

std::int64_t now_ms() { return clock_steady_us() / 1000; }

// The read-out interval of the live display of a collection of seconds:
// the detector's own, or a quarter of a shorter collection, so that a frame
// of a second or two is seen growing instead of only when it ends.
std::int64_t live_interval(std::int64_t interval, float seconds) {
    const double share = static_cast<double>(seconds) * 1000.0 / static_cast<double>(kLiveLooks);
    if (!(share < static_cast<double>(interval))) return interval;
    return std::max(kLiveMinimumMs, static_cast<std::int64_t>(share));
}

bool size_good(std::int32_t size) { return size >= 1 && size <= 2048; }

std::size_t pixel_count(std::int32_t size) {
    return static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
}

StatusCode bad_size() { return ERR_STATUS(kDetCodeBadSize, kDetFacility); }

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, pattern, args...);
    return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

void panel(std::int32_t y, const std::string& text) { det_layer_services().panel_line(y, text); }

void seconds_line(std::int32_t y, std::int64_t seconds) {
    panel(y, format("Seconds:%10.d", static_cast<int>(std::clamp<std::int64_t>(
                                         seconds, 0, std::numeric_limits<std::int32_t>::max()))));
}

// The detector's own count of the events of this collection (and the base
// handed in): what the library counts, not what the frame holds, which the
// border, a soft flood correction or a kept frame make another number.
// Nothing when the library does not count (-1).
void events_line(std::int64_t base, std::int32_t counts) {
    if (counts == -1) return;
    panel(kDetPanelLine3, format("Events: %10lld", static_cast<long long>(base + counts)));
}

// What the frame holds after a read-out, for the information panel of a
// live display: its pixel sum and seconds.
void frame_so_far(std::span<const std::int32_t> image, std::int32_t size, float seconds) {
    det_layer_services().live_counts(image_pixel_sum64(image, size), seconds);
}

// The start time of a collection that has already run for elapsed seconds.
std::int64_t start_time_ms(float elapsed) {
    const double ms = std::isfinite(elapsed) ? static_cast<double>(elapsed) * 1000.0 : 0.0;
    return now_ms() - static_cast<std::int64_t>(std::clamp(ms, -1.0e15, 1.0e15));
}

// Whole seconds of a real, held to the 32-bit range.
std::int64_t whole(double seconds) {
    if (!std::isfinite(seconds)) return 0;
    return static_cast<std::int64_t>(std::clamp(seconds, -2147483648.0, 2147483647.0));
}

// The image window selected for drawing until the end of the scope.
class ImageWindow {
public:
    ImageWindow() {
        V_PUSH();
        StatusCode status = 0;
        WIN_SELECT(kWinImage, status);
        open_ = status == 0;
    }
    ~ImageWindow() { V_POP(); }
    ImageWindow(const ImageWindow&) = delete;
    ImageWindow& operator=(const ImageWindow&) = delete;
    bool open() const { return open_; }

private:
    bool open_ = false;
};

// The live display of one collection: the contrast the keys change.
struct Live {
    bool on = false;
    LiveContrast contrast;
    bool limits_changed = false;

    // The new colour-bar scale or palette limits, in the order the change asks.
    void redraw(LiveChange change) {
        real_time_live_limits(contrast.white, contrast.lower, contrast.upper);
        auto bar = [this] {
            std::int32_t viewport = 0;
            StatusCode status = 0;
            WIN_VIEWPORT(kWinColourScale, viewport, status);
            IMG_DRAW_COLOR_BAR(viewport, 0, contrast.white, status);
        };
        auto palette = [this] { CONTRAST_ADJUST(2, contrast.lower, contrast.upper); };
        if (change == LiveChange::kScale) {
            bar();
            palette();
        } else {
            palette();
            bar();
        }
        limits_changed = true;
    }

    // The keys of one turn: with the live display its contrast keys.
    // Without it "+" and "-" act on nothing, but they are still the
    // collection's own: they are used up here, never left for the command
    // line.  ESC then stops a collection of its own at once (as Ctrl+C);
    // in a series it stops after this frame, as with the display.
    void poll() {
        if (on) {
            keys();
            return;
        }
        const bool series = pause_state().in_series;
        if (det_layer_services().inkey() == kLiveKeyEsc) {
            if (series)
                scan_note_escape();
            else
                BRK_SET(1);
        }
        if (!series) brk_script_pending();
    }

    // One key, when there is one; further keys of the display waiting are
    // dropped (a key held down repeats); a key typed for the command line
    // stays for it.
    void keys() {
        DetLayerServices& s = det_layer_services();
        const std::int32_t key = s.inkey();
        if (key == -1) return;
        if (key == kLiveKeyEsc) scan_note_escape();
        const LiveChange change = live_contrast_key(key, contrast);
        if (change != LiveChange::kNone) redraw(change);
        while (s.inkey() != -1) {
        }
    }
};

// The image drawn under the image write mask (image planes only), the
// window cleared first when the limits changed since the last drawing.
void draw_masked(std::span<const std::int32_t> image, std::int32_t size, Live& live) {
    V_SET_WMASK(V_IMAGE_MASK());
    if (live.limits_changed) {
        V_SET_BACKGROUND(0);
        V_CLEAR(0, 0, 9999, 9999);
        live.limits_changed = false;
    }
    det_layer_services().draw_image(image, size, live.contrast.white);
    V_SET_WMASK(-1);
}

void draw_border() {
    V_SET_COLOR(V_COLOR_BORDER());
    V_RECT(0, 0, 512, 512);
}

void wait_turn() {
    clock_sleep_ms(1);
    EV_PUMP_MESSAGES();
}

// The drive-scan flag of the scan engine, left as it is.
std::int32_t scan_frame_flag() {
    const std::int32_t flag = SET_SCAN_FRAME_FLAG(0);
    SET_SCAN_FRAME_FLAG(flag);
    return flag;
}

}  // namespace

void DETCOL(std::span<std::int32_t> image, const FloodCorrection& flood, std::int32_t count_limit,
            float seconds, std::int32_t real_time, std::int32_t& white, DetStartRoutine start,
            std::int32_t overlays, std::int32_t& overflow, std::int32_t& counts,
            std::int32_t& on_time, std::int32_t& flags, float& elapsed, std::int32_t size,
            StatusCode& status) {
    if (!size_good(size) || image.size() < pixel_count(size)) {
        status = bad_size();
        return;
    }
    DetLayerServices& s = det_layer_services();
    const std::int32_t type = det_get_detector_type();
    const std::int64_t readout = type == kSlowReadoutType ? kReadoutMsType2 : kReadoutMs;
    Live live;
    live.contrast = {white, 0, white};
    CONTRAST_GET_LIMITS(live.contrast.lower, live.contrast.upper);

    const bool table_refused = det_update_floodfieldtables(flood.entries()) != 0;
    status = det_update_frameimagebuffer(image, size);
    if (status != 0) return;
    // A detector that does not count gives the image's growth: what the frame
    // held before is not counted again.
    const std::int64_t sum_before = image_pixel_sum64(image, size);
    const std::int32_t scan_flag = scan_frame_flag();

    s.panel_clear();
    const double requested =
        static_cast<double>(scan_flag != 0 ? seconds - kScanFrameSeconds : seconds) + elapsed;
    panel(kDetPanelLine1, requested > 99999999.9 ? format("Req:%14.1f", requested)
                                                 : format("Req.Sec:%10.1f", requested));

    live.on = real_time != 0 && white > 0;
    const std::int64_t interval = live.on ? live_interval(readout, seconds) : readout;
    const std::int64_t start_ms = start_time_ms(elapsed);
    const std::int64_t base = counts;
    const float elapsed_before = std::isfinite(elapsed) ? elapsed : 0.0F;

    if (start != nullptr) {
        start(status);
        if (status != 0) return;
    }
    status = det_start_collect(count_limit, seconds, size, scan_flag);
    if (status != 0) return;

    std::int32_t abort_bit = 0;
    std::int64_t last_read_ms = now_ms();
    std::int64_t shown_seconds = 0;
    for (;;) {
        if (CMD_CHECK_INTERRUPT() != 0) {
            StatusCode ignored = 0;
            GC_RESET(ignored);
            status = det_request_abort();
            abort_bit = kDetAbortBit;
            BRK_SET(0);
        }
        status = det_layer_services().get_status(overflow, counts, on_time, flags, elapsed);
        if (status != 1) break;
        live.poll();
        wait_turn();
        const std::int64_t now = now_ms();
        if ((live.on || type == kSlowReadoutType) && now - last_read_ms >= interval) {
            last_read_ms = now;
            if (s.read_image(image, size) == 0 && live.on) {
                frame_so_far(image, size, elapsed_before + elapsed);
                ImageWindow window;
                if (window.open()) {
                    if (s.no_palette() != 0) {
                        s.draw_image(image, size, live.contrast.white);
                        if ((overlays & kDetOverlayGrid) != 0) ADD_DRAW_GRID();
                        if ((overlays & kDetOverlayBarGraph) != 0) ADD_DRAW_BARGRAPH();
                    } else {
                        draw_masked(image, size, live);
                    }
                }
            }
        }
        const std::int64_t whole_seconds = (now_ms() - start_ms) / 1000;
        if (whole_seconds > shown_seconds) {
            shown_seconds = whole_seconds;
            seconds_line(kDetPanelLine2, whole_seconds);
            events_line(base, counts);
        }
    }
    white = live.contrast.white;
    flags = (flags & 3) | abort_bit;
    if (abort_bit != 0) BRK_SET(1);
    if (status != 0) return;  // the library failed while the collection ran

    // The seconds the frame had before count on, as in the loop.
    seconds_line(kDetPanelLine2,
                 whole(static_cast<double>(elapsed_before) + static_cast<double>(elapsed) + 0.01));
    events_line(base, counts);
    status = s.read_image(image, size);
    if (status != 0) return;
    if (table_refused && type != kDetectorMultiwire && flood.size == size &&
        flood.name.view().substr(0, 6) != "LINEAR")
        det_soft_flood(image, size, flood.entries(), kSoftFloodScale, status);
    if (counts < 0) counts = on_time = hold32(image_pixel_sum64(image, size) - sum_before);

    if (live.on) {
        ImageWindow window;
        if (window.open()) {
            live.limits_changed = false;
            draw_masked(image, size, live);
            draw_border();
            if ((overlays & kDetOverlayGrid) != 0) {
                ADD_DRAW_GRID();
                if ((overlays & kDetOverlayBarGraph) != 0) ADD_DRAW_BARGRAPH();
            }
        }
    }
    status = 0;
}

void DETCOL_FLOOD(std::span<std::int32_t> image, std::span<std::int32_t> table,
                  std::int32_t count_limit, float seconds, std::int32_t real_time,
                  std::int32_t& white, DetStartRoutine start, std::int32_t& overflow,
                  std::int32_t& counts, std::int32_t& on_time, std::int32_t& flags,
                  float& elapsed, std::int32_t size, StatusCode& status) {
    if (!size_good(size) || image.size() < pixel_count(size)) {
        status = bad_size();
        return;
    }
    DetLayerServices& s = det_layer_services();
    status = det_clear_frameimagebuffer();
    if (status != 0) return;
    Live live;
    live.contrast = {white, 0, white};

    s.panel_clear();
    panel(kDetPanelLine1, format("Req.Cnt: %10.d", static_cast<int>(count_limit)));
    live.on = real_time != 0 && white > 0;
    const std::int64_t interval = live_interval(kReadoutMs, seconds);
    const std::int64_t start_ms = now_ms();

    if (start != nullptr) {
        start(status);
        if (status != 0) return;
    }
    status = det_start_floodfield(count_limit, seconds, size);
    if (status != 0) return;

    std::int64_t last_read_ms = now_ms();
    std::int64_t shown_seconds = 0;
    for (;;) {
        if (CMD_CHECK_INTERRUPT() != 0) status = det_request_abort();
        status = det_layer_services().get_status(overflow, counts, on_time, flags, elapsed);
        if (status != 1) break;
        live.poll();
        wait_turn();
        const std::int64_t now = now_ms();
        if (live.on && now - last_read_ms >= interval) {
            last_read_ms = now;
            if (s.read_image(image, size) == 0) {
                frame_so_far(image, size, elapsed);
                ImageWindow window;
                if (window.open()) s.draw_image(image, size, live.contrast.white);
            }
        }
        const std::int64_t whole_seconds = (now_ms() - start_ms) / 1000;
        if (whole_seconds > shown_seconds) {
            shown_seconds = whole_seconds;
            seconds_line(kDetPanelLine2, whole_seconds);
            events_line(0, counts);
        }
    }
    white = live.contrast.white;
    if (status != 0) return;

    status = det_read_floodfieldtables(table);
    if (status != 0) return;
    status = s.read_image(image, size);
    if (status != 0) return;
    if (live.on) {
        ImageWindow window;
        if (window.open()) {
            s.draw_image(image, size, live.contrast.white);
            draw_border();
        }
    }
    seconds_line(kDetPanelLine2, whole(elapsed));
    events_line(0, counts);
    status = 0;
}

void DET_RATEMETER(float seconds, std::int32_t size, std::int32_t& overflow,
                   std::int32_t& counts, std::int32_t& on_time, std::int32_t& flags,
                   float& elapsed, StatusCode& status) {
    if (elapsed == 0.0F) det_layer_services().panel_clear();
    const std::int32_t scan_flag = scan_frame_flag();
    const std::int64_t start_ms = start_time_ms(elapsed);
    status = det_start_ratemeter(-1, seconds, size, scan_flag);
    if (status != 0) return;

    std::int32_t abort_bit = 0;
    std::int64_t shown_seconds = 0;
    for (;;) {
        if (CMD_CHECK_INTERRUPT() != 0) {
            if (abort_bit != 0) {
                status = ERR_STATUS(kDetCodeRateBreak, kDetFacility);
                return;
            }
            status = det_request_abort();
            abort_bit = kDetAbortBit;
            BRK_SET(0);
        }
        status = det_layer_services().get_status(overflow, counts, on_time, flags, elapsed);
        if (status != 1) break;
        wait_turn();
        const std::int64_t whole_seconds = (now_ms() - start_ms) / 1000;
        if (whole_seconds > shown_seconds) {
            shown_seconds = whole_seconds;
            seconds_line(kDetPanelLine1, whole_seconds);
        }
    }
    flags = (flags & 3) | abort_bit;
    if (abort_bit != 0) BRK_SET(1);
}

}  // namespace drav
