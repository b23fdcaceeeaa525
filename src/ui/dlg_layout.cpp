/*
 * Turns field descriptions into a DialogTemplate, with every position computed here and nothing
 * shown. A prompt list is one column of equal rows, while a form goes through the fields in layout
 * order, splits each row into columns and nests group boxes on a stack of spans. Text widths come
 * from the caller's DialogMetrics, so the same fields can give different forms in different fonts.
 * A form is laid out again, one width step wider, as long as a field lacks room. A note can only
 * go in after the template is built, because it moves the controls already there.
 */
#include "ui/dlg_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/str.h"

namespace drav {

namespace {

using Kind = DialogControlKind;

constexpr std::int32_t kRowStep = 13;
constexpr std::int32_t kMaxExtentChars = 512;

std::int32_t isize(std::size_t n) { return static_cast<std::int32_t>(n); }
// Negative values become 0, so a negative index reads element 0 and a negative count means none.
std::size_t uz(std::int32_t v) { return static_cast<std::size_t>(std::max(v, 0)); }

void add(DialogTemplate& t, std::int32_t id, Kind kind, std::int32_t x, std::int32_t y,
         std::int32_t cx, std::int32_t cy, std::string text) {
    dlg_add_control(t, id, kind, x, y, cx, cy, std::move(text));
}

// Refers to the control added last, so its flags must be set before the next add.
DialogControl& last(DialogTemplate& t) { return t.controls.back(); }

// The buttons are placed from the bottom edge, so t.cy must be final before this call.
void add_ok_cancel(DialogTemplate& t) {
    add(t, kDlgIdOk, Kind::default_button, 10, t.cy - 20, 32, 16, "OK");
    add(t, kDlgIdCancel, Kind::push_button, 60, t.cy - 20, 32, 16, "Cancel");
}

Kind form_kind(std::int32_t control) {
    switch (control) {
        case kFormCheckBox: return Kind::check_box;
        case kFormEdit: return Kind::edit;
        case kFormDropList: return Kind::drop_list;
        case kFormDropCombo: return Kind::drop_combo;
        case kFormPushButton: return Kind::push_button;
        case kFormGroupBox: return Kind::group_box;
        case kFormRadio: return Kind::radio_button;
        default: return Kind::static_text;
    }
}

std::int32_t form_height(std::int32_t control) {
    switch (control) {
        case kFormEdit: return 12;
        case kFormDropList:
        case kFormDropCombo: return 61;
        default: return 11;
    }
}

// Controls whose own text is the label.
bool label_is_caption(std::int32_t control) {
    return control == kFormCheckBox || control == kFormPushButton || control == kFormGroupBox ||
           control == kFormRadio;
}

// A span: the fields at order positions [first, end) share x0 and A.
struct Span {
    // Group boxes nest as a stack of these, where a is the usable width starting at x0.
    std::size_t first = 0;
    std::size_t end = 0;
    std::int32_t x0 = 4;
    std::int32_t a = 0;
};

}  // namespace

// ---- Style codes -------------------------------------------------------------------

std::int32_t dlg_form_control(std::int32_t style) {
    // The sign and the bits above the low four are dropped first: style -18 gives control code 2,
    // with two columns (16) and hidden (the sign). Codes above kFormRadio count as read-only.
    const std::int32_t c = std::abs(style) & 15;
    return c <= kFormRadio ? c : kFormReadOnly;
}
bool dlg_form_two_columns(std::int32_t style) { return (std::abs(style) & 16) != 0; }
bool dlg_form_disabled(std::int32_t style) { return (std::abs(style) & 32) != 0; }
bool dlg_form_hidden(std::int32_t style) { return style < 0; }
bool dlg_form_takes_unit(std::int32_t style) {
    // The second range is the first with the disabled bit (32) added; hidden and two-column styles
    // never match.
    return (style >= 0 && style <= 4) || (style >= 32 && style <= 36);
}
std::int32_t dlg_prompt_list_control(std::int32_t kind, std::int32_t flags) {
    return kind == kDlgTextOrYesNo && flags == 0 ? kFormCheckBox : kFormEdit;
}
bool dlg_kind_has_button(std::int32_t kind) {
    return kind == kDlgInputFile || kind == kDlgOutputFile || kind == kDlgColour;
}

// ---- Text widths -------------------------------------------------------------------

std::int32_t dlg_text_extent(const DialogMetrics& dc, std::string_view text, std::int32_t count) {
    // The cut comes before str_label_shown, so count refers to characters of the raw text. A
    // negative count measures nothing.
    const std::size_t n = std::min({text.size(), uz(count), uz(kMaxExtentChars)});
    return dc.text_width ? dc.text_width(str_label_shown(text.substr(0, n))) : 0;
}

std::int32_t dlg_large_font_correction(const DialogMetrics& dc, std::int32_t c) {
    // Fonts higher than 16 give back about three quarters of a unit for each character after the
    // first: 10 characters give (3 - 30) / 4 = -6, and 0 or 1 character gives 0.
    return dc.char_height > 16 ? (3 - 3 * c) / 4 : 0;
}

// ---- Prompt list ---------------------------------------------------------------------

DialogTemplate dlg_prompt_list_template(std::string_view title, std::int32_t width,
                                        std::span<const DlgLayoutField> fields) {
    const std::int32_t n = isize(fields.size());
    const std::int32_t h = n < 20 ? 11 : 9;
    const bool buttons = std::any_of(fields.begin(), fields.end(), [](const DlgLayoutField& f) {
        return dlg_kind_has_button(f.kind);
    });

    DialogTemplate t;
    t.title = std::string(title);
    t.cx = 4 * width + (buttons ? 144 : 136);
    // Three fields give 3 * 11 + 28 = 61: the last row ends at 37 and the OK button starts at 41,
    // 4 units below it.
    t.cy = n * h + 28;
    add_ok_cancel(t);

    for (std::int32_t i = 0; i < n; ++i) {
        const DlgLayoutField& f = fields[uz(i)];
        const std::int32_t y = h * i + 4;
        add(t, dlg_label_id(n, i), Kind::static_text, 4, y, 128, h, f.label);
        last(t).mnemonic = true;
        if (dlg_prompt_list_control(f.kind, f.flags) == kFormCheckBox) {
            add(t, dlg_value_id(i), Kind::check_box, 132, y, 4 * width, h, "Check for yes");
        } else {
            add(t, dlg_value_id(i), Kind::edit, 132, y, 4 * width, h, f.value);
        }
        // Must come before the "..." button is added, or the flag would land on that button. Only
        // the first value control starts a group.
        last(t).group = i == 0;
        if (dlg_kind_has_button(f.kind)) {
            add(t, dlg_extra_id(n, i), Kind::push_button, 4 * width + 133, y, 8, h, "...");
            last(t).tab_stop = false;
        }
    }
    return t;
}

void dlg_add_note(DialogTemplate& t, std::string_view note, const DialogMetrics& dc) {
    if (note.empty()) return;
    // OK and Cancel move down too, and the height grows by the same step, so they keep their
    // distance from the bottom edge.
    for (DialogControl& c : t.controls) c.y += kRowStep;
    t.cy += kRowStep;
    const std::string_view shown = note.substr(0, kDlgControlText);
    const std::int32_t width =
        dlg_text_extent(dc, shown, isize(std::min<std::size_t>(shown.size(), kMaxExtentChars))) / 2 + 2;
    t.cx = std::max(t.cx, width + 8);
    add(t, kDlgIdNote, Kind::static_text, 4, 6, width, 11, std::string(shown));
}

// ---- Form ----------------------------------------------------------------------------------

namespace {

// The form at width; short_field is set when a field's width code asks for
// more room than its column leaves beside its label.
DialogTemplate form_at(std::string_view title, std::int32_t width, std::span<const DlgLayoutField> fields,
                       std::span<const std::int32_t> order, const DialogMetrics& dc, bool& short_field) {
    short_field = false;
    const std::size_t n = fields.size();
    const std::int32_t ni = isize(n);
    std::vector<std::int32_t> seq(n);
    for (std::size_t q = 0; q < n; ++q) {
        // An order of any other length than n is ignored. From here on q is a layout position and
        // m = seq[q] a field number; control ids and label_ref use field numbers.
        seq[q] = order.size() == n ? order[q] : isize(q);
    }
    auto field = [&](std::size_t q) -> const DlgLayoutField& { return fields[uz(seq[q])]; };
    auto control_at = [&](std::size_t q) { return dlg_form_control(field(q).style); };
    // The number of fields a group box at position q encloses, held to the
    // fields that follow it.
    auto members = [&](std::size_t q) -> std::size_t {
        // A group box carries its member count in kind. With 5 fields, a box at position 3 that
        // asks for 4 members gets 1.
        return std::min(uz(field(q).kind), n - q - 1);
    };
    auto correction = [&](std::size_t chars) {
        return dlg_large_font_correction(dc, isize(std::min<std::size_t>(chars, 1 << 20)));
    };
    auto extent = [&](std::string_view text) {
        return dlg_text_extent(dc, text, isize(std::min<std::size_t>(text.size(), 1 << 20)));
    };

    // Height from the lowest row of the visible fields.
    std::int32_t g = 0;
    // g counts thirds of a row, so that a group member can add the 4 or so units its box's frame
    // needs below it. Lowest row 2 gives g = 6 and a height of 69; inside a box g = 7 gives 73.
    for (std::size_t q = 0; q < n; ++q) {
        if (dlg_form_hidden(field(q).style)) continue;
        g = std::max(g, 3 * field(q).row);
        if (control_at(q) == kFormGroupBox) {
            for (std::size_t k = 1; k <= members(q); ++k) g = std::max(g, 3 * field(q + k).row + 1);
        }
    }

    DialogTemplate t;
    t.title = std::string(title);
    t.cx = 4 * width + 8;
    t.cy = (13 * g + 39) / 3 + 30;
    add_ok_cancel(t);

    std::vector<Span> spans{Span{0, n, 4, 4 * width}};
    // Spans whose fields are all placed are popped before the next field; the bottom span covers
    // the whole form and stays.
    for (std::size_t q = 0; q < n; ++q) {
        while (spans.size() > 1 && q >= spans.back().end) spans.pop_back();
        const Span& span = spans.back();
        const DlgLayoutField& f = field(q);
        const std::int32_t m = seq[q];
        const std::int32_t c = control_at(q);
        const bool hidden = dlg_form_hidden(f.style);
        const bool disabled = dlg_form_disabled(f.style);

        // Columns of the span on this row.
        std::int32_t j = 0;
        std::int32_t u = 0;
        // j counts the columns on this row and u those before this field. Hidden fields count too,
        // so hiding one does not move its neighbours. With a = 200 and two plain fields, each
        // column is 204 / 2 = 102 wide including a gap of 4, and the second starts at 4 + 102 =
        // 106.
        for (std::size_t p = span.first; p < span.end; ++p) {
            if (field(p).row != f.row) continue;
            const std::int32_t k = dlg_form_two_columns(field(p).style) ? 2 : 1;
            j += k;
            if (p < q) u += k;
        }
        j = std::max(j, 1);
        std::int32_t column = (span.a + 4) / j;
        const std::int32_t x = span.x0 + u * (span.a + 4) / j;
        if (dlg_form_two_columns(f.style)) column *= 2;
        const std::int32_t y = kRowStep * f.row + 4;

        // Group flags by field number.
        const bool radio = c == kFormRadio;
        // Looks at the previous field number, not the previous layout position. For edit, radio,
        // radio, edit the flag falls on fields 0, 1 and 3, so the run of radio buttons is a group
        // of its own.
        const bool previous_radio = m > 0 && dlg_form_control(fields[uz(m - 1)].style) == kFormRadio;
        const bool group = m == 0 || c == kFormGroupBox || (radio && !previous_radio) ||
                           (!radio && previous_radio);

        if (c == kFormGroupBox) {
            const std::size_t count = members(q);
            std::int32_t highest = f.row;
            for (std::size_t k = 1; k <= count; ++k) highest = std::max(highest, field(q + k).row);
            std::int32_t w = column - 4;
            // A positive width code of a group box is in thousandths of its column: 500 halves it.
            // The product is taken in 64 bits so it cannot overflow.
            if (f.width > 0) w = static_cast<std::int32_t>(static_cast<std::int64_t>(w) * f.width / 1000);
            add(t, dlg_label_id(ni, m), Kind::static_text, x, y + 2, 0, 11, f.label);
            last(t).visible = !hidden;
            last(t).mnemonic = true;
            add(t, dlg_value_id(m), Kind::group_box, x, y, w, kRowStep * (highest - f.row) + 15,
                f.label);
            last(t).visible = !hidden;
            last(t).disabled = disabled;
            last(t).group = group;
            last(t).mnemonic = true;
            // A nested box cannot reach past the end of the box around it. The push may move the
            // spans in memory, so the reference span must not be used after it.
            const std::size_t end = std::min(q + 1 + count, spans.back().end);
            spans.push_back(Span{q, end, x + 4, column - 12});
            continue;
        }

        // Label width.
        std::int32_t l = 0;
        if (!label_is_caption(c)) {
            // label_ref only borrows the width of another field's label, which lets controls line
            // up; the text shown stays the field's own.
            const std::string& text =
                f.label_ref >= 0 && f.label_ref < ni ? fields[uz(f.label_ref)].label : f.label;
            if (!text.empty()) l = extent(text) / 2 + 2 + correction(text.size());
        }

        // Extra control: a "..." button, or the unit of an edit field.
        std::int32_t e = 0;
        Kind extra = Kind::static_text;
        std::string extra_text;
        if (dlg_kind_has_button(f.kind)) {
            e = 12;
            extra = Kind::push_button;
            extra_text = "...";
        } else if (c == kFormEdit && !f.unit.empty()) {
            const std::int32_t unit = extent(f.unit);
            const std::int32_t sec = extent("sec");
            const std::size_t chars = unit >= sec ? f.unit.size() : 3;
            // A unit takes at least the width of "sec", so edit fields with short units end at the
            // same place. The font correction uses the length of whichever text is wider.
            e = std::max(unit, sec) / 2 + 2 + correction(chars);
            extra_text = f.unit;
        }

        std::int32_t w = column - e - l - 4;
        std::int32_t left = x + l;
        if (f.width != 0) {
            // The size of the width code is in characters, and its sign chooses the side: positive
            // moves the control to the right end of its room, negative leaves it beside the label.
            const std::int32_t chars = std::min(std::abs(f.width), 1 << 20);
            const std::int32_t cell =
                extent(f.kind == kDlgReal || f.kind == kDlgTime ? "8" : "M");
            std::int32_t v = cell * chars / 2 + 2 + correction(uz(chars));
            if (c == kFormDropList) v += 9;
            if (c == kFormDropCombo) v += 11;
            // The flag asks dlg_form_template for a wider form; the width is still cut to the
            // room, so this layout stays usable if no wider one is tried.
            if (v > w) short_field = true;
            v = std::min(v, w);
            if (f.width > 0) left += w - v;
            w = v;
        }
        // A right-aligned read-only value takes its label along; other labels stay at the column's
        // left edge.
        const std::int32_t label_x = c == kFormReadOnly && f.width > 0 ? left - l : x;

        add(t, dlg_label_id(ni, m), Kind::static_text, label_x, y + 2, l, 11, f.label);
        last(t).visible = !hidden;
        last(t).mnemonic = true;

        const bool caption = label_is_caption(c);
        add(t, dlg_value_id(m), form_kind(c), left, c == kFormReadOnly ? y + 2 : y, w,
            form_height(c), caption ? f.label : f.value);
        last(t).visible = !hidden;
        last(t).disabled = disabled;
        last(t).group = group;
        last(t).mnemonic = caption;

        if (e > 0) {
            add(t, dlg_extra_id(ni, m), extra, left + w + 1, y, e, 11, extra_text);
            last(t).visible = !hidden;
            last(t).disabled = disabled;
            last(t).tab_stop = false;
        }
    }
    return t;
}

}  // namespace

DialogTemplate dlg_form_template(std::string_view title, std::int32_t width,
                                 std::span<const DlgLayoutField> fields,
                                 std::span<const std::int32_t> order, const DialogMetrics& dc) {
    // A field's width code is kept: the form widens, up to twice its width,
    // until every such field has its room beside its label.
    bool short_field = false;
    DialogTemplate t = form_at(title, width, fields, order, dc, short_field);
    const std::int32_t widest = static_cast<std::int32_t>(std::min<std::int64_t>(2LL * width, INT32_MAX));
    // Width 60 tries 61 to 120 and stops at the first layout with room for every width code. If
    // none has, the widest one is returned with those fields cut.
    for (std::int32_t w = width + 1; short_field && w <= widest; ++w)
        t = form_at(title, w, fields, order, dc, short_field);
    return t;
}

}  // namespace drav
