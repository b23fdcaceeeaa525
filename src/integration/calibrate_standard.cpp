/*
 * Reads a powder standard's spacings and intensities from text and decides which of its lines
 * become rings on the frame. CALIBRATE_READ_STANDARD feeds each line twice through
 * CALIBRATE_PARSE_NUMBER, which consumes the line as it goes, so the order of the two calls
 * decides which number is the spacing. calibrate_select_rings then turns spacings into 2-theta and
 * splits the lines in range into chosen rings and others. calibrate_more_rings works on that split
 * alone, to advise a lower minimum intensity when the choice holds too few rings.
 */
#include "integration/calibrate_standard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/err.h"
#include "support/file_bound.h"
#include "support/iopen.h"
#include "support/mth.h"
#include "support/recio.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr int kConversionError = 64;

bool separator(char c) { return c == ' ' || c == ','; }

// The field CALIBRATE_PARSE_NUMBER takes next from line.
std::string first_field(TextIn line) {
    // Must find the same field as the parser does. It is called before each parse, because the
    // parser overwrites the line even when it refuses the number.
    std::size_t start = 0;
    while (start < line.size() && line[start] == ' ') ++start;
    std::size_t end = start;
    while (end < line.size() && !separator(line[end])) ++end;
    return std::string(line.substr(start, end - start));
}

}  // namespace

StatusCode CALIBRATE_PARSE_NUMBER(TextOut line, float& value) {
    STR_LEFT_JUSTIFY(line);
    const std::string_view text(line.data(), line.size());
    std::size_t end = 0;
    while (end < text.size() && !separator(text[end])) ++end;
    const std::string field(text.substr(0, end));
    // The rest: past the separator, the blanks after it and one comma.
    std::size_t next = end;
    // At most one comma is passed over. "3.48,,62" therefore leaves ",62", whose empty first field
    // reads as 0, while in "3.48 , 62" the blank, the comma and the next blank all go.
    bool comma = false;
    if (next < text.size()) {
        comma = text[next] == ',';
        ++next;
    }
    while (next < text.size() && (text[next] == ' ' || (!comma && text[next] == ','))) {
        if (text[next] == ',') comma = true;
        ++next;
    }
    // Copied out before the fill, since text is a view of line itself and would be blanked along
    // with it.
    const std::string rest(text.substr(next));
    std::fill(line.begin(), line.end(), ' ');
    std::copy(rest.begin(), rest.end(), line.begin());

    if (field.empty()) {
        value = 0.0F;
        return 0;
    }
    float v = 0.0F;
    const StatusCode status = STR_TO_REAL(field, v);
    // A lone point reads as 0 like an empty field.
    if (status == -1) {
        value = 0.0F;
        return 0;
    }
    // value is untouched on this path, but line has already lost the field.
    if (status != 0 || !std::isfinite(v)) return ERR_IOSTAT(kConversionError);
    value = v;
    return 0;
}

StatusCode CALIBRATE_READ_STANDARD(TextIn file, TextIn dflt, std::int32_t& count,
                                   std::span<float> d, std::span<float> intensity) {
    // The smallest of the caller's count and the two spans, held to 0 at least, so a negative
    // count reads no pairs instead of wrapping in the index casts below.
    const std::int32_t most = std::clamp<std::int64_t>(
        std::min<std::int64_t>({count, static_cast<std::int64_t>(d.size()),
                                static_cast<std::int64_t>(intensity.size())}),
        0, kStandardMaxLines);
    count = 0;
    StatusCode status = 0;
    const std::int32_t unit = IOPEN(file, dflt, "OLD", "SEQUENTIAL", "FORMATTED", 0, 0, status);
    if (unit < 0 || status != 0) return status != 0 ? status : -1;
    // A title line and a line for each ring.
    if ((status = file_unit_refuse_longer(unit, file, file_text_bound(kStandardMaxLines + 1), "a standard")) != 0) {
        // The close's status is dropped so that the refusal is what the caller gets.
        StatusCode ignored = 0;
        IOPEN_CLOSE(unit, ignored);
        return status;
    }
    FixedText<kStandardLineChars> line;
    // Stays 0 when the title cannot be read: an empty file gives count 0 and the close's status,
    // not an error of its own.
    StatusCode result = 0;
    // The title line.
    if (rio_read_line(unit, line.span()) == 0) {
        while (count < most) {
            line.clear();
            if (rio_read_line(unit, line.span()) != 0) break;
            float spacing = 0.0F, strength = 0.0F;
            // The field each parse takes, for the words of a refusal.
            std::string field = first_field(line.view());
            result = CALIBRATE_PARSE_NUMBER(line.span(), spacing);
            if (result == 0) {
                field = first_field(line.view());
                result = CALIBRATE_PARSE_NUMBER(line.span(), strength);
            }
            if (result != 0) {
                // A number all the same, beyond what a real holds.
                char* end = nullptr;
                // Tells a field that overflows a float from one that is no number: "1e39" converts
                // whole to a finite double and is reported as out of range, while "1.2x" stops at
                // the x.
                const double read = std::strtod(field.c_str(), &end);
                const bool number = !field.empty() && end == field.c_str() + field.size() && std::isfinite(read);
                err_note_status_words(result, "line " + std::to_string(count + 2) + ": \"" + field +
                                                  (number ? "\" is beyond the range of a real"
                                                          : "\" is not a number"));
                break;
            }
            d[static_cast<std::size_t>(count)] = spacing;
            intensity[static_cast<std::size_t>(count)] = strength;
            // Only a line whose two fields both parse is counted; the pairs before a bad line stay
            // in the arrays.
            ++count;
        }
    }
    StatusCode closed = 0;
    IOPEN_CLOSE(unit, closed);
    return result != 0 ? result : closed;
}

