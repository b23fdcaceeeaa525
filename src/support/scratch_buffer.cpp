/*
 * Gives out one shared block as bytes or 32-bit integers; both views alias, so writing one
 * overwrites the other.
 */
#include "support/scratch_buffer.h"

#include "support/huge_buffer.h"

namespace drav {

ScratchBufferArray& ScratchBuffer = whole_run_zeroed<ScratchBufferArray>();

std::span<std::byte> scratch_buffer_bytes() { return ScratchBuffer; }

std::span<std::int32_t> scratch_buffer_ints() {
    // std::byte guarantees no integer alignment; the block's page start supplies it.
    return {reinterpret_cast<std::int32_t*>(ScratchBuffer.data()),
            kScratchBufferBytes / sizeof(std::int32_t)};
}

void scratch_buffer_reset() { zero_pages(ScratchBuffer.data(), ScratchBuffer.size()); }

}  // namespace drav
