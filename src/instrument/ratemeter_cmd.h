// RATEMETER: repeated rate-meter read-outs of the detector for a total time,
// each count drawn as a vertical bar with an automatic full scale, the last
// and largest count on the first status panel and the counts in the log.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "support/err.h"

namespace drav {

// The verb's handler (also the C key of the manual box, mode word 3):
// "RATEMETER Options" ($1 seconds, /RESET interval, /SHUTTER), the log
// heading, RATEREQ, and the recorded line after a good run.  1029 when the
// form is cancelled; RATEREQ's failure is returned.
StatusCode RATEMETER_COMMAND(std::int32_t& mode);

// The read-out loop: T seconds in read-outs of min(T, I) seconds
// (n = max(1, nearest(T / I)), or one of T seconds when I is 0); shutter
// non-zero opens the shutter before and closes it after.  T <= 0 calls no
// device.  Returns the last read-out's status.
StatusCode RATEREQ(std::int32_t mode, float T, float I, std::int32_t shutter);

// The bar t = nearest(L / ratio) wide and L high at (x, y) of the viewport,
// filled from the bottom with value; full_scale is read and written.
void RATEMETER_BARGRAPH(std::int32_t& value, std::int32_t& x, std::int32_t& y,
                        std::int32_t& length, std::int32_t& ratio, std::int32_t& viewport,
                        std::int32_t& foreground, std::int32_t& background,
                        std::int32_t& border, std::int32_t& text_a, std::int32_t& text_b,
                        std::int32_t& drawn, std::int32_t& full_scale);

// The arithmetic of the bar, for its callers and tests.
// The full scale after value v under F: 2v rounded up to 1, 2 or 5 x 10^k
// (at most 2147483647) when v > F or v < 0.05 F, then at least 2.
std::int32_t ratemeter_full_scale(std::int32_t value, std::int32_t full_scale);
// The filled height nearest(v (L - 1) / F), 0..L - 1.
std::int32_t ratemeter_fill_height(std::int32_t value, std::int32_t length,
                                   std::int32_t full_scale);
// Tick k (1..9) in rows above the bar's bottom row: (k L + 5) / 10.
std::int32_t ratemeter_tick_rise(std::int32_t k, std::int32_t length);

// The read-out count and seconds of RATEREQ for T and I.
struct RatemeterPlan {
    std::int32_t count = 0;
    float seconds = 0.0F;
};
RatemeterPlan ratemeter_plan(float T, float I);

// What RATEREQ calls that tests replace: one read-out (DET_RATEMETER), the
// key poll (UI_INKEY) and the shutter and detector calls.
struct RatemeterServices {
    std::function<void(float seconds, std::int32_t size, std::int32_t& counts,
                       std::int32_t& flags, float& elapsed, StatusCode& status)>
        read_out;
    std::function<std::int32_t()> inkey;
};
RatemeterServices& ratemeter_services();
// Services back to the real ones, the labelled full scale back to -1.
void ratemeter_reset();

}  // namespace drav
