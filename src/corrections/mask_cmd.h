// The MASK verb and the mask services the program calls: writing, reading
// and loading mask files for the frame in memory (with the status line,
// pending error texts and the frame header items BITMASK and OCTMASK),
// painting a mask over the displayed frame, building a mask from the frame's
// counts, and the module's configuration records.
//
// The mask store is corrections/mask_store.h, the file layout
// corrections/mask_file.h, the build passes corrections/mask_build.h; the
// octagon options live in corrections/mask_octagon.cpp, the mask editor in
// corrections/mask_edit.cpp.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "corrections/mask_build.h"
#include "frames/hdr.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// ---- Mask files ------------------------------------------------------------------

// Write the mask in memory as a mask file.  Nothing for a name whose name
// part begins "$NULL" (status 0).  Shows "Saving " and the name; the header
// texts come from APP_TITLE and the frame header's FILENAM and CREATED; the
// bits go into buffer after its first 512 bytes (buffer: 512 + nx ny / 8
// bytes).  Once the file is written, the frame header's BITMASK and the
// current slot's mask name become the file's name and extension.  A mask
// whose size is not the frame's is not written (-1, "Bitmask and frame sizes
// disagree").  On a failure the pending error text is "File: " and the
// name.
StatusCode MSK_WRITE_FILE(std::int32_t mode, TextIn name, HeaderOut header,
                          std::span<std::byte> buffer);
// Read a mask file (default spec dflt): the packed mask at the start of
// buffer, its size in nx and ny.  A missing signature is reported ("MASK -
// Invalid file format") and gives -1; on a failure the pending error text is
// "File: " and the name.
StatusCode MSK_READ_BITS(TextIn name, TextIn dflt, std::span<std::byte> buffer, std::int32_t& nx,
                         std::int32_t& ny);
// Load a mask for the frame of header (size NCOLS x NROWS into nx, ny):
// "$NULL" makes every pixel active; a file must have the frame's size (else
// -1, "Bitmask and frame sizes disagree", the mask unchanged) and resets the
// edit octagon to the whole frame.  BITMASK becomes the name as given and
// OCTMASK the edit octagon.  Shows "Reading bitmask: " and the name.
StatusCode MSK_LOAD_FILE(std::int32_t mode, TextIn name, HeaderOut header, std::int32_t& nx,
                         std::int32_t& ny, std::span<std::byte> buffer);
// Paint a mask ("$MASK" the one in memory, "$NULL" none, else a file) over
// the frame of the current display slot: 1030 without a slot.
StatusCode MSK_DISPLAY(std::int32_t mode, TextIn name, std::span<std::byte> buffer);
// A mask shown over the current slot's frame (by MSK_DISPLAY) is shown
// again as name: the screen keeps showing the mask in force after the mask
// in memory was replaced.  0 when none is shown there.
StatusCode msk_display_again(std::int32_t mode, TextIn name);
// The mask painted over the frame of display slot `slot` painted again as
// it was shown, after something cleared the overlay planes over it (a plot
// drawn over the frame): it stays while it is on.  0 when none is painted
// there or slot is not the current one.
StatusCode msk_paint_again(std::int32_t slot);

// The frames directory of the configuration, translated: the default spec
// of the mask files.
FixedText<80> mask_default_spec();

// ---- The MASK verb -----------------------------------------------------------------

// The parameter blocks of /READ, /SAVE, /VIEW (one entry "$1"), /CREATE
// ("$1" low, "$2" high threshold, /FILTER, /BORDER) and /OCTAGON ("$1" to
// "$8", the octagon's limits; their limits follow the frame size).
struct MaskParams {
    ParamTable<1> read;
    ParamTable<1> save;
    ParamTable<1> view;
    ParamTable<4> create;
    ParamTable<8> octagon;
};
MaskParams& mask_params();
// The built-in blocks and the program's option menu (tests).
void mask_cmd_reset();

StatusCode MASK_MENU(std::int32_t& mode);
StatusCode MASK_READ(std::int32_t mode);
StatusCode MASK_SAVE(std::int32_t mode);
StatusCode MASK_VIEW(std::int32_t mode);
StatusCode MASK_CREATE(std::int32_t mode);

// MASK /OCTAGON: the eight limits from the form (offered from the frame's
// OCTMASK, else the edit octagon), dragged with the mouse unless "$1" was
// on the command line; then OCTMASK := the limits, BITMASK "$NULL" and the
// mask all active.  From the menu it asks whether the configuration takes
// them (the edit octagon, scaled from NROWS to the configured frame size).
// Logs the statistics block and records the command.
StatusCode MASK_OCTAGON(std::int32_t mode);
// Draw the octagon of limits over the frame of the current slot (1030
// without one) and erase it again; when interactive, the user moves its
// edges (keys 1 to 8 pick one, the pointer moves it) until ENTER or the left
// button with no edge picked.  A failing print (Ctrl-P) ends it with the
// print's status.
StatusCode MASK_OCTAGON_MOUSE(std::int32_t mode, std::span<std::int32_t, 8> limits,
                              std::int32_t interactive);

