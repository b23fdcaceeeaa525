// The text tables of the status texts (used by err.cpp only).
#pragma once

#include <string_view>

#include "support/text.h"

namespace drav::err_tables {

// Windows system error codes 1 to 180: the symbolic name, "no such error" for
// codes without one in the numbering, or "ERROR_" for the few reserved codes.
constexpr int kWindowsNames = 180;
std::string_view windows_name(int code);

// Run-time I/O statuses 1 to 108: the message, or an empty text where the
// run time has none.
constexpr int kRunTimeMessages = 108;
std::string_view run_time_message(int n);

// The support library's own codes and texts, in search order.
struct OwnCode {
    StatusCode code;
    std::string_view text;
};
constexpr int kOwnCodeSlots = 64;
// Slot i (0-based) of the 64; unused slots hold code 0 and an empty text.
OwnCode own_code(int slot);

}  // namespace drav::err_tables
