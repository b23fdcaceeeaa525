#include "shell/params.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "settings/project_info.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/grammar.h"
#include "shell/slam.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/dlg_form.h"
#include "ui/dlg_layout.h"
#include "ui/errtext.h"
#include "ui/screen_areas.h"
#include "ui/unattended.h"
#include "ui/viewport.h"
#include "ui/option_menu.h"
#include "ui/winprm.h"

namespace drav {

namespace {

std::size_t uz(std::int32_t v) { return v < 0 ? 0 : static_cast<std::size_t>(v); }

// The work space of the dialogs.
constexpr std::int32_t kParamScratchSize = 8454144;
// The error text of the forms.
constexpr std::size_t kFormErrorField = 70;

// The line the next dialog shows above its fields (param_note_next_dialog).
std::string g_next_note;

// A form as a dialog took it: the block (by its value storage) and the
// values it took.
struct TakenForm {
    const FixedText<80>* block = nullptr;
    std::size_t n = 0;
    std::vector<FixedText<80>> values;
    std::vector<float> numbers;
    std::vector<std::string> whole;
    std::vector<std::int32_t> given;
};
// The forms taken in the running round, and those to open again in it.
struct FormsAgain {
    std::vector<TakenForm> taken;
    std::vector<TakenForm> again;
    std::string words;
};
FormsAgain g_forms_again;

void note_taken(TakenForm form) {
    std::vector<TakenForm>& taken = g_forms_again.taken;
    std::erase_if(taken, [&](const TakenForm& t) { return t.block == form.block; });
    taken.push_back(std::move(form));
}

// The form of block b (n entries) to open again, taken out of the round;
// empty when there is none.
std::optional<TakenForm> form_again(const ParamBlock& b, std::size_t n) {
    std::vector<TakenForm>& again = g_forms_again.again;
    const auto it = std::find_if(again.begin(), again.end(), [&](const TakenForm& t) {
        return t.block == b.values.data() && t.n == n;
    });
    if (it == again.end()) return std::nullopt;
    TakenForm form = std::move(*it);
    again.erase(it);
    return form;
}

// The caller's field routine as the dialogs call it: the value texts are
// handed over as one flat text of 80-character fields and copied back.
WinprmFieldRoutine bridge_field(ParamFieldRoutine field) {
    if (field == nullptr) return {};
    return [field](TextOut field_text, std::span<FixedText<80>> value_texts,
                   std::span<float> values, std::int32_t n, std::int32_t number,
                   std::int32_t& refresh) {
        constexpr std::size_t w = FixedText<80>::size();
        std::vector<char> flat(value_texts.size() * w);
        for (std::size_t i = 0; i < value_texts.size(); ++i) {
            std::copy(value_texts[i].c.begin(), value_texts[i].c.end(),
                      flat.begin() + static_cast<std::ptrdiff_t>(i * w));
        }
        field(field_text, flat, values, n, number, refresh);
        for (std::size_t i = 0; i < value_texts.size(); ++i) {
            const auto from = flat.begin() + static_cast<std::ptrdiff_t>(i * w);
            std::copy(from, from + static_cast<std::ptrdiff_t>(w), value_texts[i].c.begin());
        }
    };
}

WinprmChoiceRoutine bridge_choice(ParamChoiceRoutine choice) {
    if (choice == nullptr) return {};
    return [choice] { choice(); };
}

// Shows the dialog of the entry operation.
std::int32_t show_dialog(ParamDialogCall& call) {
    // One dialog is open at a time, so the work space is shared.
    static std::vector<char> scratch;
    if (scratch.empty()) scratch.resize(static_cast<std::size_t>(kParamScratchSize));

    // File fields keep a name longer than their value whole, as the caller does.
    struct WholeNames {
        std::span<std::string> before = dlg_whole_names();
        explicit WholeNames(std::span<std::string> whole) { dlg_whole_names() = whole; }
        ~WholeNames() { dlg_whole_names() = before; }
    } const whole_names(call.whole);
    // A notice of the running command stays in sight above the fields: the
    // status line it was shown on gives way to the fields' help texts.
    struct Note {
        std::string before = dlg_note();
        explicit Note(std::string note) { dlg_note() = std::move(note); }
        ~Note() { dlg_note() = before; }
    } const note(g_next_note.empty() ? cmd_pending_notice() : std::exchange(g_next_note, {}));
    const WinprmFieldRoutine field = bridge_field(call.field_routine);
    const std::span<const float> minima = call.minima;
    const std::span<const float> maxima = call.maxima;
    switch (call.kind) {
        case ParamDialogKind::prompt_list:
            return UI_PROMPT_LIST(call.viewport, call.title, call.labels, call.prompts, call.n,
                                  scratch, kParamScratchSize, call.width, call.types, call.flags,
                                  minima, maxima, call.values, call.numbers);
        case ParamDialogKind::prompt_list_cb:
            return UI_PROMPT_LIST_CB(call.viewport, call.title, call.labels, call.prompts, call.n,
                                     scratch, kParamScratchSize, call.width, call.types,
                                     call.flags, minima, maxima, call.values, call.numbers, field);
        case ParamDialogKind::form:
        case ParamDialogKind::form_cb:
        case ParamDialogKind::form_ex:
            break;
    }
    // A form without its layout cannot be shown.
    if (call.layout == nullptr) return -1;
    const ParamLayout& layout = *call.layout;
    const WinprmChoiceRoutine choice = bridge_choice(call.choice_list);
    FixedText<kFormErrorField> error;
    if (call.kind == ParamDialogKind::form_ex) {
        static constexpr std::array<std::int32_t, 1> kNoLabelRefs = {-1};
        return WINPRM_FORM_EX(call.viewport, call.title, call.labels, layout.rows, layout.styles,
                              layout.widths, kNoLabelRefs, layout.order, 1, call.prompts, call.n,
                              scratch, kParamScratchSize, call.width, call.types, call.flags,
                              minima, maxima, call.values, call.numbers, choice, field,
                              error.span());
    }
    return WINPRM_FORM(call.viewport, call.title, call.labels, layout.rows, layout.styles,
                       layout.widths, call.prompts, call.n, scratch, kParamScratchSize,
                       call.width, call.types, call.flags, minima, maxima, call.values,
                       call.numbers, choice, field, error.span());
}

ParamDialogHook default_dialog() { return show_dialog; }
ParamDialogHook g_dialog = default_dialog();

std::string_view at_least_one(TextIn text) {
    std::string_view t = text_trim(text);
    if (t.empty() && !text.empty()) return text.substr(0, 1);
    return t;
}

bool numeric_kind(std::int32_t type) { return type == kParamReal || type == kParamTime; }

// A switch: a qualifier without flags whose value is a text or a yes/no.
bool is_switch(std::string_view name, std::int32_t type, std::int32_t flags) {
    return flags == 0 && !name.empty() && name[0] == '/' &&
           (type == kParamText || type == kParamTextYesNo);
}

// What a switch given with a value means: Y, YES, 1, TRUE and no value are
// yes; N, NO, 0, FALSE are no (any case); anything else is neither.
enum class SwitchValue { yes, no, wrong };
SwitchValue switch_value(TextIn value) {
    std::string v(text_trim(value));
    for (char& c : v) c = STR_UPCASE_CHAR(c);
    if (v.empty() || v == "Y" || v == "YES" || v == "1" || v == "TRUE") return SwitchValue::yes;
    if (v == "N" || v == "NO" || v == "0" || v == "FALSE") return SwitchValue::no;
    return SwitchValue::wrong;
}

// Does the form show entry i disabled?
bool form_disabled(const ParamLayout* layout, std::size_t i) {
    return layout != nullptr && i < layout->styles.size() && dlg_form_disabled(layout->styles[i]);
}

// The entries the arrays can hold (those of a form's layout included).
std::size_t usable_count(const ParamBlock& b, const ParamLayout* layout) {
    std::size_t n =
        std::min({uz(b.n), b.names.size(), b.labels.size(), b.prompts.size(), b.types.size(),
                  b.flags.size(), b.minima.size(), b.maxima.size(), b.given.size(),
                  b.values.size(), b.numbers.size()});
    if (layout != nullptr) {
        n = std::min({n, layout->rows.size(), layout->styles.size(), layout->widths.size()});
    }
    return n;
}

void fail(std::string text, StatusCode& status) {
    CMD_SET_ERROR(text);
    status = -1;
}

// Why an unattended dialog cannot be answered: the entry asked for that the
// form shows first (a form's fields are shown in its layout's order, the
// block's in their own), named by its label; a field that joins the one
// before it on its row with a word such as "To" is named with that field's
// label ("X-limit (mm) to").
std::string unattended_words(const ParamBlock& b, const ParamLayout* layout, std::size_t n,
                             const std::vector<bool>& asked, bool first_literal) {
    std::vector<std::size_t> shown(n);
    for (std::size_t q = 0; q < n; ++q) shown[q] = q;
    if (layout != nullptr && layout->order.size() >= n) {
        std::vector<bool> seen(n, false);
        bool whole = true;
        for (std::size_t q = 0; q < n && whole; ++q) {
            const std::int32_t f = layout->order[q];
            whole = f >= 0 && uz(f) < n && !seen[uz(f)];
            if (whole) seen[uz(f)] = true;
        }
        if (whole)
            for (std::size_t q = 0; q < n; ++q) shown[q] = uz(layout->order[q]);
    }
    std::size_t q = 0;
    while (q < n && !asked[shown[q]]) ++q;
    if (q == n) return detail::param_unattended_text("", "", first_literal);
    const std::size_t i = shown[q];
    std::string label(b.labels[i].view());
    // A joining word of at most three letters, after a field of its row.
    const std::string own(text_trim(std::string_view(label).substr(0, label.find('^'))));
    const bool joining = !own.empty() && own.size() <= 3 &&
                         std::all_of(own.begin(), own.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
    if (joining && q > 0 && layout != nullptr && i < layout->rows.size() && shown[q - 1] < layout->rows.size() &&
        layout->rows[shown[q - 1]] == layout->rows[i]) {
        std::string word(own);
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string_view before = b.labels[shown[q - 1]].view();
        label = std::string(text_trim(before.substr(0, before.find('^')))) + " " + word;
    }
    return detail::param_unattended_text(b.names[i].view(), label, first_literal);
}

// One entry operation: which dialog, and its extra arguments.
struct Entry {
    ParamDialogKind kind;
    const ParamLayout* layout;
    std::int32_t width;
    ParamChoiceRoutine choice;
    ParamFieldRoutine field;
};

// The chooser pass after a confirmed dialog: true when a chooser ran (the
// dialog is then shown again).  A chooser cancelled gives its field back
// the text it was shown with (shown: the values as the dialog opened).
bool run_chooser(const ParamBlock& b, std::size_t n, std::span<FixedText<80>> values,
                 std::span<const FixedText<80>> shown, std::span<float> numbers,
                 std::span<std::string> whole, StatusCode& status) {
    const ParamRoutineState& rs = param_routine_state();
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t flags = b.flags[i];
        const std::int32_t type = b.types[i];
        const bool blank = text_trim(values[i].view()).empty();
        if (blank && (flags == 0 || flags >= 4)) continue;
        FixedText<80> v = blank ? FixedText<80>("*") : values[i];

        if ((type == kParamInputFile || type == kParamOutputFile) && FSPEC_HAS_WILDCARD(v.view()) != 0) {
            const FixedText<80>& pattern = rs.file_pattern;
            const FixedText<80>& frames = system_config().frames_directory;
            int k = STR_LEN_NONBLANK(pattern.view());
            if (k == 0) k = STR_LEN_NONBLANK(frames.view());
            k = std::max(k, 1);
            FixedText<80> d = pattern;
            if (STR_COMPARE_NOCASE(pattern.view(), frames.view(), k) == 0) {
                CMD_ADD_DEFAULT_DIR(v.view(), d.span());
            }
            FixedText<256> s;
            StatusCode st = 0;
            const std::size_t pc = pattern.view().find(':');
            if (v.view().find(':') != std::string_view::npos) {
                s.set(v.view());
            } else if (d.view().find(':') != std::string_view::npos &&
                       pc != std::string_view::npos && pc > 0) {
                const std::string_view head = pattern.view().substr(0, pc);
                st = IOPEN_TRANSLATE(v.view(), head, s.span());
                const std::string_view sv = text_trim(s.view());
                if (sv.size() >= head.size() &&
                    STR_COMPARE_NOCASE(sv.substr(sv.size() - head.size()), head,
                                       static_cast<int>(head.size())) == 0) {
                    STR_APPEND(pattern.view().substr(pc), s.span());
                }
            } else {
                st = IOPEN_TRANSLATE(v.view(), d.view(), s.span());
            }
            status = st;
            const bool tree = v.view().find("...") != std::string_view::npos;
            const std::string_view tmpl = tree ? "[A]B.C" : "A.B";
            std::string title = "Select file for ";
            title += text_trim(b.labels[i].view());
            title += " from ";
            title += text_trim(s.view());
            FixedText<256> title_field(title);

            CMD_SHOW_MESSAGE("Finding files...");
            FixedText<256> chosen;
            StatusCode chooser_status = 0;
            const int mode = type == kParamInputFile ? 1 : 3;
            const int r = cmd_services().file_dialog(s.span(), tmpl, title_field.view(), mode,
                                                     chosen.span(), chooser_status);
            CMD_SHOW_MESSAGE(" ");
            FixedText<256> stripped;
            if (r == 0 && CMD_CHECK_INTERRUPT() == 0) {
                FixedText<256> merged;
                FSPEC_MERGE(chosen.view(), values[i].view(), merged.span());
                // Picked in the project's folder: named relative to it.
                stripped.set(cmd_name_offered(merged.view()));
            }
            const std::string_view picked = text_trim(stripped.view());
            if (picked.size() > values[i].size() && i < whole.size()) {
                whole[i] = std::string(picked);
                values[i].set(file_name_shown(picked, values[i].size()));
            } else if (picked.size() > values[i].size()) {
                // Cut, it would name another file.
                values[i] = shown[i];
                MSG_REPORT_ERROR(-1, "Longer than the " + std::to_string(values[i].size()) +
                                         " characters of the field: " + std::string(picked));
            } else if (!picked.empty()) {
                values[i].set(picked);
                if (i < whole.size()) whole[i].clear();
            } else {
                BRK_SET(0);
                values[i] = shown[i];
                if (status != 0) {
                    std::string msg = "No matching files found: ";
                    msg += text_trim(s.view());
                    FixedText<105> text(msg);
                    MSG_REPORT_ERROR(-1, text.view());
                }
            }
            return true;
        }
        if (type == kParamColour && v.view().find_first_of("*?") != std::string_view::npos) {
            std::string title = "Select RGB color for ";
            title += text_trim(b.labels[i].view());
            FixedText<256> title_field(title);
            std::int32_t colour = static_cast<std::int32_t>(numbers[i]);
            cmd_services().pick_colour(title_field.view(), b.labels[i].view(), values[i].span(),
                                       colour);
            return true;
        }
    }
    return false;
}

void write_log(const ParamBlock& b, std::size_t n) {
    CmdServices& svc = cmd_services();
    svc.log_write(std::string(1, '!') + std::string(52, '='), 0);
    svc.log_write(" ", 1);
    FixedText<80> verb;
    float number = 0.0F;
    SLAM_GET_ITEM("$VERB", verb.span(), number);
    // The verb with the option that ran ("INTEGRATE /CHI"), as the verbs
    // that write their own log lines name it.
    const std::string option = option_menu_chosen(verb.view());
    svc.log_write(option.empty() ? at_least_one(verb.view()) : std::string(text_trim(verb.view())) + " " + option, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // An entry without a name is no value of the command (a heading of
        // the form, a name the form shows made from others): nothing to
        // echo, and the log names every value it echoes.
        if (text_trim(b.names[i].view()).empty()) continue;
        std::string line(6, ' ');
        line += at_least_one(b.names[i].view());
        line += '=';
        line += at_least_one(b.values[i].view());
        if (line.size() > 80) line.resize(80);
        svc.log_write(line, 0);
    }
}

// A number the form shows for editing and checks against its limits.
bool checked_number(const ParamBlock& b, const ParamLayout* layout, std::size_t i) {
    if (b.types[i] != kParamReal || !(b.minima[i] <= b.maxima[i])) return false;
    if (layout == nullptr) return true;
    const std::int32_t style = layout->styles[i];
    const std::int32_t c = dlg_form_control(style);
    return !dlg_form_hidden(style) && !dlg_form_disabled(style) &&
           (c == kFormEdit || c == kFormDropCombo || c == kFormDropList);
}

// Defaults and remembered values are brought within the limits in force
// (limits that follow the instrument may have moved since), and within the
// narrower ones the block offers where they leave room: a form never offers
// a number its own check refuses, nor one its command refuses once it has
// it, and a command never takes one.
void bring_within_limits(const ParamBlock& b, const ParamLayout* layout, std::size_t n,
                         std::span<FixedText<80>> values, std::span<float> numbers) {
    for (std::size_t i = 0; i < n; ++i) {
        if (!checked_number(b, layout, i)) continue;
        float value = 0.0F;
        if (!str_real_value(text_trim(values[i].view()), value)) continue;
        float low = b.minima[i];
        float high = b.maxima[i];
        if (i < b.offered_minima.size() && i < b.offered_maxima.size()) {
            const float offered_low = std::max(low, b.offered_minima[i]);
            const float offered_high = std::min(high, b.offered_maxima[i]);
            if (offered_low <= offered_high) {
                low = offered_low;
                high = offered_high;
            }
        }
        float limit = value;
        if (!(value >= low)) limit = low;
        if (!(value <= high)) limit = high;
        if (limit == value) continue;
        values[i].set(str_real_text(limit));
        numbers[i] = limit;
    }
}

// The refusal of the words of the command that neither this block nor
// anything the command asked for before takes ("" when none is left over).
std::string words_left_over(std::int32_t mode, const ParamBlock& b) {
    if (mode == 0) return {};
    FixedText<80> verb;
    float number = 0.0F;
    SLAM_GET_ITEM("$VERB", verb.span(), number);
    int taken = slam_params_asked();
    std::string labels;
    const std::size_t n = std::min({uz(b.n), b.names.size(), b.labels.size()});
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view name = text_trim(b.names[i].view());
        if (name.size() != 2 || name[0] != '$' || name[1] < '0' || name[1] > '9') continue;
        taken = std::max(taken, name[1] == '0' ? kSlamParamCount : name[1] - '0');
        std::string label;
        for (char c : text_trim(b.labels[i].view().substr(0, b.labels[i].view().find('^'))))
            if (c != '&') label += c;
        labels += (labels.empty() ? "" : ", ") + label;
    }
    const std::string takes =
        grammar_takes_text(verb.view(), taken) + (labels.empty() ? " here" : " (" + labels + ")");
    return slam_words_left_over(taken, takes);
}

void get_params(std::int32_t mode, ParamBlock& b, const Entry& entry, StatusCode& status) {
    status = 0;
    // A word of the command that nothing takes is refused, never dropped.
    if (const std::string left = words_left_over(mode, b); !left.empty()) {
        fail(left, status);
        param_routine_state().dialog_title.clear();
        param_routine_state().file_pattern.clear();
        return;
    }
    const std::size_t n = usable_count(b, entry.layout);
    // Staged values: the block changes only when the routine succeeds.
    std::vector<FixedText<80>> values(b.values.begin(), b.values.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<float> numbers(b.numbers.begin(), b.numbers.begin() + static_cast<std::ptrdiff_t>(n));
    // Whole names of the file entries that keep them.
    const std::size_t kept = std::min(n, b.whole.size());
    std::vector<std::string> whole(b.whole.begin(), b.whole.begin() + static_cast<std::ptrdiff_t>(kept));
    auto keeps_whole = [&](std::size_t i) {
        return i < kept && (b.types[i] == kParamInputFile || b.types[i] == kParamOutputFile ||
                            (b.flags[i] & kParamFileName) != 0);
    };
    // A form that the command refused after OK comes back as it was taken.
    const std::optional<TakenForm> again = form_again(b, n);
    if (again) {
        std::copy(again->values.begin(), again->values.end(), values.begin());
        std::copy(again->numbers.begin(), again->numbers.end(), numbers.begin());
        std::copy(again->whole.begin(), again->whole.end(), whole.begin());
        std::copy(again->given.begin(), again->given.end(), b.given.begin());
        if (!g_forms_again.words.empty()) param_note_next_dialog(std::exchange(g_forms_again.words, {}));
    } else {
        bring_within_limits(b, entry.layout, n, values, numbers);
    }
    // The dialog shows a label's first "&" as it stands unless it is a form
    // that keeps its mnemonics.
    const bool first_literal = entry.kind != ParamDialogKind::form_ex;
    bool dialog = again.has_value();
    // The entries that open the dialog.
    std::vector<bool> asked_entries(n, false);
    auto ask_for = [&](std::size_t i) {
        dialog = true;
        asked_entries[i] = true;
    };

    for (std::size_t i = 0; i < n && !again; ++i) {
        // Wide enough for a file name; other values hold what their field does.
        FileNameText item;
        float number = 0.0F;
        std::int32_t given = SLAM_GET_ITEM(b.names[i].view(), item.span(), number);
        bool numeric_value = given == 2;
        // As typed, before a code ("@A") gives its value.
        const std::string as_typed(text_trim(item.view()));

        const std::string_view t = text_trim(item.view());
        if (given != 0 && t.size() == 2 && t[0] == '@') {
            const char letter = STR_UPCASE_CHAR(t[1]);
            FixedText<80> value;
            float at_number = 0.0F;
            StatusCode st = 0;
            bool substituted = true;
            if (letter == 'P') {
                const detail::DisplayedFrameParts p = detail::displayed_frame_parts();
                if (text_trim(p.directory.view()).empty()) {
                    CRYST_GET_PROJNAME(value.span());
                } else {
                    value = p.directory;
                }
                numeric_value = false;
            } else {
                switch (detail::cmd_at_value(letter, value.span(), at_number, st)) {
                    case detail::AtKind::number:
                        number = at_number;
                        numeric_value = true;
                        status = 0;
                        break;
                    case detail::AtKind::header_text:
                        numeric_value = false;
                        status = st;
                        break;
                    case detail::AtKind::frame_part:
                        numeric_value = false;
                        break;
                    case detail::AtKind::none:
                        substituted = false;
                        break;
                }
            }
            if (substituted) {
                FixedText<80> left(value);
                STR_LEFT_JUSTIFY(left.span());
                item.set(left.view());
                given = 2;
            }
        }
        // A list entry picked in a form, as a recorded script writes it (a
        // number and its meaning): the number is what the form took.
        if (given == 1 && numeric_kind(b.types[i]) && str_list_entry_number(item.view(), number)) {
            numeric_value = true;
            given = 2;
        }
        b.given[i] = given;

        const std::string_view name = text_trim(b.names[i].view());
        const std::string_view label = text_trim(b.labels[i].view());
        const bool positional = !name.empty() && name[0] == '$';
        const std::int32_t flags = b.flags[i];
        // How a refusal names the entry: its label as the dialog shows it.
        const std::string title = detail::param_field_title(name, label, first_literal);
        // The value given: as typed, and what a code stands for ("@C (5)").
        const std::string value_now(text_trim(item.view()));
        const bool coded = value_now != as_typed;
        const std::string typed = coded ? as_typed + " (" + value_now + ")" : value_now;
        const std::string quoted =
            coded ? "\"" + as_typed + "\" (\"" + value_now + "\")" : "\"" + value_now + "\"";
        if (given != 0 && !keeps_whole(i) && text_trim(item.view()).size() > values[i].size()) {
            // Never cut: a shorter text would be another value, or another file.
            if (mode != 0) {
                fail(title + ": longer than the " +
                         std::to_string(values[i].size()) + " characters it may hold",
                     status);
                break;
            }
            ask_for(i);
            continue;
        }
        if (given == 0) {
            if ((flags & kParamAsk) != 0) ask_for(i);
            continue;
        }
        if (is_switch(name, b.types[i], flags)) {
            // A value that is neither yes nor no is a parameter error like
            // a wrong number.
            const SwitchValue on = switch_value(item.view());
            if (on == SwitchValue::wrong) {
                if (mode != 0) {
                    fail(std::string(name) + "=" + std::string(text_trim(item.view())) +
                             ": value must be Y or N.",
                         status);
                    break;
                }
                ask_for(i);
                continue;
            }
            // A dialog opens with the box as typed (what it shows when
            // confirmed is what counts); a box the form shows disabled
            // keeps the value its command set.
            if (!form_disabled(entry.layout, i)) {
                values[i].set(on == SwitchValue::yes ? "Y" : "N");
                numbers[i] = on == SwitchValue::yes ? 1.0F : 0.0F;
            }
            continue;
        }
        if ((flags & kParamRequired) != 0 && text_trim(item.view()).empty()) {
            if (mode != 0) {
                fail(positional ? title + ": missing parameter." : std::string(name) + "=: value is missing.",
                     status);
                break;
            }
            ask_for(i);
            continue;
        }
        if (b.types[i] == kParamColour && text_trim(item.view()).find_first_of("*?") == std::string_view::npos &&
            !dlg_colour_text_valid(item.view())) {
            if (mode != 0) {
                fail(title + ": " + quoted + ": " + std::string(kDlgColourRange), status);
                break;
            }
            ask_for(i);
            continue;
        }
        if (numeric_kind(b.types[i])) {
            if (!numeric_value) {
                if (mode != 0) {
                    // The value given, which is no number: it was given,
                    // so it is not called missing.
                    fail(title + ": " + quoted + " is not a number", status);
                    break;
                }
                ask_for(i);
                continue;
            }
            if (!(b.minima[i] <= number && number <= b.maxima[i])) {
                if (mode != 0) {
                    fail(title + ": " + typed + " given, allowed range is " + str_real_text(b.minima[i]) +
                             " to " + str_real_text(b.maxima[i]) + detail::param_unit_after(label),
                         status);
                    break;
                }
                ask_for(i);
                continue;
            }
        }
        if (flags != 0) {
            const std::string_view t = text_trim(item.view());
            if (keeps_whole(i)) {
                whole[i] = t.size() > values[i].size() ? std::string(t) : std::string();
                values[i].set(file_name_shown(t, values[i].size()));
            } else {
                values[i].set(t);
            }
            numbers[i] = number;
        }
    }

    ParamRoutineState& rs = param_routine_state();
    auto finish = [&] {
        rs.dialog_title.clear();
        rs.file_pattern.clear();
    };
    if (status == -1) {
        finish();
        return;
    }
    // Nobody can fill in an unattended dialog: the command fails naming
    // what it lacks, rather than ending as cancelled.
    if (dialog && ui_unattended()) {
        fail(unattended_words(b, entry.layout, n, asked_entries, first_literal), status);
        finish();
        return;
    }

    bool commit = true;
    // The words that refuse the values as a whole ("" when they stand).
    auto refused = [&]() -> std::string { return b.check ? b.check(values, numbers) : std::string(); };
    if (!dialog) {
        for (std::size_t i = 0; i < n; ++i) {
            if (b.flags[i] != 0) continue;
            FixedText<80> item;
            float number = 0.0F;
            bool on = SLAM_GET_ITEM(b.names[i].view(), item.span(), number) != 0;
            if (on && is_switch(text_trim(b.names[i].view()), b.types[i], 0))
                on = switch_value(item.view()) == SwitchValue::yes;
            values[i].set(on ? "Y" : "N");
            numbers[i] = on ? 1.0F : 0.0F;
        }
        if (const std::string words = refused(); !words.empty()) {
            fail(words, status);
            commit = false;
        }
    } else {
        V_PUSH();
        std::int32_t viewport = 0;
        StatusCode st = 0;
        WIN_VIEWPORT(kWinMessageLine, viewport, st);
        WIN_SELECT(0, st);
        FixedText<80> title = rs.dialog_title;
        if (text_trim(title.view()).empty()) {
            FixedText<80> verb;
            float number = 0.0F;
            SLAM_GET_ITEM("$VERB", verb.span(), number);
            title.set(std::string(text_trim(verb.view())) + " Options");
        }
        ParamDialogCall call;
        call.kind = entry.kind;
        call.viewport = viewport;
        call.title = title.view();
        call.n = static_cast<std::int32_t>(n);
        call.names = b.names.first(n);
        call.labels = b.labels.first(n);
        call.prompts = b.prompts.first(n);
        call.types = b.types.first(n);
        call.flags = b.flags.first(n);
        call.minima = b.minima.first(n);
        call.maxima = b.maxima.first(n);
        call.values = values;
        call.numbers = numbers;
        call.whole = std::span<std::string>(whole.data(), kept);
        call.layout = entry.layout;
        call.width = entry.width;
        call.choice_list = entry.choice;
        call.field_routine = entry.field;
        for (;;) {
            const std::vector<FixedText<80>> shown(values.begin(), values.end());
            const std::int32_t r = g_dialog(call);
            if (r == -1) {
                status = kParamCancelled;
                commit = false;
                break;
            }
            if (r != -2) {
                status = r;
                commit = false;
                break;
            }
            status = 0;
            if (run_chooser(b, n, values, shown, numbers, call.whole, status)) continue;
            const std::string words = refused();
            if (words.empty()) break;
            // Nobody can change an unattended dialog's answer: the command
            // fails with the words.
            if (ui_unattended()) {
                fail(words, status);
                commit = false;
                break;
            }
            param_note_next_dialog(words);
        }
        if (commit) {
            status = 0;
            note_taken({b.values.data(), n, values, numbers, whole,
                        std::vector<std::int32_t>(b.given.begin(), b.given.begin() + static_cast<std::ptrdiff_t>(n))});
        }
        V_POP();
    }

    if (commit) {
        // Noted, so that a verb that refuses what it was given leaves its
        // block remembering what it held before the command.
        for (std::size_t i = 0; i < n; ++i) {
            const FixedText<80> old_value = b.values[i];
            const float old_number = b.numbers[i];
            std::string* w = i < kept ? &b.whole[i] : nullptr;
            const std::string old_whole = w != nullptr ? *w : std::string();
            b.values[i] = values[i];
            b.numbers[i] = numbers[i];
            if (w != nullptr) *w = whole[i];
            param_journal_note(b.values[i], b.numbers[i], w, old_value, old_number, old_whole);
            // A value nobody typed, confirmed in the form: a file of that
            // name is asked about before it is replaced.
            if (dialog && b.given[i] == 0)
                cmd_note_form_value(w != nullptr && !w->empty() ? std::string_view(*w) : b.values[i].view());
        }
    }
    write_log(b, n);
    finish();
}

}  // namespace

ParamDialogHook& param_dialog_hook() { return g_dialog; }
void param_dialog_hook_reset() {
    g_dialog = default_dialog();
    g_next_note.clear();
    g_forms_again = FormsAgain{};
}

void param_note_next_dialog(std::string text) { g_next_note = std::move(text); }

std::string detail::param_unattended_text(std::string_view name, std::string_view label, bool first_literal) {
    FixedText<80> verb;
    float number = 0.0F;
    SLAM_GET_ITEM("$VERB", verb.span(), number);
    // The label as the form shows it: without its unit and its mnemonic mark.
    std::string what = str_label_shown(text_trim(label.substr(0, label.find('^'))), first_literal);
    // "Delay seconds" reads "its delay seconds"; "RSW position" keeps its case.
    if (what.size() > 1 && what[0] >= 'A' && what[0] <= 'Z' &&
        ((what[1] >= 'a' && what[1] <= 'z') || what[1] == ' '))
        what[0] = static_cast<char>(what[0] - 'A' + 'a');
    const std::string_view n = text_trim(name);
    std::string where;
    if (n.size() == 2 && n[0] == '$' && n[1] >= '0' && n[1] <= '9')
        where = "parameter " + std::to_string(n[1] == '0' ? 10 : n[1] - '0');
    else if (!n.empty())
        where = std::string(n);
    std::string text = std::string(text_trim(verb.view())) + " needs ";
    text += what.empty() ? std::string(n) : "its " + what + (where.empty() ? "" : " (" + where + ")");
    return ui_no_one_to_answer(text);
}


void param_forms_round() { g_forms_again.taken.clear(); }
bool param_forms_taken() { return !g_forms_again.taken.empty(); }

void param_forms_bring_back(std::string words) {
    g_forms_again.again = std::exchange(g_forms_again.taken, {});
    g_forms_again.words = std::move(words);
}

std::string param_forms_end() { return std::exchange(g_forms_again, FormsAgain{}).words; }

std::string detail::param_field_title(std::string_view name, std::string_view label, bool first_literal) {
    std::string title = str_label_shown(text_trim(label.substr(0, label.find('^'))), first_literal);
    const std::string_view n = text_trim(name);
    if (title.empty()) return std::string(n);
    // The entry's name after its label, as the command line writes it
    // ("/NORMAL", "$1"), so that a refusal points at what was typed.
    if (!n.empty() && (n[0] == '/' || n[0] == '$')) title += " (" + std::string(n) + ")";
    return title;
}

std::string detail::param_unit_after(std::string_view label) {
    const std::size_t caret = label.find('^');
    if (caret == std::string_view::npos) return {};
    const std::string_view unit = text_trim(label.substr(caret + 1));
    return unit.empty() ? std::string() : " " + std::string(unit);
}

std::string detail::param_general_number(float value) {
    const double x = static_cast<double>(value);
    char buf[64];
    if (x == 0.0) return "0.000000    ";
    const double a = std::fabs(x);
    if (a >= 0.1 && a < 1.0e7) {
        // Digits before the point decide the decimals; rounding may carry
        // into one more digit.
        auto int_digits = [](double v) {
            return v < 1.0 ? 0 : static_cast<int>(std::floor(std::log10(v))) + 1;
        };
        int k = int_digits(a);
        while (k <= 7) {
            std::snprintf(buf, sizeof buf, "%#.*f", 7 - k, a);
            const int kk = int_digits(std::atof(buf));
            if (kk == k) return std::string(x < 0 ? "-" : "") + buf + "    ";
            k = kk;
        }
    }
    // Exponent form 0.dddddddE+xx.
    int e = static_cast<int>(std::floor(std::log10(a))) + 1;
    double m = a / std::pow(10.0, e);
    std::snprintf(buf, sizeof buf, "%.7f", m);
    if (buf[0] == '1') {  // rounded up to 1.0000000
        ++e;
        m = a / std::pow(10.0, e);
        std::snprintf(buf, sizeof buf, "%.7f", m);
    }
    char out[96];
    std::snprintf(out, sizeof out, "%s%sE%c%02d", x < 0 ? "-" : "", buf, e < 0 ? '-' : '+',
                  e < 0 ? -e : e);
    return out;
}

void CMD_GET_PARAMS(std::int32_t command_mode, ParamBlock& block, StatusCode& status) {
    get_params(command_mode, block, {ParamDialogKind::prompt_list, nullptr, 60, nullptr, nullptr},
               status);
}

void CMD_GET_PARAMS_CB(std::int32_t command_mode, ParamBlock& block, ParamFieldRoutine field,
                       StatusCode& status) {
    get_params(command_mode, block,
               {ParamDialogKind::prompt_list_cb, nullptr, 60, nullptr, field}, status);
}

void CMD_GET_PARAMS_FORM(std::int32_t command_mode, ParamBlock& block, const ParamLayout& layout,
                         std::int32_t form_width, ParamChoiceRoutine choice_list,
                         StatusCode& status) {
    get_params(command_mode, block,
               {ParamDialogKind::form, &layout, form_width, choice_list, &CMD_NO_CHECK}, status);
}

void CMD_GET_PARAMS_FORM_CB(std::int32_t command_mode, ParamBlock& block,
                            const ParamLayout& layout, std::int32_t form_width,
                            ParamChoiceRoutine choice_list, ParamFieldRoutine field,
                            StatusCode& status) {
    get_params(command_mode, block,
               {ParamDialogKind::form_cb, &layout, form_width, choice_list, field}, status);
}

void CMD_GET_PARAMS_FORM_EX(std::int32_t command_mode, ParamBlock& block,
                            const ParamLayout& layout, std::int32_t form_width,
                            ParamChoiceRoutine choice_list, ParamFieldRoutine field,
                            StatusCode& status) {
    get_params(command_mode, block,
               {ParamDialogKind::form_ex, &layout, form_width, choice_list, field}, status);
}

}  // namespace drav
