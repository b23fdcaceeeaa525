// Colour tables, the contrast stretch and the colour bar.
#include "display/colour_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "display/display_services.h"
#include "display/display_state.h"
#include "shell/cmd_support.h"
#include "shell/slam.h"
#include "support/file_bound.h"
#include "support/iopen.h"
#include "support/recio.h"
#include "support/rounding.h"
#include "ui/brk.h"
#include "ui/ev_read.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr std::int32_t kTableEntries = 256;
constexpr std::int32_t kContrastWithoutMouse = 2;
constexpr std::string_view kContrastPrompt =
    "Move mouse horiz to change contrast; vert to change brightness. ENTER=Quit; ESC=Reset.";

// Event types and the redraw flags of the keypad-cursor reader.
constexpr std::int32_t kEventMoved = 2;
constexpr std::int32_t kEventReleased = 4;
constexpr std::int32_t kFlagsKeepAngles = 256;

std::string trimmed(TextIn text) { return std::string(text_trim(text)); }

// The number of image levels: 2^(planes - 2) of the current viewport.
std::int32_t image_levels() {
    std::int32_t inuse = 0, x = 0, y = 0, w = 0, h = 0, background = 0, depth = 8, fixed = 0;
    FixedText<80> title;
    V_INQUIRE(-1, inuse, x, y, w, h, background, depth, fixed, title.span());
    return 1 << std::clamp(depth - 2, 0, 6);
}

bool viewport_open(std::int32_t viewport, std::int32_t& w, std::int32_t& h) {
    std::int32_t inuse = 0, x = 0, y = 0, background = 0, depth = 8, fixed = 0;
    FixedText<80> title;
    V_INQUIRE(viewport, inuse, x, y, w, h, background, depth, fixed, title.span());
    return inuse != 0;
}

void set_entry(std::span<std::uint8_t> table, std::int32_t k, std::int32_t r, std::int32_t g,
               std::int32_t b) {
    const std::size_t at = static_cast<std::size_t>(k) * 3;
    if (at + 3 > table.size()) return;
    table[at] = static_cast<std::uint8_t>(r & 0xFF);
    table[at + 1] = static_cast<std::uint8_t>(g & 0xFF);
    table[at + 2] = static_cast<std::uint8_t>(b & 0xFF);
}

// The stretch between positions a and b (held to the window), into the
// palette and the window; the redraw of the current slot on a display
// without a palette.  Positions 0 and n - 1 leave the table as it is.
void stretch_between(std::int32_t& a, std::int32_t& b, std::span<const std::uint8_t> table,
                     std::int32_t n, std::span<std::uint8_t> palette) {
    b = std::max(std::min(b, n + n / 4), 1);
    a = std::max(std::min(a, b - 1), 0);
    IMG_STRETCH_PALETTE(table, n, a, b, palette);
    V_LOAD_COLORS(palette, 0, n);
    if (V_NO_PALETTE() == 0) return;
    const std::int32_t slot = display_state().current_slot;
    if (slot < 1 || slot > kDisplaySlots) return;  // nothing on the screen to redraw
    const DisplaySlot& s = display_slots().slot[static_cast<std::size_t>(slot - 1)];
    const DisplayCentre c = display_slot_centre(s, slot);
    const std::size_t i = static_cast<std::size_t>(slot - 1);
    DISPLAY_FRAME_WITH_BACKGROUND(kFlagsKeepAngles, "$frame", slot - 1, display_state().lower[i],
                                  display_state().upper[i], c.x, c.y, c.magnification, " ", "-n",
                                  0.0F, DISPLAY_LOG_SCALE_ON());
}

// The stretch of the pointer's centre c and width w.
void apply_stretch(std::int32_t& a, std::int32_t& b, std::int32_t c, std::int32_t w,
                   std::span<const std::uint8_t> table, std::int32_t n,
                   std::span<std::uint8_t> palette) {
    b = c + w / 2;
    a = c - w / 2;
    stretch_between(a, b, table, n, palette);
}

}  // namespace

