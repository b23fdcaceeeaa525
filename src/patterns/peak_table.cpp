// The peak table and the peak report file.
#include "patterns/peak_table.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <climits>
#include <array>
#include <string>
#include <vector>

#include "os/file.h"
#include "os/oserror.h"
#include "patterns/raw_file.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "support/recio.h"
#include "support/str.h"
#include "support/rounding.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/errtext.h"

namespace drav {

namespace {

PeakTable g_table;

constexpr std::size_t kLine = 80;
constexpr StatusCode kNumericRead = 2064;  // run-time error 64, input conversion error

const std::string kDashes79(79, '-');
constexpr std::string_view kPeakHeader =
    "|   d A    |    2T    | 2T corr |    Int     |  I rel |  fwhm   |   h   k   l |";
constexpr std::string_view kPeakRule =
    "|----------+----------+---------+------------+--------+---------+-------------+";
constexpr std::string_view kSpacer =
    "|          |          |         |            |        |         |             |";
constexpr std::string_view kRegionRule = "----------------------     ----------------------";
constexpr std::string_view kRegionHeader = "|    2T   |  Lf Bkg  |     |    2T   |  Rt Bkg  |";
constexpr std::string_view kRegionHeaderRule = "+---------+----------+     +---------+----------+";
constexpr std::string_view kPeakTableTitle = "Table 1: Peak da";
constexpr std::string_view kRegionTableTitle = "Table 2: Backgro";
// The end of the "Range:" line of a curve in pixels.
constexpr std::string_view kPixelsNote = "  Pixels: no d-spacing";

// A text of a record: up to its first zero byte, blank-padded to w.
std::string padded(std::string_view s, std::size_t w) {
    std::string out(s.substr(0, std::min(s.find('\0'), s.size())));
    out.resize(w, ' ');
    return out;
}

bool starts(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

bool blank(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

bool is_banner(std::string_view line) {
    return starts(line, kPeakReportBanner.substr(0, 4)) || starts(line, "Kelv");
}

// ---- Field reads ---------------------------------------------------------------------

// Fw.d read of a field: blanks are ignored, an empty field is 0, a decimal
// point in the field overrides d.  False for a field that is not a number.
// The characters of the field in columns col .. col + w - 1 without blanks.
std::string field_text(std::string_view line, std::size_t col, std::size_t w) {
    std::string s;
    for (char c : line.substr(col - 1, w))
        if (c != ' ') s += c;
    return s;
}

bool read_f(std::string_view line, std::size_t col, std::size_t w, int d, float& value) {
    std::string s = field_text(line, col, w);
    if (s.empty()) {
        value = 0.0F;
        return true;
    }
    std::size_t p = 0;
    if (s[p] == '+' || s[p] == '-') ++p;
    std::size_t digits = 0;
    bool point = false;
    while (p < s.size() && (std::isdigit(static_cast<unsigned char>(s[p])) != 0 || s[p] == '.')) {
        if (s[p] == '.') {
            if (point) return false;
            point = true;
        } else {
            ++digits;
        }
        ++p;
    }
    if (digits == 0) return false;
    if (p < s.size()) {
        if (s[p] == 'E' || s[p] == 'e' || s[p] == 'D' || s[p] == 'd') {
            s[p] = 'E';
            ++p;
        } else if (s[p] != '+' && s[p] != '-') {
            return false;
        } else {
            s.insert(p, 1, 'E');
            ++p;
        }
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
        if (p == s.size()) return false;
        for (; p < s.size(); ++p)
            if (std::isdigit(static_cast<unsigned char>(s[p])) == 0) return false;
    }
    double v = std::strtod(s.c_str(), nullptr);
    if (!point) v /= std::pow(10.0, d);
    value = static_cast<float>(v);
    return true;
}

// Iw read: blanks ignored, an empty field is 0.
bool read_i(std::string_view line, std::size_t col, std::size_t w, std::int16_t& value) {
    const std::string s = field_text(line, col, w);
    if (s.empty()) {
        value = 0;
        return true;
    }
    std::size_t p = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (p == s.size()) return false;
    for (std::size_t q = p; q < s.size(); ++q)
        if (std::isdigit(static_cast<unsigned char>(s[q])) == 0) return false;
    const long v = std::strtol(s.c_str(), nullptr, 10);
    value = static_cast<std::int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
    return true;
}

// ---- Written fields ------------------------------------------------------------------

// Fw.d as the report writes it: with fewer decimals where the number does
// not fit w columns with d (a reader takes the decimal point it finds), w
// asterisks only when it does not fit even without decimals.
std::string report_fixed(double v, int w, int d) {
    for (int dd = d; dd > 0; --dd) {
        std::string s = peak_fixed(v, w, dd);
        if (s.front() != '*') return s;
    }
    return peak_fixed(v, w, 0);
}

// The value a written Fw.d field reads back as.
float read_back(const std::string& field, int w, int d) {
    float v = 0.0F;
    return read_f(field, 1, static_cast<std::size_t>(w), d, v) ? v : 0.0F;
}

// The decimals of a field whose decimals go by the size of its value
// (decimals_of): by the value as printed, so that a value just below a
// bound that prints at it (9.99996 as 10.0000) is written as the value it
// reads back as would be (10.000), and the line comes out the same when the
// report is read and written again.
template <typename Decimals>
int printed_decimals(double v, int w, Decimals decimals_of) {
    const int d = decimals_of(v);
    const int printed = decimals_of(read_back(report_fixed(v, w, d), w, d));
    return std::min(d, printed);
}

int d_decimals(double d) { return d >= 100.0 ? 2 : (d >= 10.0 ? 3 : (d >= 1.0 ? 4 : 5)); }
int intensity_decimals(double m) { return m < 100.0 ? 4 : (m < 10000.0 ? 2 : 0); }

// The relative intensities of the table's peaks, 100 x intensity / the
// largest, from the intensities as the report writes them with int_decimals
// (or as read when int_decimals is negative), so that a report read back
// gives the same values as written.
void recompute_relative(PeakTable& t, int int_decimals = -1) {
    const int n = std::clamp<int>(t.peak_count, 0, kPeakMax);
    std::array<float, kPeakMax> in{};
    float m = 0.0F;
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<std::size_t>(i);
        in[s] = int_decimals < 0 ? t.intensity[s]
                                 : read_back(report_fixed(t.intensity[s], 10, int_decimals), 10, int_decimals);
        m = std::max(m, in[s]);
    }
    if (m > 0.0F) {
        for (int i = 0; i < n; ++i) {
            const auto s = static_cast<std::size_t>(i);
            t.rel_intensity[s] = 100.0F * in[s] / m;
        }
    }
}

std::string d_field(float d) {
    // Blank reads back as 0: no d-spacing.
    if (d == 0.0F) return std::string(8, ' ');
    return report_fixed(d, 8, printed_decimals(d, 8, d_decimals));
}

std::string peak_line(const PeakTable& t, std::size_t i, int int_decimals) {
    std::string s = "|";
    s += d_field(t.d_spacing[i]);
    s += t.d_flag[i].view();
    s += '|';
    s += report_fixed(t.two_theta[i], 8, 3);
    s += t.two_theta_flag[i].view();
    s += '|';
    s += t.two_theta_corr[i] == 0.0F ? std::string(8, ' ') : report_fixed(t.two_theta_corr[i], 8, 3);
    s += " |";
    s += report_fixed(t.intensity[i], 10, int_decimals);
    s += t.intensity_flag[i].view();
    s += '|';
    s += report_fixed(t.rel_intensity[i], 7, 2);
    s += " |";
    s += report_fixed(t.fwhm[i], 7, 4);
    s += t.fwhm_flag[i].view();
    s += '|';
    if (t.h[i] == 0 && t.k[i] == 0 && t.l[i] == 0)
        s += std::string(12, ' ');
    else
        s += peak_integer(t.h[i], 4) + peak_integer(t.k[i], 4) + peak_integer(t.l[i], 4);
    s += t.hkl_flag[i].view();
    s += '|';
    return s;
}

std::string region_half(float two_theta, float background, const FixedText<2>& flag) {
    return "|" + report_fixed(two_theta, 8, 3) + " |" + report_fixed(background, 8, 2) +
           std::string(flag.view()) + "|";
}

// ---- The reader -----------------------------------------------------------------------

class ReportReader {
public:
    ReportReader(std::int32_t n, PeakTable& table, float& x_start, float& x_end, float& step)
        : n_(n), t_(table), xs_(x_start), xe_(x_end), step_(step) {
        t_.peak_count = 0;
        t_.region_count = 0;
        xs_ = xe_ = step_ = 0.0F;
        of_.known = true;
    }

    // One line, blank-padded to 80 characters; false when reading ends.
    bool line(std::string_view l) {
        // Past the data set read, only the data sets are counted.
        if (state_ == State::kAfter) {
            if (is_banner(l)) ++sets_;
            return true;
        }
        ++lines_;
        switch (state_) {
            case State::kHeader: return header(l);
            case State::kPeaks: return peaks(l);
            case State::kRegions: return regions(l);
            case State::kAfter: return true;
        }
        return false;
    }

    // The status after the last line (close status 0).
    StatusCode finish() {
        StatusCode st = status_;
        if (st == 0 && sets_ < n_) st = -1;
        const State state = state_ == State::kAfter ? ended_in_ : state_;
        // A data set cut short: its last line without its line feed, or the
        // reading ended before its peak table, inside it, or inside the
        // background table (after one of its rules, or before any row).
        const bool regions_open = state == State::kRegions && !complete_ && (ruled_ || rows_ == 0);
        const bool header_open = state == State::kHeader && header_begun_;
        if (st == 0 && (cut_ || state == State::kPeaks || header_open || regions_open))
            st = kPeakReportIncomplete;
        // A last line without its line feed that does not read is the file's
        // cut, not a line of another kind ("F" of "File:").
        if (cut_ && (st == -1 || st == kNumericRead)) st = kPeakReportIncomplete;
        if (st == 0 && truncated_) {
            st = kPeakReportTruncated;
            CMD_SET_ERROR("More than 100 peaks or 50 regions in the data set; the first ones kept");
        }
        recompute_relative(t_);
        return st;
    }

    // The header lines of the data set (its range as finish() left it).
    PeakCurveHeader header() const {
        PeakCurveHeader h = of_;
        h.x_start = xs_;
        h.x_end = xe_;
        h.step = step_;
        return h;
    }

    // The end of the file was reached; cut when its last line has no line
    // feed.
    void ended(bool cut) {
        // A later data set cut short is not this one's end.
        cut_ = cut && state_ != State::kAfter;
        counted_ = true;
    }

    // Whether the data set asked for is behind and the rest is only counted.
    bool counting() const { return state_ == State::kAfter; }
    // The data sets met: all of the file's once its end was reached
    // (counted_), else those up to where reading stopped.
    std::int32_t data_sets() const { return sets_; }
    bool counted() const { return counted_; }

    // The number of lines read (the last one when reading ended).
    std::int32_t lines() const { return lines_; }

private:
    enum class State { kHeader, kPeaks, kRegions, kAfter };

    // The next data set's banner: the one asked for ends here.
    void after() {
        ended_in_ = state_;
        state_ = State::kAfter;
    }

    bool header(std::string_view l) {
        if (is_banner(l)) {
            ++sets_;
            // From its first line on the data set asked for is under way:
            // it must reach its tables.
            if (sets_ == n_) header_begun_ = true;
            if (sets_ > n_) after();
            return true;
        }
        if (sets_ != n_) return true;
        if (starts(l, "File") || blank(l)) return true;
        if (starts(l, "Titl")) {
            of_.title.set(text_trim(str_from_ascii_form(l.substr(std::min<std::size_t>(7, l.size())))));
            return true;
        }
        if (starts(l, "Wave")) {
            wavelengths(l);
            return true;
        }
        if (starts(l, "Rang")) {
            float a = 0, b = 0, c = 0;
            if (read_f(l, 7, 8, 3, a) && read_f(l, 18, 8, 3, b) && read_f(l, 33, 5, 3, c)) {
                xs_ = a;
                xe_ = b;
                step_ = c;
            }
            float time = 0.0F;
            if (starts(l.substr(37), "  Time:") && read_f(l, 45, 10, 1, time)) of_.step_time = time;
            of_.pixels = l.find(kPixelsNote) != std::string_view::npos;
            return true;
        }
        if (starts(l, kPeakTableTitle)) {
            state_ = State::kPeaks;
            return true;
        }
        if (starts(l, kRegionTableTitle)) {
            state_ = State::kRegions;
            return true;
        }
        status_ = -1;
        return false;
    }

    // "Wavelengths:" and four groups of two blanks, the anode, a label and
    // the wavelength (F8.5); a group that does not read leaves its 0.
    void wavelengths(std::string_view l) {
        static constexpr std::array<std::string_view, 4> kLabels{"Kavg:", "Ka1:", "Ka2:", "Kbeta:"};
        std::size_t from = 12;
        for (std::size_t i = 0; i < kLabels.size(); ++i) {
            const std::size_t at = l.find(kLabels[i], from);
            if (at == std::string_view::npos) continue;
            if (i == 0 && at >= 2) of_.anode.set(l.substr(at - 2, 2));
            from = at + kLabels[i].size();
            float v = 0.0F;
            if (from + 8 <= l.size() && read_f(l, from + 1, 8, 5, v)) of_.wavelengths[i] = v;
        }
    }

    bool peaks(std::string_view l) {
        if (starts(l, "----") || starts(l, "|   d A ") || starts(l, "|---") || blank(l)) return true;
        // The next data set before this one's background table.
        if (is_banner(l)) {
            ++sets_;
            after();
            return true;
        }
        if (starts(l, kRegionTableTitle)) {
            state_ = State::kRegions;
            return true;
        }
        float d = 0, tt = 0, corr = 0, in = 0, rel = 0, fw = 0;
        std::int16_t h = 0, k = 0, ll = 0;
        if (!(read_f(l, 2, 8, 2, d) && read_f(l, 13, 8, 3, tt) && read_f(l, 24, 8, 3, corr) &&
              read_f(l, 34, 10, 0, in) && read_f(l, 47, 7, 2, rel) && read_f(l, 56, 7, 4, fw) &&
              read_i(l, 66, 4, h) && read_i(l, 70, 4, k) && read_i(l, 74, 4, ll))) {
            status_ = kNumericRead;
            return false;
        }
        if (d == 0.0F && tt == 0.0F) return true;
        if (t_.peak_count >= kPeakMax) {
            truncated_ = true;
            return true;
        }
        const auto i = static_cast<std::size_t>(t_.peak_count++);
        t_.d_spacing[i] = d;
        t_.d_flag[i].set(l.substr(9, 2));
        t_.two_theta[i] = tt;
        t_.two_theta_flag[i].set(l.substr(20, 2));
        t_.two_theta_corr[i] = corr;
        t_.intensity[i] = in;
        t_.intensity_flag[i].set(l.substr(43, 2));
        t_.rel_intensity[i] = rel;
        t_.fwhm[i] = fw;
        t_.fwhm_flag[i].set(l.substr(62, 2));
        t_.h[i] = h;
        t_.k[i] = k;
        t_.l[i] = ll;
        t_.hkl_flag[i].set(l.substr(77, 1));
        return true;
    }

    bool regions(std::string_view l) {
        // The rule under the column headings opens the rows, the next rule
        // closes the table and with it the data set.
        if (starts(l, "+---")) {
            rows_open_ = true;
            ruled_ = true;
            return true;
        }
        if (starts(l, "----")) {
            if (rows_open_) complete_ = true;
            ruled_ = true;
            return true;
        }
        if (starts(l, "|    2T ") || blank(l)) return true;
        if (is_banner(l)) {
            ++sets_;
            after();
            return true;
        }
        float lt = 0, lb = 0, rt = 0, rb = 0;
        if (!(read_f(l, 2, 8, 3, lt) && read_f(l, 12, 8, 2, lb) && read_f(l, 29, 8, 3, rt) &&
              read_f(l, 39, 8, 2, rb))) {
            status_ = kNumericRead;
            return false;
        }
        ++rows_;
        // A region runs from its left end to its right one; its points on
        // a curve are worked out when the data set was read whole.
        if (!(lt <= rt)) return true;
        if (t_.region_count >= kRegionMax) {
            truncated_ = true;
            return true;
        }
        const auto r = static_cast<std::size_t>(t_.region_count++);
        t_.first_point[r] = 0;
        t_.last_point[r] = 0;
        t_.left_two_theta[r] = lt;
        t_.left_background[r] = lb;
        t_.left_flag[r].set(l.substr(19, 2));
        t_.right_two_theta[r] = rt;
        t_.right_background[r] = rb;
        t_.right_flag[r].set(l.substr(46, 2));
        return true;
    }

    std::int32_t n_;
    PeakTable& t_;
    float& xs_;
    float& xe_;
    float& step_;
    State state_ = State::kHeader;
    State ended_in_ = State::kHeader;
    bool counted_ = false;
    std::int32_t sets_ = 0;
    StatusCode status_ = 0;
    bool truncated_ = false;
    bool rows_open_ = false;
    bool complete_ = false;
    bool ruled_ = false;
    bool header_begun_ = false;
    std::int32_t rows_ = 0;
    bool cut_ = false;
    std::int32_t lines_ = 0;
    PeakCurveHeader of_;
};

// Splits bytes into lines of 80 characters (longer lines cut, a CR before
// LF dropped, blank-padded) and hands each to the reader.
class LineFeeder {
public:
    explicit LineFeeder(ReportReader& reader) : reader_(reader) {}
    // False when the reader has ended.  A byte-order mark before the
    // first line is no part of it.
    bool bytes(std::string_view data) {
        if (first_) data.remove_prefix(str_byte_order_mark(data));
        first_ = false;
        for (char c : data) {
            if (c == '\n') {
                if (!flush()) return false;
            } else {
                if (line_.size() < kLine + 1) line_ += c;
                pending_ = true;
                // No report holds such a line (a file of one endless line);
                // past the data set read it only ends the count.
                if (++taken_ > kIoLineByteLimit) {
                    too_long_ = !reader_.counting();
                    return false;
                }
            }
        }
        return true;
    }
    bool too_long() const { return too_long_; }
    bool end() {
        const bool cut = pending_;
        const bool go_on = !pending_ || flush();
        reader_.ended(cut);
        return go_on;
    }

private:
    bool flush() {
        if (line_.size() <= kLine && !line_.empty() && line_.back() == '\r') line_.pop_back();
        line_.resize(kLine, ' ');
        const bool go_on = reader_.line(line_);
        line_.clear();
        pending_ = false;
        taken_ = 0;
        return go_on;
    }
    ReportReader& reader_;
    std::string line_;
    std::size_t taken_ = 0;
    bool pending_ = false;
    bool too_long_ = false;
    bool first_ = true;  // no byte given yet
};

// The end of a read: a data set read whole (also one with more peaks or
// regions than the table holds) replaces the table and gives its range;
// anything else changes nothing.
StatusCode take_read(StatusCode st, const ReportReader& reader, const PeakTable& table,
                     const std::array<float, 3>& range, TextIn file, float& x_start, float& x_end,
                     float& step) {
    std::string name(text_trim(file));
    if (name.empty()) name = "The peak report";
    if (st == kPeakReportIncomplete)
        CMD_SET_ERROR(name + " is incomplete at line " + std::to_string(reader.lines()));
    if (st == kNumericRead) {
        CMD_SET_ERROR(name);
        err_note_status_words(st, "line " + std::to_string(reader.lines()) + " unreadable");
    }
    if (st != 0 && st != kPeakReportTruncated) return st;
    g_table = table;
    // The peaks are the report's, with its header; its regions are placed
    // on the curve in memory, when there is one.
    g_table.of = reader.header();
    g_table.from_report = true;
    g_table.placed_on = 0;
    // Loaded for the curve in memory (none: for whichever comes), as peaks
    // found on it would be: another curve loaded after it does not take them.
    const RawTrace& c = raw_trace();
    const bool present = (c.present & 1) != 0;
    g_table.curve = present ? c.serial : 0;
    g_table.curve_print = present ? peak_curve_header(c).print : 0;
    peak_table_place_regions(g_table);
    x_start = range[0];
    x_end = range[1];
    step = range[2];
    return st;
}

}  // namespace

PeakTable& peak_table() { return g_table; }

void peak_table_reset() { g_table = PeakTable{}; }

namespace {

// FNV-1a over bytes.
void hash_bytes(std::uint64_t& h, std::span<const std::byte> bytes) {
    for (const std::byte b : bytes) {
        h ^= static_cast<std::uint64_t>(b);
        h *= 0x100000001b3ULL;
    }
}
template <typename T>
void hash_value(std::uint64_t& h, const T& v) {
    hash_bytes(h, std::as_bytes(std::span(&v, 1)));
}

// A quoted title, or what stands for none.
std::string quoted(const FixedText<60>& title) {
    std::string_view s = text_trim(title.view());
    s.remove_prefix(std::min(s.find_first_not_of(' '), s.size()));
    return s.empty() ? std::string("an untitled curve") : "\"" + std::string(s) + "\"";
}

// x shortest as it reads back.
std::string shortest(float v) { return str_real_text(v); }

std::string range_text(const PeakCurveHeader& h) {
    return shortest(h.x_start) + "-" + shortest(h.x_end) + " by " + shortest(h.step);
}

// The two curves named, with the first thing beside the title that tells
// them apart, and what to do when it fits the detail text.
std::string two_curves(const PeakCurveHeader& peaks, const PeakCurveHeader& memory) {
    std::string a = quoted(peaks.title), b = " " + quoted(memory.title);
    if (a == b.substr(1)) {
        if (range_text(peaks) != range_text(memory) || peaks.points != memory.points) {
            a += " at " + range_text(peaks);
            b = " at " + range_text(memory);
        } else if (peaks.counts != memory.counts) {
            b = ": same title and range, other counts";
        } else {
            b = ": same title, range and counts, other header values";
        }
    }
    const std::string said = "The peaks are those of " + a + ", not of the curve in memory" + b;
    constexpr std::string_view kTail = "; find them again or PEAKS /CLEAR";
    return said.size() + kTail.size() <= kPendingDetailLength ? said + std::string(kTail) : said;
}

// The header a report of the table carries: the curve's own when the peaks
// are of the curve in memory (or the table has none), else the table's.
PeakCurveHeader report_header(const PeakTable& t) {
    const RawTrace& c = raw_trace();
    const bool present = (c.present & 1) != 0;
    if (!t.of.known || (!t.from_report && present && t.curve != 0 && t.curve == c.serial))
        return peak_curve_header(c);
    return t.of;
}

}  // namespace

PeakCurveHeader peak_curve_header(const RawTrace& c) {
    PeakCurveHeader h;
    h.known = true;
    h.title = raw_title(c.file_header);
    h.anode.set(padded(c.file_header.text(raw_file::kAnode, raw_file::kAnodeSize), 2));
    h.wavelengths = c.wavelengths;
    h.x_start = c.x_start;
    h.x_end = c.x_end;
    h.step = c.x_step;
    h.step_time = c.range_header.f32(raw_range::kStepTime);
    h.pixels = raw_x_in_pixels(c.axis_kind);
    h.points = std::clamp(c.range_header.i32(raw_range::kPointCount), 0, kRawMaxPoints);
    if ((c.present & 1) == 0) return h;
    constexpr std::uint64_t kBasis = 0xcbf29ce484222325ULL;
    h.counts = kBasis;
    hash_bytes(h.counts, std::as_bytes(std::span(c.intensities).first(static_cast<std::size_t>(h.points))));
    std::uint64_t print = kBasis;
    // When it was read or made is not what it holds (a profile read again
    // is dated anew).
    RawFileHeader held = c.file_header;
    held.zero(raw_file::kDate, raw_file::kDateSize);
    held.zero(raw_file::kTime, raw_file::kTimeSize);
    hash_bytes(print, held.span());
    hash_bytes(print, c.range_header.span());
    hash_bytes(print, c.supplement.span());
    for (const float v : {c.x_start, c.x_end, c.x_step}) hash_value(print, v);
    hash_value(print, c.axis_kind);
    hash_value(print, h.counts);
    h.print = print;
    return h;
}

void peak_table_bind(PeakTable& table) {
    const RawTrace& t = raw_trace();
    const bool present = (t.present & 1) != 0;
    table.curve = present ? t.serial : 0;
    table.placed_on = table.curve;
    table.of = peak_curve_header(t);
    table.curve_print = table.of.print;
    table.from_report = false;
}

bool peak_table_of_other_curve(const PeakTable& table) {
    if (table.peak_count <= 0 && table.region_count <= 0) return false;
    const RawTrace& t = raw_trace();
    if (table.curve == 0 || (t.present & 1) == 0 || table.curve == t.serial) return false;
    const PeakCurveHeader memory = peak_curve_header(t);
    if (memory.print == table.curve_print) return false;
    CMD_SET_ERROR(two_curves(table.of, memory));
    return true;
}

void peak_table_place_regions(PeakTable& table) {
    const RawTrace& c = raw_trace();
    // placed_on 0 says the regions were never placed (a curve filled
    // without being begun has serial 0 too).
    if ((c.present & 1) == 0 || (table.placed_on != 0 && table.placed_on == c.serial)) return;
    if (!(std::isfinite(c.x_step) && c.x_step != 0.0F && std::isfinite(c.x_start))) return;
    const double start = c.x_start, step = c.x_step;
    const std::int64_t points = std::clamp(c.range_header.i32(raw_range::kPointCount), 0, kRawMaxPoints);
    const int regions = std::clamp<int>(table.region_count, 0, kRegionMax);
    int kept = 0;
    for (int r = 0; r < regions; ++r) {
        const auto s = static_cast<std::size_t>(r);
        const float lt = table.left_two_theta[s], rt = table.right_two_theta[s];
        // Held to the 32-bit range, in a wide type so that adding 1 does
        // not overflow (both ends beyond the curve leave the region out).
        std::int64_t first = std::int64_t{round_int((static_cast<double>(lt) - start) / step)} + 1;
        std::int64_t last = std::int64_t{round_int((static_cast<double>(rt) - start) / step)} + 1;
        if (!(lt <= rt) || first > last || last < 1 || first > points) continue;
        const auto k = static_cast<std::size_t>(kept++);
        table.first_point[k] = static_cast<std::int16_t>(std::max<std::int64_t>(first, 1));
        table.last_point[k] = static_cast<std::int16_t>(std::min<std::int64_t>(last, points));
        table.left_two_theta[k] = lt;
        table.right_two_theta[k] = rt;
        table.left_background[k] = table.left_background[s];
        table.right_background[k] = table.right_background[s];
        table.left_flag[k] = table.left_flag[s];
        table.right_flag[k] = table.right_flag[s];
    }
    table.region_count = static_cast<std::int16_t>(kept);
    table.placed_on = c.serial;
}

std::vector<std::size_t> peak_table_order(const PeakTable& t) {
    std::vector<std::size_t> order(static_cast<std::size_t>(std::clamp<int>(t.peak_count, 0, kPeakMax)));
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return t.two_theta[a] < t.two_theta[b]; });
    return order;
}

