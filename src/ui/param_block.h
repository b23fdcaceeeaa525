// The parameter block of a verb: the value kinds and flags, the block of
// entries a module holds as parallel arrays, its storage (ParamTable), the
// rows a module writes its table from, and the layout of a typed form.  The
// parameter routine that fills a block is the shell's (shell/params.h); the
// screen's own verbs keep their settings in a ParamTable.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "support/err.h"
#include "support/fspec.h"
#include "support/text.h"

namespace drav {

// Value kinds.
constexpr std::int32_t kParamText = 0;
constexpr std::int32_t kParamTextYesNo = 1;
constexpr std::int32_t kParamReal = 2;
constexpr std::int32_t kParamInputFile = 3;
constexpr std::int32_t kParamOutputFile = 4;
constexpr std::int32_t kParamTime = 5;
constexpr std::int32_t kParamColour = 6;

// Flags (0 is a switch).
constexpr std::int32_t kParamAsk = 1;
constexpr std::int32_t kParamRequired = 2;
constexpr std::int32_t kParamOptional = 4;
// A text entry that names a file (beside other words such as $SCREEN): a
// caller that reads whole names keeps it whole as it keeps a file entry's.
constexpr std::int32_t kParamFileName = 8;

// Status of a cancelled dialog.
constexpr StatusCode kParamCancelled = 1029;

// The parameter description of one verb or option, n entries held by the
// calling module as parallel arrays.  given is written by the routine;
// values and numbers hold the last used values and receive the completed
// ones.  Arrays shorter than n limit the entries used.
struct ParamBlock {
    std::int32_t n = 0;
    std::span<const FixedText<16>> names;
    std::span<const FixedText<32>> labels;
    std::span<const FixedText<80>> prompts;
    std::span<const std::int32_t> types;
    std::span<const std::int32_t> flags;
    std::span<const float> minima;
    std::span<const float> maxima;
    std::span<std::int32_t> given;
    std::span<FixedText<80>> values;
    std::span<float> numbers;
    // The whole names of the file entries (input or output file) that do not
    // fit the 80 characters of their value, which then shows the name as
    // file_name_shown shortens it; param_text gives the whole.  Empty (the
    // default): the caller reads the values alone, and a longer text is
    // refused with the limit named.
    std::span<std::string> whole{};
    // The values taken as a whole (the staged value texts and numbers of the
    // n entries): the words that refuse them, or "" when they stand.  A
    // command without the dialog fails with the words; a dialog comes back
    // with them above its fields.  Empty: no such check.
    std::function<std::string(std::span<const FixedText<80>> values, std::span<const float> numbers)>
        check{};
    // Narrower limits for what the block offers untyped (its defaults and
    // remembered values) where the instrument as configured takes less than
    // the entry accepts: a position within an axis's software limits inside
    // its travel, a run the list holds.  The routine brings such a value
    // within them (when they leave any room) before the command line is
    // read, as it brings one within minima and maxima; a value typed is
    // checked against minima and maxima alone.  Empty (the default): none.
    std::span<const float> offered_minima{};
    std::span<const float> offered_maxima{};
};

// The values a command has made its blocks remember, given back when the
// command fails: a value that a verb refuses after the parameter routine
// took it is never remembered.  The dispatcher opens a level around each
// verb (param_journal_begin) and closes it with the verb's outcome
// (param_journal_end); the parameter routine notes each entry whose value,
// number or whole name it changes.  A failed command gives an entry back
// only while it still holds what the routine put there, so that what the
// verb itself stored since (a zoom's resulting limits) stays.  Outside a
// level (a handler called directly) nothing is noted.  Storage that goes
// away (a form's table local to a handler) is forgotten first.
void param_journal_begin();
void param_journal_end(bool keep);
void param_journal_note(FixedText<80>& value, float& number, std::string* whole,
                        const FixedText<80>& old_value, float old_number,
                        const std::string& old_whole);
void param_journal_forget(const void* first, const void* last);

// Storage for a block of N entries (a module's record of its parameters).
template <std::size_t N>
struct ParamTable {
    ~ParamTable() { param_journal_forget(values.data(), values.data() + N); }

    std::array<FixedText<16>, N> names{};
    std::array<FixedText<32>, N> labels{};
    std::array<FixedText<80>, N> prompts{};
    std::array<std::int32_t, N> types{};
    std::array<std::int32_t, N> flags{};
    std::array<float, N> minima{};
    std::array<float, N> maxima{};
    std::array<std::int32_t, N> given{};
    std::array<FixedText<80>, N> values{};
    std::array<float, N> numbers{};
    std::array<std::string, N> whole{};

