/*
 * Measures the count rate in repeated detector read-outs and shows it as a bar graph with the last
 * and highest counts. RATEMETER_COMMAND fetches the parameters and hands them to RATEREQ, which
 * divides the time with ratemeter_plan, reads through the replaceable g_services and draws each
 * count through bar. The full scale is carried from one read-out to the next so that the bar does
 * not rescale each time. The last scale labelled is kept in g_labelled across calls.
 */
#include "instrument/ratemeter_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "instrument/det_services.h"
#include "instrument/gc_services.h"
#include "instrument/gonio_manual.h"
#include "os/clock.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/params.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/ev_read.h"
#include "ui/panels.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr std::size_t kEntries = 3;
// RATEMETER_COMMAND picks the values by position, numbers[0] to numbers[2], so the order of these
// rows must match it.
const std::array<ParamRow, kEntries> kRows{{
    {"$1", "Max seconds", "Enter maximum # seconds EXPOSURE", "9999", kParamTime,
     kParamAsk | kParamRequired, 0.0F, 65535.0F},
    {"/RESET", "Reset interval", "# seconds between read-outs", "0.5", kParamReal, kParamRequired,
     0.0F, 65535.0F},
    {"/SHUTTER", "Open & close shutter (Y/N)",
     "Enter Y to open shutter before & close after; N otherwise", "N", kParamTextYesNo, 0, 0.0F,
     0.0F},
}};

constexpr std::int32_t kKeyEsc = 27;
constexpr std::int32_t kBarX = 64;
constexpr std::int32_t kBarY = 64;
constexpr std::int32_t kBarLength = 384;
// Length over width: 384 / 5 is 76.8, which makes the bar 77 wide.
constexpr std::int32_t kBarRatio = 5;
constexpr std::int32_t kBarTextSize = 2;
constexpr std::int32_t kMaxFullScale = 2147483647;

// Built on first use and kept for later calls; ratemeter_reset fills it again from kRows.
ParamTable<kEntries>& params() {
    static ParamTable<kEntries> t = [] {
        ParamTable<kEntries> p;
        param_table_fill(p, kRows);
        return p;
    }();
    return t;
}

// A full scale is at least 2, so -1 matches none and the first label is drawn.
std::int32_t g_labelled = -1;  // the full scale labelled last

RatemeterServices default_services() {
    RatemeterServices s;
    s.read_out = [](float seconds, std::int32_t size, std::int32_t& counts, std::int32_t& flags,
                    float& elapsed, StatusCode& status) {
        // DET_RATEMETER needs somewhere to put these two values; the ratemeter does not use them.
        std::int32_t overflow = 0, on_time = 0;
        DET_RATEMETER(seconds, size, overflow, counts, on_time, flags, elapsed, status);
    };
    s.inkey = [] { return ev_step_inkey(nullptr); };
    return s;
}

RatemeterServices g_services = default_services();

double seconds_now() { return static_cast<double>(clock_steady_us()) / 1.0e6; }

void console(const std::string& line) { ERR_CONSOLE_LINE(line); }

// A grouped count, left-justified and cut to 13 characters.
std::string grouped(std::int32_t value) {
    FixedText<14> text;
    StatusCode status = 0;
    STR_FROM_INT_GROUPED(value, text, 14, status);
    STR_LEFT_JUSTIFY(text);  // the grouped form comes right-justified
    std::string s = text.str();
    if (s.size() > 13) s.resize(13);
    return s;
}

// Draws with the fixed position and the current colours. RATEMETER_BARGRAPH takes everything by
// non-const reference, so the constants are copied into variables first. The new full scale goes
// back to the caller through full_scale.
void bar(std::int32_t value, std::int32_t drawn, std::int32_t& full_scale) {
    std::int32_t x = kBarX, y = kBarY, length = kBarLength, ratio = kBarRatio;
    std::int32_t viewport = 0;
    StatusCode status = 0;
    WIN_VIEWPORT(kWinImage, viewport, status);
    std::int32_t fg = V_COLOR_WINFG(), bg = V_COLOR_WINBG(), border = V_COLOR_BORDER();
    std::int32_t a = kBarTextSize, b = kBarTextSize;
    RATEMETER_BARGRAPH(value, x, y, length, ratio, viewport, fg, bg, border, a, b, drawn,
                       full_scale);
}

}  // namespace

