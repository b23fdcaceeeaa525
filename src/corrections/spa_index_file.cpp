// The spot index file and the table listings.
#include "corrections/spa_index_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "corrections/spa_lib.h"
#include "support/rdf.h"
#include "support/recio.h"
#include "support/rounding.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

constexpr int kLineLength = 80;

// ---- Reading ------------------------------------------------------------------------------

// The line begins with word, ignoring case (the line is blank-padded to 80).
bool begins(TextIn line, std::string_view word) {
    return STR_COMPARE_NOCASE(line.substr(0, word.size()), word, static_cast<int>(word.size())) ==
           0;
}

// The text after the first "=".
TextIn after_equals(TextIn line) {
    const std::size_t p = line.find('=');
    return p == TextIn::npos ? TextIn() : line.substr(p + 1);
}

// last_line is text that the end of the file cut off without a line end; end means nothing was
// left. The loop of SPA_READ_INDEX_FILE goes on only after line, so a last_line is still parsed
// once and then ends the reading.
enum class Read { line, last_line, end, failed };

// The next line, blank-padded.  A last line without a line end counts.
Read next_line(RdfChannel channel, FixedText<kLineLength>& line, StatusCode& status) {
    line.clear();
    StatusCode s = 0;
    RDF_READ_LINE(channel, line.span(), kLineLength, s);
    if (s == 0) return Read::line;
    if (s == -1) return text_trim(line.view()).empty() ? Read::end : Read::last_line;
    status = s;
    return Read::failed;
}

// A whole token as a decimal integer.
bool token_int(std::string_view t, std::int32_t& value) {
    std::size_t i = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) ++i;
    if (i == t.size()) return false;
    // Held in 64 bits and tested after each digit, so a long token cannot overflow it. The limit
    // lets 2147483648 through for the sake of -2147483648; the test after the sign is applied
    // refuses the positive one.
    std::int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        if (v > 2147483648LL) return false;
    }
    v = negative ? -v : v;
    if (v > 2147483647LL) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

// One line of the index file as written: i and j still in the file's own numbering, y still
// counted from the opposite edge of the frame.
struct Record {
    float x = 0.0F;
    float y = 0.0F;
    float value = 0.0F;
    std::int32_t i = 0;
    std::int32_t j = 0;
};

// A record: three reals and two integers, separated by blanks, TABs or
// commas; what follows them is ignored.
bool parse_record(TextIn line, Record& r) {
    std::array<std::string_view, 5> tokens;
    std::size_t count = 0;
    std::size_t p = 0;
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    // A run of separators counts as one, so "1,,2" holds two tokens with no empty field between
    // them.
    while (count < tokens.size()) {
        while (p < line.size() && separator(line[p])) ++p;
        if (p >= line.size()) break;
        std::size_t end = p;
        while (end < line.size() && !separator(line[end])) ++end;
        tokens[count++] = line.substr(p, end - p);
        p = end;
    }
    if (count < tokens.size()) return false;
    std::array<float*, 3> reals{&r.x, &r.y, &r.value};
    for (std::size_t k = 0; k < reals.size(); ++k)
        if (STR_TO_REAL(tokens[k], *reals[k]) != 0 || !std::isfinite(*reals[k])) return false;
    return token_int(tokens[3], r.i) && token_int(tokens[4], r.j);
}

// ---- Writing ------------------------------------------------------------------------------

// Fw.d: asterisks when the number does not fit.
std::string fixed(double v, int w, int d) {
    char buf[64];
    // snprintf returns the length the text needs: 12345678 in width 10 with 2 decimals needs 11
    // characters and becomes ten asterisks, which keeps the columns aligned. w must stay below the
    // size of buf, or a text cut short could pass the width test.
    const int n = std::isfinite(v) ? std::snprintf(buf, sizeof buf, "%*.*f", w, d, v) : -1;
    if (n < 0 || n > w) return std::string(uz(w), '*');
    return std::string(buf, uz(n));
}

// Iw.
std::string integer(std::int32_t v, int w) {
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%*d", w, static_cast<int>(v));
    if (n < 0 || n > w) return std::string(uz(w), '*');
    return std::string(buf, uz(n));
}

