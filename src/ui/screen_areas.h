// The sixteen screen areas, the screen modes and the whole-screen redraw.
//
// The screen is divided into 16 fixed areas, each a viewport opened at
// start-up and known by its window id 0..15:
//
//   0 whole client area          8 message line (the status line)
//   1 image area (512 x 512)     9 readout panel
//   2..5 image quadrants: lower  10 frame-information panel
//     left, lower right, upper   11 module panel
//     left, upper right          12 status panel
//   6 colour-scale strip         13 side panel
//   7 command line               14, 15 lower and upper image halves
//
// The areas are measured in the cells of the current font: cw x ch the cell
// of "0", w5 the width of "-0000", w7 of "9999999" (9 x 14 for any text
// before the window exists, 10 x 15 with the big font).
//
// Screen modes: 0 image display, 1 peaks plot, 2 plots.  In the plot modes
// the image planes are graph planes showing the configured graph colours.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "support/seam.h"
#include "support/text.h"

namespace drav {

constexpr std::int32_t kScreenAreas = 16;

// Status of WIN_CREATE_ALL when an area cannot be made ("Bad DRAV window ID").
constexpr StatusCode kBadWindowId = 1024;

enum WindowId : std::int32_t {
    kWinClient = 0,
    kWinImage = 1,
    kWinQuadLowerLeft = 2,
    kWinQuadLowerRight = 3,
    kWinQuadUpperLeft = 4,
    kWinQuadUpperRight = 5,
    kWinColourScale = 6,
    kWinCommandLine = 7,
    kWinMessageLine = 8,
    kWinReadout = 9,
    kWinFrameInfo = 10,
    kWinModulePanel = 11,
    kWinStatusPanel = 12,
    kWinSidePanel = 13,
    kWinImageLower = 14,
    kWinImageUpper = 15,
};

enum ScreenMode : std::int32_t { kScreenImage = 0, kScreenPeaks = 1, kScreenPlots = 2 };

// The program banner, the title of the main window (at most 104 characters).
constexpr std::string_view kProgramBanner =
    "DRAV: Small-Angle X-ray Scattering Area Detector System V4.1.16 (c) the DRAV developers";

struct ScreenAreaTable {
    std::array<std::int32_t, kScreenAreas> viewport{};  // 0 while not created
    std::int32_t screen_mode = kScreenImage;
    FixedText<132> redraw_text;  // shown on the message line by every redraw
};

ScreenAreaTable& screen_area_table();

// The services of other modules that the mode switch and the redraw call.
// They start as the program's own routines; tests replace them.
struct ScreenServices {
    std::function<StatusCode(std::int32_t mode, TextIn what, std::int32_t keep_graphics,
                             std::int32_t keep_image, std::int32_t quadrant)>
        clear_screen_data;
    std::function<StatusCode(std::int32_t mode)> apply_colours;
    std::function<StatusCode(std::int32_t flags, TextIn name, std::int32_t quadrant,
                             std::int32_t lower, std::int32_t upper, std::int32_t x,
                             std::int32_t y, std::int32_t magnification)>
        display_frame;
    std::function<StatusCode(std::int32_t flags, TextIn name, std::int32_t quadrant,
                             std::int32_t lower, std::int32_t upper, std::int32_t x,
                             std::int32_t y, std::int32_t magnification, TextIn background,
                             TextIn operation, float offset, std::int32_t log)>
        display_frame_with_background;
    std::function<std::int32_t()> log_scale_on;
    std::function<void(std::int32_t viewport, std::int32_t lower, std::int32_t upper,
                       StatusCode& status)>
        draw_colour_bar;
    std::function<StatusCode(std::int32_t mode, TextIn name, std::int32_t range,
                             std::int32_t quadrant)>
        trace_load_file;
    std::function<void()> trace_draw_header;
    std::function<StatusCode(std::int32_t mode, std::int32_t area, float x_min, float x_max,
                             float y_min, float y_max)>
        trace_draw_axes;
    // The last PLOTS plot drawn again on the plots screen; false when what
    // the screen shows is the curve itself (then it is drawn as a trace).
    std::function<bool(std::int32_t mode)> redraw_plots_curve;
    std::function<void()> panel_status_line;
    std::function<void(std::int32_t flags)> panel_positions_flags;
    std::function<void(std::int32_t state)> panel_shutter;
    std::function<void(std::int32_t& state, float& second)> shutter_status;
    std::function<void(TextIn text)> show_message;
};

ScreenServices& screen_services();
// The program's own routines, bound by the program's wiring
// (program/wiring.h); screen_services() starts from them.
inline Seam<ScreenServices()> screen_services_defaults_seam{"screen_services defaults"};

// What the redraw reads of the other subsystems, bound by the program's
// wiring: the frame width of the frame in memory (header item NCOLS, 0 when
// it does not read), and the curve in memory as last plotted.
inline Seam<std::int32_t()> screen_frame_columns_seam{"the frame in memory's NCOLS"};
struct ScreenTrace {
    std::int32_t present = 0;  // the lowest bit set: a curve is in memory
    std::int32_t plot_window = 0;
    std::array<float, 4> plot_limits{};  // x minimum, x maximum, y minimum, y maximum
};
inline Seam<ScreenTrace()> screen_trace_seam{"the curve in memory"};

// Forget the areas, image mode, blank redraw text, the program's own
// services (tests).
void screen_areas_reset();

// The rectangle of area id (client pixels): status 0, or -2 for an id
// outside 0..15 (x, y, w, h untouched).
void WIN_AREA_RECT(std::int32_t id, std::int32_t& x, std::int32_t& y, std::int32_t& w,
                   std::int32_t& h, StatusCode& status);
// Create all 16 areas; the first creates the main window with its outer
// corner at screen position x, y (-1 centres it in that direction).  Status 0,
// or 1024 when an area cannot be computed or opened (the rest are not made).
void WIN_CREATE_ALL(std::int32_t x, std::int32_t y, StatusCode& status);
// The same with the window at 0, 0.
void WIN_CREATE_ALL(StatusCode& status);
// V_SELECT of area id's viewport: status 0, or -1 (an id outside 0..15, or a
// viewport that is not open; an area not created yet has viewport 0, which
// V_SELECT takes as viewport 1).
void WIN_SELECT(std::int32_t id, StatusCode& status);
// The viewport number of area id and status 0; viewport 0 and status -1 for
// an id outside 0..15.
void WIN_VIEWPORT(std::int32_t id, std::int32_t& viewport, StatusCode& status);
// Clear the message line with the window background colour.
void WIN_CLEAR();
// Switch the screen mode; the same mode again does nothing; a negative mode
// selects mode |mode| again without erasing the screen.
void WIN_SET_SCREEN_MODE(std::int32_t mode);
void WIN_GET_SCREEN_MODE(std::int32_t& mode);
// Repaint the whole screen from the data in memory; returns 0.  The argument
// (the REDRAW verb's command-mode word) has no effect.
StatusCode SCR_REDRAW(std::int32_t ignored);
// Keep text (at most 132 characters) as the text every redraw shows on the
// message line.
void SCR_REDRAW_TEXT(TextIn text);

}  // namespace drav
