// The status panel of screen area 12 (positions, shutter, distance,
// corrections, generator and detector state), the labelled readouts that
// draw one value as a fixed-width line, and the result list.
#pragma once

#include <cstdint>
#include <string>

#include "instrument/gc_services.h"
#include "support/text.h"

namespace drav {

// ---- Readout texts (pure) -----------------------------------------------------------

// value right-aligned in w characters with d decimals; asterisks when it
// does not fit.
std::string readout_fixed(double value, int w, int d);
// An integer right-aligned in w characters; asterisks when it does not fit.
std::string readout_integer(std::int64_t value, int w);
// The label cut or blank-padded to w characters.
std::string readout_label(TextIn label, int w);

std::string readout_int_text(TextIn label, std::int32_t value);
std::string readout_int_pair_text(TextIn label, std::int32_t first, std::int32_t second);
std::string readout_real_text(TextIn label, float value);
// model: the goniometer model code (below 4: 2 decimals, else 3).
std::string readout_position_text(TextIn label, float value, std::int32_t model);
std::string readout_position_short_text(TextIn label, float value, std::int32_t model);

// ---- Readouts (drawn at x, y of the current viewport) ---------------------------------

// A panel field of `columns` characters (of the current text size) at x, y:
// cleared to the window background over its whole width (or the text's, when
// that is longer), then the text drawn opaque in the current colours; so a
// shorter text never leaves characters of a longer one, and nothing right
// of the field (the colour bar beside the panels) is touched.  Every readout
// and panel line is drawn through it.
void PANEL_FIELD(std::int32_t x, std::int32_t y, TextIn text, std::int32_t columns);
// A panel's title line: text (trailing blanks dropped) in at most `most`
// characters of the current text size and no more than `width` pixels
// hold, shortened in words with a mark where it is longer (msg_fit_words)
// rather than cut at the edge.
std::string panel_title_fit(TextIn text, std::int32_t width, std::size_t most);

void READOUT_INT(TextIn label, std::int32_t value, std::int32_t x, std::int32_t y);
void READOUT_INT_PAIR(TextIn label, std::int32_t first, std::int32_t second, std::int32_t x,
                      std::int32_t y);
void READOUT_REAL(TextIn label, float value, std::int32_t x, std::int32_t y);
void READOUT_POSITION(TextIn label, float value, std::int32_t x, std::int32_t y);
void READOUT_POSITION_SHORT(TextIn label, float value, std::int32_t x, std::int32_t y);

// Clear the read-out panel (window 9) with the window background.
void READOUT_PANEL_CLEAR();

// How far `panel_window_ready` makes a panel window ready.
enum class PanelReady {
    kPen,      // selected, every plane written in the window's foreground colour
    kReplace,  // and in replace mode over the window's background
    kCleared,  // and cleared to that background
};

// Make a panel window (the read-out panel, window 9, or the frame
// information panel beside it) ready for drawing, without saving the drawing
// state.  Returns the selection's status; nothing is set when it fails.
StatusCode panel_window_ready(std::int32_t id, PanelReady ready);

// Make the read-out panel (window 9) ready for drawing: the drawing state
// pushed (the caller pops it, whatever the status), the window selected,
// every plane written in replace mode in the window's colours, and the panel
// cleared first when clear.  status: the selection's (nothing set or cleared
// when it fails).  Returns the height of a text line (0 on failure).
std::int32_t readout_panel_begin(bool clear, StatusCode& status);

// ---- Status panel ----------------------------------------------------------------------

constexpr std::int32_t kPanelFlagX = 16;
constexpr std::int32_t kPanelFlagY = 32;
constexpr std::int32_t kPanelFlagAux = 128;

// What the panel keeps between redraws.
struct PanelState {
    float x = 0.0F;
    float y = 0.0F;
    float aux = 0.0F;
    std::int32_t limit_flags = 0;  // kPanelFlagX/Y/Aux: outside the travel limits
    bool shutter_open = false;
    bool shutter_atten = false;
};
PanelState& panel_state();
void panel_state_reset();

// The limit flags of X, Y and Aux of angles against the limits (+-0.0005).
std::int32_t panel_limit_flags(const AxisVector& angles, const GcVector& low,
                               const GcVector& high);
// The text of line 4 for the stored shutter state.
std::string panel_shutter_text(bool open, bool atten);
// The name of a detector type as the instrument libraries report it: -1
// "DEMO", 0 "NONE", 1 and 3 to 7 "MULTIWIRE", 2 "KVB", 9 "ZOLT", 8 and above
// "CCD"; "" for a type below -1.
std::string_view detector_type_name(std::int32_t detector_type);
// The 10-character detector text of line 8 for a detector type: its name,
// and for type 1 the PDC status in its place.
std::string panel_detector_text(std::int32_t detector_type);
// Line 8: the frame size and the detector text.
std::string panel_frame_line(std::int32_t frame_size, TextIn detector_text);
// "FloodFld"/"Spatial " followed by the name shortened to 9 and
// right-justified in 10.
std::string panel_table_line(TextIn label, TextIn name);

// Stores X, Y and Aux of angles, computes the limit flags and draws lines 1-3.
void PANEL_POSITIONS(const AxisVector& angles);
// Lines 1 to 3 from the stored positions; flags marks axes to highlight.
void PANEL_POSITIONS_FLAGS(std::int32_t flags);
// The attenuator bit of the shutter state word (the second bit, value 2).
constexpr std::int32_t kShutterAttenBit = 2;
// Line 4 from a shutter state word (not 0 open; kShutterAttenBit attenuator in).
void PANEL_SHUTTER(std::int32_t state);
// Line 4: open when open is not 0, the attenuator marked in.
void PANEL_SHUTTER_ATTEN(std::int32_t open);
// Line 4 from the stored state.
void PANEL_SHUTTER_REDRAW();
// Lines 5 to 8 of the status panel (distance, corrections, generator, frame
// size and detector state).
void PANEL_STATUS_LINE();

// ---- Result list -----------------------------------------------------------------------

constexpr std::int32_t kReadoutListBytes = 8454144;
constexpr StatusCode kNoRoomInArray = 1038;

void READOUT_LIST_OPEN(std::int32_t first, std::int32_t count, std::int32_t width, TextIn title,
                       StatusCode& status);
void READOUT_LIST_ADD(TextIn text, StatusCode& status);
void READOUT_LIST_SET(std::int32_t n);
void READOUT_LIST_MOVE(std::int32_t delta);
void READOUT_LIST_GET(std::int32_t& n);
void READOUT_LIST_SHOW(std::int32_t rows, StatusCode& status);
// Line k (1-based) of the list's storage, without trailing blanks (tests).
std::string readout_list_line(std::int32_t k);
void readout_list_reset();

}  // namespace drav