// MASK /EDIT: paint the mask in memory on the zoomed frame, the left button
// making pixels inactive and the right one active, until ESC, Ctrl+Q or a
// break.  1025
// without a frame; -1 with a pending text when the slot has no mask
// ("No active pixel mask present."), is not zoomed ("Must use Zoom command
// first.") or in command mode, where no mouse can paint.
StatusCode MASK_EDIT(std::int32_t mode);
// The editor's status line, and whether an event (type, code of the event
// reader) ends the editing: ESC or Ctrl+Q.
inline constexpr std::string_view kMaskEditPrompt = "Lf: add, Rt: remove, ESC or Ctrl+Q: exit";
bool mask_edit_ends(std::int32_t type, std::int32_t code);

// The notice of MASK /OCTAGON when it replaced a pixel mask that held
// inactive pixels.
inline constexpr std::string_view kOctagonReplacesMask =
    "MASK /OCTAGON: the pixel mask is replaced; only the octagon limits the area";

// Select screen area 9 for read-outs in the window colours (write mask all
// planes, copy mode), cleared when asked, inside a V_PUSH that the caller
// pops.  Returns the text line height.
std::int32_t mask_readout_panel(bool clear);

// The mask panel of screen area 9: "Mask" and the mask's name on its first
// line, the mask in memory's active and inactive pixels on lines 5 and 6
// (as MASK /CREATE leaves them), or, with no mask in memory, "No mask
// loaded" alone.
inline constexpr std::string_view kNoMaskLoaded = "No mask loaded";
void mask_panel_show(TextIn name);
// Lines 5 and 6 of that panel alone, as a build or an edit changes them.
void mask_panel_counts(std::int64_t active, std::int64_t inactive);
// The inactive pixels of the mask in memory.
std::int64_t mask_inactive_count();

// Build the mask from the frame's counts: 1030 without a display slot and a
// header or expansion error before anything changes; the frame is widened
// to 4-byte pixels with its LINEAR scale applied; thresholds, filter and
// border as in corrections/mask_build.h, the counts shown in screen area 9.
// The slot's mask name and BITMASK become "$MASK", the edit octagon the
// whole frame and OCTMASK that octagon.  What was masked is left as a
// notice (mask_create_report).  work: at least nx ny bytes.
StatusCode MASK_CREATE_BUILD(std::int32_t mode, std::int32_t low, std::int32_t high,
                             std::int32_t filter, std::int32_t border, std::int32_t interactive,
                             std::span<std::byte> image, HeaderOut header,
                             std::span<std::byte> work);

// What each pass of a mask build did: the threshold pass's pixels below and
// above the thresholds inside the outermost rows and columns and those on
// them (edge), the pixels the filter made active again and those the
// border added.
struct MaskCreateTally {
    MaskThresholdTally threshold;
    std::int64_t edge = 0;
    std::int64_t filtered = 0;
    std::int64_t border = 0;
};

// "<n> masked = <m> low + <k> high + <e> edge[ - <f> filter][ + <b> border]":
// n the inactive pixels of the mask built, the sum of what each pass masked
// (below the low threshold, above the high one, the frame's outermost ring,
// isolated ones the filter let through, the border's widening); the filter
// and border terms where they changed pixels.  Short enough to stand whole
// on the status line for a 2048 frame.
std::string mask_create_report(std::int64_t inactive, const MaskCreateTally& tally);

// Plot a histogram of counts (frequency[0..n], "Frequency" against
// "Counts", ranges held to 2048 and 500) with cut-off lines at low and high
// that the user picks (1, 2) and moves with the pointer.  On "Process" low
// and high receive the lines rounded and 0 is returned; 1029 on "Quit".
StatusCode MASK_THRESHOLD_HISTOGRAM(std::span<const float> frequency, std::int32_t n,
                                    std::int32_t& low, std::int32_t& high);

// Configuration records: /CREATE four texts (three of the older layout:
// low, filter, border), /READ, /SAVE and /VIEW one text each.
StatusCode MASK_CREATE_SAVE_DEFAULTS();
StatusCode MASK_CREATE_LOAD_DEFAULTS();
StatusCode MASK_READ_SAVE_DEFAULTS();
StatusCode MASK_READ_LOAD_DEFAULTS();
StatusCode MASK_SAVE_SAVE_DEFAULTS();
StatusCode MASK_SAVE_LOAD_DEFAULTS();
StatusCode MASK_VIEW_SAVE_DEFAULTS();
StatusCode MASK_VIEW_LOAD_DEFAULTS();
// /OCTAGON: the edit octagon's eight limits as reals ("120.0"); read back
// truncated.
StatusCode MASK_OCTAGON_SAVE_DEFAULTS();
StatusCode MASK_OCTAGON_LOAD_DEFAULTS();

}  // namespace drav
