/*
 * Holds the one instrument record and hands it out by reference. The first access through
 * sim_instrument() applies faults from the environment, unless a reset came before it. The text
 * helpers serve fixed-length buffers, where a terminator may be absent.
 */
#include "platform/instrument/sim_instrument.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace drav {

namespace {

SimInstrument& state_storage() {
    static SimInstrument s;
    return s;
}

bool g_environment_read = false;

}  // namespace

SimInstrument& sim_instrument() {
    if (!g_environment_read) {
        g_environment_read = true;
        if (const char* faults = std::getenv("DRAV_SIM_FAULT")) sim_instrument_apply_faults(faults);
    }
    return state_storage();
}

void sim_instrument_reset() {
    // Marks the environment as read, so a later first access cannot switch faults on over the
    // defaults.
    g_environment_read = true;
    state_storage() = SimInstrument{};
}

void sim_instrument_apply_faults(std::string_view text) {
    // Uses the storage directly, as sim_instrument() is itself a caller of this function.
    SimInstrument& s = state_storage();
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Without a further separator the end is the text's size. Doubled separators give an empty
        // name, which matches no fault.
        const std::size_t end = std::min(text.find_first_of(", \t", pos), text.size());
        std::string_view name = text.substr(pos, end - pos);
        if (name == "type-mismatch") {
            // Picks a type that differs from the detector's present one: 1 becomes 8, anything
            // else becomes 1.
            s.controller_detector_type = s.detector_type == kDetectorMultiwire ? kDetectorCcd
                                                                               : kDetectorMultiwire;
        } else if (name == "controller-open") {
            s.controller_open_fails = true;
        } else if (name == "detector-open") {
            s.detector_open_fails = true;
        }
        pos = end + 1;
    }
}

void sim_write_text(std::string_view text, char* buffer, std::int32_t length) {
    if (buffer == nullptr || length <= 0) return;
    const std::size_t room = static_cast<std::size_t>(length);
    const std::size_t n = std::min(text.size(), room);
    std::memcpy(buffer, text.data(), n);
    // Five characters into a buffer of 5 get no terminator; into 6 they do.
    if (n < room) buffer[n] = '\0';
}

void sim_text_end(TextOut text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            std::fill(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), ' ');
            return;
        }
    }
}

}  // namespace drav
