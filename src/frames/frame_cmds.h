// The FRAME_INFO, LOAD and SAVE verbs: showing a frame's header, loading a
// frame file (optionally combined with a background frame) into the frame
// memory and onto the screen, and saving the frame in memory.
//
// Each verb keeps its parameter block for the whole run (FrameInfoSettings,
// LoadSettings, SaveSettings); LOAD's first seven values and SAVE's four are
// configuration records 23 and 24.  The blocks start with their built-in
// values; frame_cmds_reset puts them back.
//
// FRAME_INFO never changes a header: the header is copied and the copy
// (edited or not) is dropped.  LOAD asks for the merge of the configuration
// into the header every time (its box starts as "N").  A SAVE from the menu
// always writes the native layout and does not redisplay the frame.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "frames/hdr.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// ---- Parameter blocks ------------------------------------------------------------

// "$1": the frame file ("$FRAME": the frame in memory).
using FrameInfoSettings = ParamTable<1>;
// "$1", "/DISPLAY", "$2", "/SCALE", "/OFFSET", "/LOGSCALE", "/USE_CONFIG" and
// three group headings of the form.
using LoadSettings = ParamTable<10>;
// "$1", "/TITLE", "/PARVEN", "/DISPLAY".
using SaveSettings = ParamTable<4>;

constexpr std::int32_t kLoadStoredValues = 7;  // configuration record 23
constexpr std::int32_t kSaveStoredValues = 4;  // configuration record 24

FrameInfoSettings& frame_info_settings();
LoadSettings& load_settings();
SaveSettings& save_settings();
// The built-in blocks, and no load remembered (tests).
void frame_cmds_reset();

// The form layout of LOAD: per entry the row, control kind and width code,
// and the order of the form.
const ParamLayout& load_form_layout();

// ---- Services of the frame display --------------------------------------------------

// The display routines LOAD calls: DISPLAY_FRAME_WITH_BACKGROUND and the
// information panel (DISPLAY_INFO_PANEL, whose result is not used).  They
// start as the routines the display binds (frames/frame_display.h); tests
// replace them.
struct FrameCmdServices {
    std::function<StatusCode(std::int32_t flags, TextIn name, std::int32_t quadrant,
                             std::int32_t lower, std::int32_t upper, std::int32_t x,
                             std::int32_t y, std::int32_t magnification, TextIn background,
                             TextIn operation, float offset, std::int32_t log)>
        display_with_background;
    std::function<void(TextIn title, TextIn name, HeaderIn header, std::int32_t quadrant,
                       std::int32_t origin_column, std::int32_t origin_row,
                       std::int32_t columns, std::int32_t rows, std::int32_t magnification)>
        info_panel;
};
FrameCmdServices& frame_cmd_services();
void frame_cmd_services_reset();

// ---- The verbs ---------------------------------------------------------------------

// command_mode: the word of RunModeFlags.
StatusCode FRAME_INFO_CMD(std::int32_t& command_mode);
StatusCode LOAD_CMD(std::int32_t& command_mode);
StatusCode SAVE_CMD(std::int32_t& command_mode);

// Show the header of a frame file, or of the frame in memory for "$FRAME"
// (the first seven characters compared ignoring case), in the text editor:
// 93 item lines, titled "Frame Header (shown only, edits are not
// kept):  " and the name (a notice says so when lines were edited).  With a non-blank
// item name the header is read and nothing is shown.  The status of the
// open, of the screen selection, of the time-out read (command mode), or
// 1029 for a dialog cancelled in menu mode.
StatusCode FRAME_INFO_SHOW(TextIn name, TextIn default_spec, TextIn item);

// The line check of the header dialog: every line is kept as edited.
void FRA_LIST_CALLBACK(std::int32_t line, TextIn before, TextIn edited, TextOut keep,
                       TextOut message, std::int32_t& reject);

// Load a frame into the frame memory and show it in the full image area:
// the status line tells what is loaded, the frame is read and combined with
// the background (a blank name: none; operation "-..." subtracts) through
// the display, the DISPLAY limits become 0 and maximum, and the frame is
// widened to 4-byte pixels.  merge not 0 writes the configuration's user,
// target, generator, filter, low-temperature flag, beam centre, distance,
// wavelengths and colour table into the header and redraws the information
// panel.  image, header and work are the frame memory, its header and a
// work array (their sizes are their capacities).  The first failure is
// returned; the status line is cleared in every case.
StatusCode LOAD_FRAME(std::int32_t command_mode, std::span<std::byte> image, HeaderOut header,
                      std::span<std::byte> work, TextIn name, TextIn default_spec,
                      std::int32_t maximum, TextIn background, TextIn operation, float offset,
                      std::int32_t log, std::int32_t merge);

// The choice lists of the LOAD form.  Returns 0.
std::int32_t LOAD_CHOICES();

// Configuration records 23 (LOAD, 7 texts) and 24 (SAVE, 4 texts).
StatusCode LOAD_SAVE_DEFAULTS();
StatusCode LOAD_LOAD_DEFAULTS();
StatusCode SAVE_SAVE_DEFAULTS();
StatusCode SAVE_LOAD_DEFAULTS();

}  // namespace drav
