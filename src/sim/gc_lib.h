// The goniometer and generator controller library, simulated (facility 1101):
// the controller's port and goniometer model, opening and resets, the shutter
// with its attenuator, the alignment laser, axis positions with their encoder
// offsets, software limits and full travel, drives and their waits, homing,
// the manual control box, the generator, the distance stage, and the texts
// of its statuses.
//
// Every call first brings the world up to date (sim_update).  Statuses are 0
// or of facility 1101; a call that needs the hardware gives "not open" while
// the controller is closed and "does not answer" after a controller-drop
// fault until it is opened again.  The queries of what the library holds
// (model, types, axes, limits, positions, shutter, laser) answer in any case.
//
// Axes.  Reported positions are the physical ones plus the encoder offsets.
// The world's axes are motorized, manual (set by hand: their position is the
// settings' one) or absent; a drive moves only the motorized ones, the others
// stay where they are although the drive succeeds.  Speeds are per minute (mm
// for X, Y and Z, degrees otherwise); each axis moves at the lower of the
// speed asked (0 or less: its maximum) and its maximum.
//
// Main thread only.  The callbacks are called only inside these calls.
#pragma once

#include <array>
#include <cstdint>

#include "sim/sim_instrument.h"
#include "support/text.h"

namespace drav {

// The fast:slow speed ratios of the manual box, one per axis (1 to 32767).
using GcManualRatios = std::array<std::int32_t, 8>;

void gcsetport(std::int32_t port, StatusCode& status);
void gcset_goniometer(std::int32_t code);
std::int32_t gcget_goniometer();
// Open the controller (again after a drop).  The generator stays as it was.
void gcopen(StatusCode& status);
void gcclose(StatusCode& status);
// 1 while the controller is open, else 0.
std::int32_t gc_is_open();
// Register the routines the library calls back; returns 0.
StatusCode gc_callbacks(const GcCallbacks& callbacks);

// Stop the drives and manual mode, drop a queued drive, close the shutter
// (the attenuator comes out).
void gcreset(StatusCode& status);
// The same with the shutter unchanged.
void gcsoftreset(StatusCode& status);
void gcoverride(std::int32_t value);

// 0 closes the shutter and takes the attenuator out; 9999 (start of a series)
// is recorded, nothing moves; -9999 (end of a frame in a series) closes the
// shutter while the stage moves on to the next frame, an attenuator that was
// in held for the next opening; any other value opens it (the attenuator
// stays as it is).
void gcshutter(std::int32_t state, StatusCode& status);
// The shutter word: 0 closed, 1 open, 3 open with the attenuator; second 0.0.
void gcshut_status(std::int32_t& state, float& second);
// Open the shutter with the attenuator in.
void gcinat(StatusCode& status);
// 1 while the attenuator is in (a closed shutter never reports it), else 0.
void gcattn_status(std::int32_t& state);
void gcenable_det(StatusCode& status);
void gcdisable_det(StatusCode& status);
void gclaser(std::int32_t on, StatusCode& status);
void gclaser_status(std::int32_t& state, float& second);

// Status kGcOutsideLimits when a motorized axis (or a motorized distance
// stage) of positions lies outside its software limits; code is not used.
void gcchklimits(const GcVector& positions, std::int32_t code, StatusCode& status);
void gcgetlimits(GcVector& low, GcVector& high);
// Software limits of the motorized axes and the distance stage; a pair whose
// low and high are equal sets no limit.
void gcsetlimits(const GcVector& low, const GcVector& high);
void gcgetfulllimits(GcVector& low, GcVector& high);
void gcgetmaxspeeds(GcAxisValues& speeds);

// The present positions (and distance); status "not open" while closed, the
// positions are given in any case.
void gcreada(GcVector& positions, StatusCode& status);
// The same without a status (angles for frame headers).
void gcgetangles(GcVector& positions);
// Tell the controller its positions: the offsets of the eight axes change so
// that they report them; needs-update is cleared.  second is not used.
void gcupdate(const GcVector& positions, const GcVector& second, StatusCode& status);
// flag -1 when the positions must be updated or homed first, else 0.
void gc_needupdate(std::int32_t& flag);
// Set the encoder offsets of the eight axes.
void gcencoders(const GcAxisValues& offsets, StatusCode& status);
// The two fixed angles the program uses for 2-Theta and Omega (kept).
void gcsetfixedaxes(const GcVector& positions);

// Start a drive of every axis to positions and return.  Refused, nothing
// moving, when a moving motorized axis would leave its software limits or
// its full travel.  a, b, c and mode are not used.
void gcdrsc(const GcVector& positions, std::int32_t a, std::int32_t b, const GcAxisValues& speeds,
            std::int32_t c, std::int32_t mode, StatusCode& status);
// Hold one drive (a second replaces the first) until gcqflush starts it.
void gcqdrsc(const GcVector& positions, std::int32_t a, std::int32_t b, const GcAxisValues& speeds,
             std::int32_t c, std::int32_t mode, StatusCode& status);
void gcqflush(StatusCode& status);
// After gcpoll handed out a box event: box := that event's state word, at
// once.  Otherwise wait for the drive in steps of 10 ms on the clock, with
// the position panel about every 100 ms, the break check every step and a
// key check (after gcwait_anykey(1)); box := 0.  A break, a key or a stall
// stops the drive with its status.  a and c are not used.
void gcdrscwait(std::int32_t a, std::int32_t& box, std::int32_t c, StatusCode& status);
void gcwait_anykey(std::int32_t value);
// Home an axis (controller type 2: 1 X, 2 Y, 3 Aux; others: 3 X, 4 Y, 8 Aux)
// at velocity steps per second (1 to 1024): it runs to its home switch, which
// then reads 0, and needs-update is cleared.
void gchome_axis(std::int32_t axis, float velocity, StatusCode& status);

// Manual control box: send the fast:slow ratios (1 to 32767) and the drive
// speeds; the box's events then come through gcpoll.
void gcmanual_mode(const GcManualRatios& ratios, const GcAxisValues& speeds, StatusCode& status);
// -1, or the state word of the next box event while in manual mode.
void gcpoll(std::int32_t& result);
// Drop the pending box events.
void gcflush();

// Ramp the generator to kv and ma.  Above the tube's power limit mA is
// lowered and status 1101/63 given; either way kv and ma then hold the
// values it ramps to.  Outside the generator's range nothing changes.
void gcset_generator(float& kv, float& ma, StatusCode& status);
// The generator's present values (they ramp).
void gcget_generator(float& kv, float& ma, StatusCode& status);

void gcsetaxes(std::int32_t mask, std::int32_t second);
std::int32_t gcgetaxes();
std::int32_t gcget_controller_type();
std::int32_t gcget_detector_type();

// The sample-to-detector distance in cm (always given) and a status: 0 only
// when the controller is open and can read its distance stage.
void gcgetdistance(float& distance, StatusCode& status);
// 1 when the distance stage is motorized, else 0.
std::int32_t gc_stage_is_motorized();
// Tell a motorized stage that it stands at distance (as gcupdate does for the
// axes); new_distance := distance.
void gcupdate_dist(float distance, float& new_distance, StatusCode& status);

// The text of a status of the library into buffer (terminated when there is
// room); the buffer is left as it is for a status of another facility.
void gcget_error_text(StatusCode status, char* buffer, std::int32_t length);

}  // namespace drav