void IMG_DEFAULT_LUT(std::span<std::uint8_t> table) {
    display_service_note("IMG_DEFAULT_LUT()");
    const std::int32_t n = ncolors;
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t r = std::min(255, 255 * k / (n / 4 - 1));
        const std::int32_t g = std::clamp(383 * (k - n / 3) / (n - n / 3 - 1), 0, 255);
        const std::int32_t b = std::max(0, 255 * (k - 3 * n / 4) / (n - 3 * n / 4 - 1));
        set_entry(table, k, r, g, b);
    }
    for (std::int32_t k = n; k < kTableEntries; ++k) set_entry(table, k, 255, 255, 255);
    V_LOAD_COLORS(table, 0, kTableEntries);
}

void IMG_READ_LUT(TextIn file, TextIn dflt, std::span<std::uint8_t> table, StatusCode& status) {
    display_service_note("IMG_READ_LUT(" + trimmed(file) + "," + trimmed(dflt) + ")");
    if (display_service_calls().read_lut_status) {
        status = *display_service_calls().read_lut_status;
        return;
    }
    std::int32_t w = 0, h = 0;
    if (!viewport_open(1, w, h)) {
        status = kViewportNotOpen;
        return;
    }
    StatusCode open_status = 0;
    const std::int32_t unit = IOPEN(file, dflt, "OLD", "SEQUENTIAL", "FORMATTED", 0, 0, open_status);
    if (unit < 0) {
        status = open_status;
        return;
    }
    // Two title lines and a line for each entry.
    if (const StatusCode refused =
            file_unit_refuse_longer(unit, file, file_text_bound(kTableEntries + 2), "a colour table");
        refused != 0) {
        StatusCode ignored = 0;
        IOPEN_CLOSE(unit, ignored);
        status = refused;
        return;
    }
    FixedText<80> title;
    int iostat = rio_read_line(unit, title.span());
    std::int32_t lines = iostat == 0 ? 1 : 0;
    if (iostat == 0) iostat = rio_read_line(unit, title.span());
    if (iostat == 0) ++lines;
    // One record a line.  The first line that does not hold a colour fails
    // the whole read, also when later ones read: its line is named with
    // what is wrong with it.
    int failed = iostat;
    std::string words;
    if (iostat == kIoEndOfFile)
        words = lines == 0 ? std::string("is empty") : "ends after line " + std::to_string(lines) + ", in its titles";
    std::array<std::int32_t, 3> rgb{};
    std::array<std::int32_t, 3> kept{};
    std::int32_t records = 0;
    for (std::int32_t k = 0; k < kTableEntries; ++k) {
        // After the file ends every further read fails the same way.
        if (iostat != kIoEndOfFile) {
            std::string why;
            iostat = rio_read_int_record(unit, rgb, why);
            if (iostat != kIoEndOfFile) ++lines;
            if (iostat == 0) {
                ++records;
                // A value outside 0..255 is no colour: the record is refused
                // as an unreadable one is, and the values before it stay.
                for (const std::int32_t v : rgb) {
                    if (v >= 0 && v <= 255) continue;
                    why = std::to_string(v) + " is no colour value (0 to 255)";
                    iostat = kIoInputConversion;
                    break;
                }
            }
            if (iostat != 0 && iostat != kIoEndOfFile) rgb = kept;
            if (failed == 0 && iostat != 0) {
                failed = iostat;
                words = iostat == kIoEndOfFile
                            ? "ends after line " + std::to_string(lines) + ": " + std::to_string(records) +
                                  " of the " + std::to_string(kTableEntries) + " colour lines"
                            : "line " + std::to_string(lines) + (why.empty() ? " unreadable" : ": " + why);
            }
            if (iostat == 0) kept = rgb;
        }
        set_entry(table, k, rgb[0], rgb[1], rgb[2]);
    }
    // A line after the last colour would be dropped without a word: the
    // table is refused naming it, as a line short is.
    if (failed == 0) {
        FixedText<80> more;
        while ((iostat = rio_read_line(unit, more.span())) == 0 && text_trim(more.view()).empty()) ++lines;
        if (iostat == 0) {
            failed = kIoInputConversion;
            words = "line " + std::to_string(lines + 1) + ": more than the " + std::to_string(kTableEntries) +
                    " colour lines a table holds";
        }
    }
    V_LOAD_COLORS(table, 0, kTableEntries);
    StatusCode close_status = 0;
    IOPEN_CLOSE(unit, close_status);
    status = failed != 0 ? ERR_IOSTAT(failed) : close_status;
    if (failed != 0) err_note_status_words(status, words);
}

