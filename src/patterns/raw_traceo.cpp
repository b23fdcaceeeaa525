// TRACEO plot-text files: writing a block, reading one.
#include "patterns/raw_traceo.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "os/fs.h"
#include "patterns/raw_plus.h"
#include "patterns/raw_trace.h"
#include "support/err.h"
#include "support/recio.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/errtext.h"

namespace drav {

namespace {

constexpr std::size_t kLineLimit = 512;
constexpr std::string_view kNumberChars = "1234567890.+-DdEe";

StatusCode invalid() { return raw_status(kRawInvalidFormat); }

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    const int n = std::snprintf(nullptr, 0, pattern, args...);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    std::snprintf(s.data(), s.size() + 1, pattern, args...);
    return s;
}

// Append v as printf's "%.*f" writes it (the same digits, without printf's
// cost: a curve has thousands of them).
void append_fixed(std::string& text, double v, int decimals) {
    char buf[400];
    if (std::isfinite(v)) {
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        if (ec == std::errc{}) {
            text.append(buf, end);
            return;
        }
    }
    text += format("%.*f", decimals, v);
}

// The one way the plot text's lines are written: ASCII, a text beyond it in
// its ASCII form.
void put_line(std::string& text, std::string_view line) {
    text += str_ascii_form(line);
    text += "\r\n";
}

const char* integration_word(std::int32_t scan_type, float limit4) {
    switch (scan_type) {
        case 0:
        case 1:
        case 2: return limit4 > 1000.0F ? "Slice" : "Chi";
        case 3: return "R.C.";
        case 4: return "2th";
        case 6: return "Horizontal";
        case 7: return "Vertical";
        case 11: return "Rect";
        case 257: return "Pixel";
        default: return "????";
    }
}

const char* method_word(std::int32_t method) {
    static constexpr std::array<const char*, 7> kWords = {
        "pixel summation",          "average pixel", "normalized by arc length",
        "normalized by solid angle", "bin summation", "bin normalized",
        "interpolated"};
    return method >= 0 && method < static_cast<std::int32_t>(kWords.size())
               ? kWords[static_cast<std::size_t>(method)]
               : "unknown";
}

// The decimals of x: the fewest (0-5) that show the step, else 6.
int decimals_of(double step) {
    const double s = std::fabs(step);
    double scale = 1.0;
    for (int d = 0; d <= 5; ++d, scale *= 10.0)
        if (std::fabs(s - std::floor(s * scale + 0.5) / scale) < 1e-6) return d;
    return 6;
}

bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool is_header(std::string_view line) {
    return line.starts_with("!@!") || line.starts_with("<.!@!");
}

std::size_t skip_blanks(std::string_view s, std::size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return i;
}

// The number made of the characters of kNumberChars at s[i] ("D" reads as
// "E"); i moves past them.  False when there is none.
bool number_at(std::string_view s, std::size_t& i, double& value) {
    std::size_t j = i;
    while (j < s.size() && kNumberChars.find(s[j]) != std::string_view::npos) ++j;
    std::string t(s.substr(i, j - i));
    for (char& c : t)
        if (c == 'D' || c == 'd') c = 'E';
    const std::size_t from = !t.empty() && t[0] == '+' ? 1 : 0;
    const auto [end, ec] = std::from_chars(t.data() + from, t.data() + t.size(), value);
    if (ec != std::errc() || end == t.data() + from) return false;
    i = j;
    return true;
}

// A number in a fixed field (characters first to first + width - 1, from 1); 0 when none.
double field_number(std::string_view line, std::size_t first, std::size_t width) {
    if (line.size() < first) return 0.0;
    const std::string_view f = line.substr(first - 1, width);
    std::size_t i = skip_blanks(f, 0);
    double v = 0.0;
    return number_at(f, i, v) ? v : 0.0;
}

// The lines of a file from a position on.
class Lines {
public:
    Lines(FileHandle handle, std::int64_t start) : handle_(handle), next_(start) {}

