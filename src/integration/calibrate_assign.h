// Which lines of the standard the rings seen on a frame are, for CALIBRATE's
// automatic fit of a detector facing the beam, when a beam stop hides the
// innermost rings.
//
// The rings there are (their radii about the beam centre in hand) are
// matched to the standard's lines at a distance near the start's: each
// assignment takes the first ring seen for one line (its order: the line's
// place counted outwards among all the standard's lines) and the distance
// that puts it there, refined over the rings it matches.  The lines inside
// the first strong ring seen are taken as behind the stop (its shadow need
// not be darker than the frame's background), like those in a dark shadow.
// An assignment fits when every strong ring seen within the standard's
// reach (out to its last line) lies on a line, at least
// one line of the list is seen, its distance lies within the start's reach,
// and no line of the list as strong as one seen lies on the lit frame
// beyond them without a ring.  One assignment
// that fits names the orders the fit may use; two or more leave the choice
// to the user.
//
// Radii and distances in pixels.  Pure computation: it reads nothing but
// its arguments.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace drav {

// What the frame shows about the centre in hand: the radius out to which it
// is dark (a beam stop, or pixels off the active area), the radius out to
// which it holds pixels, and the rings standing clear of the counting noise
// beyond the shadow (radius and net height above their sides).
struct CalibrateSight {
    double shadow = 0.0;
    double reach = 0.0;
    struct Ring {
        double radius = 0.0;
        double height = 0.0;
    };
    std::vector<Ring> rings;
};

// One of the standard's lines: tan(2-theta), relative intensity (0 where
// not known), whether it is on the list the fit uses, and its order.
struct CalibrateLine {
    double tan_two_theta = 0.0;
    double intensity = 0.0;
    bool listed = false;
    int order = 0;
};
// The lines of the list (2-theta in degrees, intensities in the same order;
// empty: not known) and the standard's other lines on the frame, sorted
// outwards and numbered 1, 2, ...; lines at one 2-theta are one line.
std::vector<CalibrateLine> calibrate_lines(std::span<const float> list, std::span<const float> intensity,
                                           std::span<const float> others);

struct CalibrateAssignment {
    double distance = 0.0;  // pixels
    int first_order = 0;    // the order of the first ring seen
    // The orders of the listed lines the rings seen match, and of those
    // inside the shadow.
    std::vector<int> seen, hidden;
    // The lines out to this radius (pixels at the distance) are hidden.
    double hidden_to = 0.0;
};

// Why the assignment nearest the start did not fit: the order it took the
// first strong ring for, its distance, and the reason ("the ring at 399 px
// lies on no line", "order 5 at 176 px shows no ring", "no ring on a line
// of the list").  Order 0: no line puts the first ring within reach.
struct CalibrateAssignMiss {
    int order = 0;
    double distance = 0.0;
    std::string why;
    bool no_listed_ring = false;  // the rings fit, but none lies on a line of the list
};

// Every assignment that fits, the nearest the start first.  start: the
// start's distance; share: how far from it (a share of it) an assignment's
// distance may lie; width: the rings' expected FWHM.  Rings beyond the
// standard's last line (at the assignment's distance) need lie on no line.
// miss (when given): why none fitted, for the nearest.
std::vector<CalibrateAssignment> calibrate_assign(const CalibrateSight& sight, std::span<const CalibrateLine> lines,
                                                  double start, double share, double width,
                                                  CalibrateAssignMiss* miss = nullptr);

// The radii of the strong rings seen (a share of the highest), outwards.
std::vector<double> calibrate_strong_rings(const CalibrateSight& sight);

// The radius out to which a line counts as hidden by the shadow.
double calibrate_shadow_edge(const CalibrateSight& sight, double width);

// The radius inside which a line lies inside the first strong ring seen
// (0: no ring seen).
double calibrate_first_ring(const CalibrateSight& sight);

// Whether, at the distance, a line of the list lies inside the shadow or
// inside the first strong ring seen.
bool calibrate_list_hidden(const CalibrateSight& sight, std::span<const CalibrateLine> lines, double distance,
                           double width);

// "the first ring seen may be order 2 or 3: start closer" (orders of the
// assignments in order, "2, 3 or 4" for three).
// Where starting closer cannot pick one (closer_helps false): "the first
// ring seen may be order 8 or 9: too few rings beyond the stop to fix the
// order; a smaller stop or a shorter distance shows more".
std::string calibrate_assign_choice(std::span<const CalibrateAssignment> fits, bool closer_helps = true);

// Orders as a short text: "2-5", "2, 4, 5".
std::string calibrate_orders_said(std::span<const int> orders);

}  // namespace drav