std::string peak_fixed(double value, int w, int d) {
    const auto width = static_cast<std::size_t>(std::max(w, 0));
    // The digits as printf's %.*f gives them (exactly rounded), without its
    // cost: the final tables format every peak of every run.
    char buf[96];
    const std::to_chars_result r =
        std::isfinite(value) && std::fabs(value) < 1e30
            ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, d)
            : std::to_chars_result{buf, std::errc::value_too_large};
    if (r.ec != std::errc{}) return std::string(width, '*');
    std::string s(buf, r.ptr);
    if (d == 0) s += '.';
    if (s.size() > width) return std::string(width, '*');
    return std::string(width - s.size(), ' ') + s;
}

std::string peak_integer(std::int64_t value, int w) {
    std::string s = std::to_string(value);
    if (s.size() > static_cast<std::size_t>(w)) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string_view peak_columns_header(bool pixels) {
    return pixels ? "     Peak# D-Spacing     Pixel   Intensity   FWHM"
                  : "     Peak# D-Spacing   2-Theta   Intensity   FWHM";
}

std::string peak_d_text(double d) {
    if (d == 0.0) return std::string(8, ' ');
    return d >= 10.0 ? peak_fixed(d, 8, 3) : peak_fixed(d, 8, 5);
}

std::string peak_report_data_set(TextIn file_name, StatusCode& format_status) {
    PeakTable& t = g_table;
    std::string out;
    // The report is ASCII: a text beyond it in its ASCII form.
    const auto put = [&out](std::string_view line) {
        out += str_ascii_form(line);
        out += '\n';
    };
    format_status = 0;

    put(kPeakReportBanner);
    std::string name(text_trim(file_name));
    // Shortened by whole characters (the line is written in its ASCII form).
    if (name.size() >= 34) name = "..." + name.substr(str_char_end(name, name.size() - 31));
    FixedText<8> date, time;
    TIME_DATE_STRING(0, 0, 0, date.span());
    TIME_CLOCK_STRING(-1, 0, 0, time.span());
    put("File: " + padded(name, 34) + "Created: " +
        padded(std::string(date.view()) + "  " + std::string(time.view()), 24));
    const PeakCurveHeader h = report_header(t);
    std::string title(text_trim(h.title.view()));
    put("Title: " + (title.empty() ? std::string(" ") : title));
    const std::string anode(h.anode.view());
    static constexpr std::array<std::string_view, 4> kLabels{"Kavg:", "Ka1:", "Ka2:", "Kbeta:"};
    std::string waves = "Wavelengths:";
    for (std::size_t i = 0; i < 4; ++i)
        waves += "  " + anode + std::string(kLabels[i]) + report_fixed(h.wavelengths[i], 8, 5);
    put(waves);
    put("Range:" + report_fixed(h.x_start, 8, 3) + " to" + report_fixed(h.x_end, 8, 3) + "  Step:" +
        report_fixed(h.step, 5, 3) + "  Time:" + report_fixed(h.step_time, 10, 1) +
        (h.pixels ? std::string(kPixelsNote) : ""));
    put(" ");
    put("Table 1: Peak data");
    put(kDashes79);
    put(kPeakHeader);
    put(kPeakRule);

    float m = 0.0F;
    for (int i = 0; i < t.peak_count; ++i) m = std::max(m, t.intensity[static_cast<std::size_t>(i)]);
    const int int_decimals = printed_decimals(m, 10, intensity_decimals);
    recompute_relative(t, int_decimals);
    const std::vector<std::size_t> order = peak_table_order(t);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && i % 5 == 0) put(kSpacer);
        put(peak_line(t, order[i], int_decimals));
    }
    put(kDashes79);
    put(" ");
    put("Table 2: Background data");
    put(kRegionRule);
    put(kRegionHeader);
    put(kRegionHeaderRule);
    const int regions = std::clamp<int>(t.region_count, 0, kRegionMax);
    for (int r = 0; r < regions; ++r) {
        const auto s = static_cast<std::size_t>(r);
        put(region_half(t.left_two_theta[s], t.left_background[s], t.left_flag[s]) + "     " +
            region_half(t.right_two_theta[s], t.right_background[s], t.right_flag[s]));
    }
    put(kRegionRule);
    return out;
}