    // The next line (without CR, at most kLineLimit characters) and its offset;
    // false at the end of the file or on a failure (status()).  A byte-order
    // mark before the file's first line is no part of it.
    bool next(std::string& line, std::int64_t& at) {
        const bool got = take(line, at);
        if (got && at == 0) line.erase(0, str_byte_order_mark(line));
        return got;
    }

private:
    bool take(std::string& line, std::int64_t& at) {
        line.clear();
        at = next_;
        bool any = false;
        for (;;) {
            if (pos_ == buffer_.size()) {
                ended_ = false;
                if (!fill()) return any && status_ == 0;
            }
            const std::byte b = buffer_[pos_++];
            ++next_;
            any = true;
            const char c = static_cast<char>(b);
            if (c == '\n') return ended_ = true;
            // No line of a curve is that long (a file of one endless line).
            if (next_ - at > static_cast<std::int64_t>(kIoLineByteLimit)) {
                status_ = raw_damaged("a line longer than " + std::to_string(kIoLineByteLimit) + " bytes");
                return false;
            }
            if (c != '\r' && line.size() < kLineLimit) line += c;
        }
    }

public:
    // The offset after the last line given.
    std::int64_t position() const { return next_; }
    // The last line given ended with a line feed (a last line without one
    // may be a line cut short).
    bool ended() const { return ended_; }
    StatusCode status() const { return status_; }

private:
    bool fill() {
        buffer_.resize(8192);
        pos_ = 0;
        const std::int32_t got = OS_READ_FILE(handle_, buffer_);
        if (got <= 0) {
            buffer_.clear();
            if (got < 0) {
                OS_LAST_ERROR(status_);
                if (status_ == 0) status_ = invalid();
            }
            return false;
        }
        buffer_.resize(static_cast<std::size_t>(got));
        // A file of many ranges takes long: the break key stops it.
        if (break_.broken(static_cast<std::uint64_t>(got))) {
            status_ = kInterruptedByUser;
            buffer_.clear();
            return false;
        }
        return true;
    }

    BrkLongRead break_;
    FileHandle handle_;
    std::int64_t next_;
    std::vector<std::byte> buffer_;
    std::size_t pos_ = 0;
    StatusCode status_ = 0;
    bool ended_ = false;
};

// A data line (starting at offset at) that does not read: named by its
// number, or, when it is the file's last line and has no line end, the file
// is said to be cut there.
// The number (from 1) of the line starting at offset at; 0 when the file
// cannot be read again.
std::int64_t line_number(FileHandle handle, std::int64_t at) {
    if (raw_seek(handle, 0) != 0) return 0;
    Lines lines(handle, 0);
    std::string line;
    std::int64_t start = 0, number = 0;
    while (lines.next(line, start) && start <= at) ++number;
    return number;
}

StatusCode unreadable_line(FileHandle handle, std::int64_t at, const Lines& failed) {
    if (!failed.ended()) return raw_damaged("truncated at byte " + std::to_string(failed.position()));
    const std::int64_t number = line_number(handle, at);
    if (number == 0) return invalid();
    return raw_damaged("line " + std::to_string(number) + " unreadable");
}

// A number ends at a blank, a tab, a separator or the line's end: "1.2x3"
// is no number 1.2.
bool number_ends(std::string_view line, std::size_t i) {
    return i >= line.size() || line[i] == ' ' || line[i] == '\t' || line[i] == ',' || line[i] == ';';
}

void take_wavelengths(std::string_view line, RawFileHeader& fh, RawRangeHeader& rh) {
    using namespace raw_file;
    const double average = field_number(line, 17, 10), a1 = field_number(line, 27, 10),
                 a2 = field_number(line, 37, 10);
    fh.set_f64(kAlphaAverage, average);
    fh.set_f64(kAlpha1, a1);
    fh.set_f64(kAlpha2, a2);
    rh.set_f64(raw_range::kWavelength, a1);
    // A K-alpha2 equal to the average leaves the ratio.
    if (average * a1 * a2 != 0.0 && a2 != average) fh.set_f64(kAlphaRatio, (average - a1) / (a2 - average));
    struct Anode {
        const char* name;
        double alpha1;
    };
    static constexpr std::array<Anode, 8> kAnodes{{{"Ag", 0.55941},
                                                   {"Cu", 1.54056},
                                                   {"Cr", 2.2897},
                                                   {"Co", 1.78897},
                                                   {"Fe", 1.93604},
                                                   {"Mo", 0.7093},
                                                   {"Ni", 1.65791},
                                                   {"W", 0.20899}}};
    for (const Anode& a : kAnodes) {
        if (std::fabs(a1 - a.alpha1) < 0.01) {
            fh.set_text(kAnode, kAnodeSize, a.name);
            break;
        }
    }
}

void take_header_line(std::string_view line, RawFileHeader& fh, RawRangeHeader& rh) {
    using namespace raw_file;
    if (line.starts_with("!@!!MOLV")) {
        std::string word(line.size() > 23 ? line.substr(23, 4) : std::string_view{});
        word.resize(4, ' ');
        static constexpr std::array<std::pair<const char*, std::int32_t>, 8> kWords{
            {{"chi ", 2}, {"Slic", 2}, {"2th ", 4}, {"R.C.", 3}, {"Rect", 11}, {"Pixe", 257},
             {"Hori", 6}, {"Vert", 7}}};
        for (const auto& [w, type] : kWords)
            if (STR_COMPARE_NOCASE(word, w, 4) == 0) rh.set_i32(raw_range::kScanType, type);
    } else if (line.starts_with("!@!!Titl")) {
        // "!@!!Title: " is written with one blank after the colon: the title
        // is what follows that blank, so that a curve read and written back
        // keeps its title as it was.
        std::string_view title = line.size() > 10 ? line.substr(10) : std::string_view{};
        if (line.starts_with("!@!!Title:") && title.starts_with(' ')) title.remove_prefix(1);
        fh.set_text(kTitle, kTitleSize, str_from_ascii_form(title));
    } else if (line.starts_with("!@!!Wave")) {
        take_wavelengths(line, fh, rh);
    } else if (line.starts_with("!@!A")) {
        fh.set_text(kTitle, kTitleSize, str_from_ascii_form(line.size() > 5 ? line.substr(5) : std::string_view{}));
    }
}

}  // namespace

