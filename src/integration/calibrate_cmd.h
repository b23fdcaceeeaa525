// CALIBRATE: refine the detector distance, swing angle and beam centre of the
// frame in memory from the powder rings of a calibration standard.  The
// rings the standard gives under the working geometry are drawn over the
// displayed frame; the mouse moves them (detector mode: x the angle, y the
// distance; centre mode: the beam centre) until they lie on the measured
// rings, optionally after the least-squares fit (integration/calibrate_fit.h).
// The result goes into the header as DETPAR (differences from the header's
// own items) with ", CALIBRATED" appended to TYPE.
//
// Positions: X and Y of the form, the read-outs, the log and DETPAR count
// as the header's CENTER does (Y from the bottom row); ConicGeometry gets
// the row from the top.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frames/hdr.h"
#include "integration/calibrate_standard.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

constexpr std::size_t kCalibrateEntries = 12;

// The form: $1 standard, /MININT, /DISTANCE, $2 delta distance, /ANGLE,
// $3 delta angle, /X, /Y, $4 delta XY, /AUTO, /DELAY, /NOERASE.
ParamTable<kCalibrateEntries>& calibrate_params();

// The question and the audit record of the configuration update, and the
// notice of a calibration that differs from the configured geometry where
// the configuration is not offered the new values (tests install their
// own).  ask_yes_no: 0 yes, 1029 no.
struct CalibrateServices {
    std::function<void(TextIn question, StatusCode& status)> ask_yes_no;
    std::function<StatusCode(TextIn text)> audit_log;
    // A notice the user closes (lines apart by newlines).
    std::function<void(TextIn text)> tell;
};
CalibrateServices& calibrate_services();

// What the last ring display worked with (tests).
struct CalibrateShown {
    float lowest = 0.0F, highest = 0.0F;  // the frame's 2-theta extent
    StandardRings rings;
    bool fitted = false;                  // the fit was called
};
const CalibrateShown& calibrate_shown();

// Built-in form, services and records.
void calibrate_reset();

// The verb.  command_mode: the word of RunModeFlags (0 menu mode).
StatusCode CALIBRATE_CMD(std::int32_t& command_mode);

// Configuration record 36: the 12 texts in form order.
StatusCode CALIBRATE_SAVE_DEFAULTS();
StatusCode CALIBRATE_LOAD_DEFAULTS();

// Choice list of entry "$1": the name up to its last period of every file
// matching the translation of "SYSDATA:" + "*.std" that may be written
// (read-only files, "." and ".." are not offered).  Returns 0.
std::int32_t CALIBRATE_LIST_STANDARDS();
// The names it offers for a pattern (logical names translated).
std::vector<std::string> calibrate_standard_names(TextIn pattern);

// The ring display.  distance (cm), angle (degrees), x and y (frame pixels)
// are in and out.  1030 without a displayed frame; a declined unwarped-frame
// question and failing header reads give their status; -1 with the detail
// text "Standard calibration file error: " + file (+ " - no standard lines"
// when no ring falls on the frame).  Not interactive: the rings are drawn
// once and the run ends as if ENTER were pressed.  With auto_mode on an
// unzoomed frame the fit runs first: its distance and centre are kept as it
// gives them, the angle goes to its step grid; a failed fit (its message
// shown, DETPAR as before) ends the display with the fit's status in command
// mode and with 1029 in menu mode.
StatusCode CALIBRATE_INTERACTIVE(std::int32_t command_mode, TextIn file, float min_intensity,
                                 float& distance, float delta_distance, float& angle,
                                 float delta_angle, float& x, float& y, float delta_xy,
                                 HeaderOut header, std::int32_t interactive,
                                 std::int32_t auto_mode, TextIn default_spec,
                                 std::int32_t line_width, std::int32_t no_erase, float delay);
// The same with line width 1, erasing, a delay of 0.05 s.
StatusCode CALIBRATE_INTERACTIVE(std::int32_t command_mode, TextIn file, float min_intensity,
                                 float& distance, float delta_distance, float& angle,
                                 float delta_angle, float& x, float& y, float delta_xy,
                                 HeaderOut header, std::int32_t interactive,
                                 std::int32_t auto_mode, TextIn default_spec);

// Draw count conics (display pixels) in the current colour and drawing
// mode: kind 0 a vertical line at cx over the viewport's height, 1 a circle
// (V_ELLIPSE), 2 an ellipse, 3 a parabola (vertex cx, cy, parameter a), 4 a
// hyperbola; other kinds nothing.
void CALIBRATE_DRAW_RINGS(std::int32_t count, std::span<const std::int32_t> kinds,
                          std::span<const std::int32_t> cx, std::span<const std::int32_t> cy,
                          std::span<const std::int32_t> a, std::span<const std::int32_t> b);

}  // namespace drav
