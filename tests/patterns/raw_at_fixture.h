// Test helper: files of the two older binary layouts and of the plot text,
// built and inspected at the offsets of their layout tables, independently
// of the program's converters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "patterns/raw_fixture.h"
#include "patterns/raw_records.h"

namespace drav::test {

// The points of the two ranges the range tests write.
inline const std::vector<float> kPoints1{1.0F, 5.0F, 3.0F};
inline const std::vector<float> kPoints2{7.0F, 8.0F};

inline void put_i16(Bytes& b, std::size_t at, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    b.text(at, std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)});
}
inline std::int16_t get_i16(const Bytes& b, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(b.b[at]) |
                                     (static_cast<unsigned char>(b.b[at + 1]) << 8));
}

inline Bytes points_bytes(const std::vector<float>& points) {
    Bytes p(points.size() * 4);
    for (std::size_t i = 0; i < points.size(); ++i) p.f32(i * 4, points[i]);
    return p;
}

// A V2 file header (256 bytes).
inline Bytes v2_file_header(std::int32_t ranges) {
    Bytes h(256);
    h.text(0, "RAW2").i32(4, ranges);
    h.fill(8, 32, ' ').text(8, "Quartz powder");
    h.fill(40, 128, ' ').text(40, "Scan of quartz");
    h.text(168, "05-Mar-2004 ").text(180, "10:11:12").text(188, "Cu");
    h.f32(190, 1.54056F).f32(194, 1.54439F).f32(198, 0.5F);
    put_i16(h, 202, -1);
    h.f32(206, 1.39222F);
    return h;
}

// One extension record of a V2 range header.
struct Extension {
    std::int16_t type;
    Bytes body;
};

// A V2 range: the 60-byte header, the extension records, the points.
inline Bytes v2_range(std::int16_t scan_code, const std::vector<Extension>& extensions,
                      const std::vector<float>& points) {
    Bytes ext;
    for (const Extension& e : extensions) {
        Bytes tag(4);
        put_i16(tag, 0, e.type);
        put_i16(tag, 2, static_cast<std::int16_t>(e.body.b.size()));
        ext += tag;
        ext += e.body;
    }
    Bytes r(60);
    put_i16(r, 0, static_cast<std::int16_t>(60 + ext.b.size()));
    put_i16(r, 2, static_cast<std::int16_t>(points.size()));
    put_i16(r, 4, scan_code);
    put_i16(r, 6, -2);
    r.f32(8, 2.0F).f32(12, 0.05F).f32(16, -1000000.0F).f32(20, 10.0F).f32(24, 20.0F).f32(28, 30.0F)
        .f32(32, 1.0F).f32(36, 2.0F);
    put_i16(r, 40, 231);
    put_i16(r, 42, -5);
    put_i16(r, 44, 1);
    put_i16(r, 46, 25);
    put_i16(r, 58, 2);
    r += ext;
    r += points_bytes(points);
    return r;
}

// A V1 range: the header (156 bytes with the magic, 152 without) and the points.
inline Bytes v1_range(bool magic, std::int32_t flags, std::int32_t further,
                      const std::vector<float>& points) {
    Bytes r(156);
    r.text(0, "RAW ").i32(4, static_cast<std::int32_t>(points.size()));
    r.f32(8, 1.5F).f32(12, 0.02F).i32(16, flags);
    r.f32(24, -1000000.0F).f32(28, 5.0F).f32(32, 6.0F).f32(36, 7.0F);
    r.fill(40, 32, ' ').text(40, "Silicon");
    r.f32(72, 1.54056F).f32(76, 1.54439F).i32(152, further);
    if (!magic) r.b.erase(0, 4);
    r += points_bytes(points);
    return r;
}

// Lines of a text, split at LF with CR dropped.
inline std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The records a reader fills, as the caller holds them, and values no file holds.
struct ReadRecords {
    RawFileHeader file;
    RawRangeHeader range;
    std::vector<float> points = std::vector<float>(kRawMaxPoints);

    void sentinel() {
        file.bytes.fill(std::byte{0xAB});
        range.bytes.fill(std::byte{0xCD});
        std::fill(points.begin(), points.end(), 42.0F);
    }
    bool is_sentinel() const {
        ReadRecords s;
        s.sentinel();
        return file == s.file && range == s.range && points == s.points;
    }
    std::vector<float> first(std::size_t n) const { return {points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n)}; }
};

// A curve to write: initial headers, a few points.
struct WriteRecords {
    RawFileHeader file;
    RawRangeHeader range;
    RawSupplementRecord supplement;
    std::vector<float> points{1.0F, 4.0F, 2.5F};
    std::vector<float> companion{-1.0F, 0.0F, 0.0F};

    WriteRecords() {
        raw_init_file_header(file);
        raw_init_range_header(range);
        file.set_i32(raw_file::kRangeCount, 1);
        file.set_text(raw_file::kDate, raw_file::kDateSize, "03/05/04");
        file.set_text(raw_file::kTime, raw_file::kTimeSize, "10:11:12");
        file.set_text(raw_file::kTitle, raw_file::kTitleSize, "Quartz");
        file.set_text(raw_file::kComment, raw_file::kCommentSize, "Integrated.");
        file.set_text(raw_file::kAnode, raw_file::kAnodeSize, "Cu");
        file.set_f64(raw_file::kAlphaAverage, 1.54184);
        file.set_f64(raw_file::kAlpha1, 1.54056);
        file.set_f64(raw_file::kAlpha2, 1.54439);
        file.set_f64(raw_file::kAlphaRatio, 0.5);
        file.set_i32(raw_file::kInstrument, 5);
        range.set_i32(raw_range::kPointCount, 3);
        range.set_i32(raw_range::kScanType, 2);
        range.set_f64(raw_range::kTwoThetaStart, 10.0);
        range.set_f64(raw_range::kStep, 0.5);
    }
};

}  // namespace drav::test
