// What the run list and the target list share: the line validators' item
// splitting, character and range checks with their messages, the fixed
// columns the lines are written in and read from, and the "@" position.
//
// Main thread only (the validators run inside the list editors).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"

namespace drav::detail {

// The items of a line: runs of characters other than the separators.
std::vector<std::string> scan_split_items(TextIn line, std::string_view separators);

// A field name of the validators' messages (at most 16 characters; not
// padded, so that the message reads as one sentence).
std::string scan_item_name(std::string_view name);

// An item of a number column: its name, range, the "@" axis (1..8; 0 none)
// and the column's width and decimals.  The range is narrowed to what the
// column can hold, so a number is never written as asterisks.
struct ScanNumberItem {
    std::string_view name;
    float minimum;
    float maximum;
    std::int32_t at_axis;
    int width;
    int decimals;
};

// Check one number item: "@..." becomes the axis's present position (by
// magnitude); then the item is read as a number, failing that as h:mm:ss.
// Result 0 with value, or -4, -5, -6 with the validators' message.
std::int32_t scan_check_number(std::string_view item, const ScanNumberItem& rule, float& value,
                               std::string& message);

// Every character, upper-cased, a digit or (letters) A-Z.
bool scan_item_characters_ok(std::string_view item, bool letters);

// Fw.d right-justified; an empty text when the number does not fit.
std::string scan_fixed(float value, int width, int decimals);

// A number column read as Fw.d: blank reads as 0; without a decimal point
// the last `decimals` digits are decimals.  0, or the read's status.
StatusCode scan_read_fixed(TextIn column, int decimals, float& value);

// The present position of axis (1..8) formatted by magnitude.
std::string scan_axis_text(std::int32_t axis);

// The columns from..to (1-based) of a line, blank past its end.
std::string_view scan_columns(TextIn line, std::size_t from, std::size_t to);

}  // namespace drav::detail