void IMG_STRETCH_PALETTE(std::span<const std::uint8_t> table, std::int32_t n, std::int32_t lower,
                         std::int32_t upper, std::span<std::uint8_t> palette) {
    n = std::clamp(n, 0, kTableEntries);
    const std::int64_t d = std::max<std::int64_t>(static_cast<std::int64_t>(upper) - lower, 1);
    const float step = static_cast<float>(n - 1) / static_cast<float>(d);
    float p = 1.0F - static_cast<float>(lower) * step;
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t t = n;
        if (!(p < static_cast<float>(n))) {
            t = n;
        } else if (!(p > 1.0F)) {
            t = 1;
        } else {
            t = std::clamp(static_cast<std::int32_t>(p), 1, n);
        }
        const std::size_t from = static_cast<std::size_t>(t - 1) * 3;
        const std::size_t to = static_cast<std::size_t>(i) * 3;
        if (from + 3 <= table.size() && to + 3 <= palette.size())
            std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(from), 3,
                        palette.begin() + static_cast<std::ptrdiff_t>(to));
        p += step;
    }
}

void IMG_ADJUST_CONTRAST(std::int32_t& lower, std::int32_t& upper,
                         std::span<const std::uint8_t> table, std::int32_t n,
                         std::int32_t interactive, std::span<std::uint8_t> palette) {
    std::int32_t a = lower;
    std::int32_t b = upper;
    std::int32_t c = static_cast<std::int32_t>((static_cast<std::int64_t>(a) + b + 1) / 2);
    std::int32_t w = static_cast<std::int32_t>(static_cast<std::int64_t>(b) - a + 1);
    if (interactive != 0) {
        EV_CLIP_POINTER(1, 1, 0, n + n / 4, n);
        EV_SHOW_POINTER(1, 0, 0, 0, 0);
        EV_SET_POINTER(w, n - c);
    }
    // The positions given, as they are (their centre and width would move
    // an odd span by one).
    stretch_between(a, b, table, n, palette);
    lower = a;
    upper = b;
    if (interactive == 0) return;

    std::int32_t x = w;
    std::int32_t y = n - c;
    while (break_flag().value.load() == 0) {
        std::int32_t type = 0, code = 0, ignored = 0;
        EV_KEYPAD_CURSOR(0.0F, type, code, x, y, ignored);
        if (break_flag().value.load() != 0) break;
        if (type == kEventMoved) {
            c = n - y;
            w = x;
            EV_FLUSH();
            apply_stretch(a, b, c, w, table, n, palette);
        } else if (type == kEventReleased) {
            if ((code & 1) == 0) {  // right or middle button, ESC: the table unstretched
                a = 0;
                b = n - 1;
                stretch_between(a, b, table, n, palette);
            }
            break;
        }
        lower = a;
        upper = b;
    }
    lower = a;
    upper = b;
    EV_CLIP_POINTER(0, 0, 0, 0, 0);
}

bool contrast_without_mouse(std::int32_t mode) {
    if (mode == kContrastWithoutMouse) return true;
    FixedText<80> value;
    float number = 0.0F;
    const int lo = SLAM_GET_ITEM("/LO", value.span(), number);
    const int hi = SLAM_GET_ITEM("/HI", value.span(), number);
    return lo == 2 && hi == 2;
}

