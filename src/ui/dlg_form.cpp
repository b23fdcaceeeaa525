/*
 * Runs the modal prompt lists and forms and checks what is entered in them. DLG_PROMPT_LIST and
 * DLG_FORM both go through run_dialog, which tests the caller's arrays, builds a template, fills
 * the single shared g_state and stays in the host's template_dialog until the dialog ends.
 * Meanwhile the host sends events to dlg_form_proc, whose handlers set controls, show help and
 * call dlg_check_field; an accepted entry goes straight into the caller's arrays. One dialog must
 * finish before the next can start, and the time-out is the only part of g_state carried into a
 * new one.
 */
#include "ui/dlg_form.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "settings/param_colour.h"
#include "support/fspec.h"
#include "support/str.h"
#include "ui/dialog_host.h"
#include "ui/menubar.h"
#include "ui/message_pump.h"
#include "ui/msgbox.h"
#include "ui/winprm.h"

namespace drav {

namespace {

DialogLayerState g_state;
// The whole names and the note live outside g_state, so neither run_dialog's rebuilding of the
// state nor dlg_layer_reset clears them.
std::span<std::string> g_whole_names;
std::string g_note;

// The value fields of the calling layer (ui/winprm.h) hold 80 characters.
constexpr std::size_t kDlgValueChars = 80;

// A negative number becomes 0 instead of wrapping to a huge size that would index far outside a
// span.
std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(std::max<std::int64_t>(v, 0)); }

// Slot i covers bytes i * kDlgSlot up to (i + 1) * kDlgSlot - 1. The span must reach that far;
// fields_hold makes sure of it before a dialog opens.
std::span<char> slot(std::span<char> slots, std::int32_t i) {
    return slots.subspan(uz(i) * kDlgSlot, kDlgSlot);
}

// A slot without a NUL is taken whole, so the text never runs into the next slot.
std::string_view slot_text(std::span<const char> s) {
    const auto end = std::find(s.begin(), s.end(), '\0');
    return {s.data(), static_cast<std::size_t>(end - s.begin())};
}

// The text of a slot, and the text after its first NUL (the unit).
std::string_view slot_text(std::span<const char> slots, std::int32_t i) {
    return slot_text(slots.subspan(uz(i) * kDlgSlot, kDlgSlot));
}
std::string_view slot_unit(std::span<const char> slots, std::int32_t i) {
    std::span<const char> s = slots.subspan(uz(i) * kDlgSlot, kDlgSlot);
    const std::size_t label = slot_text(s).size();
    // A label slot "Width\0mm" has the unit "mm". When the first text leaves no byte after its
    // NUL, there is no unit.
    if (label + 1 >= s.size()) return {};
    return slot_text(s.subspan(label + 1));
}

// The slot is cleared first and its last byte is never written, so the result always ends in a NUL
// and an old second text is gone; longer text is cut. The text must not lie in the same slot, as
// it would be cleared before the copy.
void set_slot(std::span<char> slots, std::int32_t i, std::string_view text) {
    std::span<char> s = slot(slots, i);
    std::fill(s.begin(), s.end(), '\0');
    std::copy_n(text.begin(), std::min(text.size(), s.size() - 1), s.begin());
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_blanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    return s.substr(i);
}

bool only_blanks(std::string_view s) { return skip_blanks(s).empty(); }

// Only the first character after the blanks counts: "  yes" is a yes, "1" and an empty text are
// not.
bool is_yes(std::string_view s) {
    s = skip_blanks(s);
    return !s.empty() && (s[0] == 'Y' || s[0] == 'y');
}

bool has_pattern(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The label as it is shown: a single "&" dropped, "&&" shown as "&".
std::string shown_label(std::string_view label) { return str_label_shown(label); }

// A decimal number at the start of s (after blanks and tabs): the value and
// the rest of the text; false when s does not begin with a number.
bool read_decimal(std::string_view s, double& value, std::string_view& rest) {
    s = skip_blanks(s);
    std::size_t i = 0;
    bool negative = false;
    // The sign is taken off here because from_chars does not accept a leading plus.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // ".5" and "5." pass, a lone "." or "-" does not.
    if (digits == 0) return false;
    std::size_t end = i;
    // An exponent belongs to the number only when it has a digit: "2e3" is read whole, while "2e-"
    // gives 2 and leaves "e-" as the rest.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t k = i + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        const std::size_t exponent = k;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
        if (k > exponent) end = k;
    }
    double v = 0.0;
    const auto r = std::from_chars(s.data() + start, s.data() + end, v);
    // A number outside the range of a double, such as 1e999, is reported by from_chars as an error
    // and so counts as unreadable.
    if (r.ec != std::errc() || r.ptr != s.data() + end) return false;
    value = negative ? -v : v;
    rest = s.substr(end);
    return true;
}

// The leading decimal integer of s (0 when none), held to 32 bits.
std::int32_t read_integer(std::string_view s) {
    s = skip_blanks(s);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::int64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Holding the sum at 2^32 keeps a long row of digits from overflowing 64 bits, yet stays
        // above the 32-bit range, so the clamp below still gives the limit: "99999999999" becomes
        // 2147483647.
        v = std::min<std::int64_t>(v * 10 + (s[i] - '0'), std::int64_t{1} << 32);
        ++i;
    }
    if (negative) v = -v;
    v = std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(v);
}