    ParamBlock block() {
        return ParamBlock{static_cast<std::int32_t>(N), names, labels, prompts, types, flags,
                          minima, maxima, given, values, numbers};
    }
    // The same for a caller that reads its file names with param_text.
    ParamBlock block_with_whole_names() {
        ParamBlock b = block();
        b.whole = whole;
        return b;
    }
};

// The text of entry i: the whole name kept for it while its value still
// shows that name shortened, else the value without trailing blanks.
std::string param_text(std::span<const FixedText<80>> values, std::span<const std::string> whole,
                       std::size_t i);
template <std::size_t N>
std::string param_text(const ParamTable<N>& table, std::size_t i) {
    return param_text(table.values, table.whole, i);
}
// Entry i := a file name, kept whole when its value cannot hold it (the value
// then shows it shortened), as the routine keeps a typed one.
template <std::size_t N>
void param_set_file_name(ParamTable<N>& table, std::size_t i, std::string_view name) {
    const std::string_view t = text_trim(name);
    table.values[i].set(file_name_shown(t, FixedText<80>::size()));
    table.whole[i] = t.size() > FixedText<80>::size() ? std::string(t) : std::string();
}

// One entry of a verb's parameter table as a module writes it down: the
// texts, the kind and flags, the limits and the initial value text.
struct ParamRow {
    std::string_view name;
    std::string_view label;
    std::string_view prompt;
    std::string_view value;
    std::int32_t type;
    std::int32_t flags;
    float minimum;
    float maximum;
};

// The number the parameter routine reads from a value text: 1 for "Y" or
// "y", the value of a number, else 0.
float param_initial_number(TextIn value);

// table := the rows, each number read from its value text.
template <std::size_t N>
void param_table_fill(ParamTable<N>& table, const std::array<ParamRow, N>& rows) {
    table = ParamTable<N>{};
    for (std::size_t i = 0; i < N; ++i) {
        const ParamRow& r = rows[i];
        table.names[i].set(r.name);
        table.labels[i].set(r.label);
        table.prompts[i].set(r.prompt);
        table.values[i].set(r.value);
        table.types[i] = r.type;
        table.flags[i] = r.flags;
        table.minima[i] = r.minimum;
        table.maxima[i] = r.maximum;
        table.numbers[i] = param_initial_number(table.values[i].view());
    }
}

// Entry i := the label, prompt and limits of row, its value kept (a form
// whose entries follow what they ask about).
template <std::size_t N>
void param_entry_describe(ParamTable<N>& table, std::size_t i, const ParamRow& row) {
    table.labels[i].set(row.label);
    table.prompts[i].set(row.prompt);
    table.minima[i] = row.minimum;
    table.maxima[i] = row.maximum;
}

// The entries first .. first + count - 1 of a block (a form that asks a
// consecutive run of a module's entries).
inline ParamBlock param_block_part(ParamBlock b, std::size_t first, std::size_t count) {
    if (!b.offered_minima.empty()) b.offered_minima = b.offered_minima.subspan(first, count);
    if (!b.offered_maxima.empty()) b.offered_maxima = b.offered_maxima.subspan(first, count);
    b.n = static_cast<std::int32_t>(count);
    b.names = b.names.subspan(first, count);
    b.labels = b.labels.subspan(first, count);
    b.prompts = b.prompts.subspan(first, count);
    b.types = b.types.subspan(first, count);
    b.flags = b.flags.subspan(first, count);
    b.minima = b.minima.subspan(first, count);
    b.maxima = b.maxima.subspan(first, count);
    b.given = b.given.subspan(first, count);
    b.values = b.values.subspan(first, count);
    b.numbers = b.numbers.subspan(first, count);
    if (!b.whole.empty()) b.whole = b.whole.subspan(first, count);
    return b;
}

// The layout arrays of the typed forms: row, style and width code per entry;
// order (0-based entry numbers, a first element below 0 meaning the natural
// order) for CMD_GET_PARAMS_FORM_EX.  Rows, styles or widths shorter than the
// block limit the entries used.
struct ParamLayout {
    std::span<const std::int32_t> rows;
    std::span<const std::int32_t> styles;
    std::span<const std::int32_t> widths;
    std::span<const std::int32_t> order;
};

}  // namespace drav
