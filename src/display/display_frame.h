// The frame display worker: showing a frame in a display slot, and what
// depends on the frame shown (information panel, colour bar, contrast,
// angle read-out, pixel scale, baseline offset).
//
// DISPLAY_FRAME and DISPLAY_FRAME_WITH_BACKGROUND are declared in
// display/display_services.h.  Every verb that shows a frame goes through
// them: the frame named is loaded into FrameImage and FrameHeader (unless it
// is "$FRAME", the frame in memory), optionally combined with a background
// frame, and drawn into display slot quadrant + 1 (screen window 1, the
// whole image area, or the quadrants 2 to 5).
//
// The frame memory is marked invalid (FrameMemory::frame_invalid) from the
// moment its contents start to be replaced until the display is complete:
// a failed read or an interruption leaves it invalid, and "$FRAME" is then
// refused with 1025.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "frames/franame.h"
#include "frames/hdr.h"
#include "support/text.h"

namespace drav {

// Status of "$FRAME" while the frame memory holds no complete frame.
constexpr StatusCode kFrameMemoryInvalid = 1025;

// Text shown as the frame name of a slot that had none.
inline constexpr TextIn kDataJustCollected = "Data just collected";
// The name the panel gives a collection the operator stopped, in no file yet.
inline constexpr TextIn kPartialFrame = "Partial frame, not saved";
// What the panel calls the frame in memory just collected: whole, or
// kPartialFrame when its collection was stopped and it is in no file yet.
TextIn collected_frame_caption(TextIn whole);

// The worker's own state.
struct DisplayFrameState {
    FixedText<kFrameNameChars> series_name;  // $NEXT, $PREV, $RUNNEXT and $RUNPREV step from it
    std::int32_t log_flag = 0;      // of the last display
    std::int32_t circle_flag = 0;   // of the last display
    std::int32_t video_snapshot = 0;  // one-shot: a snapshot after the next display
};
DisplayFrameState& display_frame_state();
// Blank series name, all flags 0 (tests).
void display_frame_reset();

// Services the worker calls that tests replace.
struct DisplayFrameServices {
    // MSG_PRESS_ENTER: 0 goes on, non-zero ends the display.
    std::function<void(TextIn message, StatusCode& status)> press_enter;
    // The "T" lines of the information panel (NET_SEND_TEXT, NET_SEND_REAL,
    // NET_SEND_INT).
    std::function<int(TextIn tag, TextIn text)> send_text;
    std::function<int(TextIn tag, float value)> send_real;
    std::function<int(TextIn tag, std::int32_t value)> send_int;
    // VID_SAVE_IMAGE.
    std::function<void(TextOut path, StatusCode& status)> video_save;
};
DisplayFrameServices& display_frame_services();
void display_frame_services_reset();

// Set the series name; returns 0.
StatusCode DISPLAY_SET_SERIES_NAME(TextIn name);
// The series name into name; status 0.
void DISPLAY_GET_SERIES_NAME(TextOut name, StatusCode& status);

// flag not 0: a video snapshot after the next display only (cleared when
// any display ends).  Returns 0.
StatusCode DISPLAY_SET_VIDEO_SNAPSHOT(std::int32_t flag);

// Automatic display limits of an image of 32-bit counts (rows x columns,
// row length columns): low, high and the maximum 2^k - 1 above high, from
// a histogram of 65536 bins of 4 counts over about 128 x 128 samples.  work
// must hold 65536 integers (else FRA_LIB kFraScratchTooSmall, nothing
// changed); image must hold rows x columns counts (else kFraArrayTooSmall).
StatusCode DISPLIM(std::span<const std::int32_t> image, std::int32_t rows, std::int32_t columns,
                   std::int32_t& low, std::int32_t& high, std::int32_t& maximum,
                   std::span<std::int32_t> work);

// The information panel (screen window 10) of a displayed frame, with the
// "T" values SA..SK sent to the remote client.  Returns 0.
StatusCode DISPLAY_INFO_PANEL(TextIn title, TextIn frame_name, HeaderIn header,
                              std::int32_t quadrant, std::int32_t origin_column,
                              std::int32_t origin_row, std::int32_t columns, std::int32_t rows,
                              std::int32_t magnification);
// Its "Mag,Quad" line alone, for a zoom that changes the magnification of
// the frame shown.
void DISPLAY_INFO_PANEL_MAG(std::int32_t magnification, std::int32_t quadrant);

// What the panel calls the frame of a collection shown as it grows.
inline constexpr TextIn kRealTimeDisplay = "Real-time display";
// The panel of a collection about to start, shown as it grows in slot 1
// (kRealTimeDisplay, quadrant 0, size x size, magnification 1): until the
// collection ends (display_info_panel_collection_end) or another panel is
// drawn, its "Counts" and "Time (s)" follow what the frame holds
// (display_info_panel_counts), so that they never show the header's values
// from before the collection.  Returns DISPLAY_INFO_PANEL's status.
StatusCode display_real_time_panel(TextIn title, HeaderIn header, std::int32_t size);
// The "Counts" and "Time (s)" lines of a panel drawn by
// display_real_time_panel whose collection has not ended: the sum of the
// frame's pixels and its seconds (held to 32 bits; 2^31 - 1 shows as
// "Counts  >= 2**31-1").  Nothing when the panel tells anything else.
void display_info_panel_counts(std::int64_t counts, float seconds);
// The collection has ended: the panel's lines no longer follow it.
void display_info_panel_collection_end();

// The pixel scale of a detector type text holding "PIXPERCM:" and
// "CMTOGRID:" with their numbers, or (menu mode, command_mode 0) from a
// form whose defaults are pixpercm and cmtogrid.  Status 0 with both values
// set; the parse status in command mode; 1029 when the form is cancelled.
StatusCode DISPLAY_ASK_PIXEL_SCALE(std::int32_t command_mode, TextIn detector_type,
                                   float& pixpercm, float& cmtogrid);

// Show "$frame" again in the current slot with its limits, centre and zoom
// (nothing when no slot is current).  Returns 0.
StatusCode DISPLAY_REDRAW();

// ---- The worker's pure steps -------------------------------------------------------------

// The region shown: rows r = nrows / m and columns c = ncols / m (m the
// magnification held to 1..16), the origin column x - c/2 held to
// 0..ncols - c and the origin row nrows - y - (r - r/2) held to 0..nrows - r
// (y counted from the bottom row): x and y fall alike, on the first column
// and the first row from the bottom of the region's upper half, so that a
// region about (c/2, r/2) holds column 0 and the bottom row.  Its inverse is
// display_slot_centre (display_state.h).
struct DisplayRegion {
    std::int32_t origin_column = 0;
    std::int32_t origin_row = 0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
};
DisplayRegion display_region(std::int32_t nrows, std::int32_t ncols, std::int32_t x,
                             std::int32_t y, std::int32_t magnification);

// "PIXPERCM:" and "CMTOGRID:" each followed by a number (the characters
// after the tag up to the first not among "1234567890. "): status 0 and
// both values; otherwise a non-zero status and the values unchanged.
StatusCode display_parse_pixel_tags(TextIn text, float& pixpercm, float& cmtogrid);

// The pixel scale a DETTYPE text gives without asking: its tags, two
// numbers after its first blank (the first positive), or the detector-type
// table.  false when none applies.
bool display_scale_from_dettype(TextIn text, float& pixpercm, float& cmtogrid);

// The disagreements between a data frame's header and a background frame's
// header, one message each in the order they are asked; status receives a
// header read that failed (the messages before it are kept).
std::vector<std::string> display_background_disagreements(HeaderIn data, HeaderIn background,
                                                          StatusCode& status);
// The part of them that BACKGROUND asks too: the distance (0.001 or more
// apart), each of the three wavelengths (one message per differing value)
// and the first 5 characters of TYPE (case ignored).
std::vector<std::string> display_setting_disagreements(HeaderIn data, HeaderIn background,
                                                       StatusCode& status);

}  // namespace drav