RatemeterServices& ratemeter_services() { return g_services; }

void ratemeter_reset() {
    g_services = default_services();
    g_labelled = -1;
    param_table_fill(params(), kRows);
}

RatemeterPlan ratemeter_plan(float T, float I) {
    // An interval of 0 means one read-out over the whole time, and avoids the division by zero.
    if (I == 0.0F) return {1, T};
    const float ratio = T / I;  // single precision: 1 / 0.4 is 2.5 and rounds to 3
    // At least one read-out, never longer than the whole time: T 0.1 with I 0.5 gives a ratio of
    // 0.2, which rounds to 0, and the plan becomes one read-out of 0.1 s. T 1 with I 0.4 gives
    // three of 0.4 s.
    return {std::max(1, round_int(static_cast<double>(ratio))), std::min(T, I)};
}

std::int32_t ratemeter_full_scale(std::int32_t value, std::int32_t full_scale) {
    const float v = static_cast<float>(value);
    const float F = static_cast<float>(full_scale);
    std::int32_t result = full_scale;
    // The scale changes only when the value exceeds it or falls below 5 percent of it. With a
    // scale of 1000, a count of 60 keeps it, while 40 asks for a nice number from 80.
    if (v > F || v < 0.05F * F) {
        float nice = 0.0F;
        PLT_NICE_NUMBER(2.0F * v, 1, nice);
        const double d = static_cast<double>(nice);
        // Clamped before the cast, because converting a double outside the integer's range is
        // undefined. A result that is not finite takes the largest scale.
        result = std::isfinite(d) ? static_cast<std::int32_t>(
                                        std::clamp(std::ceil(d), -2147483648.0,
                                                   static_cast<double>(kMaxFullScale)))
                                  : kMaxFullScale;
    }
    // Keeps the scale positive, as ratemeter_fill_height divides by it.
    return std::max(result, 2);
}

// The height of the filled part, in rows from the bottom. For value 500, length 384 and scale 1000
// it is 500 * 383 / 1000 = 191.5, rounded to 192. The result is capped at length - 1; a negative
// value gives a negative height, which the caller raises to 0.
std::int32_t ratemeter_fill_height(std::int32_t value, std::int32_t length,
                                   std::int32_t full_scale) {
    if (full_scale <= 0 || length <= 1) return 0;
    // In 64 bits, since a large count times 383 overflows 32.
    const std::int64_t num = static_cast<std::int64_t>(value) * (length - 1);
    // nearest(num / F) in integers, halves away from zero
    const std::int64_t F = full_scale;
    // Integer division cuts towards zero, so the negative case is worked out on the positive
    // number and its sign put back.
    const std::int64_t q = num >= 0 ? (2 * num + F) / (2 * F) : -((-2 * num + F) / (2 * F));
    return static_cast<std::int32_t>(std::min<std::int64_t>(q, length - 1));
}

std::int32_t ratemeter_tick_rise(std::int32_t k, std::int32_t length) {
    // Adding 5 rounds to the nearest row: for length 384 the first tick rises 38 and the fifth
    // 192.
    return (k * length + 5) / 10;
}