StatusCode CONTRAST_ADJUST(std::int32_t mode, std::int32_t& lower, std::int32_t& upper) {
    display_service_note("CONTRAST_ADJUST(" + std::to_string(mode) + "," + std::to_string(lower) +
                         "," + std::to_string(upper) + ")");
    const std::int32_t n = image_levels();
    double o = 0.0;
    float s = 1.0F;
    const DisplayState& ds = display_state();
    const std::int32_t slot = ds.current_slot;
    if (slot >= 1 && slot <= kDisplaySlots) {
        const std::size_t i = static_cast<std::size_t>(slot - 1);
        o = ds.lower[i];
        // The slot's own limits are positions 0 and n - 1, where the stretch
        // leaves the table as it is: its lowest and highest colours are the
        // bar's ends.
        const std::int64_t range = static_cast<std::int64_t>(ds.upper[i]) - ds.lower[i];
        s = static_cast<float>(n - 1) / static_cast<float>(std::max<std::int64_t>(range, 1));
    }
    std::int32_t a = round_int((static_cast<double>(lower) - o) * s);
    std::int32_t b = round_int((static_cast<double>(upper) - o) * s);
    b = std::max<std::int32_t>(b, a == INT32_MAX ? a : a + 1);

    const bool interactive = !contrast_without_mouse(mode);
    if (interactive) CMD_SHOW_MESSAGE(kContrastPrompt);
    V_PUSH();
    StatusCode status = 0;
    WIN_SELECT(kWinImage, status);
    IMG_ADJUST_CONTRAST(a, b, ColourLut, n, interactive ? 1 : 0, DisplayPalette);
    V_POP();
    // Only the prompt is taken away: a stretch without the mouse leaves the
    // caller's line (a collection's key hint) as it is.
    if (interactive) CMD_SHOW_MESSAGE(" ");
    if (interactive) {
        lower = round_int(a / static_cast<double>(s) + o);
        upper = round_int(b / static_cast<double>(s) + o);
    }
    return 0;
}

std::int32_t colour_bar_divisor(std::int32_t upper) {
    if (upper <= 100000) return 1;
    if (upper <= 1000000) return 100;
    if (upper <= 10000000) return 1000;
    if (upper <= 100000000) return 10000;
    return 100000;
}

std::string colour_bar_label(std::int64_t value, std::int32_t divisor) {
    const std::int64_t shown = value / std::max(divisor, 1);
    std::string text = shown >= -9999 && shown <= 99999 ? std::to_string(shown) : "*****";
    if (divisor > 1) text += "*";
    return text;
}

