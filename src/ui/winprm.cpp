/*
 * Runs list and form dialogs for callers that pass parallel arrays, one element per field, and a
 * scratch array of characters. The entry points gather their arguments into one record for run,
 * which checks the sizes, lays the texts out as fixed slots in the scratch, calls the dialog layer
 * and copies the texts back on success. A result of -2 means accepted; -1 means refused arguments
 * or a dialog that ended any other way. WINPRM_CB_VALUE translates between slots and the caller's
 * text type around a field routine. Module state carries a time-out to the next UI_ dialog and the
 * message texts, loaded at first use.
 */
#include "ui/winprm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/err.h"
#include "support/str.h"
#include "support/timeutil.h"

namespace drav {

namespace {

// The position is the message code less one: WINPRM_CHECK_VALUE(2) gives the second text unless
// reading the message file has replaced it. The last two are returned with their %g still
// unfilled.
constexpr std::array<std::string_view, 6> kMessages = {
    "Input not valid",
    "Value required",
    "Numeric value required",
    "Time string value required",
    "Value must be at least %g; please re-enter.",
    "Value must be no more than %g; please re-enter.",
};

WinprmState make_state() {
    WinprmState s;
    for (std::size_t i = 0; i < kMessages.size(); ++i) s.messages[i].set(kMessages[i]);
    return s;
}

WinprmState g_state = make_state();

constexpr std::string_view kNoSpace = "Not enough space in scratch array";
constexpr std::size_t kTitleField = 132;
constexpr std::size_t kUiErrorField = 128;
constexpr std::size_t kChoiceText = 63;
constexpr std::size_t kValueWidth = 80;

// A negative count becomes 0 instead of wrapping round to a huge size.
std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(std::max<std::int64_t>(v, 0)); }

// The text up to its last non-blank (and before any NUL), cut to max.
std::string_view meaningful(TextIn text, std::size_t max) {
    // The result is a view into the caller's text, without a terminator of its own.
    const std::size_t n = uz(STR_LEN_NONBLANK(text));
    return text.substr(0, std::min(n, max));
}

// Write text into a slot, NUL-terminated (the slot is zero-filled first).
void put_slot(std::span<char> slot, std::string_view text) {
    // Filling first removes the tail of a longer earlier text. The slot must not be empty, because
    // size() - 1 would wrap round.
    std::fill(slot.begin(), slot.end(), '\0');
    const std::size_t n = std::min(text.size(), slot.size() - 1);
    std::copy_n(text.begin(), n, slot.begin());
}

std::string_view slot_text(std::span<const char> slot) {
    // A slot without any NUL is taken at its full length.
    const auto end = std::find(slot.begin(), slot.end(), '\0');
    return {slot.data(), static_cast<std::size_t>(end - slot.begin())};
}

// Everything a calling-layer call hands to the dialog layer.
struct Call {
    // The record mostly holds views and pointers to the caller's arguments, so it must not outlive
    // the call that filled it. The rows, styles and widths are used only when form is true.
    bool form = false;
    std::int32_t viewport = 0;
    TextIn title;
    WinprmLabels labels;
    WinprmHelps helps;
    std::int32_t n = 0;
    std::span<char> scratch;
    std::int32_t scratch_size = 0;
    std::int32_t width = 0;
    WinprmInts kinds, flags;
    WinprmReals minima, maxima;
    WinprmValueTexts value_texts;
    std::span<float> values;
    WinprmInts rows, styles, widths, label_refs, order;
    bool keep_ampersands = false;
    const WinprmChoiceRoutine* choices = nullptr;
    const WinprmFieldRoutine* field_routine = nullptr;
};

bool arrays_hold(const Call& c) {
    // Being too short in any one array refuses the whole dialog. label_refs and order are not
    // checked here, because they are optional and have their own checks.
    const std::size_t n = uz(c.n);
    bool ok = c.labels.size() >= n && c.helps.size() >= n && c.kinds.size() >= n &&
              c.flags.size() >= n && c.minima.size() >= n && c.maxima.size() >= n &&
              c.value_texts.size() >= n && c.values.size() >= n;
    if (c.form) ok = ok && c.rows.size() >= n && c.styles.size() >= n && c.widths.size() >= n;
    return ok;
}

// The label as the dialog gets it: its first "&" doubled unless ampersands
// are kept; in forms, for styles 0-4 and 32-36, the first "^" ends the label
// and starts the unit.
std::string label_slot(std::string_view label, bool double_ampersand, bool split_unit) {
    // With both options on, "A&B^mm" becomes "A&&B", a NUL and "mm". The string keeps its full
    // length across that NUL, so put_slot copies the unit along with the label.
    std::string s(label);
    if (double_ampersand) {
        const std::size_t amp = s.find('&');
        if (amp != std::string::npos) s.insert(amp, 1, '&');
    }
    if (split_unit) {
        const std::size_t caret = s.find('^');
        if (caret != std::string::npos) s[caret] = '\0';
    }
    return s;
}

std::vector<std::int32_t> checked_order(WinprmInts order, std::int32_t n) {
    const std::size_t count = uz(n);
    // An empty, negative-led or short array means no order. The emptiness test has to come before
    // order[0] is read.
    if (order.empty() || order[0] < 0 || order.size() < count) return {};
    std::vector<bool> seen(count, false);
    std::vector<std::int32_t> out(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::int32_t f : out) {
        // Only a permutation of 0 to n - 1 passes: for n = 3, {2, 0, 1} is accepted, while {0, 0,
        // 1} drops the whole order. The range tests come first because they protect the index into
        // seen.
        if (f < 0 || f >= n || seen[uz(f)]) return {};
        seen[uz(f)] = true;
    }
    return out;
}

std::vector<std::int32_t> checked_label_refs(WinprmInts refs, std::int32_t n) {
    // Converts references counted from 1 into indices counted from 0, with -1 for none. For n = 4,
    // {3, 0, 7} becomes {2, -1, -1, -1}; unlike in checked_order, a bad entry costs only itself. A
    // negative first element switches off all references.
    if (refs.empty() || refs[0] < 0) return {};
    std::vector<std::int32_t> out(uz(n), -1);
    for (std::size_t i = 0; i < out.size() && i < refs.size(); ++i) {
        if (refs[i] >= 1 && refs[i] <= n) out[i] = refs[i] - 1;
    }
    return out;
}

std::int32_t run(const Call& c, TextOut error_text) {
    // Blanked first, so text is left only by the scratch check below; a -1 with blank text comes
    // from bad arrays or from the dialog.
    text_blank(error_text);
    if (c.n < 0 || !arrays_hold(c)) return -1;
    const std::size_t n = uz(c.n);

    const std::string_view title = meaningful(c.title, kTitleField - 1);
    // For width 40, two fields and a title of 10 characters this is 612 + 20 + 264 + 22 = 918. The
    // 64-bit operands keep a large width or count from overflowing 32 bits.
    const std::int64_t need = (2 * std::int64_t{c.width} + 22) * 3 * c.n +
                              2 * static_cast<std::int64_t>(title.size()) + 132 * std::int64_t{c.n} +
                              22;
    // The caller's stated size is not taken beyond the real length of the span.
    const std::size_t room = std::min(uz(c.scratch_size), c.scratch.size());
    // Two separate conditions: the computed need, and the three slots per field that the layout
    // below really occupies. Either one failing gives the same message.
    if (static_cast<std::int64_t>(room) < need || room < 3 * kDlgSlot * n) {
        text_set(error_text, kNoSpace);
        return -1;
    }

    // The scratch is cut into three equal blocks: values, labels and helps. Field i starts at i *
    // kDlgSlot in each block.
    std::span<char> value_slots = c.scratch.subspan(0, kDlgSlot * n);
    std::span<char> label_slots = c.scratch.subspan(kDlgSlot * n, kDlgSlot * n);
    std::span<char> help_slots = c.scratch.subspan(2 * kDlgSlot * n, kDlgSlot * n);
    for (std::size_t i = 0; i < n; ++i) {
        put_slot(value_slots.subspan(i * kDlgSlot, kDlgSlot),
                 meaningful(c.value_texts[i].view(), kDlgSlot - 1));
        // The form test must stay first: a list dialog may have an empty styles array, which must
        // not be indexed.
        const bool split = c.form && dlg_form_takes_unit(c.styles[i]);
        // List dialogs double the first ampersand in every case; only a form can ask to keep it.
        const bool doubled = !c.form || !c.keep_ampersands;
        put_slot(label_slots.subspan(i * kDlgSlot, kDlgSlot),
                 label_slot(meaningful(c.labels[i].view(), kDlgSlot - 1), doubled, split));
        put_slot(help_slots.subspan(i * kDlgSlot, kDlgSlot),
                 meaningful(c.helps[i].view(), kDlgSlot - 1));
    }
    // The trimmed title is a view without a terminator, and the dialog calls below need a C
    // string.
    const std::string title_text(title);

    // Either list comes back empty when the caller gave none or the check refused it. Only forms
    // pass them on.
    const std::vector<std::int32_t> order = checked_order(c.order, c.n);
    const std::vector<std::int32_t> refs = checked_label_refs(c.label_refs, c.n);
    DlgFields fields;
    fields.n = c.n;
    fields.value_texts = value_slots;
    fields.labels = label_slots;
    fields.helps = help_slots;
    fields.kinds = c.kinds.first(n);
    fields.flags = c.flags.first(n);
    fields.minima = c.minima.first(n);
    fields.maxima = c.maxima.first(n);
    fields.values = c.values.first(n);
    if (c.form) {
        fields.rows = c.rows.first(n);
        fields.styles = c.styles.first(n);
        fields.widths = c.widths.first(n);
        fields.label_refs = refs;
        fields.order = order;
    }

    // A cancelled dialog leaves the caller's values as they were.
    const std::vector<float> before(fields.values.begin(), fields.values.end());
    // Empty routines stand in for the ones not supplied, so the dialog layer gets a valid
    // reference in each case.
    static const WinprmFieldRoutine kNoField;
    static const WinprmChoiceRoutine kNoChoice;
    const WinprmFieldRoutine& routine = c.field_routine != nullptr ? *c.field_routine : kNoField;
    const int result =
        c.form ? DLG_FORM(c.viewport, title_text.c_str(), c.width, fields,
                          c.choices != nullptr ? *c.choices : kNoChoice, routine)
               : DLG_PROMPT_LIST(c.viewport, title_text.c_str(), c.width, fields, routine);
    // The dialog works directly on the caller's numbers, so those are put back. The texts need no
    // undo: only their slots in the scratch can have changed so far.
    if (result != 0) {
        std::copy(before.begin(), before.end(), fields.values.begin());
        return -1;
    }
    // Reached only after acceptance; this is the step that carries the edited texts from the
    // scratch to the caller.
    for (std::size_t i = 0; i < n; ++i) {
        c.value_texts[i].set(slot_text(value_slots.subspan(i * kDlgSlot, kDlgSlot)));
    }
    return -2;
}

// The fields every dialog call shares.
Call make_call(std::int32_t viewport, TextIn title, WinprmLabels labels, WinprmHelps helps,
               std::int32_t n, std::span<char> scratch, std::int32_t scratch_size,
               std::int32_t width, WinprmInts kinds, WinprmInts flags, WinprmReals minima,
               WinprmReals maxima, WinprmValueTexts value_texts, std::span<float> values) {
    // Leaves form false and the form-only members empty; WINPRM_FORM_EX fills those in afterwards.
    Call c;
    c.viewport = viewport;
    c.title = title;
    c.labels = labels;
    c.helps = helps;
    c.n = n;
    c.scratch = scratch;
    c.scratch_size = scratch_size;
    c.width = width;
    c.kinds = kinds;
    c.flags = flags;
    c.minima = minima;
    c.maxima = maxima;
    c.value_texts = value_texts;
    c.values = values;
    return c;
}

}  // namespace

