// Shared pieces of the run-list and target-list lines.
#include "instrument/scan_lines.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "instrument/gc_services.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/plot.h"

namespace drav::detail {

// A separator closes an item only when characters were gathered, so leading, trailing and repeated
// separators yield no empty items: with a comma, ",a,,b" gives "a" and "b".
std::vector<std::string> scan_split_items(TextIn line, std::string_view separators) {
    std::vector<std::string> items;
    std::string item;
    for (const char c : line) {
        if (separators.find(c) != std::string_view::npos) {
            if (!item.empty()) items.push_back(std::move(item));
            item.clear();
        } else {
            item.push_back(c);
        }
    }
    if (!item.empty()) items.push_back(std::move(item));
    return items;
}

std::string scan_item_name(std::string_view name) { return std::string(name.substr(0, 16)); }

std::string scan_fixed(float value, int width, int decimals) {
    if (!std::isfinite(value)) return {};
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, static_cast<double>(value));
    // The width given to snprintf is only a minimum, so a longer number shows up as a larger n:
    // 1234.5 in F5.1 needs 6 characters and yields an empty text.
    if (n <= 0 || n > width) return {};
    return buf;
}

namespace {

// The largest and smallest numbers Fw.d can hold.
float column_high(int width, int decimals) {
    // One place goes to the decimal point: F6.2 leaves three whole digits, so 1000 - 0.01 =
    // 999.99.
    return static_cast<float>(std::pow(10.0, width - decimals - 1) - std::pow(10.0, -decimals));
}
float column_low(int width, int decimals) {
    // The minus sign takes one more place, so F6.2 goes down only to -99.99.
    return -static_cast<float>(std::pow(10.0, width - decimals - 2) - std::pow(10.0, -decimals));
}

std::string range_message(const ScanNumberItem& rule, std::string_view middle, float bound) {
    return scan_item_name(rule.name) + std::string(middle) + scan_fixed(bound, 9, 2) +
           ".  Please re-enter.";
}

}  // namespace

std::int32_t scan_check_number(std::string_view item, const ScanNumberItem& rule, float& value,
                               std::string& message) {
    std::string text(item);
    // Only the first character is tested, and whatever follows "@" is dropped; with at_axis 0 the
    // item goes to the number readers unchanged.
    if (rule.at_axis >= 1 && !text.empty() && text[0] == '@') text = scan_axis_text(rule.at_axis);
    float v = 0.0F;
    if (!str_real_value(text, v) && !fsectime_value(v, text)) {
        message = scan_item_name(rule.name) + " -- Can't interpret as numeric.  Please re-enter.";
        return -4;
    }
    const float low = std::max(rule.minimum, column_low(rule.width, rule.decimals));
    const float high = std::min(rule.maximum, column_high(rule.width, rule.decimals));
    // Both range tests are negated so that a NaN, which fails either comparison, is refused; value
    // is set only after both pass.
    if (!(v >= low)) {
        message = range_message(rule, " can't be less than ", low);
        return -5;
    }
    if (!(v <= high)) {
        message = range_message(rule, " can't be greater than ", high);
        return -6;
    }
    value = v;
    return 0;
}

bool scan_item_characters_ok(std::string_view item, bool letters) {
    for (const char c : item) {
        // toupper is undefined for a negative char, hence the unsigned cast.
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (u >= '0' && u <= '9') continue;
        if (letters && u >= 'A' && u <= 'Z') continue;
        return false;
    }
    return true;
}

StatusCode scan_read_fixed(TextIn column, int decimals, float& value) {
    const std::string_view t = text_trim(column);
    const std::size_t first = t.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        value = 0.0F;
        return 0;
    }
    const std::string_view number = t.substr(first);
    float v = 0.0F;
    const StatusCode status = STR_TO_REAL(number, v);
    if (status != 0) return status;
    // Decimals are implied only for plain digits: with decimals 2, "1234" gives 12.34, while
    // "12.5" and "1E3" stay as read.
    if (number.find('.') == std::string_view::npos &&
        number.find_first_of("EeDd") == std::string_view::npos)
        v = static_cast<float>(static_cast<double>(v) / std::pow(10.0, decimals));
    value = v;
    return 0;
}

std::string scan_axis_text(std::int32_t axis) {
    GcVector angles{};
    GC_GET_ANGLES(angles);
    FixedText<16> text;
    // The 1-based axis is not checked here, so callers must keep it in range.
    PLT_FORMAT_NUMBER(angles[static_cast<std::size_t>(axis - 1)], text.span(), 1);
    const std::string_view t = text_trim(text.view());
    const std::size_t first = t.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string("0") : std::string(t.substr(first));
}

std::string_view scan_columns(TextIn line, std::size_t from, std::size_t to) {
    if (from > line.size()) return {};
    // The view points into line and must not outlive its text; from must be at least 1. Columns 3
    // to 6 of a 4-character line give substr(2, 2), the part that exists.
    return line.substr(from - 1, std::min(to, line.size()) - (from - 1));
}

}  // namespace drav::detail
