// A buffer of 32-bit values for large arrays read in scattered order: its
// memory asks the system for large pages where it offers them, so reads all
// over it do not wait on address translation.  Contents are not kept by
// resize.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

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

// A large zero-filled T (an array of plain values) whose pages the system
// hands out as zero when first touched: nothing is written to make it, so
// an area that is never used costs nothing.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using ZeroedPtr = std::unique_ptr<T, FreeDeleter>;
template <class T>
ZeroedPtr<T> make_zeroed() {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    void* p = std::calloc(1, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return ZeroedPtr<T>(static_cast<T*>(p));
}

// Set bytes bytes at p to zero; the whole pages among them are given back to
// the system, which hands them out as zero when they are next touched.  For
// zero-initialised static storage and heap memory only (not for memory
// mapped from a file).
void zero_pages(void* p, std::size_t bytes);

}  // namespace drav
