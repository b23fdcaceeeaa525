// The shared work area of the commands: text pages, list windows, prompt
// work space, temporary frames (a packed second frame, an overflow table
// while a frame is widened) and the automatic display limits' histogram.
// Whoever uses it owns it until the call returns: nothing is kept in it
// between commands.
//
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace drav {

constexpr std::size_t kScratchBufferBytes = 8454144;  // 33024 x 256

using ScratchBufferArray = std::array<std::byte, kScratchBufferBytes>;
extern ScratchBufferArray& ScratchBuffer;  // pages of its own (support/huge_buffer.h)

// The whole area as bytes.
std::span<std::byte> scratch_buffer_bytes();
// The whole area as 32-bit integers (2113536 of them).
std::span<std::int32_t> scratch_buffer_ints();
// All bytes 0 (tests).
void scratch_buffer_reset();

}  // namespace drav