std::string trimmed(TextIn t) { return std::string(text_trim(t)); }

// Sends lines to one unit and remembers the first failure only. Lines after a failure are still
// attempted, so SPA_WRITE_TABLE_FILE can write straight through and ask for the status once at its
// end.
class Writer {
public:
    explicit Writer(std::int32_t unit) : unit_(unit) {}

    // The line and its closing blank.
    void line(const std::string& text) {
        const int iostat = rio_write_line(unit_, text + " ");
        if (status_ == 0 && iostat != 0) status_ = ERR_IOSTAT(iostat);
    }
    // A free-format plot point.
    void point(float x, float y) {
        char buf[96];
        const int n = std::snprintf(buf, sizeof buf, "%.3f %.3f", static_cast<double>(x),
                                    static_cast<double>(y));
        line(std::string(buf, uz(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1))));
    }
    StatusCode status() const { return status_; }

private:
    std::int32_t unit_;
    StatusCode status_ = 0;
};

std::string limits_directive(std::int32_t size) {
    std::string s = size < 1024   ? "!@!L-50,-50,550,550"
                    : size < 2048 ? "!@!L-100,-100,1100,1100"
                                  : "!@!L-200,-200,2200,2200";
    s.resize(32, ' ');
    return s;
}

}  // namespace

