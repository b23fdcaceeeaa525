// A buffer of 32-bit values for large arrays read in scattered order: its
// memory asks the system for large pages where it offers them, so reads all
// over it do not wait on address translation.  Contents are not kept by
// resize.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drav {

class HugeBuffer {
public:
    HugeBuffer() = default;
    ~HugeBuffer();
    HugeBuffer(const HugeBuffer&) = delete;
    HugeBuffer& operator=(const HugeBuffer&) = delete;
    // Room for n values (uninitialised); memory is kept when n fits.
    void resize(std::size_t n);
    std::int32_t* data() { return data_; }
    const std::int32_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::int32_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t bytes_ = 0;  // mapped
};

}  // namespace drav