StatusCode PEAKS_WRITE_REPORT(TextIn file, std::int32_t append) {
    static constexpr std::array<std::string_view, 1> kAnyText{""};
    RawFileWrite write;
    StatusCode status = raw_write_begin(file, append != 0, kAnyText, kWinAccessDenied, write);
    if (status != 0) return status;
    std::int64_t count = 0;
    // After the old lines, which are kept whole.
    raw_keep(status, raw_write_after_last_line(write));
    StatusCode format_status = 0;
    const std::string text = peak_report_data_set(file, format_status);
    if (status == 0)
        raw_keep(status, raw_write_bytes(write.handle,
                                         std::as_bytes(std::span(text.data(), text.size())), count));
    status = raw_write_end(write, status, false);
    return format_status != 0 ? format_status : status;
}

StatusCode peak_report_parse(std::string_view text, std::int32_t n, float& x_start, float& x_end,
                             float& step) {
    if (n < 1) return -1;
    PeakTable table = g_table;
    std::array<float, 3> range{};
    ReportReader reader(n, table, range[0], range[1], range[2]);
    LineFeeder feeder(reader);
    if (feeder.bytes(text)) feeder.end();
    return take_read(reader.finish(), reader, table, range, " ", x_start, x_end, step);
}

StatusCode PEAKS_READ_REPORT(TextIn file, std::int32_t n, float& x_start, float& x_end,
                             float& step, std::int32_t* data_sets) {
    if (data_sets != nullptr) *data_sets = 0;
    if (n < 1) return -1;
    static constexpr std::array<std::string_view, 1> kAnyText{""};
    StatusCode status = 0;
    const FileHandle handle = raw_open_file(file, kRawModeRead, kAnyText, status);
    if (handle < 0) return status;
    // Read into a copy, which replaces the table only when the data set was
    // read whole.
    PeakTable table = g_table;
    std::array<float, 3> range{};
    ReportReader reader(n, table, range[0], range[1], range[2]);
    LineFeeder feeder(reader);
    std::vector<std::byte> buffer(65536);
    StatusCode io = 0;
    // A report of many data sets takes long: the break key stops it.
    BrkLongRead long_read;
    for (;;) {
        const std::int32_t got = OS_READ_FILE(handle, buffer);
        if (got < 0) {
            io = kWinReadFault;
            break;
        }
        if (got == 0) {
            feeder.end();
            break;
        }
        if (!feeder.bytes(std::string_view(reinterpret_cast<const char*>(buffer.data()),
                                           static_cast<std::size_t>(got)))) {
            if (feeder.too_long()) io = ERR_IOSTAT(kIoRecordTooLong);
            break;
        }
        if (long_read.broken(static_cast<std::uint64_t>(got))) {
            io = kInterruptedByUser;
            break;
        }
    }
    const StatusCode closed = raw_close(handle);
    StatusCode st = reader.finish();
    if (io != 0 && (st == 0 || st == -1 || st == kPeakReportIncomplete)) st = io;
    if (st == io && feeder.too_long()) {
        CMD_SET_ERROR(std::string(text_trim(file)));
        err_note_status_words(st, "a line longer than " + std::to_string(kIoLineByteLimit) + " bytes");
    }
    if (st == 0) st = closed;
    if (data_sets != nullptr)
        *data_sets = reader.counted() && io == 0 ? reader.data_sets() : -reader.data_sets();
    return take_read(st, reader, table, range, file, x_start, x_end, step);
}

}  // namespace drav
