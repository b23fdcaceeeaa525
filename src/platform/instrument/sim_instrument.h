// The simulated instrument: one shared state behind the three instrument
// libraries that the program drives (the goniometer and generator controller
// library, gc_lib.h; the detector library, det_lib.h; the temperature
// controller library, tc_lib.h).  The libraries answer every call from this
// state, so what one of them sets the others see.
//
// Settings.  The defaults give a connected multiwire detector with PDC whose
// type both libraries report alike.  Faults are switched on in the record
// (tests) or, for the running program, by the environment variable
// DRAV_SIM_FAULT: a list of names separated by commas or blanks:
//   type-mismatch    the controller reports another detector type than the
//                    detector library (start-up then goes offline)
//   controller-open  opening the controller fails
//   detector-open    opening the detector library fails
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "support/text.h"

namespace drav {

// Positions and limits exchanged with the controller library: the eight axes
// 2-Theta, Omega, Phi, Chi, X, Y, Z, Aux, then the sample-to-detector
// distance in cm.
constexpr std::size_t kGcVectorLength = 9;
using GcVector = std::array<float, kGcVectorLength>;

// The detector library's message routine: it shows a text on the status line.
using DetMessageRoutine = void (*)(TextIn text);

// Detector type codes: -1 demonstration, 0 none, 1 multiwire detector with
// PDC, 8 and 9 CCD kinds.
constexpr std::int32_t kDetectorMultiwire = 1;
constexpr std::int32_t kDetectorCcd = 8;

struct SimInstrument {
    // ---- Faults ----------------------------------------------------------------
    bool controller_open_fails = false;
    bool detector_open_fails = false;

    // ---- Goniometer and generator controller ----------------------------------
    bool controller_open = false;
    std::int32_t controller_port = 1;
    std::int32_t controller_type = 1;     // 2: no axis set and no axis probe
    std::int32_t controller_detector_type = kDetectorMultiwire;
    std::int32_t goniometer_model = 4;
    std::int32_t axes_mask = 51;          // bit k - 1 for axis k: 2-Theta, Omega, X, Y
    std::int32_t axes_second = 3;
    GcVector positions{0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 12.0F};
    GcVector full_low{-10.0F, -180.0F, -360.0F, -90.0F, -50.0F, -50.0F, -10.0F, -180.0F, 5.0F};
    GcVector full_high{110.0F, 180.0F, 360.0F, 90.0F, 50.0F, 50.0F, 10.0F, 180.0F, 150.0F};
    bool needs_update = false;            // positions must be updated or homed
    float kv = 40.0F;                     // generator voltage and current
    float ma = 20.0F;
    std::int32_t shutter = 0;             // 0 closed; value 2 attenuator in
    std::int32_t resets = 0;              // gcreset calls (for tests)
    std::int32_t flushes = 0;             // gcflush calls

    // ---- Detector library ---------------------------------------------------------
    bool detector_open = false;
    std::int32_t detector_type = kDetectorMultiwire;
    DetMessageRoutine message = nullptr;
    // PDC: X-ADC source, Y-ADC source, bias (0 Cu), high voltage (0 off),
    // remote control (0 manual).
    std::array<std::int32_t, 5> pdc{0, 2, 0, 1, 1};
    std::int32_t pdc_resets = 0;

    // ---- Temperature controller -------------------------------------------------
    std::int32_t temperature_port = 0;
};

// The shared state; the first use applies DRAV_SIM_FAULT.
SimInstrument& sim_instrument();
// The defaults, without looking at the environment (tests).
void sim_instrument_reset();
// Switch on the faults named in text (see above); unknown names are ignored.
void sim_instrument_apply_faults(std::string_view text);

// Status facilities of the libraries' own statuses.
constexpr int kFacSimController = 1101;
constexpr int kFacSimDetector = 1150;

// Controller library codes.
constexpr int kGcNoAnswer = 101;      // "Goniometer controller does not answer"
constexpr int kGcNotOpen = 102;       // "Goniometer controller is not open"
// Detector library codes.
constexpr int kDetNoAnswer = 1;       // "Detector does not answer"
constexpr int kDetNotOpen = 2;        // "Detector library is not open"
constexpr int kDetNoPdc = 3;          // "This detector has no PDC"

// Write text as a terminated text into the library caller's buffer of length
// characters (cut to fit, the terminator only when there is room).
void sim_write_text(std::string_view text, char* buffer, std::int32_t length);
// Blank a library's text field from its first NUL on.
void sim_text_end(TextOut text);

}  // namespace drav
