// Calibration standards (*.std): the d-spacings and relative intensities of
// a powder standard, and the choice of the rings CALIBRATE draws and fits.
//
// The file is formatted text: a title line, then one line per reflection
// with the d-spacing (angstrom) and the intensity (percent of the strongest
// line), separated by blanks or a comma.  Only the first 32 characters of a
// line count and at most 300 lines are read.
//
// Main thread only (the file is read on a numbered unit).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "support/text.h"

namespace drav {

constexpr std::int32_t kStandardMaxLines = 300;
constexpr std::size_t kStandardLineChars = 32;
constexpr std::int32_t kStandardMaxRings = 15;

// Take the first number off line (left-justified first): the text up to the
// first blank or comma.  The rest of the line moves to the left past that
// separator, past the blanks that follow it and past one comma among them,
// so that "3.48 , 62" gives 3.48 and then 62.  An empty field reads as 0; a
// field without a point is a whole number; a field of any length is read
// whole.  2064 (value left) for a field that is not a number or not a finite
// single-precision value.
StatusCode CALIBRATE_PARSE_NUMBER(TextOut line, float& value);

// Read the standard file (completed with dflt, IOPEN) into d and intensity:
// count gives the maximum (held to the arrays' sizes) and returns the
// number of complete pairs read.  A line with one number has intensity 0; a
// blank line reads as the pair (0, 0).  Returns the open's status, else the
// first bad number's (with its line and field noted for the report: "line
// 5: \"1.2x\" is not a number"), else the close's.
StatusCode CALIBRATE_READ_STANDARD(TextIn file, TextIn dflt, std::int32_t& count,
                                   std::span<float> d, std::span<float> intensity);

// The rings of a standard that fall on a frame.
struct StandardRings {
    std::int32_t count = 0;
    std::array<float, kStandardMaxRings> two_theta{};  // degrees, in file order
    std::array<float, kStandardMaxRings> intensity{};  // relative, the same order
    // Rings whose conic is closed: |swing| + 2-theta <= 89.9 or >= 270.1.
    std::int32_t ellipses = 0;
    // The standard's other lines within the range (fainter than the minimum,
    // or beyond the first 15), in file order: rings on the frame all the
    // same, which the fit keeps out of its windows.
    std::int32_t others = 0;
    std::array<float, kStandardMaxLines> other_two_theta{};
    std::array<float, kStandardMaxLines> other_intensity{};
};

// The lines, in file order, whose intensity is at least min_intensity, whose
// d is positive and whose 2-theta = 2 asin(min(1, lambda / 2d)) lies within
// [lowest, highest]; at most 15.  The rest of the lines of positive d within
// the range are the others.
StandardRings calibrate_select_rings(std::span<const float> d, std::span<const float> intensity,
                                     float lambda, float min_intensity, float lowest,
                                     float highest, float swing);

// What takes more rings than the selection made with min_intensity: the
// minimum that also takes the strongest of the fainter lines on the frame,
// as "/MININT=43 takes 2 rings" (a whole number from 1 up, else
// hundredths, never above that line's intensity); without a fainter line on
// the frame "no fainter line of the standard on the frame".  beyond (2-theta,
// degrees; 0: none): a beam stop's shadow reaches it, and only the lines
// beyond it count, the fainter line as the rings taken: "/MININT=23 takes 1
// ring beyond the stop", else "no fainter line of the standard beyond
// the beam stop".
// fixes (given): whether the rings of the lines a minimum takes (their
// 2-theta and intensities) would fix their orders; the minimum advised is then the highest
// that takes such a set, and where none does: "the rings beyond the stop
// are too few to fix their order at any /MININT: a smaller stop or a
// shorter distance shows more".
using CalibrateOrderFixed = std::function<bool(std::span<const float> two_theta, std::span<const float> intensity)>;
std::string calibrate_more_rings(const StandardRings& rings, float min_intensity, float beyond = 0.0F,
                                 const CalibrateOrderFixed& fixes = {});

}  // namespace drav