FileHandle traceo_open(TextIn name, std::int32_t mode, StatusCode& status) {
    return raw_open_file(name, mode, kRawPlotTextMagic, status);
}

StatusCode raw_seek_end(FileHandle handle) {
    std::int64_t size = 0;
    if (const StatusCode st = raw_file_size(handle, size); st != 0) return st;
    return raw_seek(handle, size);
}

void traceo_header_text(std::string& text, const RawFileHeader& fh, const RawRangeHeader& rh,
                        const RawSupplementRecord& supp) {
    using namespace raw_file;
    const std::int32_t scan_type = rh.i32(raw_range::kScanType);
    const float l1 = supp.f32(raw_supp::kLimit1), l2 = supp.f32(raw_supp::kLimit2),
                l3 = supp.f32(raw_supp::kLimit3), l4 = supp.f32(raw_supp::kLimit4);
    const std::int32_t method = supp.i32(raw_supp::kMethod);
    std::vector<std::string> lines;
    lines.push_back(format("!@!!MOLVA TRACEO FILE: %s integration type", integration_word(scan_type, l4)));
    lines.push_back("!@!!Title: " + fh.text(kTitle, kTitleSize));
    if (const std::string comment = fh.text(kComment, kCommentSize); !comment.empty()) {
        const bool frame = comment.starts_with("Frame:") || comment.starts_with("Frame series:");
        lines.push_back((frame ? "!@!!" : "!@!!Comment: ") + comment);
    }
    lines.push_back(format("!@!!Wavelengths %10.5f%10.5f%10.5f", fh.f64(kAlphaAverage), fh.f64(kAlpha1),
                           fh.f64(kAlpha2)));
    // A strip, vector or rectangle profile runs in pixels, every other curve
    // in degrees.
    const bool pixels = raw_x_in_pixels(raw_kind_of_scan_type(scan_type));
    if (scan_type == 257) {
        lines.push_back(format("!@!!Integration range: x: %.0f y: %.0f length: %.0f width: %.0f  angle: %.3f",
                               double{l1}, double{l2}, double{l3}, double{l4}, method * 0.001));
    } else if (!pixels) {
        if (l4 >= 1000.0F)
            lines.push_back(format("!@!!Integration range: 2Theta: %.3f to %.3f  Gamma: %.3f  Width: %.3f",
                                   double{l1}, double{l2}, double{l3}, l4 - 1000.0));
        else
            lines.push_back(format("!@!!Integration range: 2Theta: %.3f to %.3f  Gamma: %.3f to %.3f",
                                   double{l1}, double{l2}, double{l3}, double{l4}));
        lines.push_back(std::string("!@!!Integration method: ") + method_word(method));
    }
    for (const char* directive : {"!@!N", "!@!SS", "!@!M", "!@!L 0.0 0.0 0.0 0.0",
                                  pixels ? "!@!XPixels" : "!@!XDegrees", "!@!YCounts"})
        lines.emplace_back(directive);
    for (const std::string& line : lines) put_line(text, line);
}

