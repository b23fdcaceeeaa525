// The graph-file plotter: draws a text file of "x y" data lines and "!@!"
// directive lines (or the same language from lines in memory) into the
// current viewport.
//
// The language, line by line (a line is read with up to 132 characters):
//   - a first character A-Z (either case) is an error: the plotter stops with
//     status -1;
//   - "!@!" starts a directive named by the 4th character (either case);
//     "!@!!" and "!@!;" are comments, an unknown letter makes a data line;
//   - "!" or ";" first: a comment; anything else: a data line, "x y" read
//     free-form (blanks, commas, TABs); numbers missing at the end of the
//     line keep the values of the data line before (0 at the start of a
//     call), so a blank line repeats the previous point; a line that does not
//     read as numbers is skipped.
//
//   X text  x-axis title (characters 5-84)       Y text  y-axis title
//   G c     "0", "N", "n": no grid, else dashed   M c     point marker (blank: none visible)
//   N       the next plot starts a new graph      C i i   text size of annotations
//   L x1 y1 x2 y2  axis limits of the next new graph (max <= min: from the data)
//   V x1 y1 x2 y2  rectangle of the next new graph, fractions of the viewport
//                  (x from the left, y from the bottom)
//   A x y text     text at once, lower-left corner at the viewport fraction
//   S c     "D": dashed, "0"/"N": markers only, else solid (width 2); sets
//           the line style at once
//   P       plot the points gathered so far
//   Dc a b c d     at once: c = D dot, L line, B box, E ellipse
//   E a b c d      erase a rectangle (V_CLEAR)
//
// Points are gathered in the caller's work array and drawn by PLT_XY_PLOT
// after a line whose 4th character is "P" (or at the end of the input): the
// first plot of a call, and the first after an N directive, draws a new
// graph; later ones draw further curves into the same axes.  Settings start
// at their defaults at every call and live only during it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "support/text.h"

namespace drav {

// Longest line the plotter reads.
constexpr std::size_t kGraphLineLength = 132;

// Draw the graph file named by file (default spec "*.dat"), read through a
// line-reader channel that is closed again on every path; a last line
// without a line feed is interpreted like any other.  work holds the
// gathered points as (x, y) pairs: at most work_bytes / 8 points, and no
// more than work holds.  line_count: the lines taken, on a failure the
// number of the line that failed.  status: 0; -1 for a line starting with a
// letter; 2064 for directive arguments that are not numbers; the line
// reader's status when the file cannot be opened, read or closed.  The
// caller selects the viewport and colours and brackets the call with
// V_PUSH/V_POP; the line style is left solid, width 1.
void GRF_PLOT_FILE(TextIn file, std::span<float> work, std::int32_t work_bytes,
                   std::int32_t& line_count, StatusCode& status);
// What the last plot found wrong with the line it stopped at, in words ("a
// line may not begin with a letter (\"Xyz\")", "the arguments of !@!L are not
// numbers (\"1 x 2 3\")"); blank after a plot that read every line.
const std::string& grf_refusal();
// The same for the first `count` of lines (80 characters each, followed by
// blanks).
void GRF_PLOT_LINES(std::span<const FixedText<80>> lines, std::int32_t count,
                    std::span<float> work, std::int32_t work_bytes, std::int32_t& line_count,
                    StatusCode& status);

// ---- For tests ---------------------------------------------------------------------------

// One plot of the plotter, as handed to PLT_XY_PLOT.
struct GraphPlotCall {
    std::span<const float> pairs;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t n = 0;
    float x_min = 0.0F;
    float y_min = 0.0F;
    float x_max = 0.0F;
    float y_max = 0.0F;
    TextIn x_title;
    TextIn y_title;
    std::int32_t frame_width = 0;
    std::int32_t curve_width = 0;
    std::int32_t curve_style = 0;
    std::int32_t grid_style = 0;
    std::int32_t ticks = 0;
    TextIn marker;
    std::int32_t keep = 0;
};
// Where the plots go: PLT_XY_PLOT, unless a test records them.  Returns the
// previous sink; nullptr puts PLT_XY_PLOT back.
using GraphPlotSink = void (*)(const GraphPlotCall& call);
GraphPlotSink grf_set_plot_sink(GraphPlotSink sink);
// The plot sink back to PLT_XY_PLOT.
void graph_file_reset();

}  // namespace drav