StandardRings calibrate_select_rings(std::span<const float> d, std::span<const float> intensity,
                                     float lambda, float min_intensity, float lowest,
                                     float highest, float swing) {
    StandardRings rings;
    const std::size_t n = std::min(d.size(), intensity.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Written as a negation so that a NaN spacing is skipped together with zero and negative
        // ones; the tests below do the same for 2-theta and intensity.
        if (!(d[i] > 0.0F)) continue;
        // The cap keeps the arcsine defined when lambda exceeds 2d; such a line lands at 180
        // degrees and survives only if highest reaches that far. With lambda 1.54 and d 3.14, s is
        // 0.245 and 2-theta about 28.4.
        const double s = std::min(1.0, static_cast<double>(lambda) / (2.0 * d[i]));
        const float two_theta = static_cast<float>(2.0 * MTH_ASIND_DBL(s));
        if (!(two_theta >= lowest && two_theta <= highest)) continue;
        if (!(intensity[i] >= min_intensity) || rings.count >= kStandardMaxRings) {
            if (rings.others < kStandardMaxLines) {
                rings.other_intensity[static_cast<std::size_t>(rings.others)] = intensity[i];
                rings.other_two_theta[static_cast<std::size_t>(rings.others++)] = two_theta;
            }
            continue;
        }
        rings.intensity[static_cast<std::size_t>(rings.count)] = intensity[i];
        rings.two_theta[static_cast<std::size_t>(rings.count++)] = two_theta;
        // The sign of the swing does not matter: at swing -30 a ring at 28 sums to 58 and counts
        // as closed, at swing 80 it sums to 108 and does not.
        const float sum = std::fabs(swing) + two_theta;
        if (sum <= 89.9F || sum >= 270.1F) ++rings.ellipses;
    }
    return rings;
}

std::string calibrate_more_rings(const StandardRings& rings, float min_intensity, float beyond,
                                 const CalibrateOrderFixed& fixes) {
    // Behind a beam stop only the lines beyond its shadow count.
    const bool stop = beyond > 0.0F;
    // The minima that take more lines: each fainter line's intensity beyond
    // the stop (a whole number from 1 up, else hundredths), highest first.
    std::vector<float> minima;
    for (std::int32_t i = 0; i < rings.others; ++i) {
        const float v = rings.other_intensity[static_cast<std::size_t>(i)];
        // Lines that were left out only because 15 rings were already chosen are not below
        // min_intensity, so they suggest no minimum. Rounding goes down, 43.7 to 43 and 0.456 to
        // 0.45, so that the line itself is still taken at the minimum advised.
        if (v < min_intensity && rings.other_two_theta[static_cast<std::size_t>(i)] > beyond)
            minima.push_back(v >= 1.0F ? std::floor(v) : std::floor(v * 100.0F) / 100.0F);
    }
    std::sort(minima.begin(), minima.end(), std::greater<>());
    // Needs the sort above: lines at 43.7 and 43.2 both give 43, which is then tried once.
    minima.erase(std::unique(minima.begin(), minima.end()), minima.end());
    if (minima.empty())
        return stop ? "no fainter line of the standard beyond the stop"
                    : "no fainter line of the standard on the frame";
    for (const float minimum : minima) {
        // taken counts what the message reports, the rings beyond the stop; listed counts every
        // ring against the limit of 15, shadowed ones included.
        std::int32_t taken = 0, listed = 0;
        std::vector<float> lines, intensities;
        for (std::int32_t i = 0; i < rings.count; ++i) {
            const float t = rings.two_theta[static_cast<std::size_t>(i)];
            if (t > beyond) ++taken;
            lines.push_back(t);
            intensities.push_back(rings.intensity[static_cast<std::size_t>(i)]);
            ++listed;
        }
        for (std::int32_t i = 0; i < rings.others; ++i) {
            if (rings.other_intensity[static_cast<std::size_t>(i)] < minimum) continue;
            if (listed++ >= kStandardMaxRings) break;
            const float t = rings.other_two_theta[static_cast<std::size_t>(i)];
            if (t > beyond) ++taken;
            lines.push_back(t);
            intensities.push_back(rings.other_intensity[static_cast<std::size_t>(i)]);
        }
        // Advice leads somewhere: a minimum whose rings would not fix
        // their order is passed over for a lower one.
        if (fixes && !fixes(lines, intensities)) continue;
        const std::string rings_said =
            std::to_string(std::min(taken, kStandardMaxRings)) + (taken == 1 ? " ring" : " rings");
        return "/MININT=" + str_real_text(minimum) + " takes " + rings_said + (stop ? " beyond the stop" : "");
    }
    // Reached only when fixes has turned down every candidate minimum.
    return std::string(stop ? "the rings beyond the stop" : "the rings on the frame") +
           " are too few to fix their order at any /MININT: a smaller stop or a shorter distance shows more";
}

}  // namespace drav
