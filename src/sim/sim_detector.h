// Counting of the simulated detector: the expected-rate image of the scene,
// the rates the tube, shutter, attenuator, PDC and dead time make of it, and
// the increments that read-outs and the end of a collection add.
//
// A collection keeps two numbers moving with the clock (sim_detector_advance,
// from every sim_update): the seconds counted and the expected counted events
// so far, at the rates of the world at each update.  It ends when the seconds
// are reached or the expected counts reach the count limit, in the update
// that passes that point (the seconds then stop exactly there).  Read-outs and
// the end draw Poisson increments (or, without noise, the rounded expected
// totals) for the expected events since the last draw; each pixel and raw
// channel has its own counter-based random source, so the frame kernel may
// run on several threads with the same result.
//
// Multiwire (type 1): an event at a true position gets raw channels through
// a separable wire modulation (16384 channels across the frame, channel 0 at
// column 0 and at the top row) and lands at byte offset X[cx] + Y[cy] of the
// accepted tables (linear tables of the frame size when none were accepted);
// an offset outside the frame loses it.  An ADC source that reads energy (1
// or 3) puts the pulse-height peak on that axis instead of the position.
// The X-ray rate is the flux (events per second over the detector from the
// empty holder's air) times the scene's strength, times the tube's output and
// the shutter unless the flood source is attached.
// CCD kinds: the image is the expected-rate image, gain counts per photon,
// Gaussian read noise once per collection, clipped at 0.
//
// Main thread only (the kernels' threads live inside one call).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/sim_instrument.h"
#include "sim/sim_scene.h"

namespace drav {

constexpr std::int32_t kSimChannels = 16384;      // raw channels per axis
constexpr std::int32_t kSimFrameMax = 2048;
constexpr std::int32_t kSimOverflowLevel = 65535;  // pixels above it overflowed
constexpr double kSimBackgroundRate = 5.0;       // events per second over the detector
constexpr double kSimAttenuation = 0.01;         // share the attenuator lets through
constexpr double kSimReadoutLatency = 5.0e-8;    // seconds: an event within it is late
constexpr double kSimTimeoutSeconds = 3.0;       // detector-timeout: after the exposure
constexpr double kSimLowEnergy = 7.0;            // keV: below it the high (Fe) bias suits
constexpr int kSimWirePeriods = 97;              // wire periods across the frame

// True event rate over the detector and the rate counted (after the dead
// time of a multiwire detector), events per second.
struct SimRates {
    double true_rate = 0.0;
    double counted = 0.0;
};
SimRates sim_detector_rates(const SimInstrument& s);

// The scene the world's detector sees in a frame of size x size
// (sim_scene.h): its true geometry (the detector type's pixel scale, the
// stage's distance and the 2-Theta axis with their offsets, the target's
// wavelength, the true beam centre), the sample at the stage's X and Y
// through the holder map (or the fixed sample), the glassy carbon when the
// Aux wheel stands within 0.5 degrees of carbon_angle, or the attachment
// (flood source; fiducial plate at the stage's distance, its pitch by
// detector type).  A sample that is no known material is reported on the
// console and taken as air.
SimSceneSetup sim_scene_setup(const SimInstrument& s, std::int32_t size);
// Its expected image relative to the empty holder (sim_scene_expected).
std::vector<double> sim_scene_shape(const SimInstrument& s, std::int32_t size);

// Make the world's scene (SimInstrument::scene) that of a frame of size,
// unless it is that already: its strength (the image's sum) and the shares
// of one event per pixel (and raw channel).
void sim_scene_update(SimInstrument& s, std::int32_t size);

// Linear flood tables of a frame size (X table then Y table).
std::vector<std::int32_t> sim_linear_tables(std::int32_t size);

// Start a collection of kind on the world (its library image already made).
void sim_detector_start(SimInstrument& s, SimCollectionKind kind, double count_limit,
                        double seconds, std::int32_t size);
// Bring the library's image (and projections) up to the world: the increments
// since the last draw, and the end's (with the read noise) once it ended.
void sim_detector_catch_up(SimInstrument& s);

}  // namespace drav
