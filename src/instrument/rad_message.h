// The radial-integration program's message (RadMessage): 288 bytes,
// little-endian, written field by field; every byte a code does not use is 0.
//
//   offset   0  code, signed 32-bit
//   offset   4  a1 .. a6, single-precision reals (4 bytes each)
//   offset  28  extra value, signed 32-bit
//   offset  32  text: 256 bytes, ended by a NUL, zeros after it
//
// The incoming queue request (code 20) splits the text into three slots:
// the job name (text bytes 0-79), the title (80-159) and the sample name
// (160-255).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace drav {

constexpr std::size_t kRadMessageSize = 288;
constexpr std::size_t kRadTextOffset = 32;
constexpr std::size_t kRadTextRoom = 256;  // the text and its NUL

using RadMessage = std::array<char, kRadMessageSize>;

// Request codes (to the radial-integration program).
constexpr std::int32_t kRadGrid = 1;
constexpr std::int32_t kRadEnd = 3;
constexpr std::int32_t kRadPoint = 4;
constexpr std::int32_t kRadPing = 5;
constexpr std::int32_t kRadTargetStart = 6;
constexpr std::int32_t kRadTargetEnd = 7;
constexpr std::int32_t kRadSettings = 8;
constexpr std::int32_t kRadFilename = 9;
// Incoming codes.
constexpr std::int32_t kRadClearTargets = 17;
constexpr std::int32_t kRadAppendTarget = 18;
constexpr std::int32_t kRadQueueTargets = 20;

// A message of code with the reals a1.. (at most six), the extra value and
// the text.  False (out all 0) when the text with its NUL does not fit 256
// bytes or holds a NUL.
bool rad_message(std::int32_t code, std::initializer_list<float> reals, std::int32_t extra,
                 std::string_view text, RadMessage& out);

// The fields of a message.
std::int32_t rad_code(const RadMessage& m);
float rad_real(const RadMessage& m, int index);  // index 1..6
std::int32_t rad_extra(const RadMessage& m);
// The text of the slot [from, to) of the text area (0..256), up to its first
// NUL or the end of the slot.
std::string rad_slot_text(const RadMessage& m, std::size_t from, std::size_t to);

}  // namespace drav