// The range message: the text with its first "%g" replaced by the limit.
std::string range_message(std::int32_t code, float limit) {
    std::string text = WINPRM_CHECK_VALUE(code);
    // A message without "%g" is returned as it is, without the limit.
    const std::size_t at = text.find("%g");
    if (at != std::string::npos) text.replace(at, 2, str_real_text(limit));
    return text;
}

// The field as its label names it (a field under another field's label
// takes that one), without the blanks and the colon after it; empty when
// it has no label.
std::string field_name(std::size_t i) {
    const DlgFields& fields = g_state.fields;
    std::int32_t f = static_cast<std::int32_t>(i);
    // A reference that is negative or not below the field count leaves the field with its own
    // label.
    if (i < fields.label_refs.size() && fields.label_refs[i] >= 0 && fields.label_refs[i] < fields.n)
        f = fields.label_refs[i];
    if (fields.labels.size() < (uz(f) + 1) * kDlgSlot) return {};
    std::string name = shown_label(slot_text(fields.labels, f));
    while (!name.empty() && (name.back() == ' ' || name.back() == ':' || name.back() == '\t'))
        name.pop_back();
    const std::size_t start = name.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : name.substr(start);
}

// A failed check's message naming the field it is about: "<name>: " first,
// or with the text typed, "<name> = <typed>: " (no words of their own, so
// that a translated message reads in its language).
std::string about_field(std::size_t i, std::string message, std::string_view typed = {}) {
    const std::string name = field_name(i);
    typed = text_trim(typed);
    const std::string value = typed.empty() ? std::string() : std::string(typed);
    if (name.empty()) return value.empty() ? message : value + ": " + message;
    return name + (value.empty() ? std::string() : " = " + value) + ": " + message;
}

// The message of a number that cannot be read, for a numeric or a time
// field: the field, the message with the text typed and the range it takes
// ("from 1 to 10", with the field's unit when it has one).
std::string number_required(std::size_t i, std::int32_t code, std::string_view typed) {
    const DlgFields& fields = g_state.fields;
    std::string text = WINPRM_CHECK_VALUE(code);
    if (i < fields.minima.size() && i < fields.maxima.size()) {
        text += ", from " + str_real_text(fields.minima[i]) + " to " + str_real_text(fields.maxima[i]);
        if (fields.labels.size() >= (i + 1) * kDlgSlot) {
            // The unit is read from the field's own slot, even where field_name takes the label of
            // another field.
            const std::string_view unit = text_trim(slot_unit(fields.labels, static_cast<std::int32_t>(i)));
            if (!unit.empty()) text += " " + std::string(unit);
        }
    }
    return about_field(i, text, typed);
}

// -1 for an index without a control, so the result of value_field can be passed on before it is
// tested.
std::int32_t control_of(std::int32_t field) {
    return field >= 0 && uz(field) < g_state.controls.size() ? g_state.controls[uz(field)] : -1;
}

std::int32_t field_count() { return g_state.fields.n; }

// The field whose value control has this identifier; -1 when none.
std::int32_t value_field(std::int32_t id) {
    // Value controls are numbered from 500 in field order: with 3 fields, 500 to 502 belong to
    // fields 0 to 2.
    const std::int32_t f = id - 500;
    return f >= 0 && f < field_count() ? f : -1;
}