void RATEMETER_BARGRAPH(std::int32_t& value, std::int32_t& x, std::int32_t& y,
                        std::int32_t& length, std::int32_t& ratio, std::int32_t& viewport,
                        std::int32_t& foreground, std::int32_t& background,
                        std::int32_t& border, std::int32_t& text_a, std::int32_t& text_b,
                        std::int32_t& drawn, std::int32_t& full_scale) {
    const std::int32_t L = length;
    // The bar's width; a ratio of 0 gives width 0 rather than a division by zero.
    const std::int32_t t = ratio != 0 ? round_int(static_cast<double>(L) / ratio) : 0;
    V_PUSH();
    V_SET_DRAW_MODE(0);
    V_SET_WMASK(-1);
    StatusCode status = 0;
    V_SELECT(viewport, status);
    V_SET_COLOR(foreground);
    V_SET_BACKGROUND(background);

    // Must come before the fill height, which is measured against the new scale.
    full_scale = ratemeter_full_scale(value, full_scale);
    const std::int32_t f = ratemeter_fill_height(value, L, full_scale);

    // The fill stays two pixels inside the frame. With L 384 and f 192, the filled part is the 190
    // rows from y + 192 and the empty part the 190 rows from y + 2, so the two meet without a gap.
    const std::int32_t filled = std::min(std::max(f - 2, 0), L - 4);
    if (filled > 0) {
        // V_CLEAR paints in the background colour, so the foreground is made the background for
        // the filled part and the real one is put back afterwards.
        V_SET_BACKGROUND(foreground);
        V_CLEAR(x + 2, y + L - f, t - 4, filled);
    }
    V_SET_BACKGROUND(background);
    const std::int32_t empty = std::min(std::max(L - f - 2, 0), L - 4);
    if (empty > 0) V_CLEAR(x + 2, y + 2, t - 4, empty);

    // The frame and ticks are drawn once; later calls repaint only the inside and the texts.
    if (drawn == 0) {
        V_SET_LINE_STYLE(-1, 1);  // solid
        V_SET_COLOR(border);
        V_RECT(x, y, t, L);
        const std::int32_t b = std::max(2, t / 20);
        for (std::int32_t k = 1; k <= 9; ++k) {
            // The middle tick is twice as long as the others: for width 77, b is 3 and the fifth
            // tick 6.
            const std::int32_t len = k == 5 ? 2 * b : b;
            const std::int32_t yk = y + L - 1 - ratemeter_tick_rise(k, L);
            V_LINE(x - len + 1, yk, x, yk);
        }
    }

    V_SET_COLOR(foreground);
    V_SET_BACKGROUND(0);
    V_SET_TEXT_SIZE(text_a, text_b, 0);
    std::int32_t w = 0, h = 0, d = 0;
    V_TEXT_EXTENT("M", w, h, d);
    const std::int32_t xl = x + t + std::max(1, w / 2);
    // The scale's label is redrawn only when it changed or the bar is new; the count below it is
    // redrawn on each call.
    if (drawn == 0 || full_scale != g_labelled) V_TEXT_OPAQUE(xl, y, grouped(full_scale), -1, 0);
    V_TEXT_OPAQUE(xl, y + L / 2, grouped(value), -1, 0);
    g_labelled = full_scale;
    V_POP();
}