std::int64_t colour_bar_value(std::int32_t lower, std::int32_t upper, std::int32_t j,
                              std::int32_t n, std::int32_t log) {
    const double frac = n > 1 ? static_cast<double>(j) / (n - 1) : 0.0;
    double value = 0.0;
    if (log == 0) {
        const double L = lower;
        const double H = upper;
        value = L + std::round((H - L) * frac);
    } else {
        const std::int32_t l1 = std::max(lower, 1);
        const std::int32_t ratio = upper / l1;
        value = std::round(l1 * std::pow(static_cast<double>(ratio), frac));
    }
    if (value >= 9.0e18) return INT64_MAX;
    if (value <= -9.0e18) return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

std::vector<ColourBarLabel> colour_bar_labels(std::int32_t lower, std::int32_t upper,
                                              std::int32_t n, std::int32_t log) {
    const std::int32_t d = colour_bar_divisor(upper);
    std::vector<ColourBarLabel> labels;
    // A narrow range gives neighbouring labels the same value: each is
    // written once, at its lowest level.
    auto add = [&](std::int32_t j, std::int32_t at) {
        std::string text = colour_bar_label(colour_bar_value(lower, upper, j, n, log), d);
        if (!labels.empty() && labels.back().text == text) return;
        labels.push_back({at, std::move(text)});
    };
    // The top label stands over the three top levels and says what the
    // topmost one shows.
    const std::int32_t top = std::max(n - 3, 0);
    for (std::int32_t j = 0; j + 3 <= top; j += 5) add(j, j);
    if (n > 0) add(n - 1, top);
    return labels;
}

std::int32_t colour_bar_label_colour(std::span<const std::uint8_t> palette, std::int32_t level,
                                     std::int32_t n) {
    // A label stands over its own level and the two above it: black on
    // what is light there, white on what is dark (by luminance).
    double sum = 0.0;
    int count = 0;
    for (std::int32_t k = level; k <= level + 2 && k < n; ++k) {
        const auto at = static_cast<std::size_t>(std::max(k, 0)) * 3;
        if (at + 2 >= palette.size()) break;
        sum += 0.2126 * palette[at] + 0.7152 * palette[at + 1] + 0.0722 * palette[at + 2];
        ++count;
    }
    const double luminance = count > 0 ? sum / count : 0.0;
    return luminance >= 128.0 ? V_COLOR_BLACK() : V_COLOR_WHITE();
}

void IMG_DRAW_COLOR_BAR(std::int32_t viewport, std::int32_t lower, std::int32_t upper,
                        StatusCode& status) {
    display_service_note("IMG_DRAW_COLOR_BAR(" + std::to_string(viewport) + "," +
                         std::to_string(lower) + "," + std::to_string(upper) + ") slot " +
                         std::to_string(display_state().current_slot));
    IMG_DRAW_COLOR_BAR_LOG(viewport, lower, upper, status, 0);
}

void IMG_DRAW_COLOR_BAR_LOG(std::int32_t viewport, std::int32_t lower, std::int32_t upper,
                            StatusCode& status, std::int32_t log) {
    V_PUSH();
    V_SET_WMASK(-1);
    std::int32_t vw = 0, vh = 0;
    if (!viewport_open(viewport, vw, vh)) {
        status = kViewportNotOpen;
        V_POP();
        return;
    }
    StatusCode selected = 0;
    V_SELECT(viewport, selected);
    const std::int32_t n = image_levels();
    std::int32_t tw = 0, t = 0, td = 0;
    V_TEXT_EXTENT("-65535", tw, t, td);
    const std::int32_t width = std::max(vw, 1);
    const std::int32_t band = (vh - 3 * t) / n;

    DisplayState& ds = display_state();
    if (ds.current_slot >= 1 && ds.current_slot <= kDisplaySlots) {
        const std::size_t i = static_cast<std::size_t>(ds.current_slot - 1);
        ds.lower[i] = lower;
        ds.upper[i] = upper;
    }
    V_SET_DRAW_MODE(0);
    const std::vector<ColourBarLabel> labels = colour_bar_labels(lower, upper, n, log);
    std::size_t next = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        V_SET_BACKGROUND(i);
        V_CLEAR(0, vh - t - (i + 1) * band, width, band);
        if (next >= labels.size() || labels[next].level + 2 != i) continue;
        const std::int32_t j = labels[next].level;
        const std::string& text = labels[next++].text;
        // The bands take their colours from the palette, which a contrast
        // stretch changes after the labels are drawn: each label is edged
        // in the other of black and white, so that it reads on any colour.
        const std::int32_t ink = colour_bar_label_colour(DisplayPalette, j, n);
        const std::int32_t x = width / 2;
        const std::int32_t y = vh - t - j * band;
        V_SET_COLOR(ink == V_COLOR_BLACK() ? V_COLOR_WHITE() : V_COLOR_BLACK());
        for (const auto& [dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}})
            V_TEXT_TRANSPARENT(x + dx, y + dy, text, 0, -1);
        V_SET_COLOR(ink);
        V_TEXT_TRANSPARENT(x, y, text, 0, -1);
    }
    V_POP();
    status = 0;
}

}  // namespace drav
