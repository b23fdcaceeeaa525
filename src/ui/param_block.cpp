/*
 * Lets a failed command take back the parameter values it changed, and reads the text or number of
 * an entry. Begin raises a level, note records an entry's old and new state at the current level,
 * and end pops that level's records, restoring old states unless they are kept. The records hold
 * plain pointers into the callers' tables, so a table must be forgotten before its storage goes
 * away.
 */
#include "ui/param_block.h"

#include <cstring>
#include <functional>
#include <vector>

#include "support/str.h"

namespace drav {

namespace {

struct JournalEntry {
    FixedText<80>* value;
    float* number;
    std::string* whole;
    FixedText<80> old_value, new_value;
    float old_number, new_number;
    std::string old_whole, new_whole;
    std::int32_t level;
};

struct Journal {
    std::int32_t level = 0;
    std::vector<JournalEntry> entries;
};

// Never destroyed: tables of other files forget their entries while the
// program ends.
Journal& journal() {
    static Journal* j = new Journal;
    return *j;
}

// Compares the bits, not the values: a NaN equals itself, while 0 and -0 differ.
bool same_number(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

void param_journal_begin() { ++journal().level; }

void param_journal_end(bool keep) {
    Journal& j = journal();
    if (j.level <= 0) return;
    // Newest records go first. An entry noted as 1 to 2 and then 2 to 3 goes back from 3 to 2,
    // which matches the older record's new value, and then to 1. Oldest first, the check below
    // would fail at 3. Records of a kept inner level are dropped, so a failing outer level does
    // not restore them.
    while (!j.entries.empty() && j.entries.back().level >= j.level) {
        const JournalEntry e = std::move(j.entries.back());
        j.entries.pop_back();
        if (keep) continue;
        const bool untouched = *e.value == e.new_value && same_number(*e.number, e.new_number) &&
                               (e.whole == nullptr || *e.whole == e.new_whole);
        if (!untouched) continue;
        *e.value = e.old_value;
        *e.number = e.old_number;
        if (e.whole != nullptr) *e.whole = e.old_whole;
    }
    --j.level;
}

void param_journal_note(FixedText<80>& value, float& number, std::string* whole,
                        const FixedText<80>& old_value, float old_number,
                        const std::string& old_whole) {
    Journal& j = journal();
    if (j.level <= 0) return;
    const bool changed = !(value == old_value) || !same_number(number, old_number) ||
                         (whole != nullptr && *whole != old_whole);
    if (!changed) return;
    j.entries.push_back({&value, &number, whole, old_value, value, old_number, number,
                         whole != nullptr ? old_whole : std::string(),
                         whole != nullptr ? *whole : std::string(), j.level});
}

void param_journal_forget(const void* first, const void* last) {
    Journal& j = journal();
    if (j.entries.empty()) return;
    const auto* lo = static_cast<const char*>(first);
    const auto* hi = static_cast<const char*>(last);
    // std::less gives a total order even for pointers into unrelated objects, where the built-in <
    // does not. The range excludes last.
    std::erase_if(j.entries, [&](const JournalEntry& e) {
        const auto* at = reinterpret_cast<const char*>(e.value);
        return !(std::less<const char*>()(at, lo)) && std::less<const char*>()(at, hi);
    });
}

std::string param_text(std::span<const FixedText<80>> values, std::span<const std::string> whole,
                       std::size_t i) {
    if (i >= values.size()) return {};
    const std::string_view value = text_trim(values[i].view());
    if (i < whole.size() && !whole[i].empty() && file_name_shown(whole[i], values[i].size()) == value)
        return whole[i];
    return std::string(value);
}

float param_initial_number(TextIn value) {
    // Table values are blank padded: "Y" is a yes whatever follows it.
    const TextIn used = value.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(value)));
    if (used == "Y" || used == "y") return 1.0F;
    float number = 0.0F;
    if (!str_real_value(value, number)) number = 0.0F;
    return number;
}

}  // namespace drav
