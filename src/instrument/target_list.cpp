// The SCAN target list and its file "targets.txt".
#include "instrument/target_list.h"

#include <string>
#include <vector>

#include "platform/os/file_replace.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/recio.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr std::string_view kTargetsFile = "targets.txt";
constexpr std::string_view kFirstTarget = "0    000      2.000   2.000       60.00    0.000";

TargetList make_initial() {
    TargetList list;
    list.lines[0].set(kFirstTarget);
    return list;
}

TargetList g_targets = make_initial();
std::mutex g_targets_mutex;

bool blank(TextIn text) { return text_trim(text).empty(); }

}  // namespace

TargetList& target_list() { return g_targets; }

std::mutex& target_list_mutex() { return g_targets_mutex; }

void target_list_reset() {
    std::lock_guard<std::mutex> lock(g_targets_mutex);
    g_targets = make_initial();
}

StatusCode SCAN_WRITE_TARGETS_FILE() {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(g_targets_mutex);
        for (const auto& line : g_targets.lines)
            if (!blank(line.view())) lines.emplace_back(text_trim(line.view()));
    }
    if (lines.empty()) return 0;

    FixedText<256> target;
    IOPEN_TRANSLATE(kTargetsFile, " ", target.span());
    FixedText<256> temporary;
    if (const int err = os_temp_spec_beside(target.view(), temporary.span()); err != 0) return err;

    StatusCode status = 0;
    const std::int32_t unit =
        IOPEN(temporary.view(), " ", "NEW", "SEQUENTIAL", "FORMATTED", 0, 0, status);
    if (unit < 0) return status;
    for (const std::string& line : lines) {
        status = ERR_IOSTAT(rio_write_line(unit, line));
        if (status != 0) break;
    }
    StatusCode close_status = 0;
    IOPEN_CLOSE(unit, close_status);
    if (status == 0) status = close_status;
    if (status == 0) status = os_replace_file(temporary.view(), target.view());
    if (status != 0) os_delete_file(temporary.view());
    return status;
}

StatusCode SCAN_READ_TARGETS_FILE() {
    // A configuration without its target list (as the shipped defaults, read
    // in a new project's directory) keeps the list: no open failure to report.
    FixedText<1024> full;
    IOPEN_TRANSLATE(kTargetsFile, " ", full.span());
    if (STR_LEN_NONBLANK(full.view()) < static_cast<int>(full.size()) && !os_entry_exists(full.view()))
        return 2000 + kIoFileNotFound;
    StatusCode status = 0;
    const std::int32_t unit =
        IOPEN(kTargetsFile, " ", "OLD", "SEQUENTIAL", "FORMATTED", 0, 0, status);
    if (unit < 0) return status;
    std::array<FixedText<kTargetLineLength>, kTargetLines> lines;
    for (auto& line : lines) {
        const int iostat = rio_read_line(unit, line.span());
        if (iostat == kIoEndOfFile) break;
        if (iostat != 0) {
            line.clear();
            status = ERR_IOSTAT(iostat);
            break;
        }
        if (blank(line.view())) line.clear();
    }
    StatusCode close_status = 0;
    IOPEN_CLOSE(unit, close_status);
    if (status == 0) status = close_status;
    std::lock_guard<std::mutex> lock(g_targets_mutex);
    g_targets.lines = lines;
    return status;
}

}  // namespace drav
