/*
 * Turns pixel coordinates into "!@!" text lines, keeps such lines in a bounded list and writes
 * that list to a plot-text file. The line builders only return strings; a line becomes part of a
 * list when a caller hands it to poster_add. Saving may slip in a comment naming the screen drawn
 * over, and poster_file_screen later finds the mode from that comment, so writer and reader must
 * share the same prefix and name table.
 */
#include "patterns/poster_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "os/fs.h"
#include "os/oserror.h"
#include "patterns/raw_file.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/rdf.h"
#include "support/recio.h"
#include "support/str.h"

namespace drav {

namespace {

PosterAnnotations g_list;

// The numbers F5.3, joined by commas.
std::string numbers(std::initializer_list<double> values) {
    std::string out;
    for (double v : values) {
        if (!out.empty()) out += ',';
        out += str_fixed(v, 5, 3);
    }
    return out;
}

// An area without width or height gives 0 instead of a division by zero. With W = H = 512, x = 128
// gives 0.250 and y = 128 gives (512 - 128) / 512 = 0.750.
double fx(const PosterArea& a, double x) { return a.w > 0.0 ? x / a.w : 0.0; }
double fy(const PosterArea& a, double y) { return a.h > 0.0 ? (a.h - y) / a.h : 0.0; }

}  // namespace

PosterAnnotations& poster_annotations() { return g_list; }
void poster_annotations_reset() { g_list = PosterAnnotations{}; }

void poster_start(PosterAnnotations& list) {
    list = PosterAnnotations{};
    // The size and style lines must agree with the defaults in PosterSession (1,1 and -1), because
    // POSTER_TEXT records a size only when it differs from the session's.
    for (std::string_view l :
         {"!@!! POSTER annotations follow", "!@!v0.0,0.0,1.0,1.0", "!@!c1,1", "!@!ss"})
        poster_add(list, l);
}

void poster_add(PosterAnnotations& list, std::string_view line) {
    // count is a public field and is used as an index below, so it is forced into range first.
    // With 100 lines held, it drops to 99, slot 99 is overwritten and count returns to 100.
    list.count = std::clamp(list.count, 0, kPosterMaxLines);
    if (list.count == kPosterMaxLines) --list.count;
    list.lines[static_cast<std::size_t>(list.count)].set(line.substr(0, 80));
    ++list.count;
}

std::string poster_dot_line(const PosterArea& a, double x, double y) {
    return "!@!dd" + numbers({fx(a, x), fy(a, y)});
}

std::string poster_line_line(const PosterArea& a, double x1, double y1, double x2, double y2) {
    return "!@!dl" + numbers({fx(a, x1), fy(a, y1), fx(a, x2), fy(a, y2)});
}

std::string poster_box_line(const PosterArea& a, bool cleared, double x1, double y1, double x2,
                            double y2) {
    const double left = std::min(x1, x2), top = std::min(y1, y2);
    // The fourth number is 1 - h / H, not h / H. Corners (384, 256) and (128, 128) in a 512 x 512
    // area give 0.250,0.750,0.500,0.750: the height of 128 pixels is written as 1 - 0.250.
    const double w = std::abs(x2 - x1), h = std::abs(y2 - y1);
    return std::string(cleared ? "!@!e" : "!@!db") +
           numbers({fx(a, left), fy(a, top), a.w > 0.0 ? w / a.w : 0.0,
                    a.h > 0.0 ? 1.0 - h / a.h : 0.0});
}

std::string poster_ellipse_line(const PosterArea& a, double x1, double y1, double x2,
                                double y2) {
    // Unlike the box height, the vertical radius is a plain fraction: 128 of 512 pixels is written
    // as 0.250.
    return "!@!de" + numbers({fx(a, x1), fy(a, y1), a.w > 0.0 ? std::abs(x2 - x1) / a.w : 0.0,
                              a.h > 0.0 ? std::abs(y2 - y1) / a.h : 0.0});
}

std::string poster_style_line(std::int32_t style) { return style == -1 ? "!@!ss" : "!@!sd"; }

std::string poster_size_line(std::int32_t sx, std::int32_t sy) {
    return "!@!c" + std::to_string(std::clamp(sx, 1, 9)) + "," + std::to_string(std::clamp(sy, 1, 9));
}

std::string poster_text_line(const PosterArea& a, double x, double y, std::string_view text) {
    return "!@!a" + numbers({fx(a, x), fy(a, y)}) + "," + std::string(text_trim(text));
}

PosterBarbs poster_arrow_barbs(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double shaft = std::hypot(dx, dy);
    const double ux = shaft > 0.0 ? dx / shaft : 1.0;
    const double uy = shaft > 0.0 ? dy / shaft : 0.0;
    // The minimum takes over for shafts under 20 pixels. A tip at (100, 100) with the shaft ending
    // at (200, 100) has len 25, so the barbs end near (117.7, 117.7) and (117.7, 82.3).
    const double len = std::max(0.25 * shaft, 5.0);
    const double c = std::numbers::sqrt2 / 2.0;  // cos 45 = sin 45
    PosterBarbs b;
    b.ax = x1 + len * (c * ux - c * uy);
    b.ay = y1 + len * (c * ux + c * uy);
    b.bx = x1 + len * (c * ux + c * uy);
    b.by = y1 + len * (c * uy - c * ux);
    return b;
}

namespace {
constexpr std::string_view kDrawnOver = "!@!! Drawn over the ";
// By screen mode: a frame's annotations name nothing (GRAPH /FILE draws on
// the image screen anyway).
constexpr std::array<std::string_view, 3> kScreenNames{"", "peaks plot", "PLOTS plot"};
}  // namespace

std::string poster_screen_line(std::int32_t screen_mode) {
    if (screen_mode < 0 || screen_mode >= static_cast<std::int32_t>(kScreenNames.size()) ||
        kScreenNames[static_cast<std::size_t>(screen_mode)].empty())
        return {};
    return std::string(kDrawnOver) + std::string(kScreenNames[static_cast<std::size_t>(screen_mode)]);
}

std::int32_t poster_screen_of_line(std::string_view line) {
    line = text_trim(line);
    if (!line.starts_with(kDrawnOver)) return -1;
    const std::string_view name = line.substr(kDrawnOver.size());
    for (std::size_t i = 0; i < kScreenNames.size(); ++i)
        if (!name.empty() && name == kScreenNames[i]) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t poster_file_screen(TextIn name) {
    FixedText<256> message;
    StatusCode status = 0;
    const RdfChannel channel = RDF_OPEN(text_trim(name), "", message.span(), status);
    if (status != 0 || channel == 0) return -1;
    std::int32_t screen = -1;
    for (int i = 0; i < 8 && screen < 0; ++i) {
        FixedText<80> line;
        RDF_READ_LINE(channel, line.span(), 80, status);
        // Status -1 leaves the loop only after the line read with it has been checked.
        if (status != 0 && status != -1) break;
        screen = poster_screen_of_line(line.view());
        if (status == -1) break;
    }
    RDF_CLOSE(channel, status);
    return screen;
}

StatusCode poster_write_file(TextIn name, const PosterAnnotations& list, bool append,
                             std::int32_t screen_mode) {
    if (!append) {
        std::string full;
        detail::iopen_full_name(text_trim(name), " ", full);
        // Tested before raw_write_begin, so a refused save has begun no write.
        if (os_entry_exists(full)) {
            err_note_file_failure(full, "already exists");
            return ERR_IOSTAT(kIoCannotOverwrite);
        }
    }
    static constexpr std::array<std::string_view, 1> kAnyText{""};
    RawFileWrite write;
    StatusCode status = raw_write_begin(name, append, kAnyText, kWinAccessDenied, write);
    if (status != 0) return status;
    raw_keep(status, raw_write_after_last_line(write));
    std::string text;
    const std::int32_t n = std::clamp(list.count, 0, kPosterMaxLines);
    const std::string screen = poster_screen_line(screen_mode);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::string_view line = text_trim(list.lines[static_cast<std::size_t>(i)].view());
        text += line.empty() ? std::string_view(" ") : line;
        text += '\n';
        if (i == 0 && !screen.empty()) text += screen + '\n';
    }
    std::int64_t count = 0;
    if (status == 0)
        raw_keep(status, raw_write_bytes(write.handle,
                                         std::as_bytes(std::span(text.data(), text.size())), count));
    return raw_write_end(write, status, false);
}

}  // namespace drav
