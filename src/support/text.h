// Fixed-length, blank-padded texts.
//
// Every text of the program has a declared length; its meaningful part ends at
// its last non-blank character.  Routines take
//   - read-only texts as std::string_view whose size() is the declared length,
//   - output and in/out texts as std::span<char> over the caller's whole field,
// and never write beyond the span.  Record fields that are stored in files or
// kept in process-wide records use FixedText<N>, an N-byte blank-padded array.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace drav {

using StatusCode = std::int32_t;

using TextIn = std::string_view;
using TextOut = std::span<char>;

// Fill a whole field with blanks.
inline void text_blank(TextOut field) { std::fill(field.begin(), field.end(), ' '); }

// Copy src into the field, cut at the field's end and blank-padded.
inline void text_set(TextOut field, TextIn src) {
    std::size_t n = std::min(field.size(), src.size());
    std::copy_n(src.begin(), n, field.begin());
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), ' ');
}

// The text without trailing blanks (blank = space only).  Unlike
// STR_LEN_NONBLANK this does not stop at a NUL.
inline std::string_view text_trim(TextIn t) {
    std::size_t n = t.size();
    while (n > 0 && t[n - 1] == ' ') --n;
    return t.substr(0, n);
}

template <std::size_t N>
struct FixedText {
    std::array<char, N> c;

    FixedText() { c.fill(' '); }
    FixedText(std::string_view s) { set(s); }  // NOLINT: implicit by design

    void set(std::string_view s) { text_set(span(), s); }
    void clear() { c.fill(' '); }

    std::span<char> span() { return {c.data(), N}; }
    std::string_view view() const { return {c.data(), N}; }
    operator std::string_view() const { return view(); }  // NOLINT
    operator std::span<char>() { return span(); }          // NOLINT

    // Meaningful part (trailing blanks removed) as a std::string.
    std::string str() const { return std::string(text_trim(view())); }

    char* data() { return c.data(); }
    const char* data() const { return c.data(); }
    static constexpr std::size_t size() { return N; }
    char& operator[](std::size_t i) { return c[i]; }
    char operator[](std::size_t i) const { return c[i]; }
    bool operator==(const FixedText& o) const { return c == o.c; }
};

}  // namespace drav