// ---- Dialogs -------------------------------------------------------------------------------

std::int32_t WINPRM_PROMPT_LIST(std::int32_t viewport, TextIn title, WinprmLabels labels,
                                WinprmHelps helps, std::int32_t n, std::span<char> scratch,
                                std::int32_t scratch_size, std::int32_t width, WinprmInts kinds,
                                WinprmInts flags, WinprmReals minima, WinprmReals maxima,
                                WinprmValueTexts value_texts, std::span<float> values,
                                const WinprmFieldRoutine& field_routine, TextOut error_text) {
    Call c = make_call(viewport, title, labels, helps, n, scratch, scratch_size, width, kinds,
                       flags, minima, maxima, value_texts, values);
    // Storing the address is enough, because run finishes before this function returns.
    c.field_routine = &field_routine;
    return run(c, error_text);
}

std::int32_t WINPRM_FORM(std::int32_t viewport, TextIn title, WinprmLabels labels,
                         WinprmInts rows, WinprmInts styles, WinprmInts widths, WinprmHelps helps,
                         std::int32_t n, std::span<char> scratch, std::int32_t scratch_size,
                         std::int32_t width, WinprmInts kinds, WinprmInts flags,
                         WinprmReals minima, WinprmReals maxima, WinprmValueTexts value_texts,
                         std::span<float> values, const WinprmChoiceRoutine& choice_routine,
                         const WinprmFieldRoutine& field_routine, TextOut error_text) {
    // The plain form is the extended one without label references or an order, and with ampersands
    // not kept, so the first one in each label is doubled.
    return WINPRM_FORM_EX(viewport, title, labels, rows, styles, widths, {}, {}, 0, helps, n,
                          scratch, scratch_size, width, kinds, flags, minima, maxima, value_texts,
                          values, choice_routine, field_routine, error_text);
}

