// The SCAN run list.
#include "instrument/run_list.h"

#include <string>

#include "settings/cfgstore.h"
#include "frames/franame.h"
#include "instrument/gc_services.h"
#include "instrument/scan_lines.h"

namespace drav {

namespace {

// The run text starts in column 1, the frame number in column 6, and the two numbers end in
// columns 21 and 32, as SCAN_PARSE_RUN_LINE reads them.
constexpr std::string_view kFirstRun = "0    000       10.000    3600.00";

RunList make_initial() {
    RunList list;
    list.lines[0].set(kFirstRun);
    return list;
}

RunList g_runs = make_initial();

bool blank(TextIn text) { return text_trim(text).empty(); }

// The validator and the reader both take the decimals from here, so a start written without a
// point gets the same implied decimals in both.
int start_decimals() { return gonio_settings().model_code == 4 ? 3 : 2; }

constexpr std::string_view kNames[] = {"RUN #", "FRAME #", "START(mm)", "SCANTIME"};

// Item at columns from..to, left-justified, blank-padded.
void put(std::string& line, std::size_t from, std::string_view text) {
    // The count replaced equals the text's length, so the line keeps its 32 characters. A text
    // longer than its column would run into the next item, which is why the widths are checked
    // before the line is built.
    line.replace(from - 1, text.size(), text);
}

}  // namespace

RunList& run_list() { return g_runs; }

void run_list_reset() { g_runs = make_initial(); }

// The checks run in the order item count, characters and length, then ranges, and each later step
// is skipped once result is set, so message tells the first fault. A refused line comes back in
// normalised as it was typed.
void SCAN_CHECK_RUN_LINE(TextIn line, TextOut normalised, TextOut message, std::int32_t& result) {
    text_set(normalised, line);
    text_set(message, "");
    result = 0;
    if (blank(line)) return;

    const auto items = detail::scan_split_items(line, " ,");
    std::string why;
    if (items.size() < 4) {
        result = -2;
        // The number of items found is also the index of the first one missing: two items give
        // START(mm).
        why = detail::scan_item_name(kNames[items.size()]) +
              " and rest of line are missing.  Please re-enter.";
    } else if (items.size() > 4) {
        result = -2;
        why = "Extra items on input line.  Please re-enter.";
    }
    int namechars = 0, runchars = 0, runbase = 10, numchars = 0, numbase = 10;
    FRA_GET_NAME_RULES(namechars, runchars, runbase, numchars, numbase);
    const std::size_t widths[] = {4, 6};
    for (std::size_t i = 0; result == 0 && i < 2; ++i) {
        const bool letters = (i == 0 ? runbase : numbase) == 36;
        if (!detail::scan_item_characters_ok(items[i], letters)) {
            result = -3;
            why = detail::scan_item_name(kNames[i]) +
                  (letters ? " must be alpha-numeric.  Please re-enter."
                           : " must be numeric.  Please re-enter.");
        } else if (items[i].size() > widths[i]) {
            result = -1;
            why = detail::scan_item_name(kNames[i]) + " is too long.  Please re-enter.";
        }
    }
    const int decimals = start_decimals();
    const detail::ScanNumberItem rules[] = {
        {kNames[2], 0.0F, 200.0F, 3, 8, decimals},
        {kNames[3], 0.05F, 65535.0F, 0, 8, 2},
    };
    float values[2] = {0.0F, 0.0F};
    for (std::size_t i = 0; result == 0 && i < 2; ++i)
        result = detail::scan_check_number(items[i + 2], rules[i], values[i], why);
    if (result != 0) {
        text_set(message, why);
        return;
    }
    // The line is built afresh from blanks. With two decimals, "1,5,12.5,60" puts 1 in column 1, 5
    // in column 6, 12.50 up to column 21 and 60.00 up to column 32.
    std::string out(kRunLineLength, ' ');
    put(out, 1, items[0]);
    put(out, 6, items[1]);
    put(out, 14, detail::scan_fixed(values[0], 8, decimals));
    put(out, 25, detail::scan_fixed(values[1], 8, 2));
    text_set(normalised, out);
}

StatusCode SCAN_FIND_RUN_LINE(std::int32_t n) {
    std::int32_t seen = 0;
    for (std::size_t i = 0; i < kRunLines; ++i) {
        if (blank(g_runs.lines[i].view())) continue;
        if (++seen == n) {
            g_runs.read_position = static_cast<std::int32_t>(i);
            return 0;
        }
    }
    g_runs.read_position = static_cast<std::int32_t>(kRunLines);
    return -1;
}

StatusCode SCAN_PARSE_RUN_LINE(std::int32_t& line_number, TextOut run, TextOut frame_number,
                               float& start, float& counting_time) {
    auto k = static_cast<std::size_t>(std::max(g_runs.read_position, 0));
    while (k < kRunLines && blank(g_runs.lines[k].view())) ++k;
    if (k >= kRunLines) {
        g_runs.read_position = static_cast<std::int32_t>(kRunLines);
        return -1;
    }
    // The position moves on before the numbers are read, so a line whose numbers fail is still
    // used up and the next call goes past it.
    g_runs.read_position = static_cast<std::int32_t>(k + 1);
    line_number = static_cast<std::int32_t>(k + 1);
    const TextIn line = g_runs.lines[k].view();
    const auto left = [](std::string_view t) {
        const std::size_t first = t.find_first_not_of(' ');
        return first == std::string_view::npos ? std::string_view{} : t.substr(first);
    };
    text_set(run, left(detail::scan_columns(line, 1, 4)));
    text_set(frame_number, left(detail::scan_columns(line, 6, 11)));
    StatusCode status = detail::scan_read_fixed(detail::scan_columns(line, 14, 21),
                                                start_decimals(), start);
    // A start that fails to read leaves counting_time as the caller had it.
    if (status == 0) status = detail::scan_read_fixed(detail::scan_columns(line, 25, 32), 2, counting_time);
    return status;
}

StatusCode SCAN_EDITRUNS_SAVE_LIST() {
    StatusCode status = 0;
    CFG_WRITE_RECORD(static_cast<std::int32_t>(kRunLines),
                     std::span<const FixedText<kRunLineLength>>(g_runs.lines), status);
    return status;
}

StatusCode SCAN_EDITRUNS_LOAD_LIST() {
    constexpr std::int32_t kOlderLines = 32;
    StatusCode status = 0;
    std::array<float, kRunLines> numbers{};
    CFG_READ_RECORD(static_cast<std::int32_t>(kRunLines),
                    std::span<FixedText<kRunLineLength>>(g_runs.lines), numbers, status);
    if (status == kCfgParamMismatch) {
        std::array<FixedText<kRunLineLength>, kRunLines> older = g_runs.lines;
        CFG_REREAD_RECORD(kOlderLines, std::span<FixedText<kRunLineLength>>(older), numbers, status);
        if (status == 0) {
            for (std::size_t i = kOlderLines; i < kRunLines; ++i) older[i].clear();
            g_runs.lines = older;
        }
    }
    for (auto& line : g_runs.lines)
        if (blank(line.view())) line.clear();
    return status;
}

}  // namespace drav
