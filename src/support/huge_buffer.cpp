/*
 * Manages large blocks of anonymous memory: getting them, aligning them and giving their pages
 * back. A HugeBuffer keeps one mapping, made in whole 2 MiB units on a 2 MiB boundary, and
 * replaces it only when a request outgrows it. map_whole_run sets a value against a page that no
 * access may reach, and zero_pages clears a range mostly by dropping its pages. A refused mapping
 * throws std::bad_alloc.
 */
#include "support/huge_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace drav {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

HugeBuffer::~HugeBuffer() {
    if (data_ != nullptr) munmap(data_, bytes_);
}

void HugeBuffer::resize(std::size_t n) {
    if (n <= bytes_ / sizeof(std::int32_t)) {
        size_ = n;
        return;
    }
    if (data_ != nullptr) munmap(data_, bytes_);
    // Cleared before the new mapping is tried, so that a throw below leaves an empty buffer and
    // the destructor does not unmap the old range again.
    data_ = nullptr;
    size_ = bytes_ = 0;
    const std::size_t bytes = (n * sizeof(std::int32_t) + kLargePage - 1) / kLargePage * kLargePage;
    // Over-map by one large page so the buffer can start on a boundary.
    void* p = mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    auto* base = static_cast<std::byte*>(p);
    const auto addr = reinterpret_cast<std::uintptr_t>(p);
    // With p at 0x201000 the lead is 0x1ff000, cut off in front, and the other 0x1000 bytes of the
    // extra page are cut off behind.
    const std::size_t lead = (kLargePage - addr % kLargePage) % kLargePage;
    if (lead > 0) munmap(base, lead);
    if (kLargePage - lead > 0) munmap(base + lead + bytes, kLargePage - lead);
    data_ = reinterpret_cast<std::int32_t*>(base + lead);
#ifdef MADV_HUGEPAGE
    (void)madvise(data_, bytes, MADV_HUGEPAGE);  // a hint only
#endif
    bytes_ = bytes;
    size_ = n;
}

void* map_whole_run(std::size_t bytes) {
    const long page_size = ::sysconf(_SC_PAGESIZE);
    const auto page = static_cast<std::size_t>(page_size > 0 ? page_size : 4096);
    // The value ends where its last page ends (to 64 bytes: a cache line's
    // alignment), the guard page right after.
    const std::size_t pages = (bytes + page - 1) / page * page;
    void* p = mmap(nullptr, pages + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    auto* base = static_cast<std::byte*>(p);
    (void)mprotect(base + pages, page, PROT_NONE);
    // For 100 bytes and 4096-byte pages the value starts at 3968 and ends at 4068, 28 bytes before
    // the guard page.
    return base + (pages - bytes) / 64 * 64;
}

void zero_pages(void* p, std::size_t bytes) {
    auto* begin = static_cast<std::byte*>(p);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    const auto page = static_cast<std::uintptr_t>(page_size > 0 ? page_size : 4096);
    const auto addr = reinterpret_cast<std::uintptr_t>(begin);
    // The start rounds up and the end down, so that bytes outside the range are never dropped:
    // 10000 bytes at 5000 give whole pages from 8192 to 12288, and both ends are written by hand.
    const std::uintptr_t first = (addr + page - 1) / page * page;
    const std::uintptr_t last = (addr + bytes) / page * page;
    if (last <= first) {
        std::memset(begin, 0, bytes);
        return;
    }
    std::memset(begin, 0, first - addr);
    std::memset(reinterpret_cast<std::byte*>(last), 0, addr + bytes - last);
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0)
        std::memset(reinterpret_cast<std::byte*>(first), 0, last - first);
}

}  // namespace drav