std::int32_t WINPRM_FORM_EX(std::int32_t viewport, TextIn title, WinprmLabels labels,
                            WinprmInts rows, WinprmInts styles, WinprmInts widths,
                            WinprmInts label_refs, WinprmInts order,
                            std::int32_t keep_ampersands, WinprmHelps helps, std::int32_t n,
                            std::span<char> scratch, std::int32_t scratch_size,
                            std::int32_t width, WinprmInts kinds, WinprmInts flags,
                            WinprmReals minima, WinprmReals maxima, WinprmValueTexts value_texts,
                            std::span<float> values, const WinprmChoiceRoutine& choice_routine,
                            const WinprmFieldRoutine& field_routine, TextOut error_text) {
    Call c = make_call(viewport, title, labels, helps, n, scratch, scratch_size, width, kinds,
                       flags, minima, maxima, value_texts, values);
    c.form = true;
    c.rows = rows;
    c.styles = styles;
    c.widths = widths;
    c.label_refs = label_refs;
    c.order = order;
    c.keep_ampersands = keep_ampersands != 0;
    c.choices = &choice_routine;
    c.field_routine = &field_routine;
    return run(c, error_text);
}

namespace {

std::int32_t ui_prompt_list(std::int32_t viewport, TextIn title, WinprmLabels labels,
                            WinprmHelps helps, std::int32_t n, std::span<char> scratch,
                            std::int32_t scratch_size, std::int32_t width, WinprmInts kinds,
                            WinprmInts flags, WinprmReals minima, WinprmReals maxima,
                            WinprmValueTexts value_texts, std::span<float> values,
                            const WinprmFieldRoutine& field_routine) {
    // This path has no error argument to pass on, so the text is dropped and its callers see only
    // the -1.
    std::array<char, kUiErrorField> error{};
    // The pending value is cleared before the dialog starts, not after. A time-out set by a field
    // routine while the dialog is up therefore stays pending for the next one.
    DLG_SET_TIMEOUT(g_state.pending_timeout);
    g_state.pending_timeout = 0.0F;
    const std::int32_t result =
        WINPRM_PROMPT_LIST(viewport, title, labels, helps, n, scratch, scratch_size, width, kinds,
                           flags, minima, maxima, value_texts, values, field_routine, error);
    // The time-out was for this dialog only.
    DLG_SET_TIMEOUT(0.0F);
    return result;
}

}  // namespace

