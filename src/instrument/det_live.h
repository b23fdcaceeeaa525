// The arithmetic of a collection's live display and read-out: the contrast
// keys, the pixel sum of an image and the software flood correction.
//
// Pure computation; the detector layer (instrument/det_services.h) uses it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace drav {

// Said on the status line while a collection runs: Ctrl+C is its break key,
// and ESC keeps its role of the live display (ADD, FLOOD) or ends a series
// once the frame in hand is saved (SCAN); without the live display nothing
// else reads the keys and ESC stops a collection as Ctrl+C does.
inline constexpr std::string_view kCollectStopHint = "Ctrl+C stops, ESC resets contrast";
inline constexpr std::string_view kCollectStopHintBlind = "ESC or Ctrl+C stops";
inline constexpr std::string_view kScanStopHint = "ESC stops after this frame, Ctrl+C now";

// The status line of a collection of its own (ADD, FLOOD /NEW, SPATIAL
// /NEW): what it does, then the keys that stop it, with the live display
// (real_time non-zero) or without.
inline std::string collect_message(std::string_view text, std::int32_t real_time) {
    return std::string(text) + "  " +
           std::string(real_time != 0 ? kCollectStopHint : kCollectStopHintBlind);
}

// Key codes of the live display (UI_INKEY: special keys are 256 plus the
// scan code; -5 and -6 are the keypad's left and right).
constexpr std::int32_t kLiveKeyPlus = 43;
constexpr std::int32_t kLiveKeyMinus = 45;
constexpr std::int32_t kLiveKeyEsc = 27;
constexpr std::int32_t kLiveKeyLeft = 331;
constexpr std::int32_t kLiveKeyRight = 333;
constexpr std::int32_t kLiveKeyUp = 328;
constexpr std::int32_t kLiveKeyDown = 336;
constexpr std::int32_t kLiveKeyCtrlLeft = 371;
constexpr std::int32_t kLiveKeyCtrlRight = 372;
constexpr std::int32_t kLiveKeyCtrlUp = 397;
constexpr std::int32_t kLiveKeyCtrlDown = 401;
constexpr std::int32_t kLiveKeyPadLeft = -5;
constexpr std::int32_t kLiveKeyPadRight = -6;

// The live display's keys that type a character: a collection takes them
// (any other such key begins the next command line).
constexpr bool live_display_key(std::int32_t code) { return code == kLiveKeyPlus || code == kLiveKeyMinus; }

// White level limits of the "+" and "-" keys.
constexpr std::int32_t kLiveWhiteMax = 524287;
constexpr std::int32_t kLiveWhiteMin = 7;

// The white level (the count shown as white) and the display limits of one
// live display, in counts.
struct LiveContrast {
    std::int32_t white = 0;
    std::int32_t lower = 0;
    std::int32_t upper = 0;
};

// What a key changed: nothing, the colour-bar scale (white, and with it the
// limits), or the limits only.
enum class LiveChange { kNone, kScale, kLimits };

// Apply one key of the live display to c (steps s = max(1, (W + 1) / 64),
// m = max(4, (W + 1) / 8), taken before the key).  Keys outside the table
// change nothing.
LiveChange live_contrast_key(std::int32_t key, LiveContrast& c);

// The sum of the first size x size pixels, held to 0x7fffffff above and
// -0x80000000 below.
std::int32_t image_pixel_sum(std::span<const std::int32_t> image, std::int32_t size);
// The same sum in 64 bits, and a 64-bit count held to the 32-bit range.
std::int64_t image_pixel_sum64(std::span<const std::int32_t> image, std::int32_t size);
std::int32_t hold32(std::int64_t v);

// Every pixel v of the first n pixels with factor t of table becomes
// (v x t + scale / 2) / scale (truncating toward zero, formed in 64 bits,
// held to the 32-bit range).  n is cut to what image and table hold; a
// scale of 0 or less changes nothing.
void image_scale_by_table(std::span<std::int32_t> image, std::span<const std::int32_t> table,
                          std::size_t n, std::int32_t scale);

}  // namespace drav
