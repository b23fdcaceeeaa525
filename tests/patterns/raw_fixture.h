// Test helper: RAW file bytes built and inspected field by field, written
// here independently of the program's record accessors, so that a mistake
// shared by the reader and the writer shows.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace drav::test {

// A little-endian byte string with values put at and read from offsets.
struct Bytes {
    // Public, so that tests can compare, cut and splice the raw string directly.
    std::string b;

    explicit Bytes(std::size_t size = 0) : b(size, '\0') {}

    // Stores the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
    // Like the other setters it grows the string when needed and returns the object, which allows
    // chained calls.
    Bytes& u32(std::size_t at, std::uint32_t v) {
        grow(at + 4);
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& i32(std::size_t at, std::int32_t v) { return u32(at, static_cast<std::uint32_t>(v)); }
    Bytes& f32(std::size_t at, float v) {
        std::uint32_t u = 0;
        // Copies the bit pattern, so 1.0F is stored as 0x3F800000; a cast would convert it to the
        // integer 1.
        std::memcpy(&u, &v, 4);
        return u32(at, u);
    }
    Bytes& f64(std::size_t at, double v) {
        std::uint64_t u = 0;
        std::memcpy(&u, &v, 8);
        // The low half goes first, which keeps all eight bytes in little-endian order.
        u32(at, static_cast<std::uint32_t>(u));
        return u32(at + 4, static_cast<std::uint32_t>(u >> 32));
    }
    Bytes& text(std::size_t at, std::string_view s) {
        grow(at + s.size());
        // Overwrites in place, so later offsets do not shift. No terminator or padding is added: a
        // shorter text leaves the tail of the old one standing.
        b.replace(at, s.size(), s);
        return *this;
    }
    Bytes& fill(std::size_t at, std::size_t n, char c) {
        grow(at + n);
        b.replace(at, n, std::string(n, c));
        return *this;
    }

    std::uint32_t get_u32(std::size_t at) const {
        std::uint32_t v = 0;
        // Without the step through unsigned char, a byte above 0x7F would be sign-extended where
        // char is signed and set all the higher bits. The index is not checked, so four bytes must
        // exist from at on.
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
        return v;
    }
    std::int32_t get_i32(std::size_t at) const { return static_cast<std::int32_t>(get_u32(at)); }
    float get_f32(std::size_t at) const {
        const std::uint32_t u = get_u32(at);
        float v = 0;
        std::memcpy(&v, &u, 4);
        return v;
    }
    double get_f64(std::size_t at) const {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        const std::uint64_t u = get_u32(at) | (std::uint64_t{get_u32(at + 4)} << 32);
        double v = 0;
        std::memcpy(&v, &u, 8);
        return v;
    }
    std::string get_text(std::size_t at, std::size_t n) const {
        std::string s = b.substr(at, n);
        // Ends at the first NUL; a field filled to its last byte has none and is returned whole.
        return s.substr(0, s.find('\0'));
    }

    Bytes& operator+=(const Bytes& other) {
        b += other.b;
        return *this;
    }

private:
    void grow(std::size_t n) {
        // Only ever enlarges, so a write inside the string keeps its length.
        if (b.size() < n) b.resize(n, '\0');
    }
};

// A RAW 1.01 file header.
inline Bytes raw101_file_header(std::int32_t ranges) {
    Bytes h(712);
    // The explicit length 8 keeps the NUL as part of the magic; without it the string would end
    // after seven characters.
    h.text(0, std::string("RAW1.01\0", 8))
        .i32(12, ranges)
        .text(16, "07/14/26")
        .text(26, "10:11:12")
        .text(36, "Tester")
        .text(108, "Lab 3")
        .text(180, "Frame: q_1_001.mfrm")
        .text(326, "Quartz")
        .text(386, "First comment.")
        .i32(548, 5)
        .i32(552, 16)
        .i32(556, 9999)
        .i32(560, 16)
        .f32(564, 70.0F)
        .text(608, "Cu")
        .f64(616, 1.54184)
        .f64(624, 1.54056)
        .f64(632, 1.54439)
        .f64(640, 1.39222)
        .f64(648, 0.5)
        .text(656, "A")
        .f32(664, 120.0F);
    h.fill(546, 2, 'r').fill(668, 44, 'x');  // reserved bytes that must survive
    return h;
}

// One range: header, optional supplement, points.
inline Bytes raw_range(std::int32_t scan_type, std::size_t start_field, double start, double step,
                       const std::vector<float>& points, bool supplement) {
    // start_field is the byte offset at which the start angle goes, so the caller picks the axis:
    // 16 or 24 in the tests.
    Bytes r(304);
    r.i32(0, 304)
        .i32(4, static_cast<std::int32_t>(points.size()))
        .f64(start_field, start)
        .f64(176, step)
        .f32(192, 2.5F)
        .i32(196, scan_type)
        .i32(224, 40)
        .i32(228, 20)
        .f64(240, 1.54184)
        .i32(252, 4)
        .i32(256, supplement ? 72 : 0);
    r.fill(120, 8, 'y').fill(260, 44, 'z');
    // The 72 bytes added here must agree with the length stored at offset 256, because readers
    // find the points by it.
    if (supplement) {
        Bytes s(72);
        s.i32(0, 200).i32(4, 72).f32(16, 5.0F).f32(20, 45.0F).f32(24, -60.0F).f32(28, 60.0F).i32(32, 3)
            .text(36, "DRAV integr").f32(56, 20.0F).f32(60, 10.0F).f32(64, 0.0F).f32(68, 90.0F);
        r += s;
    }
    Bytes p(points.size() * 4);
    for (std::size_t i = 0; i < points.size(); ++i) p.f32(i * 4, points[i]);
    r += p;
    return r;
}

}  // namespace drav::test