std::int32_t UI_PROMPT_LIST(std::int32_t viewport, TextIn title, WinprmLabels labels,
                            WinprmHelps helps, std::int32_t n, std::span<char> scratch,
                            std::int32_t scratch_size, std::int32_t width, WinprmInts kinds,
                            WinprmInts flags, WinprmReals minima, WinprmReals maxima,
                            WinprmValueTexts value_texts, std::span<float> values,
                            std::int32_t /*current_field*/, std::int32_t /*left*/,
                            std::int32_t /*top*/, std::int32_t /*foreground*/,
                            std::int32_t /*background*/) {
    // The position, colour and current-field arguments have no effect here. An empty field routine
    // makes this the variant without a callback.
    return ui_prompt_list(viewport, title, labels, helps, n, scratch, scratch_size, width, kinds,
                          flags, minima, maxima, value_texts, values, WinprmFieldRoutine());
}

std::int32_t UI_PROMPT_LIST_CB(std::int32_t viewport, TextIn title, WinprmLabels labels,
                               WinprmHelps helps, std::int32_t n, std::span<char> scratch,
                               std::int32_t scratch_size, std::int32_t width, WinprmInts kinds,
                               WinprmInts flags, WinprmReals minima, WinprmReals maxima,
                               WinprmValueTexts value_texts, std::span<float> values,
                               const WinprmFieldRoutine& field_routine,
                               std::int32_t /*current_field*/, std::int32_t /*left*/,
                               std::int32_t /*top*/, std::int32_t /*foreground*/,
                               std::int32_t /*background*/) {
    return ui_prompt_list(viewport, title, labels, helps, n, scratch, scratch_size, width, kinds,
                          flags, minima, maxima, value_texts, values, field_routine);
}