// The field whose "..." button has this identifier; -1 when none.
std::int32_t button_field(std::int32_t id) {
    // The buttons start two field counts above the value controls: with 3 fields, identifier 507
    // gives 507 - 500 - 6, field 1.
    const std::int32_t f = id - 500 - 2 * field_count();
    if (f < 0 || f >= field_count()) return -1;
    if (!dlg_kind_has_button(g_state.fields.kinds[uz(f)])) return -1;
    if (control_of(f) == kFormGroupBox) return -1;
    return f;
}

bool is_edit_or_combo(std::int32_t c) {
    return c == kFormEdit || c == kFormDropList || c == kFormDropCombo;
}

// Select the first entry of a list that begins with text (case ignored).
void select_prefix(DialogView& view, std::int32_t id, std::string_view text) {
    const std::int32_t count = view.list_count(id);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::string item = view.list_item(id, k);
        // An entry shorter than the text cannot begin with it, and the loop below would read past
        // its end. An empty text matches the first entry; when nothing matches, the selection
        // stays as it was.
        if (item.size() < text.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < text.size() && same; ++i) {
            // The casts are needed because toupper is undefined for negative values, which a plain
            // char may hold for non-ASCII letters.
            same = std::toupper(static_cast<unsigned char>(item[i])) ==
                   std::toupper(static_cast<unsigned char>(text[i]));
        }
        if (same) {
            view.set_list_selection(id, k);
            return;
        }
    }
}

// Set one field's control from a text.
void set_control_text(DialogView& view, std::int32_t field, std::string_view text) {
    const std::int32_t id = dlg_value_id(field);
    // Here a check box or radio button follows the text ("Y" switches it on), whereas
    // set_all_controls goes by the stored number.
    switch (control_of(field)) {
        case kFormCheckBox:
        case kFormRadio: view.set_checked(id, is_yes(text)); break;
        case kFormDropList: select_prefix(view, id, text); break;
        case kFormReadOnly:
        case kFormEdit:
        case kFormDropCombo: view.set_text(id, text); break;
        default: break;
    }
}

// Set every control from the value texts and values.
void set_all_controls(DialogView& view) {
    for (std::int32_t i = 0; i < field_count(); ++i) {
        const std::int32_t id = dlg_value_id(i);
        const std::string_view text = slot_text(g_state.fields.value_texts, i);
        switch (control_of(i)) {
            case kFormCheckBox:
            case kFormRadio: view.set_checked(id, g_state.fields.values[uz(i)] == 1.0F); break;
            case kFormDropList: select_prefix(view, id, text); break;
            case kFormReadOnly:
            case kFormEdit:
            case kFormDropCombo: view.set_text(id, text); break;
            default: break;
        }
    }
}

void show_help(std::int32_t field) {
    const std::string help(slot_text(g_state.fields.helps, field));
    dlg_show_help_line(g_state.help_viewport, help.c_str());
}

void end_dialog(DialogView& view, std::int32_t result) {
    // Set before the view is told, so that an event arriving while the dialog closes is dropped by
    // dlg_form_proc.
    g_state.ended = true;
    view.end(result);
}

// The box of a failed check: Retry puts the focus back on the field, Cancel
// ends the dialog.
void failure_box(DialogView& view, std::int32_t field, const std::string& message) {
    const std::string caption = WINPRM_CHECK_VALUE(1);
    // Opening the box can take the focus from the field. While this is set the focus events are
    // ignored; otherwise that loss of focus would check the same field again and open a second
    // box.
    g_state.box_open = true;
    const int answer = dlg_message_box(g_state.window, message.c_str(), caption.c_str(),
                                       MessageBoxType::retry_cancel);
    g_state.box_open = false;
    // The timer is not held back by box_open, so the dialog may have ended while the box was up;
    // the view must then be left alone.
    if (g_state.ended) return;
    // Anything but Retry ends the dialog, kDlgFailed included, so a box that cannot be shown does
    // not leave a field that can never be left.
    if (answer != kDlgRetry) {
        end_dialog(view, kDlgIdCancel);
        return;
    }
    const std::int32_t id = dlg_value_id(field);
    // Moving the focus back may take it from another field. With this set, focus_out is skipped
    // and dlg_check_field passes everything, so that the other field raises no complaint of its
    // own.
    g_state.refocusing = true;
    view.set_focus(id);
    view.select_text(id);
    g_state.refocusing = false;
}

