// The CURSORS verb: its option menu, what every cursor command shares (the
// parameter handling, the line weight, the write-back, the log block's
// common lines and the script record), and the box cursor CURSORS /BOX.
// The conic cursor is display/cursor_conic.h.
//
// Display positions are pixels of the current slot's viewport, origin at its
// upper left; the pointer is placed and confined in client coordinates (the
// viewport's corner added).  Frame rows given by the user count from the
// bottom row.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>

#include "shell/param_record.h"
#include "settings/cfgstore.h"
#include "frames/fra_layout.h"
#include "frames/hdr.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// ---- The verb and its menu -------------------------------------------------------

// The option menu the verb shows (UI_OPTION_MENU in window 11): the
// message-line viewport, title, labels, help lines, n and the option that
// gets the focus.  Returns the entry picked (1 Exit); -1 when it could not be
// shown.  Tests install their own.
using CursorsOptionMenu = std::function<std::int32_t(
    std::int32_t viewport, TextIn title, std::span<const FixedText<32>> labels,
    std::span<const FixedText<64>> helps, std::int32_t n, std::int32_t& default_option)>;

// The fill-value prompt of the box erase (UI_PROMPT_LIST): title, label,
// help line, minimum, maximum, the value (in-out).  Returns -2 confirmed,
// -1 cancelled.  Tests install their own.
using CursorsErasePrompt = std::function<std::int32_t(TextIn title, TextIn label, TextIn help,
                                                      float minimum, float maximum,
                                                      FixedText<80>& text, float& value)>;

struct CursorsServices {
    CursorsOptionMenu option_menu;
    CursorsErasePrompt erase_prompt;
};
CursorsServices& cursors_services();

// The verb.  command_mode: the word of RunModeFlags.
StatusCode CURSORS_MENU(std::int32_t& command_mode);

// ---- The shared cursor command ------------------------------------------------

// The rectangle of the current viewport in client coordinates (V_INQUIRE).
struct CursorViewport {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
};
CursorViewport cursor_viewport();

// TEKO$CURSWEIGHT read as a real: above 1 rounded, then held within 1..7;
// missing, 1 or less, or not a number: 1.
std::int32_t cursor_line_weight();

// What algorithm steps 1-4 of every cursor command give.
struct CursorRun {
    std::int32_t interactive = 1;
    float delay = 0.0F;
    std::int32_t no_erase = 0;
    std::int32_t weight = 1;
};

// /DELAY (entry delay_entry) back to "0.0" and /NOERASE (the next entry) to
// "N", the block completed (CMD_GET_PARAMS), the run values (interactive
// unless entry last_positional was on the command line), the window of the
// current slot (held within 1..5) selected and the line weight read.
// before_window, when given, runs between the block and the window; its
// failure is returned.
StatusCode cursor_begin(std::int32_t command_mode, ParamBlock block, std::size_t delay_entry,
                        std::size_t last_positional, CursorRun& run,
                        const std::function<StatusCode()>& before_window = nullptr);

// Entry k of a block := value, as number and as I5 text left-justified.
void cursor_store(ParamBlock block, std::size_t k, std::int32_t value);

// Log lines of the statistics blocks.  The common start: "!>" and the title
// with the current slot's frame name and today's date and time.
void cursor_log_start(TextIn title);
// A 23-character label followed by the values (already formatted), cut to
// 132 characters.
void cursor_log_line(TextIn label, const std::string& values);
// The start of a tracking: the current slot (1030 unless 1..5), the
// viewport, the pointer confined to it when confine is set, the overlay
// colour and the read-out line height (text height and descent of "M").
struct CursorStage {
    std::int32_t slot = 0;
    CursorViewport vp;
    std::int32_t vw = 1, vh = 1;  // at least 1
    std::int32_t line = 0;
};
StatusCode cursor_stage(bool confine, CursorStage& stage);

// What a cursor reads of its frame once: TYPE (16 characters; unwarped when
// it begins "UNWARPED", any case), ANGLES, NROWS, NCOLS, NPIXELB, NOVERFL,
// ZOOM and LINEAR, each failure returned (sizes outside 1..2048 or a pixel
// width other than 1, 2, 4 refused); then the geometry for NCOLS
// (FRA_SET_GEOMETRY_SIZE, FRA_GET_GEOMETRY), HKL read-out on when that
// succeeds and the orientation matrix inverts.
struct CursorFrame : FrameGeometry {
    bool unwarped = false;
    std::array<float, 4> angles{};
    std::array<float, 3> zoom{};
    std::array<float, 2> linear{};
    bool hkl_on = false;
    float gx = 0.0F, gy = 0.0F, gdistance = 0.0F, glambda = 0.0F;  // row from the top
    std::array<float, 9> inverse{};
    std::array<float, 6> detector{};
};
StatusCode cursor_read_frame(HeaderIn header, CursorFrame& f);

// The end of every tracking, also a failed one: copy mode, the pointer
// released, the status line cleared; with clear_panel (a cursor the user
// moved) the read-out panel too, so that no read-out outlives its cursor.
// Returns status.
StatusCode cursor_track_end(StatusCode status, bool clear_panel = false);

// The read-out panel for a pass: V_PUSH, window 9, copy mode, the window
// foreground; on the first pass (fresh, then cleared) the panel filled with
// the window background.  A failure pops the state again and is returned.
StatusCode cursor_panel_open(bool& fresh);

// A panel of labelled real read-outs for a pass: cursor_panel_open, each
// row at x 0 on its own line (height line) from line first down, then
// V_POP.  Returns the status of opening the panel (nothing is drawn then).
struct CursorReadoutReal {
    TextIn label;
    float value = 0.0F;
};
StatusCode cursor_panel_reals(bool& fresh, std::int32_t line,
                              std::initializer_list<CursorReadoutReal> rows,
                              std::int32_t first = 0);

