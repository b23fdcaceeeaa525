// The scene kernels of the simulated detector: what a frame of the detector
// would hold in expected counts, and counts drawn from it.
//
// Geometry.  The detector plane stands at D pixels (of the frame) from the
// sample, swung by `swing` degrees; the true beam centre is (centre_x,
// centre_y), a column and a row counted from the top.  Each measured pixel
// (c, r) is first moved to its true position by the pin-cushion distortion
// about the frame's middle (t = m (1 - k |m|^2), `distortion` pixels at the
// middle of an edge, the area change kept as a factor); there, 2-theta comes
// from the detector geometry kernels (geo_two_theta), and the pixel sees the
// solid angle D / r^3 (r: sample to pixel, in pixels).
//
// Sources:
//   kTube   the scattering of the tube's unpolarised beam, each term with the
//           polarisation (1 + cos^2 2theta) / 2:
//             sample x Tc + carbon x Ts + air x Ts x Tc
//           (sample: a small-angle curve and/or powder rings; carbon: the
//           glassy carbon behind the sample when it is in the beam; air:
//           1 / (1 + (2theta / 3 deg)^2)); the beam stop (a disc about the
//           true beam centre and its arm straight down to the edge) shadows
//           every term;
//   kFlood  a point source at the sample: the solid angle alone;
//   kPlate  the same source through the fiducial plate: 63 x 63 holes of
//           pitch `plate_spacing` pixels on the detector, the centre hole on
//           the beam, each a Gaussian spot (sigma 6 % of the pitch), 2 %
//           through the brass between them.
// A CCD's smooth gain map (1 + g sin sin, `gain_variation` = g) multiplies
// every term.  The multiwire counts only within the frame's inscribed circle
// (`round_area`).
//
// Scale.  The image is divided by the sum of its reference scene (the air of
// the tube alone, unweakened; the bare flood source for kFlood and kPlate)
// over the same pixels, so that the empty holder sums to 1 and a sample's
// sum is its strength relative to the air.
//
// Small-angle curve (q = 4 pi sin(theta) / lambda, A^-1):
//   I(q) = G exp(-q^2 Rg^2 / 3) + B (erf(q Rg / sqrt 6)^3 / q)^P,
//   B = G P Gamma(P / 2) / Rg^P
// (the Guinier fall-off joined smoothly to the power-law tail q^-P).
// Rings: Gaussians in 2-theta of 2 pixels FWHM (from the local angular width
// of a pixel) with area weight x (the standard's intensity / 100).
//
// Thread-safe: the kernels read only their arguments.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/sim_standard.h"

namespace drav {

enum class SimSource { kTube, kFlood, kPlate };

struct SimSaxs {
    double strength = 0.0;  // G: forward intensity relative to the air's
    double rg = 0.0;        // A; 0: the curve is flat at G
    double exponent = 4.0;  // P
};

struct SimRing {
    double two_theta = 0.0;  // degrees
    double weight = 0.0;     // integrated intensity relative to the air's forward intensity
};

struct SimSceneSetup {
    std::int32_t size = 512;
    bool round_area = false;       // only the inscribed circle counts (multiwire)
    double distance = 0.0;         // pixels of this frame
    double swing = 0.0;            // degrees
    double lambda = 1.54184;       // A
    double centre_x = 256.0;       // true beam centre, column
    double centre_y = 255.5;       // and row counted from the top
    SimSource source = SimSource::kTube;
    // The tube's scene.
    SimSaxs sample;
    std::vector<SimRing> rings;    // of the sample
    double t_sample = 1.0;
    bool carbon = false;           // glassy carbon in the beam behind the sample
    SimSaxs carbon_curve;
    double t_carbon = 1.0;
    double beam_stop = 0.0;        // radius, pixels of this frame; 0: no stop and no arm
    // Every source.
    double distortion = 0.0;       // pixels at the middle of an edge
    double gain_variation = 0.0;   // CCD gain map amplitude
    double plate_spacing = 0.0;    // kPlate: hole pitch on the detector, pixels
};

// 2-theta (degrees) of the rings of a standard at wavelength lambda, each
// weighted strength x intensity / 100; lines whose 2-theta does not exist
// (lambda / 2d above 1) are left out.
std::vector<SimRing> sim_rings_of_standard(std::span<const SimStandardLine> lines, double lambda,
                                           double strength);

// The expected image of the scene (size x size values, row 0 the top), on
// threads (0 or less: every core; the same values on any number).  Empty for
// a size outside 1..16384.
std::vector<double> sim_scene_expected(const SimSceneSetup& scene, std::int32_t threads);

// Counts of expected x scale per pixel: Poisson draws from the source of
// (seed, stream, pixel), or with noise off the rounded expectations; counts
// above the int32 range saturate.
std::vector<std::int32_t> sim_scene_sample(std::span<const double> expected, double scale,
                                           bool noise, std::uint64_t seed, std::uint64_t stream,
                                           std::int32_t threads);

// The hole pitch of the fiducial plate of a detector type, cm: 0.425 for
// type 2, 0.254 for type 9, 0.508 for the others (type 8's frames read as
// the multiwire code, whose pitch the spatial correction expects).
double sim_plate_pitch_cm(std::int32_t detector_type);

}  // namespace drav
