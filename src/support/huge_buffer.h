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

// A zero-filled T of the whole run (a large array of plain values, never
// pointers) in pages of its own, mapped when first asked for and never
// released; as static storage, its pages cost nothing until touched.  A leak
// checker does not scan such pages (they hold counts, not pointers), so a
// short process does not read all of them as it ends; a page after the
// value that no access may reach stops a run past its end.
void* map_whole_run(std::size_t bytes);
template <class T>
T& whole_run_zeroed() {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    return *static_cast<T*>(map_whole_run(sizeof(T)));
}

// Set bytes bytes at p to zero; the whole pages among them are given back to
// the system, which hands them out as zero when they are next touched.  For
// zero-initialised static storage, map_whole_run and heap memory only (not for memory
// mapped from a file).
void zero_pages(void* p, std::size_t bytes);

}  // namespace drav