// Reads directives and records in one loop into the spot arrays. The outputs get their defaults
// first, so they are defined whatever fails later. The table size is shared state and is set on
// the way; the previous one is restored at the end when status is not 0.
void SPA_READ_INDEX_FILE(TextIn file, TextIn dflt, float& version, TextOut detector,
                         std::span<float, kSpaSpotCount> x, std::span<float, kSpaSpotCount> y,
                         std::span<float, kSpaSpotCount> value, float& distance, TextOut flood,
                         StatusCode& status) {
    const std::int32_t previous_size = SPA_TABLE_SIZE();
    status = 0;
    distance = -9999.0F;
    SPA_SET_TABLE_SIZE(512);
    std::fill(x.begin(), x.end(), 0.0F);
    std::fill(y.begin(), y.end(), 0.0F);
    std::fill(value.begin(), value.end(), 0.0F);
    text_set(flood, "UNKNOWN");
    version = 3.0F;
    text_set(detector, "UNKNOWN");

    FixedText<256> message;
    const RdfChannel channel = RDF_OPEN(file, dflt, message.span(), status);
    if (channel == 0) {
        if (status == 0) status = ERR_IOSTAT(kIoFileNotFound);
    } else {
        FixedText<kLineLength> line;
        Read got = next_line(channel, line, status);
        if (got == Read::end || ((got == Read::line || got == Read::last_line) &&
                                 !begins(line.view(), "!INDEX")))
            status = spa_status(kSpaNotIndexFile);
        // d ties the file's numbering to hole 32, the centre. Version 3 files have the centre at
        // index 13 (13 - 12 + 31 = 32), version 4 files at 26 and version 6 files at 32, where the
        // index is used unchanged. The version line must therefore come before the records.
        std::int32_t d = 12;
        std::int32_t frame_size = 0;  // 0: none read yet
        std::int32_t line_number = 1;
        // A line that does not read is named in the report of its status.
        const auto unreadable = [&](StatusCode failure, std::string_view what) {
            status = failure;
            err_note_status_words(status, "line " + std::to_string(line_number) + " " +
                                              std::string(what));
        };
        while (status == 0 && got == Read::line) {
            got = next_line(channel, line, status);
            if (got == Read::end || got == Read::failed) break;
            ++line_number;
            STR_LEFT_JUSTIFY(line.span());
            const TextIn l = line.view();
            // Ends the records. SPA_WRITE_TABLE_FILE puts the same line between its records and
            // its plot points, which do not have the five fields of a record.
            if (begins(l, "!@!P")) {
                SPA_SET_TABLE_SIZE(frame_size > 0 ? frame_size : 512);
                break;
            }
            if (begins(l, "!VERSION 4")) {
                version = 4.0F;
                d = 25;
            } else if (begins(l, "!VERSION 5")) {
                status = spa_status(kSpaMosaicTables);
                break;
            } else if (begins(l, "!VERSION 6")) {
                version = 6.0F;
                d = 31;
            }
            if (begins(l, "!DISTANCE(cm)=")) {
                // A blank value leaves the distance unread.
                const StatusCode s = STR_TO_REAL(after_equals(l), distance);
                if (s != 0 && s != -1) unreadable(s, "unreadable");
                if (status != 0) break;
            }
            if (begins(l, "!FLOOD=")) text_set(flood, l.substr(7));
            if (begins(l, "!FRAMESIZE=")) {
                float v = 0.0F;
                const StatusCode s = STR_TO_REAL(after_equals(l), v);
                // The negated range also refuses a NaN.
                if (s != 0 || !(v >= 0.5F && v < 4096.5F)) {
                    unreadable(ERR_IOSTAT(kIoInputConversion), "unreadable");
                    break;
                }
                // Has to precede the records, since each one flips its y with the size known at
                // that moment, or with 512.
                frame_size = round_int(v);
                SPA_SET_TABLE_SIZE(frame_size);
            }
            if (begins(l, "!DETTYPE=")) text_set(detector, l.substr(9, 16));
            if (l[0] == '!' || text_trim(l).empty()) continue;

            Record r;
            if (!parse_record(l, r)) {
                unreadable(ERR_IOSTAT(kIoInputConversion), "unreadable");
                break;
            }
            // 64 bits keep the subtraction from overflowing for indices near the 32-bit limits,
            // which token_int accepts.
            const std::int64_t i = static_cast<std::int64_t>(r.i) - d + 31;
            const std::int64_t j = static_cast<std::int64_t>(r.j) - d + 31;
            if (i < 1 || i > kSpaSpotSide || j < 1 || j > kSpaSpotSide) {
                unreadable(spa_status(kSpaIndexOutOfBounds), "has a hole index outside the plate");
                break;
            }
            const std::size_t e = uz((j - 1) * kSpaSpotSide + (i - 1));
            const std::int32_t n = frame_size > 0 ? frame_size : 512;
            x[e] = r.x;
            // Reverses the direction of y: in a 512 frame 0 becomes 511 and 511 becomes 0. The
            // listings apply the same flip on the way out. When two records name one hole, the
            // later one wins.
            y[e] = static_cast<float>(n - 1) - r.y;
            value[e] = r.value;
        }
        StatusCode close_status = 0;
        RDF_CLOSE(channel, close_status);
        if (status == 0) status = close_status;
    }

    // The negated test catches the unread mark -9999, zero, negative values and NaN. The caller
    // then gets 12.0 together with a status that is not 0, this one or an earlier one.
    if (!(distance > 0.0F)) {
        if (status == 0) status = spa_status(kSpaNoDistance);
        distance = 12.0F;
    }
    // Version 3 and 4 files fix the detector whatever their !DETTYPE= line said. In version 6 that
    // line counts, and CCD stands in when it is missing.
    if (std::fabs(version - 3.0F) < 0.05F) {
        text_set(detector, "QUELTAR");
    } else if (std::fabs(version - 4.0F) < 0.05F ||
               text_trim(TextIn(detector.data(), detector.size())) == "UNKNOWN") {
        text_set(detector, "CCD");
    }
    if (status != 0) SPA_SET_TABLE_SIZE(previous_size);
}