StatusCode traceo_points_text(std::string& out, const RawFileHeader& fh, const RawRangeHeader& rh,
                              std::span<const float> intensities, std::span<const float> companion) {
    const std::int32_t n = rh.i32(raw_range::kPointCount);
    if (n < 0 || static_cast<std::size_t>(n) > intensities.size()) return invalid();
    const std::int32_t scan_type = rh.i32(raw_range::kScanType);
    const double step = rh.f64(raw_range::kStep);
    const int d = decimals_of(step);
    const bool with_companion = companion.size() >= static_cast<std::size_t>(n) && !companion.empty() &&
                                companion[0] != -1.0F;
    const double wavelength = fh.f64(raw_file::kAlphaAverage);
    const bool with_q = scan_type <= 2 && wavelength > 0.0;
    double x = rh.f64(raw_x_start_offset(scan_type));
    out.reserve(out.size() + static_cast<std::size_t>(n) * 48);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i, x += step) {
        const double y = intensities[i];
        append_fixed(out, x, d);
        out += ' ';
        append_fixed(out, y, 6);
        out.erase(out.find_last_not_of('0') + 1);  // stops at the blank at the latest
        if (with_companion) {
            const double c = companion[i];
            const double ratio = c > 0.0 ? y / c : 0.0;
            out += ' ';
            append_fixed(out, ratio >= 0.0 ? std::sqrt(ratio) : 0.0, 6);
        }
        if (with_q) {
            out += ' ';
            append_fixed(out, (12.566370614 / wavelength) * std::sin(x / 2.0 * 0.017453292519444445), 6);
        }
        out += "\r\n";
    }
    return 0;
}

