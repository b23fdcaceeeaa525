// The detector library layer: the only code that calls the detector library
// (sim/det_lib.h).  Opening the library, the detector type,
// the PDC of the multiwire detector, and the three collections the
// collection engine and the rate meter run: a timed collection with its live
// display and contrast keys (DETCOL), a flood-field collection
// (DETCOL_FLOOD) and a rate-meter reading (DET_RATEMETER).
//
// The collections poll the library once per millisecond of the program's
// clock (1 ms sleep, then the window messages), read the image out at most
// once per read-out interval and write their progress on the first status
// panel (window 9).  det_get_status answers 1 while a collection runs, 0 at
// its end and anything else on failure: a collection then ends with that
// status.  Images are size x size 32-bit counts (sizes 1..2048); a smaller
// buffer or another size is refused (1150/7) before the library is called.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "settings/correction_state.h"
#include "support/text.h"

namespace drav {

// Status facility of the detector library and of this layer; the layer's
// own code 10: a second break while a rate-meter reading is being aborted.
constexpr int kDetFacility = 1150;
constexpr int kDetCodeRateBreak = 10;
constexpr int kDetCodeBadSize = 7;

// The flags word's abort bit: the operator broke the collection off.
constexpr std::int32_t kDetAbortBit = 4;
// Overlay flags of DETCOL.
constexpr std::int32_t kDetOverlayGrid = 1;
constexpr std::int32_t kDetOverlayBarGraph = 2;
// Panel lines of the first status panel: y of lines 1 to 3, field width.
constexpr std::int32_t kDetPanelLine1 = 0;
constexpr std::int32_t kDetPanelLine2 = 20;
constexpr std::int32_t kDetPanelLine3 = 40;
constexpr std::int32_t kDetPanelField = 18;

// The routine a collection calls just before it starts the detector; it
// sets the status, and a status not 0 ends the collection with it.
using DetStartRoutine = void (*)(StatusCode& status);

// Open the detector library and register the program's message routine
// (CMD_SHOW_MESSAGE) with it; status 0 or the library's status.
StatusCode DET_CONNECT();
// The detector type the detector library reports.
std::int32_t DET_TYPE();
// One det_get_status: 1 while a collection runs, 0 when none runs, else the
// library's failure.
StatusCode DET_BUSY();
// Reset the PDC of the multiwire detector: text is blanked; on failure it
// receives the library's text for the status and, when that is not blank,
// status is -1.
void DET_RESET_PDC(TextOut text, StatusCode& status);
// The five PDC values (X-ADC source, Y-ADC source, bias, high voltage,
// remote control); failures as DET_RESET_PDC.
void DET_READ_PDC(std::array<std::int32_t, 5>& values, TextOut text, StatusCode& status);
// Set the ADC sources and the bias (-1 leaves one as it is); failures as
// DET_RESET_PDC, and -2 when the library's text is "Can't set up PDC. It's
// set to MANUAL." (with one blank or more between its words).
void DET_SETUP_PDC(std::int32_t x_source, std::int32_t y_source, std::int32_t bias, TextOut text,
                   StatusCode& status);

// One timed collection onto image (size x size; the library accumulates
// onto it) with the flood correction flood, ending at count_limit counts (0
// or less: none) or after seconds.  real_time and white > 0: live display,
// the contrast keys change white (handed back).  start is called just
// before the detector starts (nullptr: none).  overlays: kDetOverlayGrid,
// kDetOverlayBarGraph.  counts: in, the events already counted (the base
// of the panel's "Events:" line, the detector's own count, which is no
// frame's pixel sum); out, the library's counts, or the growth of the pixel
// sum when it does not count (also into on_time).  With the live display,
// each read-out gives the frame's pixel sum and seconds to the information
// panel (DetLayerServices::live_counts).  flags: out, the library's bits 0-1
// and kDetAbortBit.  elapsed: in, the seconds already collected for this
// frame; out, the library's seconds.  A break aborts the collection, resets
// the goniometer controller, still reads the image out and sets the break
// flag again on return.  When the library refuses the flood table, a CCD
// correction of this size that is not "LINEAR" is applied in software.
void DETCOL(std::span<std::int32_t> image, const FloodCorrection& flood, std::int32_t count_limit,
            float seconds, std::int32_t real_time, std::int32_t& white, DetStartRoutine start,
            std::int32_t overlays, std::int32_t& overflow, std::int32_t& counts,
            std::int32_t& on_time, std::int32_t& flags, float& elapsed, std::int32_t size,
            StatusCode& status);
// One flood-field collection into the library's emptied image: afterwards
// table receives the library's flood tables (multiwire: the raw X and Y
// projections) and image the collected image.  A break only asks the
// library to end (the break flag stays set); counts and elapsed as the
// library reports them.
void DETCOL_FLOOD(std::span<std::int32_t> image, std::span<std::int32_t> table,
                  std::int32_t count_limit, float seconds, std::int32_t real_time,
                  std::int32_t& white, DetStartRoutine start, std::int32_t& overflow,
                  std::int32_t& counts, std::int32_t& on_time, std::int32_t& flags,
                  float& elapsed, std::int32_t size, StatusCode& status);
// One rate-meter reading of seconds (elapsed in: seconds already counted;
// 0.0 clears the panel first).  A first break aborts it (flags get
// kDetAbortBit, the break flag is set again on return); a second break
// before it ended returns 1150/10 at once with the break flag set.
void DET_RATEMETER(float seconds, std::int32_t size, std::int32_t& overflow,
                   std::int32_t& counts, std::int32_t& on_time, std::int32_t& flags,
                   float& elapsed, StatusCode& status);
// Software flood correction: each of the size x size pixels v with factor t
// becomes (v x t + scale / 2) / scale.  status 0; nothing happens without a
// table or with a scale of 0 or less; 1150/7 (nothing changed) for a size
// outside 1..2048 or an image or table smaller than size x size.
void det_soft_flood(std::span<std::int32_t> image, std::int32_t size,
                    std::span<const std::int32_t> table, std::int32_t scale, StatusCode& status);

// What the collections do on the screen, and the read-out, as replaceable
// services (the program's own routines; tests record them).
struct DetLayerServices {
    // Clear the first status panel (window 9) in the window background.
    std::function<void()> panel_clear;
    // Write text as an 18-character field at x 0, y of the first status
    // panel in the window foreground.
    std::function<void(std::int32_t y, TextIn text)> panel_line;
    // det_get_status of the collections' waiting loops.
    std::function<StatusCode(std::int32_t& overflow, std::int32_t& counts, std::int32_t& on_time,
                             std::int32_t& flags, float& elapsed)>
        get_status;
    // det_read_frameimagebuffer.
    std::function<StatusCode(std::span<std::int32_t> image, std::int32_t size)> read_image;
    // IMG_DRAW_FRAME of the whole image (4-byte pixels, counts 0..white) in
    // the current viewport, break check CMD_CHECK_INTERRUPT.
    std::function<void(std::span<const std::int32_t> image, std::int32_t size,
                       std::int32_t white)>
        draw_image;
    std::function<std::int32_t()> inkey;       // UI_INKEY
    std::function<std::int32_t()> no_palette;  // V_NO_PALETTE
    // The frame's pixel sum and seconds after a read-out of the live
    // display (display_info_panel_counts).
    std::function<void(std::int64_t counts, float seconds)> live_counts;
};
DetLayerServices& det_layer_services();
void det_layer_services_reset();

}  // namespace drav