// Writes the header directives, one record per table point, in some cases lines joining the
// points, and last the spots as markers. line_x and line_y hold n by n points, while the marker
// and value arrays have one entry per hole whatever n is.
void SPA_WRITE_TABLE_FILE(std::int32_t unit, TextIn detector, TextIn title, TextIn flood,
                          TextIn dark, float distance, float hole_spacing,
                          std::span<const float, kSpaSpotCount> marker_x,
                          std::span<const float, kSpaSpotCount> marker_y,
                          std::span<const float, kSpaSpotCount> value, float threshold,
                          std::span<const float> line_x, std::span<const float> line_y,
                          std::int32_t n, bool filter, StatusCode& status) {
    status = 0;
    if (unit < 0) return;
    if (n < 1 || n > kSpaSpotSide || line_x.size() < uz(n) * uz(n) ||
        line_y.size() < uz(n) * uz(n)) {
        status = spa_status(kSpaWrongTableLength);
        return;
    }
    const std::int32_t size = SPA_TABLE_SIZE();
    const float top = static_cast<float>(size - 1);
    Writer w(unit);

    w.line("!" + trimmed(title));
    w.line("!DISTANCE(cm)=" + fixed(distance, 10, 2));
    w.line("!FLOOD=" + trimmed(flood));
    w.line("!DARK=" + trimmed(dark));
    w.line("!FRAMESIZE=" + integer(size, 5));
    w.line("!VERSION 6");
    w.line("!DETTYPE=" + trimmed(detector));
    w.line("!HOLESPACING(pixels)=" + fixed(hole_spacing, 10, 6));
    w.line("!@!A 0 .96 " + trimmed(title));
    w.line("!@!V 0 0 1 .95");
    w.line("!@!M+");
    w.line("!@!S0");
    w.line(limits_directive(size));
    w.line("!@!G0");

    // The value column of point (i, j), or false when the point is skipped.
    const bool spots = filter && n == kSpaSpotSide;
    const auto spot_value = [&](std::int32_t i, std::int32_t j) {
        return value[uz(static_cast<std::int64_t>(j - 1) * kSpaSpotSide + (i - 1))];
    };
    const auto kept = [&](std::int32_t i, std::int32_t j) {
        return !spots || !(spot_value(i, j) < threshold);
    };
    const auto line_at = [&](std::span<const float> a, std::int32_t i, std::int32_t j) {
        return a[uz(static_cast<std::int64_t>(j - 1) * n + (i - 1))];
    };

    const bool queltar = !detector.empty() && STR_UPCASE_CHAR(detector[0]) == 'Q';
    // Limits the records only: an unfiltered 63 by 63 table for a detector starting with Q is
    // listed as 56 by 56, while the plot loops below still run to n.
    const std::int32_t m = !filter && queltar ? std::min(n, kSpaGridSide) : n;
    std::int32_t lowest = 0;
    std::int32_t highest = 0;
    bool any = false;
    for (std::int32_t j = 1; j <= m; ++j) {
        for (std::int32_t i = 1; i <= m; ++i) {
            if (!kept(i, j)) continue;
            const float shown = spots ? spot_value(i, j) : threshold;
            w.line(fixed(line_at(line_x, i, j), 12, 3) + fixed(top - line_at(line_y, i, j), 12, 3) +
                   fixed(shown, 12, 3) + integer(i, 5) + integer(j, 5));
            lowest = any ? std::min(lowest, i) : i;
            highest = any ? std::max(highest, i) : i;
            any = true;
        }
    }

    // Joining lines are written only when the kept i span at most 33 columns, as 10 to 42 does.
    // The 56 by 56 tables from SPA_BUILD_TABLES differ by 55 and get none. With no point kept both
    // ends are 0 and the block still runs.
    if (highest - lowest <= 32) {
        w.line("!@!P");
        w.line("!@!M");
        w.line("!@!SD");
        for (std::int32_t j = 1; j <= n; ++j) {
            bool drawn = false;
            for (std::int32_t i = 1; i <= n; ++i) {
                if (!kept(i, j)) continue;
                w.point(line_at(line_x, i, j), top - line_at(line_y, i, j));
                drawn = true;
            }
            if (drawn) w.line("!@!P");
        }
        // The same points again, now column by column, so that these lines cross those of the
        // rows.
        for (std::int32_t i = 1; i <= n; ++i) {
            for (std::int32_t j = 1; j <= n; ++j)
                if (kept(i, j)) w.point(line_at(line_x, i, j), top - line_at(line_y, i, j));
            w.line("!@!P");
        }
    }

    w.line("!@!P");
    w.line("!@!MX");
    w.line("!@!S0");
    for (std::int32_t j = 1; j <= kSpaSpotSide; ++j) {
        for (std::int32_t i = 1; i <= kSpaSpotSide; ++i) {
            const std::size_t e = uz(static_cast<std::int64_t>(j - 1) * kSpaSpotSide + (i - 1));
            // The strict test leaves out a value equal to the threshold, which kept would accept.
            if (value[e] > threshold) w.point(marker_x[e], top - marker_y[e]);
        }
    }
    status = w.status();
}

}  // namespace drav