// False means the box has been shown and answered, and the dialog may be over by then: callers
// must stop without touching the view.
bool check_or_complain(DialogView& view, std::int32_t field) {
    std::string message;
    if (dlg_check_field(field, message) == 1) return true;
    failure_box(view, field, message);
    return false;
}

std::int32_t timer_ms(float seconds) {
    // Rounded to whole milliseconds and held between 1 and the 32-bit maximum: 2.5 gives 2500, and
    // 0.0001 rounds to 0 but is raised to 1.
    const double ms = std::round(static_cast<double>(seconds) * 1000.0);
    return static_cast<std::int32_t>(
        std::clamp(ms, 1.0, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

void on_start(DialogView& view) {
    g_state.focused = -1;
    g_state.view = &view;
    g_state.window = view.window();
    // The view must be stored before this call, since DLG_ADD_COMBO_STRING refuses to work without
    // it. The controls are set afterwards, because select_prefix can only find entries that are
    // already in the list.
    if (g_state.choice_routine) g_state.choice_routine();
    if (g_state.ended) return;
    for (std::int32_t i = 0; i < field_count(); ++i) {
        const std::int32_t id = dlg_value_id(i);
        const std::string_view text = slot_text(g_state.fields.value_texts, i);
        // Edit and read-only controls are not set here; run_dialog gave their text to the layout
        // as the field's value.
        switch (control_of(i)) {
            case kFormCheckBox:
            case kFormRadio: view.set_checked(id, g_state.fields.values[uz(i)] == 1.0F); break;
            case kFormDropList: select_prefix(view, id, text); break;
            case kFormDropCombo: view.set_text(id, text); break;
            default: break;
        }
    }
    std::int32_t first = -1;
    bool select = false;
    // A prompt list starts on its first field. A form starts on the first field in its own order
    // whose style is 1 to 31 and which is not a group box. The text is selected only in a plain
    // edit field, so that typing replaces it.
    if (!g_state.form) {
        if (field_count() > 0) {
            first = 0;
            select = control_of(0) == kFormEdit;
        }
    } else {
        for (std::int32_t f : g_state.order) {
            const std::int32_t style = g_state.fields.styles[uz(f)];
            if (style >= 1 && style <= 31 && control_of(f) != kFormGroupBox) {
                first = f;
                select = style == kFormEdit;
                break;
            }
        }
    }
    if (first >= 0) {
        view.set_focus(dlg_value_id(first));
        if (select) view.select_text(dlg_value_id(first));
    }
    // Started last, so the time the choice routine takes does not count; a time-out of 0 means no
    // timer.
    if (g_state.timeout > 0.0F) view.start_timer(timer_ms(g_state.timeout));
}

void on_focus_in(std::int32_t id) {
    if (g_state.box_open) return;
    std::int32_t field = value_field(id);
    if (field < 0) field = button_field(id);
    // A field and its "..." button count as one, so moving between them does not show the help
    // again. Controls that belong to no field, such as OK, leave focused on the last field, which
    // is the one on_clicked then checks.
    if (field < 0 || field == g_state.focused) return;
    g_state.focused = field;
    show_help(field);
}

void file_button(DialogView& view, std::int32_t field) {
    std::string text(slot_text(g_state.fields.value_texts, field));
    // A text with a wildcard is kept. Otherwise one ending in a backslash or colon gets a "*"
    // added ("C:\data\" becomes "C:\data\*"), and any other, such as "run.dat", is replaced by
    // "*". The dialog then ends as with OK, and the caller finds the pattern in the value text.
    if (!has_pattern(text)) {
        if (!text.empty() && (text.back() == '\\' || text.back() == ':')) {
            text += '*';
        } else {
            text = "*";
        }
        set_slot(g_state.fields.value_texts, field, text);
    }
    view.set_text(dlg_value_id(field), slot_text(g_state.fields.value_texts, field));
    end_dialog(view, kDlgIdOk);
}

void colour_button(DialogView& view, std::int32_t field) {
    float& cell = g_state.fields.values[uz(field)];
    // The colour is kept in a float cell as an integer, so it must be read with dlg_cell_int and
    // stored with dlg_int_cell, as dlg_check_field also stores it.
    std::int32_t colour = dlg_rgb_to_system(dlg_cell_int(cell));
    const std::string title = shown_label(slot_text(g_state.fields.labels, field));
    // 0 means a colour was chosen. The dialog may have timed out behind the chooser, in which case
    // the choice is dropped and the view is not touched.
    if (DLG_CHOOSE_COLOR(title.c_str(), colour) == 0 && !g_state.ended) {
        const std::int32_t rgb = dlg_system_to_rgb(colour);
        cell = dlg_int_cell(rgb);
        char digits[16];
        // Nine digits with leading zeros: red 1, green 2, blue 3 is 1002003 and is written
        // "001002003".
        std::snprintf(digits, sizeof digits, "%09d", static_cast<int>(rgb));
        set_slot(g_state.fields.value_texts, field, digits);
        view.set_text(dlg_value_id(field), digits);
    }
    if (g_state.ended) return;
    view.set_focus(dlg_value_id(field));
    view.select_text(dlg_value_id(field));
}

// A radio button that was switched on: the others of its run are off now.
void clear_radio_run(std::int32_t id) {
    // Only the stored texts and values of the other buttons are cleared; the controls on the
    // screen are not changed here.
    for (const std::vector<std::int32_t>& run : g_state.radio_runs) {
        if (std::find(run.begin(), run.end(), id) == run.end()) continue;
        for (std::int32_t other : run) {
            const std::int32_t f = value_field(other);
            if (other == id || f < 0) continue;
            set_slot(g_state.fields.value_texts, f, "N");
            g_state.fields.values[uz(f)] = 0.0F;
        }
    }
}

void on_clicked(DialogView& view, std::int32_t id) {
    if (id == kDlgIdOk || id == kDlgIdCancel) {
        // Only the field that last had the focus is checked, for Cancel as well as for OK. If it
        // fails, the answer to the failure box decides whether the dialog goes on.
        if (g_state.focused >= 0 && !check_or_complain(view, g_state.focused)) return;
        if (!g_state.ended) end_dialog(view, id);
        return;
    }
    const std::int32_t field = value_field(id);
    const std::int32_t c = control_of(field);
    if (field >= 0 && (c == kFormCheckBox || c == kFormRadio || c == kFormPushButton)) {
        // The check stores the new state of the control and may run the caller's field routine, so
        // the dialog can be over even when the check passed.
        if (!check_or_complain(view, field) || g_state.ended) return;
        g_state.focused = field;
        show_help(field);
        if (c == kFormRadio && view.checked(id)) clear_radio_run(id);
        if (c == kFormPushButton) {
            // This must follow the check, which writes a 0 or 1 of its own into the same cell; 2
            // marks the button that ended the dialog.
            g_state.fields.values[uz(field)] = 2.0F;
            end_dialog(view, kDlgIdOk);
        }
        return;
    }
    const std::int32_t owner = button_field(id);
    if (owner < 0) return;
    const std::int32_t kind = g_state.fields.kinds[uz(owner)];
    if (kind == kDlgInputFile || kind == kDlgOutputFile) {
        file_button(view, owner);
    } else if (kind == kDlgColour) {
        colour_button(view, owner);
    }
}

// Tests once that every array used by both kinds of dialog has an entry for each field, so the
// helpers above can index without testing. The arrays only a form needs are tested in run_dialog,
// and label_refs and order may be shorter.
bool fields_hold(const DlgFields& f) {
    const std::size_t n = uz(f.n);
    return f.n >= 0 && f.value_texts.size() >= n * kDlgSlot && f.labels.size() >= n * kDlgSlot &&
           f.helps.size() >= n * kDlgSlot && f.kinds.size() >= n && f.flags.size() >= n &&
           f.minima.size() >= n && f.maxima.size() >= n && f.values.size() >= n;
}

int run_dialog(bool form, std::int32_t viewport, const char* title, std::int32_t width,
               const DlgFields& fields, const WinprmChoiceRoutine& choices,
               const WinprmFieldRoutine& field_routine) {
    // One such dialog at a time: a second one would take over the state of
    // the one that is open.
    if (g_state.view != nullptr || !g_state.ended || !fields_hold(fields)) return -1;
    const std::size_t n = uz(fields.n);
    if (form && (fields.rows.size() < n || fields.styles.size() < n || fields.widths.size() < n)) {
        return -1;
    }

    std::vector<DlgLayoutField> layout(n);
    std::vector<std::int32_t> controls(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto fi = static_cast<std::int32_t>(i);
        DlgLayoutField& f = layout[i];
        f.label = std::string(slot_text(fields.labels, fi));
        f.value = std::string(slot_text(fields.value_texts, fi));
        f.kind = fields.kinds[i];
        f.flags = fields.flags[i];
        if (form) {
            f.unit = std::string(slot_unit(fields.labels, fi));
            f.row = fields.rows[i];
            f.style = fields.styles[i];
            f.width = fields.widths[i];
            if (i < fields.label_refs.size()) f.label_ref = fields.label_refs[i];
            controls[i] = dlg_form_control(f.style);
        } else {
            controls[i] = dlg_prompt_list_control(f.kind, f.flags);
        }
    }
    std::vector<std::int32_t> order;
    // The caller's order is used only when it has exactly one entry per field; otherwise the
    // fields are taken in order of their index. The entries index the field arrays in on_start, so
    // they must lie between 0 and n - 1.
    if (form && fields.order.size() == n) order.assign(fields.order.begin(), fields.order.end());
    if (order.size() != n) {
        order.resize(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::int32_t>(i);
    }

    const std::string_view title_text = title != nullptr ? title : "";
    DialogHost& host = dialog_host();
    DialogTemplate tmpl =
        form ? dlg_form_template(title_text, width, layout, order, host.dialog_metrics())
             : dlg_prompt_list_template(title_text, width, layout);
    dlg_add_note(tmpl, g_note, host.dialog_metrics());

    // Everything left from the dialog before is thrown away except the time-out, which was set
    // ahead of this call. It is not cleared afterwards and so holds for later dialogs until it is
    // set again or the layer is reset.
    const float timeout = g_state.timeout;
    g_state = DialogLayerState{};
    g_state.timeout = timeout;
    g_state.form = form;
    g_state.fields = fields;
    g_state.controls = std::move(controls);
    g_state.order = std::move(order);
    g_state.radio_runs = dlg_radio_runs(tmpl);
    g_state.help_viewport = viewport;
    g_state.field_routine = field_routine;
    g_state.choice_routine = choices;
    // Must be set before the host is called: dlg_form_proc ignores every event, the start event
    // included, while ended is true.
    g_state.ended = false;

    int result = -1;
    {
        // The block limits the pause to the time the dialog is open; it is over before the state
        // is cleaned up.
        MessagePumpPause pause;
        result = host.template_dialog(tmpl, dlg_form_proc);
    }
    // Done whatever the host returned: with ended false or a view left behind, the next run_dialog
    // would refuse to start. The fields and routines are dropped because they may refer to data
    // that lives only as long as the caller's call.
    g_state.ended = true;
    g_state.view = nullptr;
    g_state.window = 0;
    g_state.field_routine = nullptr;
    g_state.choice_routine = nullptr;
    g_state.fields = DlgFields{};
    // Cancel, a refused dialog and any other result all come back as -1; only OK gives 0.
    return result == kDlgIdOk ? 0 : -1;
}

}  // namespace

// ---- Colours -------------------------------------------------------------------------------

bool dlg_colour_text_valid(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    const std::size_t last = text.find_last_not_of(' ');
    const std::string_view digits = text.substr(first, last + 1 - first);
    // Nine digits at most keep the value within 32 bits, as 999999999 is below 2^31.
    if (digits.empty() || digits.size() > 9) return false;
    std::int32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // Split from the right in groups of three, so leading zeros may be left out: "128000" is red
    // 0, green 128, blue 0, while "300000" fails because its green part is 300.
    return value / 1000000 <= 255 && value / 1000 % 1000 <= 255 && value % 1000 <= 255;
}

std::int32_t dlg_rgb_to_system(std::int32_t rrrgggbbb) {
    std::int32_t r = 0, g = 0, b = 0;
    CONFIGURE_SPLIT_RGB(rrrgggbbb, r, g, b);
    // Without the clamps a part above 255 would carry into the next colour, for example red 256
    // into green 1.
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    return r + 256 * g + 65536 * b;
}

// The colour 33023 has the low byte 255, then 128, then 0, and so gives 255128000.
std::int32_t dlg_system_to_rgb(std::int32_t colour) {
    const std::int32_t r = colour & 255;
    const std::int32_t g = (colour >> 8) & 255;
    const std::int32_t b = (colour >> 16) & 255;
    return r * 1000000 + g * 1000 + b;
}

// ---- The dialogs ---------------------------------------------------------------------------

int DLG_PROMPT_LIST(std::int32_t viewport, const char* title, std::int32_t width,
                    const DlgFields& fields, const WinprmFieldRoutine& field_routine) {
    return run_dialog(false, viewport, title, width, fields, WinprmChoiceRoutine(), field_routine);
}

int DLG_FORM(std::int32_t viewport, const char* title, std::int32_t width, const DlgFields& fields,
             const WinprmChoiceRoutine& choice_routine, const WinprmFieldRoutine& field_routine) {
    return run_dialog(true, viewport, title, width, fields, choice_routine, field_routine);
}

void DLG_SET_TIMEOUT(float seconds) { g_state.timeout = seconds; }

int DLG_ADD_COMBO_STRING(std::int32_t field, const char* text) {
    // Works only while a dialog is open, which in practice means from the choice or field routine.
    // The field is counted from 1 here, unlike the indexes inside this layer; 1 is returned on
    // failure, also for a field without a list.
    if (g_state.view == nullptr || g_state.ended) return 1;
    const std::int32_t f = field - 1;
    const std::int32_t c = control_of(f);
    if (c != kFormDropList && c != kFormDropCombo) return 1;
    return g_state.view->add_list_item(dlg_value_id(f), text != nullptr ? text : "") ? 0 : 1;
}

void dlg_form_proc(DialogView& view, const DialogEvent& event) {
    if (g_state.ended) return;
    switch (event.kind) {
        case DialogEvent::Kind::start: on_start(view); break;
        case DialogEvent::Kind::focus_in: on_focus_in(event.id); break;
        case DialogEvent::Kind::focus_out: {
            // Leaving an edit or combo field checks it. Check boxes, radio buttons and push
            // buttons are checked when they are clicked instead.
            if (g_state.box_open || g_state.refocusing) break;
            const std::int32_t field = value_field(event.id);
            if (field >= 0 && is_edit_or_combo(control_of(field))) check_or_complain(view, field);
            break;
        }
        case DialogEvent::Kind::selection_changed: {
            const std::int32_t field = value_field(event.id);
            const std::int32_t c = control_of(field);
            // Checked at once and not only on leaving, so the stored value and the field routine
            // follow a choice immediately.
            if (field >= 0 && (c == kFormDropList || c == kFormDropCombo)) {
                check_or_complain(view, field);
            }
            break;
        }
        case DialogEvent::Kind::clicked: on_clicked(view, event.id); break;
        // A time-out ends the dialog as OK without a check, so an entry still being typed is not
        // taken and the last accepted value stands.
        case DialogEvent::Kind::timer: end_dialog(view, kDlgIdOk); break;
    }
}

// Returns 1 when the entry is accepted and 0 with a message when it is not. The order matters: the
// control is read, the field routine may act on the text, then length, required entry, kind and
// range are tested, and only at the end are text and value stored together. A refused entry is not
// stored.
int dlg_check_field(std::int32_t field, std::string& message) {
    message.clear();
    if (g_state.refocusing || g_state.view == nullptr) return 1;
    if (field < 0 || field >= field_count()) return 1;
    DialogView& view = *g_state.view;
    DlgFields& fields = g_state.fields;
    const std::size_t i = uz(field);
    const std::int32_t id = dlg_value_id(field);
    const std::int32_t c = control_of(field);

    std::string text;
    if (c == kFormCheckBox || c == kFormRadio) {
        text = view.checked(id) ? "Y" : "N";
    } else if (c == kFormDropCombo && view.list_selection(id) >= 0) {
        // An entry chosen from the list takes precedence over what the text part of the combo
        // shows.
        text = view.list_item(id, view.list_selection(id));
    } else {
        text = view.text(id);
    }
    // Noted before the cut below, since afterwards the text no longer shows that it was longer,
    // and a cut file name would pass for a whole one.
    const bool beyond_read = text_trim(text).size() > kDlgControlRead;
    if (text.size() > kDlgControlRead) text.resize(kDlgControlRead);

    if (g_state.field_routine) {
        std::int32_t refresh = 0;
        // The routine counts fields from 1. It runs before the checks, so they apply to the text
        // as it stands after the call.
        WINPRM_CB_VALUE(g_state.field_routine, text, fields.value_texts, fields.values, fields.n,
                        field + 1, refresh);
        // After a refresh this field still shows the text being checked.
        if (refresh != 0) set_all_controls(view);
        set_control_text(view, field, text);
    }

    const std::string_view value_text = skip_blanks(text);
    // A text the caller's field cannot hold whole is refused, never cut.
    const std::size_t last = value_text.find_last_not_of(' ');
    // Empty unless the caller supplied room for whole names; a file field without an entry here
    // falls under the 80-character limit below. The length tested is last + 1, without blanks at
    // either end: "  abc  " counts as 3.
    std::span<std::string> whole = g_whole_names;
    if ((fields.kinds[i] == kDlgInputFile || fields.kinds[i] == kDlgOutputFile ||
         (fields.flags[i] & kDlgFileName) != 0) &&
        i < whole.size() && c != kFormCheckBox && c != kFormRadio) {
        // A text that fits leaves the entry: the caller compares it with
        // the whole name shortened (confirming the name shown keeps it).
        if (beyond_read || (last != std::string_view::npos && last + 1 > kFileNameText)) {
            message = "Longer than the " + std::to_string(kFileNameText) +
                      " characters of a file name";
            return 0;
        }
        if (last != std::string_view::npos && last + 1 > kDlgValueChars) {
            // Kept whole; the value text shows it shortened.
            whole[i] = std::string(text_trim(value_text));
            set_slot(fields.value_texts, field, file_name_shown(whole[i], kDlgValueChars));
            fields.values[i] = 0.0F;
            return 1;
        }
    }
    if (c != kFormCheckBox && c != kFormRadio && last != std::string_view::npos &&
        last + 1 > kDlgValueChars) {
        message = "Longer than the " + std::to_string(kDlgValueChars) + " characters this field holds";
        return 0;
    }
    if ((fields.flags[i] & kDlgRequired) != 0 && only_blanks(value_text)) {
        message = about_field(i, WINPRM_CHECK_VALUE(2));
        return 0;
    }

    const std::int32_t kind = fields.kinds[i];
    float value = 0.0F;
    switch (kind) {
        case kDlgReal: {
            double number = 0.0;
            std::string_view rest;
            // A blank number is 0 and must still pass the limits, so a minimum of 1 refuses it
            // with the range message.
            if (only_blanks(value_text)) {
                number = 0.0;
            } else if (!read_decimal(value_text, number, rest) ||
                       (!only_blanks(rest) && c != kFormDropList && c != kFormDropCombo)) {
                // Text after the number is refused in an edit field but allowed in a list: the
                // entry "12 mm" counts as 12 there.
                message = number_required(i, 3, value_text);
                return 0;
            }
            value = static_cast<float>(number);
            break;
        }
        case kDlgTime:
            if (WINPRM_CB_REAL(value, text) != 0) {
                message = number_required(i, 4, value_text);
                return 0;
            }
            break;
        case kDlgColour:
            // A wildcard is no colour, so the old value stays while the text with the wildcard is
            // stored below.
            if (has_pattern(value_text)) {
                value = fields.values[i];
                break;
            }
            if (!dlg_colour_text_valid(value_text)) {
                std::string range(kDlgColourRange);
                range[0] = 'A';
                message = about_field(i, range, value_text);
                return 0;
            }
            value = dlg_int_cell(read_integer(value_text));
            break;
        default: value = is_yes(value_text) ? 1.0F : 0.0F; break;
    }

    // The limits apply only to these two kinds. The tests are written as negated comparisons so
    // that a NaN, which compares false with everything, is refused too.
    if (kind == kDlgReal || kind == kDlgTime) {
        // In single precision, as the limits are, and with no margin: the
        // limits a typed command holds its values to (a margin of 0.00001
        // let 0 through a limit of 1e-6).
        // The value typed, before what it must be.
        if (!(value >= fields.minima[i])) {
            message = about_field(i, range_message(5, fields.minima[i]), value_text);
            return 0;
        }
        if (!(value <= fields.maxima[i])) {
            message = about_field(i, range_message(6, fields.maxima[i]), value_text);
            return 0;
        }
    }

    // value_text is a view into the local text and not into the slot, so clearing the slot first
    // does no harm.
    set_slot(fields.value_texts, field, value_text);
    fields.values[i] = value;
    return 1;
}

DialogLayerState& dlg_layer_state() { return g_state; }

std::span<std::string>& dlg_whole_names() { return g_whole_names; }

std::string& dlg_note() { return g_note; }

// Also forgets the time-out. It must not be called while a dialog is open, whose view and fields
// it would drop.
void dlg_layer_reset() { g_state = DialogLayerState{}; }

}  // namespace drav