// Iw and Fw.d (asterisks when the value does not fit).
std::string cursor_i(std::int64_t value, int w = 10);
std::string cursor_f(double value, int w, int d);

// ---- The box cursor ---------------------------------------------------------------

// The parameter block: $1 $2 centre, $3 $4 width and height, /DELAY,
// /NOERASE.
struct CursorsBoxParams {
    ParamTable<6> table;
    CursorsBoxParams();
};
CursorsBoxParams& cursors_box_params();

// The results of the last use.
struct CursorsBoxResults {
    std::int32_t total = 0;
    float intensity = 0.0F;
    float background = 0.0F;
    float sigma = 0.0F;
    float centroid_x = 0.0F;  // row from the top
    float centroid_y = 0.0F;
    std::int32_t maximum = 0;
    float mean = 0.0F;
    std::array<float, 3> hkl{-9999.0F, 0.0F, 0.0F};
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::int32_t xc = 0, yc = 0;
};
CursorsBoxResults& cursors_box_results();

// Built-in blocks and results, the program's menu and prompt (tests).
void cursors_reset();

StatusCode CURSORS_BOX(std::int32_t command_mode);

// The box with centre x, y and size width x height (frame pixels, y from the
// bottom row; in-out) over the frame in image/header; results into r.
StatusCode CURSORS_BOX_TRACK(std::int32_t command_mode, std::int32_t& x, std::int32_t& y,
                             std::int32_t& width, std::int32_t& height,
                             std::span<std::int32_t> image, HeaderIn header,
                             CursorsBoxResults& r, std::int32_t interactive,
                             std::int32_t line_weight, std::int32_t no_erase, float delay);

// The outline from (x - width/2, y - height/2), width x height (V_RECT).
void CURSORS_DRAW_BOX(std::int32_t& x, std::int32_t& y, std::int32_t& width,
                      std::int32_t& height);

// Ask for the fill value (value in: the proposal; out: the answer rounded);
// status 1029 when cancelled, else 0.
void CURSORS_BOX_ERASE_AREA(std::int32_t command_mode, std::int32_t& value, StatusCode& status);

// ---- What the box and the rotated box share ------------------------------------

// upright: the box; turned: the rotated box (its height along the direction
// from the primary beam, display/cursor_rbox.h).
enum class BoxShape { upright, turned };

// The grid a slot shows its frame on: a cell is one frame pixel drawn
// `screen` x `screen` screen pixels (magnification 1 and above), or `frame` x
// `frame` frame pixels drawn as one screen pixel (a shrink); the first cell
// is frame column x0, row y0 (from the top); columns x rows cells are shown,
// whole, inside the viewport and the frame.
struct BoxGrid {
    std::int32_t screen = 1;
    std::int32_t frame = 1;
    std::int32_t x0 = 0, y0 = 0;
    std::int32_t columns = 0, rows = 0;
};
BoxGrid box_grid(float magnification, std::int32_t origin_column, std::int32_t origin_row,
                 std::int32_t ncols, std::int32_t nrows, std::int32_t vw, std::int32_t vh);

// A box of whole cells c1..c2, r1..r2 (inclusive, counted from the grid's
// first cell); empty when c1 > c2 or r1 > r2.
struct BoxCells {
    std::int32_t c1 = 0, c2 = -1, r1 = 0, r2 = -1;
    bool empty() const { return c1 > c2 || r1 > r2; }
};
// The cells that hold frame columns x1..x2 and rows y1..y2 (from the top),
// cut to the cells shown.
BoxCells box_cells_of(const BoxGrid& g, std::int64_t x1, std::int64_t x2, std::int64_t y1,
                      std::int64_t y2);
// The frame pixels of the cells (inclusive edges, rows from the top).
struct BoxPixels {
    std::int32_t x1 = 0, x2 = -1, y1 = 0, y2 = -1;
};
BoxPixels box_pixels_of(const BoxGrid& g, const BoxCells& b);
// The outline of the cells as CURSORS_DRAW_BOX takes it (centre and size in
// screen pixels of the viewport): the rectangle whose edges lie on the
// outermost screen pixels of the cells, so that it encloses their pixels
// and no other.
struct BoxOutline {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};
BoxOutline box_outline_of(const BoxGrid& g, const BoxCells& b);

// The tracking of either box, arguments as CURSORS_BOX_TRACK.
StatusCode cursor_box_track(BoxShape shape, std::int32_t command_mode, std::int32_t& x,
                            std::int32_t& y, std::int32_t& width, std::int32_t& height,
                            std::span<std::int32_t> image, HeaderIn header, CursorsBoxResults& r,
                            std::int32_t interactive, std::int32_t line_weight,
                            std::int32_t no_erase, float delay);

// The command of either box over its block t: the run, the write-back, the
// log block under title and the script record as record.
StatusCode cursor_box_command(BoxShape shape, std::int32_t command_mode, ParamTable<6>& t,
                              CursorsBoxResults& r, TextIn title, TextIn record);

// Configuration record 16: the six texts with their numbers.
StatusCode CURSORS_BOX_SAVE_DEFAULTS();
StatusCode CURSORS_BOX_LOAD_DEFAULTS();

// The box size limit (half-size in display pixels): 256 when TEKO$NOBOXLIM
// reads as a number other than 0, else 64.
std::int32_t cursors_box_limit();

// The pole cursor routine the controller library calls back: no pole cursor
// is shown; returns 0.
std::int32_t CURSORS_POLE_NONE();

}  // namespace drav
