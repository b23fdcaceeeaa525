// The annotation list of POSTER: "!@!" lines of the graph-file language
// (ui/graph_file.h) that draw the annotations again, and the plot-text file
// they are saved to.
//
// Coordinates are fractions of the annotated area of W x H pixels: x' = x / W
// from the left, y' = (H - y) / H from the bottom, with x, y pixels from the
// area's top-left corner; every number is written F5.3 (five asterisks when
// it does not fit) and the numbers of a line are joined by commas.
//
// Main thread only: the list is a process-wide record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/err.h"
#include "support/text.h"

namespace drav {

constexpr std::int32_t kPosterMaxLines = 100;

struct PosterAnnotations {
    std::array<FixedText<80>, kPosterMaxLines> lines{};
    std::int32_t count = 0;
};
PosterAnnotations& poster_annotations();

// The four lines every POSTER session starts with (comment, whole-viewport
// graph rectangle, text size 1,1, solid lines).
void poster_start(PosterAnnotations& list);
// Append a line (cut to 80 characters); a full list has its last line
// replaced instead.
void poster_add(PosterAnnotations& list, std::string_view line);

// The annotated area, pixels.
struct PosterArea {
    double w = 512.0;
    double h = 512.0;
};

// "!@!dd" x',y'.
std::string poster_dot_line(const PosterArea& a, double x, double y);
// "!@!dl" x1',y1',x2',y2'.
std::string poster_line_line(const PosterArea& a, double x1, double y1, double x2, double y2);
// The rectangle spanned by two corners, either way round, as "!@!db" (box)
// or "!@!e" (cleared): left', top', w / W, 1 - h / H.
std::string poster_box_line(const PosterArea& a, bool cleared, double x1, double y1, double x2,
                            double y2);
// "!@!de" x1',y1',rx / W,ry / H with rx = |x2 - x1|, ry = |y2 - y1|.
std::string poster_ellipse_line(const PosterArea& a, double x1, double y1, double x2, double y2);
// "!@!ss" for solid (-1), "!@!sd" for dashed (any other style).
std::string poster_style_line(std::int32_t style);
// "!@!c" sx,sy.
std::string poster_size_line(std::int32_t sx, std::int32_t sy);
// "!@!a" x',y',text (lower-left corner; the text without trailing blanks).
std::string poster_text_line(const PosterArea& a, double x, double y, std::string_view text);

// The ends of the two barbs of an arrow with its tip at (x1, y1) and its
// shaft running to (x2, y2): at +45 and -45 degrees from the shaft
// direction, max(0.25 x shaft length, 5) long, pointing back along the
// shaft.  A shaft of length 0 takes the direction to the right.
struct PosterBarbs {
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
};
PosterBarbs poster_arrow_barbs(double x1, double y1, double x2, double y2);

// Save the list as a plot-text file, each line without its trailing blanks
// (a blank line as one blank).  append false: the file must not exist yet
// (ERR_IOSTAT of "cannot overwrite" otherwise, the file untouched).  append
// true: the lines go after those of an existing file (a last line without
// its line feed is ended first), or into a new one.  The file is written
// beside and renamed over, so a failure leaves an old file as it was.
// screen_mode, when 0 to 2 (ui/screen_areas.h), names the screen the
// annotations were drawn over in a comment after the list's first line
// (poster_screen_line).
StatusCode poster_write_file(TextIn name, const PosterAnnotations& list, bool append,
                             std::int32_t screen_mode = -1);

// The comment that names the plot annotations were drawn over: "!@!! Drawn
// over the peaks plot" or "... the PLOTS plot"; empty for another screen
// mode (a frame's annotations name nothing).
std::string poster_screen_line(std::int32_t screen_mode);
// The screen mode the comment line names, or -1.
std::int32_t poster_screen_of_line(std::string_view line);
// The screen mode a file's annotations were drawn over, by such a comment
// among its first 8 lines; -1 when none names one (or the file cannot be
// read).
std::int32_t poster_file_screen(TextIn name);

// Empty list (tests).
void poster_annotations_reset();

}  // namespace drav