// Runs the measurement and returns the status of the last read-out. With T at 0 or below nothing
// is measured and the result is 0.
StatusCode RATEREQ(std::int32_t mode, float T, float I, std::int32_t shutter) {
    (void)mode;
    CMD_SHOW_MESSAGE("Ratemeter (press Esc to exit) ...");
    StatusCode status = 0;
    WIN_SELECT(kWinImage, status);
    std::int32_t w = 0, h = 0, d = 0;
    V_TEXT_EXTENT("M", w, h, d);
    EV_FLUSH();
    const std::int32_t N = system_config().frame_size;
    double mark = seconds_now();
    StatusCode r = 0;

    if (T > 0.0F) {
        const RatemeterPlan plan = ratemeter_plan(T, I);
        const std::int32_t n = plan.count;
        const float s = plan.seconds;
        float A = 0.0F, E = 0.0F, e = 0.0F;
        std::int32_t M = 0, c = 0, flags = 0, poll = 0, key = -1, scan = 0, brk = 0;
        std::int32_t full_scale = 2;
        // Declared outside the loop because the closing debug line prints it; it is n + 1 when the
        // loop runs to its end.
        std::int32_t i = 1;

        // The 0 for drawn makes this call draw the frame and ticks; the calls in the loop pass 1.
        bar(0, 0, full_scale);
        StatusCode ignored = 0;
        if (shutter != 0) GC_SHUTTER(1, ignored);
        GC_ENABLE_DETECTOR(ignored);
        ManualSettings settings{};
        GONIOMETER_MANUAL_SETTINGS(settings);
        GONIOMETER_MANUAL_SEND(settings);

        for (i = 1; i <= n; ++i) {
            if (DBG_LEVEL() > 0) {
                char line[96];
                std::snprintf(line, sizeof line, "Calling DET_RATEMETER %g 0 %d",
                              static_cast<double>(s), N);
                console(line);
                mark = seconds_now();
            }
            // e goes in holding the time requested so far and is then summed into E, which only
            // the debug line shows.
            e = A;
            g_services.read_out(s, N, c, flags, e, r);
            bar(c, 1, full_scale);
            // A adds up the requested seconds, not the measured ones, and it is what decides when
            // T is reached.
            A += s;
            E += e;
            if (DBG_LEVEL() > 0) {
                char line[96];
                std::snprintf(line, sizeof line, "DET_RATEMETER done at %g", seconds_now() - mark);
                console(line);
            }
            if (DBG_LEVEL() >= 4) {
                char line[96];
                std::snprintf(line, sizeof line, "DET_RATEMETER exit -- alrmflag,ier= %d %d %d",
                              flags, r, r);
                console(line);
            }
            M = std::max(M, c);
            StatusCode ws = 0;
            readout_panel_begin(false, ws);
            if (ws == 0) {
                READOUT_INT("Last Cnt", c, 0, 2 * h);
                READOUT_INT("Max. Cnt", M, 0, 3 * h);
            }
            V_POP();

            // Either of the two bits in mask 6 ends the measurement, as does reaching the
            // requested time.
            if (A >= T || (flags & 6) != 0) break;
            GC_POLL(poll);
            // The flag is read by setting it to 0 and then putting the old value back, so this
            // check leaves it as it was.
            scan = SET_SCAN_FRAME_FLAG(0);
            SET_SCAN_FRAME_FLAG(scan);
            if (poll != -1 && scan != 0) break;
            brk = CMD_CHECK_INTERRUPT();
            if (brk != 0) break;
            if (LOG_ACTIVE()) {
                char line[96];
                std::snprintf(line, sizeof line, "!> Ratemeter counts:%16d", c);
                LOG_WRITE(FixedText<64>(line).view(), 0);
            }
            // Keys are looked at only when more than one read-out is planned, and only between
            // read-outs, so Esc takes effect after the current one.
            if (n > 1) {
                key = g_services.inkey();
                if (key == kKeyEsc) break;
            }
        }

        // The loop is left only by break or by running out, so control gets here each time. A
        // return inside the loop would skip closing the shutter and disabling the detector.
        if (shutter != 0) GC_SHUTTER(0, ignored);
        GC_DISABLE_DETECTOR(ignored);
        if (DBG_LEVEL() >= 4) {
            char line[256];
            std::snprintf(line, sizeof line,
                          "RATEREQ done: %d %d %d %d %d %d %d %d %d %g %g %g %g %g", poll, key,
                          scan, brk, flags, r, r, i, n, static_cast<double>(s),
                          static_cast<double>(T), static_cast<double>(A),
                          static_cast<double>(E), static_cast<double>(e));
            console(line);
        }
    }
    if (DBG_LEVEL() > 0) {
        char line[96];
        std::snprintf(line, sizeof line, "RATEREQ done at %g", seconds_now() - mark);
        console(line);
    }
    CMD_SHOW_MESSAGE(" ");
    return r;
}

StatusCode RATEMETER_COMMAND(std::int32_t& mode) {
    ParamTable<kEntries>& t = params();
    CMD_SET_DIALOG_TITLE("RATEMETER Options");
    ParamBlock block = t.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(mode, block, status);
    // Returns before anything is logged, measured or recorded.
    if (status != 0) return status;
    const float T = t.numbers[0];
    const float I = t.numbers[1];
    // The yes/no answer arrives as a number; any value that does not round to 0 works the shutter.
    const std::int32_t shutter = round_int(static_cast<double>(t.numbers[2]));

    if (LOG_ACTIVE()) {
        LOG_WRITE("!>", 0);
        FixedText<8> date, time;
        TIME_DATE_STRING(0, 0, 0, date);
        TIME_CLOCK_STRING(-1, 0, 0, time);
        const std::string line = "!> RATEMETER Statistics:  " + std::string(date.view()) + "  " +
                                 std::string(time.view());
        LOG_WRITE(FixedText<80>(line).view(), 0);
    }

    status = RATEREQ(mode, T, I, shutter);
    if (status != 0) return status;

    // Reached only after a successful measurement, so a failed command does not enter the script.
    if (LOG_SCRIPT_IS_ON())
        CMD_RECORD_COMMAND("RATEMETER ", static_cast<std::int32_t>(kEntries), t.names, t.values, t.flags);
    return 0;
}

}  // namespace drav