namespace {

// The decimals an x is written with: its digits after the point, less its
// exponent ("2.50E+01" has 1).
int x_decimals(std::string_view token) {
    const std::size_t e = token.find_first_of("EeDd");
    const std::string_view mantissa = token.substr(0, e);
    const std::size_t point = mantissa.find('.');
    int decimals = point == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    if (e != std::string_view::npos) {
        std::string_view exponent = token.substr(e + 1);
        if (!exponent.empty() && exponent.front() == '+') exponent.remove_prefix(1);
        int power = 0;
        const auto [end, ec] = std::from_chars(exponent.data(), exponent.data() + exponent.size(), power);
        if (ec == std::errc() && end == exponent.data() + exponent.size()) decimals -= power;
    }
    return std::clamp(decimals, -30, 30);
}

// Half a unit of the last decimal of x: how far it may lie from the x it
// stands for.
double half_unit(int decimals) { return 0.5 * std::pow(10.0, -decimals); }

// The decimals each x of a block stands for.  A writer that leaves off
// trailing zeros writes "5.1" between "5.05" and "5.15": an x written with
// fewer decimals than both its neighbours (than its one neighbour at an end
// of the block) is as exact as they are.  Where the decimals fall for good
// (a writer of significant digits passing 10) the neighbour beyond shows as
// few, and the x keeps its own.
std::vector<int> block_decimals(const std::vector<TraceoX>& xs) {
    const std::size_t n = xs.size();
    std::vector<int> d(n);
    for (std::size_t i = 0; i < n; ++i) {
        int neighbours = std::numeric_limits<int>::max();
        if (i > 0) neighbours = std::min(neighbours, xs[i - 1].decimals);
        if (i + 1 < n) neighbours = std::min(neighbours, xs[i + 1].decimals);
        d[i] = n > 1 ? std::max(xs[i].decimals, neighbours) : xs[i].decimals;
    }
    return d;
}

std::string shortest(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// An x with the decimals it is written with.
std::string as_written(const TraceoX& p) {
    if (p.decimals < 0 || p.decimals > 15) return shortest(p.x);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", p.decimals, p.x);
    return text;
}

}  // namespace

StatusCode traceo_even_step(FileHandle handle, const std::vector<TraceoX>& xs, RawRangeHeader& rh) {
    const std::size_t n = xs.size();
    if (n < 2) return 0;
    // A line whose x does not read is refused by the points' reader.
    for (const TraceoX& p : xs)
        if (!p.read) return 0;
    const auto refuse = [&](std::size_t i, const std::string& why) {
        const std::int64_t number = line_number(handle, xs[i].at);
        return raw_damaged((number > 0 ? "line " + std::to_string(number) : "point " + std::to_string(i + 1)) +
                           ": x " + as_written(xs[i]) + " " + why +
                           "; a curve holds a start and a step");
    };
    const double first = xs[1].x - xs[0].x;
    if (first == 0.0) return refuse(1, "repeats the x before it");
    // Each spacing is that of the first two points, within what the
    // rounding of the four x to the decimals they stand for leaves open, and
    // a thousandth of it (a writer that adds the step in single precision
    // drifts by a few units of its last place).
    const std::vector<int> decimals = block_decimals(xs);
    const double first_open = half_unit(decimals[1]) + half_unit(decimals[0]);
    for (std::size_t i = 2; i < n; ++i) {
        const double spacing = xs[i].x - xs[i - 1].x;
        const double open = half_unit(decimals[i]) + half_unit(decimals[i - 1]) + first_open +
                            1.0e-3 * std::fabs(first) + 1.0e-9 * (std::fabs(xs[i].x) + 1.0);
        if (std::fabs(spacing - first) > open)
            return refuse(i, "breaks the even spacing: " + shortest(spacing) + " from the point before, " +
                                 shortest(first) + " between the first two");
    }
    // The step over the whole block: the x of the first two points may be
    // rounded by as much as the step's own last digits.
    rh.set_f64(raw_range::kStep, (xs[n - 1].x - xs[0].x) / static_cast<double>(n - 1));
    return 0;
}

StatusCode traceo_read_header(FileHandle handle, RawFileHeader& fh, RawRangeHeader& rh, std::int64_t& count,
                              std::vector<TraceoX>* xs) {
    if (xs != nullptr) xs->clear();
    std::int64_t start = 0;
    if (const StatusCode st = raw_position(handle, start); st != 0) return st;
    const bool first = start == 0;
    if (first) {
        using namespace raw_file;
        raw_init_file_header(fh);
        fh.set_i32(kFileStatus, 1);
        fh.set_i32(kRangeCount, 1);
        raw_set_file_date(handle, fh);
        fh.set_text(kComment, kCommentSize, "Converted TRACEO file");
    }
    raw_init_range_header(rh);
    rh.set_i32(raw_range::kScanType, 2);
    rh.set_f64(raw_range::kWavelength, fh.f64(raw_file::kAlpha1));

    Lines lines(handle, start);
    std::string line;
    std::int64_t at = 0, data_start = -1, points = 0;
    bool any = false, counting = false, in_data = false;
    double first_x = 0.0;
    while (lines.next(line, at)) {
        if (is_blank(line)) continue;
        const bool header = is_header(line);
        if (counting) {
            if (header && in_data) fh.set_i32(raw_file::kRangeCount, fh.i32(raw_file::kRangeCount) + 1);
            in_data = !header;
            continue;
        }
        any = true;
        if (header) {
            if (points == 0) {
                take_header_line(line, fh, rh);
                continue;
            }
            if (!first) break;
            fh.set_i32(raw_file::kRangeCount, fh.i32(raw_file::kRangeCount) + 1);
            counting = true;
            continue;
        }
        if (points == 0) data_start = at;
        if (++points > kRawMaxPoints) {
            // Counted to the block's end, so that the refusal says how many.
            while (lines.next(line, at) && !is_header(line))
                if (!is_blank(line)) ++points;
            if (lines.status() != 0) return lines.status();
            return raw_damaged(std::to_string(points) + " points: more than the " +
                               std::to_string(kRawMaxPoints) + " a curve can hold");
        }
        std::size_t i = skip_blanks(line, 0);
        const std::size_t x_from = i;
        double x = 0.0;
        const bool read = number_at(line, i, x);
        if (!read) x = 0.0;
        if (xs != nullptr) xs->push_back({x, read ? x_decimals(std::string_view(line).substr(x_from, i - x_from)) : 0, at, read});
        const std::int32_t scan_type = rh.i32(raw_range::kScanType);
        if (points == 1) {
            first_x = x;
            rh.set_f64(raw_x_start_offset(scan_type), x);
        } else if (points == 2) {
            rh.set_f64(raw_range::kStep, x - first_x);
        }
    }
    if (lines.status() != 0) return lines.status();
    if (!any) return -1;
    rh.set_i32(raw_range::kPointCount, static_cast<std::int32_t>(points));
    const std::int64_t end = data_start >= 0 ? data_start : lines.position();
    count += end - start;
    return raw_seek(handle, end);
}

StatusCode traceo_read_points(FileHandle handle, std::int32_t n, std::span<float> intensities,
                              std::int64_t& count) {
    if (n < 0 || static_cast<std::size_t>(n) > intensities.size()) return -1;
    std::int64_t start = 0;
    if (const StatusCode st = raw_position(handle, start); st != 0) return st;
    Lines lines(handle, start);
    std::string line;
    std::int64_t at = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(n);) {
        if (!lines.next(line, at)) return lines.status() != 0 ? lines.status() : -1;
        if (is_blank(line)) continue;
        if (is_header(line)) return -1;
        std::size_t i = skip_blanks(line, 0);
        double x = 0.0, y = 0.0;
        if (!number_at(line, i, x) || !number_ends(line, i)) return unreadable_line(handle, at, lines);
        if (i < line.size() && line[i] == ',') ++i;
        if (i < line.size() && line[i] == ';') ++i;
        i = skip_blanks(line, i);
        if (!number_at(line, i, y) || !number_ends(line, i)) return unreadable_line(handle, at, lines);
        // Every line of a curve ends with its line end: a last line without
        // one was cut short, though what is left of it reads ("10.85 1" of
        // "10.85 1234.5").
        if (!lines.ended()) {
            const std::int64_t number = line_number(handle, at);
            if (number == 0) return invalid();
            return raw_damaged("ends inside line " + std::to_string(number));
        }
        intensities[k++] = static_cast<float>(y);
    }
    count += lines.position() - start;
    return raw_seek(handle, lines.position());
}