// Only stored here. The next UI_PROMPT_LIST or UI_PROMPT_LIST_CB uses it up; calling
// WINPRM_PROMPT_LIST directly does not look at it.
void UI_SET_PROMPT_TIMEOUT(float seconds) { g_state.pending_timeout = seconds; }

void WINPRM_ADD_CHOICE(std::int32_t field, TextIn text) {
    // Copied into a string because the cut view has no terminator; at most 63 characters are kept.
    const std::string choice(meaningful(text, kChoiceText));
    DLG_ADD_COMBO_STRING(field, choice.c_str());
}

// ---- The field routine ---------------------------------------------------------------------

void WINPRM_CB_VALUE(const WinprmFieldRoutine& routine, std::string& field_text,
                     std::span<char> value_slots, std::span<float> values, std::int32_t n,
                     std::int32_t field, std::int32_t& refresh) {
    // Without a routine the text, slots and values all stay untouched, and so does refresh.
    if (!routine || n < 0) return;
    // The shortest of the arrays sets the limit, and the routine is told this count instead of n.
    // With n = 5 and room for 3 slots it sees 3 fields.
    const std::size_t count =
        std::min({uz(n), value_slots.size() / kDlgSlot, values.size()});
    FixedText<kDlgSlot> text;
    text.set(std::string_view(field_text).substr(0, std::min(field_text.find('\0'), field_text.size())));
    // The routine edits fixed-width copies, not the slots, so each slot is rewritten from its copy
    // afterwards.
    std::vector<FixedText<kValueWidth>> texts(count);
    for (std::size_t i = 0; i < count; ++i) {
        texts[i].set(slot_text(value_slots.subspan(i * kDlgSlot, kDlgSlot)));
    }
    // The numbers are passed as the caller's own span, so changes to them take effect at once,
    // while changed texts count only after the copying below.
    routine(text.span(), std::span<FixedText<kValueWidth>>(texts), values.first(count),
            static_cast<std::int32_t>(count), field, refresh);
    field_text = std::string(meaningful(text.view(), kDlgSlot));
    for (std::size_t i = 0; i < count; ++i) {
        put_slot(value_slots.subspan(i * kDlgSlot, kDlgSlot),
                 meaningful(texts[i].view(), kDlgSlot - 1));
    }
}

StatusCode WINPRM_CB_REAL(float& value, TextIn text) { return FSECTIME(value, text); }

// ---- Messages ------------------------------------------------------------------------------

std::string WINPRM_CHECK_VALUE(std::int32_t code) {
    // The flag is set before the read, so the file is asked for once whatever the outcome.
    // Replacing the state in winprm_reset also replaces the flag.
    if (!g_state.messages_read) {
        g_state.messages_read = true;
        std::span<FixedText<60>> texts(g_state.messages);
        LANG_READ_MESSAGES("winprm_n.err", static_cast<int>(texts.size()), texts, texts);
    }
    // Codes count from 1. Zero, negative and too large codes fall through to the numbered text
    // below.
    if (code >= 1 && code <= static_cast<std::int32_t>(g_state.messages.size())) {
        return g_state.messages[static_cast<std::size_t>(code - 1)].str();
    }
    // The fixed part has 16 characters and a 32-bit number at most 11, so 40 is enough with the
    // terminator. Short numbers are padded on the left to ten places.
    char text[40];
    std::snprintf(text, sizeof text, "WINPRM_N error #%10d", static_cast<int>(code));
    return text;
}

WinprmState& winprm_state() { return g_state; }

// Restores the built-in message texts and discards a time-out that was still pending.
void winprm_reset() { g_state = make_state(); }

}  // namespace drav
