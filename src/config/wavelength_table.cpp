/*
 * Finds the four wavelengths of a target, either in a fixed-column text file or in the compiled-in
 * rows, and hands them back both as text and as numbers. Both searches compare names through
 * same_target and fill the caller's TargetWavelengths only on a match. They are independent:
 * neither falls back on the other, so the order in which to try them is the caller's choice.
 */
#include "config/wavelength_table.h"

#include <cctype>
#include <string>
#include <string_view>

#include "support/iopen.h"
#include "support/recio.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr int kMaxTargetLines = 10;
constexpr std::size_t kUnitColumn = 25;  // columns 26-27, from 0
constexpr std::size_t kTargetColumn = 1;  // column 2
constexpr std::size_t kFirstValueColumn = 13;  // column 14
constexpr std::size_t kValueWidth = 12;
constexpr std::array<std::string_view, 4> kWavelengthNames = {"mean", "alpha-1", "alpha-2", "beta"};

// The wavelengths are kept as text so that a lookup can return the digits exactly as written here;
// the numbers are parsed from them each time.
struct BuiltinRow {
    std::string_view target;
    std::array<std::string_view, 4> texts;
};
constexpr std::array<BuiltinRow, 6> kBuiltin{{
    {"CU", {"1.541838", "1.54056", "1.54439", "1.39222"}},
    {"MO", {"0.71073", "0.70930", "0.71359", "0.63229"}},
    {"AG", {"0.56087", "0.55941", "0.56380", "0.49707"}},
    {"FE", {"1.937355", "1.93604", "1.93998", "1.75661"}},
    {"CR", {"2.29100", "2.28970", "2.29361", "2.08487"}},
    {"CO", {"1.79026", "1.78897", "1.79285", "1.62079"}},
}};

// std::toupper is undefined for negative values other than EOF, hence the detour through unsigned
// char.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The first two characters of both texts are equal, case ignored.
bool same_target(TextIn a, TextIn b) {
    for (std::size_t i = 0; i < 2; ++i) {
        // A name shorter than two characters counts as padded with blanks: "C" equals "C " but not
        // "CU".
        const char x = i < a.size() ? upper(a[i]) : ' ';
        const char y = i < b.size() ? upper(b[i]) : ' ';
        if (x != y) return false;
    }
    return true;
}

// Columns from, width wide, of a line (blank beyond its end).
std::string_view columns(TextIn line, std::size_t from, std::size_t width) {
    // substr throws when its start lies beyond the end, so a short line has to be caught here.
    if (from >= line.size()) return {};
    return line.substr(from, std::min(width, line.size() - from));
}

std::string without_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text_trim(text.substr(first)));
}

}  // namespace

bool wavelength_file_find(TextIn spec, TextIn target, TargetWavelengths& found, std::string* refused) {
    if (refused != nullptr) refused->clear();
    StatusCode iostat = 0;
    const std::int32_t unit =
        IOPEN(spec, " ", "OLD", "SEQUENTIAL", "FORMATTED", 0, 0, iostat);
    if (unit < 0 || iostat != 0) return false;

    bool matched = false;
    FixedText<132> line;
    if (rio_read_line(unit, line.span()) == 0) {
        const std::string_view code = columns(line.view(), kUnitColumn, 2);
        // The size test comes first because a line ending before column 27 yields fewer than two
        // characters to index.
        const float factor = code.size() == 2 && upper(code[0]) == 'N' && upper(code[1]) == 'M'
                                 ? 10.0F
                                 : 1.0F;
        bool readable = rio_read_line(unit, line.span()) == 0;
        for (int k = 0; readable && k < kMaxTargetLines; ++k) {
            if (rio_read_line(unit, line.span()) != 0) break;
            if (!same_target(columns(line.view(), kTargetColumn, 2), target)) continue;
            // Filled apart from found, so a line that fails halfway leaves the caller's values
            // untouched.
            TargetWavelengths w;
            bool numbers = true;
            for (std::size_t i = 0; i < 4 && numbers; ++i) {
                w.texts[i] = without_blanks(
                    columns(line.view(), kFirstValueColumn + i * kValueWidth, kValueWidth));
                float value = 0.0F;
                numbers = !w.texts[i].empty() && STR_TO_REAL(w.texts[i], value) == 0;
                // Only the number is scaled: "0.154056" in a nanometre file gives 1.54056, while
                // its text stays "0.154056".
                w.values[i] = value * factor;
                // A line whose wavelengths are not all numbers is of no use:
                // which one, and where.
                if (!numbers && refused != nullptr) {
                    // Offsets count from 0 and the message from 1: for alpha-2, i = 2, 13 + 24 + 1
                    // = 38, so columns 38-49.
                    const std::size_t first = kFirstValueColumn + i * kValueWidth + 1;
                    *refused = "line " + std::to_string(k + 3) + ": the " + std::string(kWavelengthNames[i]) +
                               " wavelength" +
                               (w.texts[i].empty() ? " (columns " + std::to_string(first) + "-" +
                                                         std::to_string(first + kValueWidth - 1) + ") is blank"
                                                   : " \"" + w.texts[i] + "\" is not a number");
                }
            }
            if (numbers) {
                found = w;
                matched = true;
            }
            // The first matching line decides, usable or not; a later line for the same target is
            // not tried.
            break;
        }
    }
    StatusCode status = 0;
    IOPEN_CLOSE(unit, status);
    return matched;
}

bool wavelength_builtin_find(TextIn target, TargetWavelengths& found) {
    for (const BuiltinRow& row : kBuiltin) {
        if (!same_target(row.target, target)) continue;
        for (std::size_t i = 0; i < 4; ++i) {
            found.texts[i] = std::string(row.texts[i]);
            float value = 0.0F;
            STR_TO_REAL(row.texts[i], value);
            found.values[i] = value;
        }
        return true;
    }
    return false;
}

}  // namespace drav