StatusCode RAW_READ_TRACEO(TextIn name, std::int32_t range, RawFileHeader& file_header,
                           RawRangeHeader& range_header, std::span<float> intensities) {
    StatusCode status = 0;
    const FileHandle handle = traceo_open(name, kRawModeRead, status);
    if (handle < 0) return invalid();

    auto copy = std::make_unique<RawRangeCopy>();
    std::int64_t count = 0;
    std::vector<TraceoX> xs;
    status = range < 1 ? invalid() : 0;
    for (std::int32_t block = 1; status == 0 && block <= range; ++block) {
        const StatusCode scanned =
            traceo_read_header(handle, copy->file, copy->range, count, block == range ? &xs : nullptr);
        if (scanned != 0) {
            status = scanned == -1 ? invalid() : scanned;
            break;
        }
        const std::int32_t n = copy->range.i32(raw_range::kPointCount);
        if (block == range && static_cast<std::size_t>(n) > intensities.size()) {
            status = invalid();
            break;
        }
        copy->points.assign(static_cast<std::size_t>(n), 0.0F);
        const StatusCode read = traceo_read_points(handle, n, copy->points, count);
        if (read != 0) status = read == -1 ? invalid() : read;
        if (status == 0 && block == range) status = traceo_even_step(handle, xs, copy->range);
    }
    raw_keep(status, raw_close(handle));
    RawSupplementRecord unused;
    if (status == 0) raw_take_range(*copy, file_header, range_header, intensities, unused);
    return status;
}

StatusCode RAW_WRITE_TRACEO(TextIn name, std::int32_t append, const RawFileHeader& file_header,
                            const RawRangeHeader& range_header, const RawSupplementRecord& supplement,
                            std::span<const float> intensities, std::span<const float> companion) {
    if (!raw_points_fit(range_header, intensities.size())) return invalid();

    RawFileWrite write;
    StatusCode status =
        raw_write_begin(name, append != 0, kRawPlotTextMagic, raw_status(kRawWrongFormat), write);
    if (status != 0) return status;
    const FileHandle handle = write.handle;
    std::int64_t count = 0;
    // The block is made in memory and written with one call.
    std::string text;
    if (write.appending) {
        // A last line without its line feed is ended first, so the block
        // does not run into it.
        std::int64_t size = 0;
        status = raw_file_size(handle, size);
        if (status == 0 && size > 0) status = raw_seek(handle, size - 1);
        std::array<std::byte, 1> last{};
        if (status == 0 && size > 0) status = raw_read_bytes(handle, last, count);
        if (status == 0) status = raw_seek_end(handle);
        if (status == 0 && size > 0 && last[0] != std::byte{'\n'}) put_line(text, "");
    }
    if (status == 0) {
        traceo_header_text(text, file_header, range_header, supplement);
        status = traceo_points_text(text, file_header, range_header, intensities, companion);
    }
    if (status == 0) status = raw_write_bytes(handle, std::as_bytes(std::span(text)), count);
    return raw_write_end(write, status);
}

}  // namespace drav
