// Saving and reading the whole configuration file.
#include "config/cfgfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "config/configure_apply.h"
#include "config/project_form.h"
#include "corrections/flood_cmd.h"
#include "corrections/flood_files.h"
#include "corrections/flood_table.h"
#include "corrections/frame_corrections.h"
#include "corrections/mask_cmd.h"
#include "corrections/spatial_cmd.h"
#include "display/clear_cmd.h"
#include "display/contrast_cmd.h"
#include "display/cursor_circle_vector.h"
#include "display/cursor_conic.h"
#include "display/cursor_pixel.h"
#include "display/cursor_rbox.h"
#include "display/cursors_cmd.h"
#include "display/display_cmd.h"
#include "display/zoom_cmd.h"
#include "frames/frame_cmds.h"
#include "instrument/add_cmd.h"
#include "instrument/gonio_drive.h"
#include "instrument/gonio_manual.h"
#include "instrument/gonio_menu.h"
#include "instrument/rad_listener.h"
#include "instrument/run_list.h"
#include "instrument/scan_cmd.h"
#include "instrument/target_list.h"
#include "integration/calibrate_cmd.h"
#include "integration/graph_cmd.h"
#include "integration/integrate_conic.h"
#include "integration/integrate_pixel.h"
#include "os/file.h"
#include "os/file_replace.h"
#include "os/oserror.h"
#include "os/path.h"
#include "patterns/curve_load.h"
#include "patterns/curve_write.h"
#include "patterns/peaks_cmd.h"
#include "patterns/peaks_simulate.h"
#include "patterns/peaks_zoom.h"
#include "patterns/plots_cmd.h"
#include "patterns/profile_cmd.h"
#include "settings/cfgstore.h"
#include "settings/project_info.h"
#include "settings/run_modes.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/logfile_cmd.h"
#include "shell/main_state.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/str.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/print.h"

namespace drav {

namespace {

using R = CfgRawRun;

// The record order of the configuration file.
constexpr std::array<CfgPair, kCfgPairCount> kPairs = {{
    {1, "LOGFILE_NEW_SAVE_DEFAULTS", "LOGFILE_NEW_LOAD_DEFAULTS", LOGFILE_NEW_SAVE_DEFAULTS,
     LOGFILE_NEW_LOAD_DEFAULTS, {3, 0}, {}},
    {2, "LOGFILE_SCRNEW_SAVE_DEFAULTS", "LOGFILE_SCRNEW_LOAD_DEFAULTS", LOGFILE_SCRNEW_SAVE_DEFAULTS,
     LOGFILE_SCRNEW_LOAD_DEFAULTS, {3, 0}, {}},
    {3, "PRINT_SAVE_DEFAULTS", "PRINT_LOAD_DEFAULTS", PRINT_SAVE_DEFAULTS, PRINT_LOAD_DEFAULTS,
     {4, 0}, {}},
    {5, "CONFIGURE_SAVE_DEFAULTS", "CONFIGURE_LOAD_DEFAULTS", CONFIGURE_SAVE_DEFAULTS,
     CONFIGURE_LOAD_DEFAULTS, {45, 9}, {43, 35}},
    {6, "GONIOMETER_MANUAL_SAVE_DEFAULTS", "GONIOMETER_MANUAL_LOAD_DEFAULTS",
     GONIOMETER_MANUAL_SAVE_DEFAULTS, GONIOMETER_MANUAL_LOAD_DEFAULTS, {3, 0}, {2}},
    {7, "GONIOMETER_DRIVE_SAVE_DEFAULTS", "GONIOMETER_DRIVE_LOAD_DEFAULTS",
     GONIOMETER_DRIVE_SAVE_DEFAULTS, GONIOMETER_DRIVE_LOAD_DEFAULTS, {3, 0}, {2, 1}},
    {8, "GONIOMETER_LIMITS_SAVE_DEFAULTS", "GONIOMETER_LIMITS_LOAD_DEFAULTS",
     GONIOMETER_LIMITS_SAVE_DEFAULTS, GONIOMETER_LIMITS_LOAD_DEFAULTS, {6, 0}, {4, 2}},
    {9, "GONIOMETER_SPEEDS_SAVE_DEFAULTS", "GONIOMETER_SPEEDS_LOAD_DEFAULTS",
     GONIOMETER_SPEEDS_SAVE_DEFAULTS, GONIOMETER_SPEEDS_LOAD_DEFAULTS, {3, 0}, {2, 1}},
    {10, "GONIOMETER_UPDATE_SAVE_DEFAULTS", "GONIOMETER_UPDATE_LOAD_DEFAULTS",
     GONIOMETER_UPDATE_SAVE_DEFAULTS, GONIOMETER_UPDATE_LOAD_DEFAULTS, {3, 0}, {2, 1}},
    {11, "SCAN_SINGLERUN_SAVE_DEFAULTS", "SCAN_SINGLERUN_LOAD_DEFAULTS",
     SCAN_SINGLERUN_SAVE_DEFAULTS, SCAN_SINGLERUN_LOAD_DEFAULTS, {20, 0}, {18, 14, 13}},
    {12, "SCAN_EDITRUNS_SAVE_LIST", "SCAN_EDITRUNS_LOAD_LIST", SCAN_EDITRUNS_SAVE_LIST,
     SCAN_EDITRUNS_LOAD_LIST, {51, 0}, {32}},
    {13, "SCAN_MULTIRUN_SAVE_DEFAULTS", "SCAN_MULTIRUN_LOAD_DEFAULTS", SCAN_MULTIRUN_SAVE_DEFAULTS,
     SCAN_MULTIRUN_LOAD_DEFAULTS, {11, 0}, {10}},
    {14, "ADD_SAVE_DEFAULTS", "ADD_LOAD_DEFAULTS", ADD_SAVE_DEFAULTS, ADD_LOAD_DEFAULTS, {11, 0},
     {}},
    {15, "CLEAR_SAVE_DEFAULTS", "CLEAR_LOAD_DEFAULTS", CLEAR_SAVE_DEFAULTS, CLEAR_LOAD_DEFAULTS,
     {4, 0}, {}},
    {16, "CURSORS_BOX_SAVE_DEFAULTS", "CURSORS_BOX_LOAD_DEFAULTS", CURSORS_BOX_SAVE_DEFAULTS,
     CURSORS_BOX_LOAD_DEFAULTS, {6, 0}, {}},
    {17, "CURSORS_CIRCLE_SAVE_DEFAULTS", "CURSORS_CIRCLE_LOAD_DEFAULTS", CURSORS_CIRCLE_SAVE_DEFAULTS,
     CURSORS_CIRCLE_LOAD_DEFAULTS, {5, 0}, {}},
    {18, "CURSORS_PIXEL_SAVE_DEFAULTS", "CURSORS_PIXEL_LOAD_DEFAULTS", CURSORS_PIXEL_SAVE_DEFAULTS,
     CURSORS_PIXEL_LOAD_DEFAULTS, {5, 0}, {}},
    {19, "CURSORS_VECTOR_SAVE_DEFAULTS", "CURSORS_VECTOR_LOAD_DEFAULTS", CURSORS_VECTOR_SAVE_DEFAULTS,
     CURSORS_VECTOR_LOAD_DEFAULTS, {6, 0}, {}},
    {20, "CURSORS_CONIC_SAVE_DEFAULTS", "CURSORS_CONIC_LOAD_DEFAULTS", CURSORS_CONIC_SAVE_DEFAULTS,
     CURSORS_CONIC_LOAD_DEFAULTS, {4, 0}, {}},
    {21, "CONTRAST_SAVE_DEFAULTS", "CONTRAST_LOAD_DEFAULTS", CONTRAST_SAVE_DEFAULTS,
     CONTRAST_LOAD_DEFAULTS, {4, 0}, {}},
    {22, "DISPLAY_SAVE_DEFAULTS", "DISPLAY_LOAD_DEFAULTS", DISPLAY_SAVE_DEFAULTS,
     DISPLAY_LOAD_DEFAULTS, {12, 0}, {11}},
    {23, "LOAD_SAVE_DEFAULTS", "LOAD_LOAD_DEFAULTS", LOAD_SAVE_DEFAULTS, LOAD_LOAD_DEFAULTS, {7, 0},
     {}},
    {24, "SAVE_SAVE_DEFAULTS", "SAVE_LOAD_DEFAULTS", SAVE_SAVE_DEFAULTS, SAVE_LOAD_DEFAULTS, {4, 0},
     {}},
    {25, "ZOOM_SAVE_DEFAULTS", "ZOOM_LOAD_DEFAULTS", ZOOM_SAVE_DEFAULTS, ZOOM_LOAD_DEFAULTS, {3, 0},
     {}},
    {26, "FLOOD_NEW_SAVE_DEFAULTS", "FLOOD_NEW_LOAD_DEFAULTS", FLOOD_NEW_SAVE_DEFAULTS,
     FLOOD_NEW_LOAD_DEFAULTS, {9, 0}, {}},
    {27, "FLOOD_LOAD_SAVE_DEFAULTS", "FLOOD_LOAD_LOAD_DEFAULTS", FLOOD_LOAD_SAVE_DEFAULTS,
     FLOOD_LOAD_LOAD_DEFAULTS, {1, 0}, {}},
    {28, "FLOOD_REPROCESS_SAVE_DEFAULTS", "FLOOD_REPROCESS_LOAD_DEFAULTS",
     FLOOD_REPROCESS_SAVE_DEFAULTS, FLOOD_REPROCESS_LOAD_DEFAULTS, {5, 0}, {}},
    {29, "FLOOD_SAVE_CONFIG", "FLOOD_LOAD_CONFIG", FLOOD_SAVE_CONFIG, FLOOD_LOAD_CONFIG, {6, 0}, {},
     R::flood},
    {30, "SPATIAL_SAVE_CONFIG", "SPATIAL_LOAD_CONFIG", SPATIAL_SAVE_CONFIG, SPATIAL_LOAD_CONFIG,
     {9, 0}, {8}, R::spatial},
    {31, "SPATIAL_NEW_SAVE_DEFAULTS", "SPATIAL_NEW_LOAD_DEFAULTS", SPATIAL_NEW_SAVE_DEFAULTS,
     SPATIAL_NEW_LOAD_DEFAULTS, {8, 0}, {}},
    {32, "SPATIAL_LOAD_SAVE_DEFAULTS", "SPATIAL_LOAD_LOAD_DEFAULTS", SPATIAL_LOAD_SAVE_DEFAULTS,
     SPATIAL_LOAD_LOAD_DEFAULTS, {1, 0}, {}},
    {33, "SPATIAL_UNWARP_SAVE_DEFAULTS", "SPATIAL_UNWARP_LOAD_DEFAULTS", SPATIAL_UNWARP_SAVE_DEFAULTS,
     SPATIAL_UNWARP_LOAD_DEFAULTS, {5, 0}, {7}},
    {34, "SPATIAL_PROCESS_SAVE_DEFAULTS", "SPATIAL_PROCESS_LOAD_DEFAULTS",
     SPATIAL_PROCESS_SAVE_DEFAULTS, SPATIAL_PROCESS_LOAD_DEFAULTS, {3, 0}, {2}},
    {35, "LPA_SAVE_DEFAULTS", "LPA_LOAD_DEFAULTS", LPA_SAVE_DEFAULTS, LPA_LOAD_DEFAULTS, {6, 0}, {}},
    {36, "CALIBRATE_SAVE_DEFAULTS", "CALIBRATE_LOAD_DEFAULTS", CALIBRATE_SAVE_DEFAULTS,
     CALIBRATE_LOAD_DEFAULTS, {12, 0}, {}},
    {37, "GRAPH_FILE_SAVE_DEFAULTS", "GRAPH_FILE_LOAD_DEFAULTS", GRAPH_FILE_SAVE_DEFAULTS,
     GRAPH_FILE_LOAD_DEFAULTS, {4, 0}, {}},
    {38, "GRAPH_VECTOR_SAVE_DEFAULTS", "GRAPH_VECTOR_LOAD_DEFAULTS", GRAPH_VECTOR_SAVE_DEFAULTS,
     GRAPH_VECTOR_LOAD_DEFAULTS, {7, 0}, {}},
    {39, "MASK_CREATE_SAVE_DEFAULTS", "MASK_CREATE_LOAD_DEFAULTS", MASK_CREATE_SAVE_DEFAULTS,
     MASK_CREATE_LOAD_DEFAULTS, {4, 0}, {3}},
    {40, "MASK_OCTAGON_SAVE_DEFAULTS", "MASK_OCTAGON_LOAD_DEFAULTS", MASK_OCTAGON_SAVE_DEFAULTS,
     MASK_OCTAGON_LOAD_DEFAULTS, {8, 0}, {}},
    {41, "MASK_READ_SAVE_DEFAULTS", "MASK_READ_LOAD_DEFAULTS", MASK_READ_SAVE_DEFAULTS,
     MASK_READ_LOAD_DEFAULTS, {1, 0}, {}},
    {42, "MASK_SAVE_SAVE_DEFAULTS", "MASK_SAVE_LOAD_DEFAULTS", MASK_SAVE_SAVE_DEFAULTS,
     MASK_SAVE_LOAD_DEFAULTS, {1, 0}, {}},
    {43, "MASK_VIEW_SAVE_DEFAULTS", "MASK_VIEW_LOAD_DEFAULTS", MASK_VIEW_SAVE_DEFAULTS,
     MASK_VIEW_LOAD_DEFAULTS, {1, 0}, {}},
    {44, "INTEGRATE_PIXEL_SAVE_DEFAULTS", "INTEGRATE_PIXEL_LOAD_DEFAULTS",
     INTEGRATE_PIXEL_SAVE_DEFAULTS, INTEGRATE_PIXEL_LOAD_DEFAULTS, {7, 0}, {6}},
    {45, "INTEGRATE_CONIC_SAVE_DEFAULTS", "INTEGRATE_CONIC_LOAD_DEFAULTS",
     INTEGRATE_CONIC_SAVE_DEFAULTS, INTEGRATE_CONIC_LOAD_DEFAULTS, {22, 0}, {16, 12}},
    {46, "INTEGRATE_WRITE_SAVE_DEFAULTS", "INTEGRATE_WRITE_LOAD_DEFAULTS",
     INTEGRATE_WRITE_SAVE_DEFAULTS, INTEGRATE_WRITE_LOAD_DEFAULTS, {5, 0}, {}},
    {47, "PEAKS_LOAD_SAVE_DEFAULTS", "PEAKS_LOAD_LOAD_DEFAULTS", PEAKS_LOAD_SAVE_DEFAULTS,
     PEAKS_LOAD_LOAD_DEFAULTS, {3, 0}, {}},
    {48, "PEAKS_SIMULATE_SAVE_DEFAULTS", "PEAKS_SIMULATE_LOAD_DEFAULTS", PEAKS_SIMULATE_SAVE_DEFAULTS,
     PEAKS_SIMULATE_LOAD_DEFAULTS, {15, 0}, {}},
    {49, "PROFILE_NEW_SAVE_DEFAULTS", "PROFILE_NEW_LOAD_DEFAULTS", PROFILE_NEW_SAVE_DEFAULTS,
     PROFILE_NEW_LOAD_DEFAULTS, {5, 0}, {}},
    {50, "PEAKS_AUTO_SAVE_DEFAULTS", "PEAKS_AUTO_LOAD_DEFAULTS", PEAKS_AUTO_SAVE_DEFAULTS,
     PEAKS_AUTO_LOAD_DEFAULTS, {11, 0}, {}},
    {51, "PEAKS_SAVE_SAVE_DEFAULTS", "PEAKS_SAVE_LOAD_DEFAULTS", PEAKS_SAVE_SAVE_DEFAULTS,
     PEAKS_SAVE_LOAD_DEFAULTS, {2, 0}, {}},
    {52, "PEAKS_CLEAR_SAVE_DEFAULTS", "PEAKS_CLEAR_LOAD_DEFAULTS", PEAKS_CLEAR_SAVE_DEFAULTS,
     PEAKS_CLEAR_LOAD_DEFAULTS, {6, 0}, {}},
    {53, "PEAKS_ZOOM_SAVE_DEFAULTS", "PEAKS_ZOOM_LOAD_DEFAULTS", PEAKS_ZOOM_SAVE_DEFAULTS,
     PEAKS_ZOOM_LOAD_DEFAULTS, {5, 0}, {}},
    {54, "TRANSMISSION_SAVE_DEFAULTS", "TRANSMISSION_LOAD_DEFAULTS", TRANSMISSION_SAVE_DEFAULTS,
     TRANSMISSION_LOAD_DEFAULTS, {5, 0}, {}},
    {55, "BACKGROUND_SAVE_DEFAULTS", "BACKGROUND_LOAD_DEFAULTS", BACKGROUND_SAVE_DEFAULTS,
     BACKGROUND_LOAD_DEFAULTS, {6, 0}, {}},
    {56, "PLOTS_PLOT_SAVE_DEFAULTS", "PLOTS_PLOT_LOAD_DEFAULTS", PLOTS_PLOT_SAVE_DEFAULTS,
     PLOTS_PLOT_LOAD_DEFAULTS, {9, 0}, {}},
    {57, "PLOTS_ZOOM_SAVE_DEFAULTS", "PLOTS_ZOOM_LOAD_DEFAULTS", PLOTS_ZOOM_SAVE_DEFAULTS,
     PLOTS_ZOOM_LOAD_DEFAULTS, {5, 0}, {}},
    {58, "PLOTS_LEASTSQ_SAVE_DEFAULTS", "PLOTS_LEASTSQ_LOAD_DEFAULTS", PLOTS_LEASTSQ_SAVE_DEFAULTS,
     PLOTS_LEASTSQ_LOAD_DEFAULTS, {2, 0}, {}},
    {59, "CURSORS_RBOX_SAVE_DEFAULTS", "CURSORS_RBOX_LOAD_DEFAULTS", CURSORS_RBOX_SAVE_DEFAULTS,
     CURSORS_RBOX_LOAD_DEFAULTS, {6, 0}, {}},
    {60, "PROJECT_NEW_SAVE_DEFAULTS", "PROJECT_NEW_LOAD_DEFAULTS", PROJECT_NEW_SAVE_DEFAULTS,
     PROJECT_NEW_LOAD_DEFAULTS, {17, 0}, {}},
    {61, "SCAN_VELDRONY_SAVE_DEFAULTS", "SCAN_VELDRONY_LOAD_DEFAULTS", SCAN_VELDRONY_SAVE_DEFAULTS,
     SCAN_VELDRONY_LOAD_DEFAULTS, {16, 0}, {14}},
    {62, "SCAN_MULTITARGETS_SAVE_DEFAULTS", "SCAN_MULTITARGETS_LOAD_DEFAULTS",
     SCAN_MULTITARGETS_SAVE_DEFAULTS, SCAN_MULTITARGETS_LOAD_DEFAULTS, {15, 0}, {}},
}};

constexpr std::string_view kDefaultName = "drav._sc";
constexpr std::string_view kOfflineTag = "_offline";
constexpr std::size_t kFullNameField = 256;

ConfigReadState g_read_state;

std::string trimmed(TextIn text) {
    return std::string(text.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(text))));
}

bool is_blank(TextIn text) { return STR_LEN_NONBLANK(text) == 0; }

void show(const std::string& message) { CMD_SHOW_MESSAGE(message); }

// Run every save operation in order, stopping at the first failure.
StatusCode save_pairs() {
    for (const CfgPair& pair : kPairs) {
        const StatusCode status = pair.save();
        if (status != 0) return status;
    }
    return 0;
}

// The name with "_offline" put before its last four characters.
std::string offline_name(const std::string& name) {
    const std::size_t at = name.size() >= 4 ? name.size() - 4 : 0;
    return name.substr(0, at) + std::string(kOfflineTag) + name.substr(at);
}

// The settings in memory, kept in a private temporary configuration file
// while a file is read, so that a read that fails part way puts them back:
// a failed read changes no setting.
class SettingsSnapshot {
public:
    SettingsSnapshot()
        : log_on_(LOG_IS_ON()), recording_on_(LOG_SCRIPT_IS_ON()) {
        // The project record takes the project's directory from the name of
        // the file it is read from: the snapshot stands for a file there.
        const std::string dir(text_trim(project_info().working_directory.view()));
        if (!dir.empty()) stands_for_.set(dir + std::string(kDefaultName));
        std::string pattern = temp_directory() + "/drav-settings-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return;
        ::close(fd);
        path_ = pattern;
        StatusCode st = 0;
        CFG_OPEN(path_, " ", "NEW", st);
        if (st != 0) return;
        st = save_pairs();
        StatusCode closed = 0;
        CFG_CLOSE(closed);
        taken_ = st == 0 && closed == 0;
    }
    ~SettingsSnapshot() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    SettingsSnapshot(const SettingsSnapshot&) = delete;
    SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

    bool taken() const { return taken_; }

    // Every pair loaded back from the snapshot.
    void restore() const {
        if (!taken_) return;
        StatusCode st = 0;
        CFG_OPEN(path_, " ", "OLD", st);
        if (st != 0) return;
        cfg_store_set_name(stands_for_.view());
        for (const CfgPair& pair : kPairs) pair.load();
        CFG_CLOSE(st);
        // A log the read opened is closed again (one that was open is open
        // again, on its own name).
        if (!log_on_ && LOG_IS_ON()) LOG_CLOSE();
        if (!recording_on_ && LOG_SCRIPT_IS_ON()) LOG_SCRIPT_CLOSE();
    }

private:
    // $TMPDIR when it is a plain absolute path that fits a file spec, else /tmp.
    static std::string temp_directory() {
        const char* env = std::getenv("TMPDIR");
        const std::string dir = env == nullptr ? "" : env;
        if (dir.empty() || dir.front() != '/' || dir.size() > 48) return "/tmp";
        for (char c : dir) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '-' || c == '.';
            if (!plain) return "/tmp";
        }
        return dir;
    }

    std::string path_;
    bool taken_ = false;
    bool log_on_;
    bool recording_on_;
    FixedText<256> stands_for_;
};

bool same_name(TextIn a, TextIn b) {
    const int n = std::max(STR_LEN_NONBLANK(a), STR_LEN_NONBLANK(b));
    return STR_LEN_NONBLANK(a) == STR_LEN_NONBLANK(b) && STR_COMPARE_NOCASE(a, b, n) == 0;
}

// What is wrong with a configuration file that did not read whole, in plain
// words: cut short (a part of a record, or a read that found no record) or
// the record of one pair unreadable.
std::int64_t file_size(TextIn full) {
    OsPath path;
    if (os_path_find_existing(full, path) != 0 || path.kind != OsPathKind::file) return -1;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path.path, ec);
    return ec ? -1 : static_cast<std::int64_t>(bytes);
}

std::string item_unreadable(const CfgPair& pair) {
    std::string item(pair.load_name);
    item = item.substr(0, item.find("_LOAD"));
    return "item " + std::to_string(pair.row) + " (" + item + ") unreadable";
}

std::string unread_cause(TextIn full, const CfgPair* failed, bool read_failed) {
    const std::int64_t size = file_size(full);
    if (size >= 0 && (size % kCfgRecordBytes != 0 || read_failed))
        return "truncated at byte " + std::to_string(size);
    if (failed == nullptr) return "unreadable";
    return item_unreadable(*failed);
}

// The records of an open configuration file, walked by the table of pairs
// without loading any: each pair's text records must hold a count its load
// accepts, and its raw run is passed over as long as the record announces
// (the flood tables after a version of 3.1, ceil(16 K / 4096) records of
// spatial tables for K entries).  The cause of the first fault, in the words
// of a read that failed there ("" when the layout is whole).  A file may end
// after the last counted row, as one written before the later rows existed.
std::string layout_fault(std::FILE* f, std::int64_t size) {
    const std::int64_t records = size / kCfgRecordBytes;
    // The count and the first six texts of record k; false when unreadable.
    constexpr std::size_t kHead = 2 + 6 * kCfgTextLength;
    std::array<char, kHead> head{};
    const auto read_head = [&](std::int64_t k) {
        head.fill(' ');
        return ::fseeko(f, static_cast<off_t>(k * kCfgRecordBytes), SEEK_SET) == 0 &&
               std::fread(head.data(), 1, head.size(), f) == head.size();
    };
    const auto count = [&] {
        return static_cast<std::int16_t>(static_cast<unsigned char>(head[0]) |
                                          (static_cast<unsigned char>(head[1]) << 8));
    };
    const auto number = [&](int text) {
        float value = 0.0F;
        const TextIn t(head.data() + 2 + static_cast<std::size_t>(text - 1) * kCfgTextLength, kCfgTextLength);
        return str_real_value(t, value) ? value : 0.0F;
    };
    const std::string cut = "truncated at byte " + std::to_string(size);
    std::int64_t k = 0;
    for (const CfgPair& pair : kPairs) {
        if (k >= records) return pair.row > kCfgLastCountedRow ? std::string() : cut;
        if (!read_head(k)) return cut;
        const std::int32_t n = count();
        const bool accepted =
            n == pair.counts[0] || std::find(pair.older.begin(), pair.older.end(), n) != pair.older.end();
        if (n <= 0 || !accepted) return item_unreadable(pair);
        ++k;
        // A second record, but for the oldest layout whose one record
        // stands for both.
        if (pair.counts[1] != 0 && n != kConfigureOldSingleCount) {
            if (k >= records) return cut;
            if (!read_head(k)) return cut;
            if (count() != pair.counts[1]) return item_unreadable(pair);
            ++k;
        }
        if (pair.raw == CfgRawRun::flood && std::fabs(number(2) - kFloodVersionMultiwire) < 0.05F) {
            k += static_cast<std::int64_t>(kFloodPairEntries * 4 / kCfgRecordBytes);
        } else if (pair.raw == CfgRawRun::spatial) {
            const float entries = number(6);
            if (entries >= 1.0F && entries <= 1.0e6F && entries == std::floor(entries))
                k += (16 * static_cast<std::int64_t>(entries) + kCfgRecordBytes - 1) / kCfgRecordBytes;
        }
        if (k > records) return cut;
    }
    return {};
}

// The detail text of a read that failed after the file opened; the
// program's own configuration file is first set aside as NAME.damaged (or
// the next free NAME.damaged.N), so that the next save does not replace it.
void report_unread(StatusCode status, TextIn given, TextIn full, const CfgPair* failed, bool read_failed,
                   bool own, bool defaults) {
    std::string text = " is damaged (" + unread_cause(full, failed, read_failed) + "): ";
    if (own) {
        text += defaults ? "the defaults are used" : "the settings are unchanged";
        std::string kept;
        if (os_set_aside_damaged(full, kept) == 0)
            text += "; the damaged file is kept as " + kept.substr(kept.find_last_of("/\\:") + 1);
    } else {
        text += "no setting changed";
    }
    // A long name gives way to the cause; the cause is the status's words,
    // so that nothing of its own is said after a name set aside.
    CMD_SET_ERROR(file_name_said(trimmed(given), text, kPendingDetailLength));
    err_note_status_words(status, text.substr(1));
}

// The target list: one that does not read is named (the list stays as it
// was); none at all is no news; a file longer than the list is said to be
// read in part (its further lines are written back with the list), one
// with lines that are no target lines to be set aside.
void read_targets() {
    const StatusCode st = SCAN_READ_TARGETS_FILE();
    if (st == 0 && SCAN_TARGETS_BEYOND() > 0) {
        err_set_pending_detail(" ");
        MSG_REPORT_ERROR(-1, "Target list: only the first " + std::to_string(kTargetLines) +
                                 " lines of targets.txt were read; its " +
                                 std::to_string(SCAN_TARGETS_BEYOND()) +
                                 " further lines are kept in the file");
    }
    if (st == 0 || st == 2000 + kIoFileNotFound) return;
    if (st == kTargetsSetAside) {
        err_set_pending_detail(" ");
        MSG_REPORT_ERROR(-1, "Target list: " + SCAN_TARGETS_SET_ASIDE() + "; its target lines are used");
        return;
    }
    FixedText<256> text;
    MSG_ERROR_TEXT(st, text.span());
    err_set_pending_detail(" ");
    MSG_REPORT_ERROR(-1, "Target list not read: " + text.str());
}

}  // namespace

std::span<const CfgPair> cfg_pairs() { return kPairs; }

ConfigReadState& cfg_read_state() { return g_read_state; }

void cfg_read_state_reset() { g_read_state = ConfigReadState{}; }

void CFG_SAVE_FILE(TextIn file, TextIn dflt, StatusCode& status) {
    const RadApplyDefer hold_listener;  // the target list is saved whole
    const bool blank = is_blank(file);
    const TextIn name = blank ? kDefaultName : file;
    const TextIn default_spec = blank ? TextIn{} : dflt;

    // The whole name of the target, and a temporary beside it.
    FixedText<kFullNameField> target;
    IOPEN_TRANSLATE(name, default_spec, target.span());
    show("Saving configuration in " + trimmed(target.view()));
    EV_FLUSH();
    FixedText<kFullNameField> temporary;
    const bool replace = os_spec_is_plain_file(target.view());
    StatusCode result = 0;
    if (replace) result = os_temp_spec_beside(target.view(), temporary.span());

    if (result == 0) {
        if (replace)
            CFG_OPEN(temporary.view(), " ", "NEW", result);
        else
            CFG_OPEN(name, default_spec, "UNKNOWN", result);
    }
    const bool opened = result == 0;
    if (opened) {
        cfg_store_set_name(target.view());
        result = save_pairs();
        StatusCode close_status = 0;
        CFG_CLOSE(close_status);
        if (result == 0) result = close_status;
        if (replace) {
            if (result == 0) result = os_replace_file(temporary.view(), target.view());
            if (result != 0) os_delete_file(temporary.view());
        }
    }

    const std::string set_aside = SCAN_TARGETS_SET_ASIDE();
    const StatusCode targets_status = SCAN_WRITE_TARGETS_FILE();
    // A failure names the file that failed.
    MainProgramState& state = main_program_state();
    state.save_failed_what.clear();
    state.save_failed_path.clear();
    if (result == 0 && targets_status != 0) {
        state.save_failed_what = "Target list";
        state.save_failed_path = scan_targets_path();
        // A status of the file's own is said of it; another keeps the
        // writer's own words.
        if (!err_file_words(targets_status).empty())
            CMD_SET_ERROR(err_file_detail(state.save_failed_path, targets_status));
    }
    if (targets_status == 0 && !set_aside.empty()) {
        // Said again where the file is written over.
        err_set_pending_detail(" ");
        MSG_REPORT_ERROR(-1, "Target list: " + set_aside + "; the list is saved without that line");
    }
    if (result == 0) result = targets_status;
    show(" ");
    status = result;
}

namespace {

// The modules below this one that save the configuration reach it here.

void read_file(TextIn file, TextIn dflt, bool asked, StatusCode& status, bool project = false) {
    const RadApplyDefer hold_listener;  // the target list is read whole
    ConfigReadState& state = g_read_state;
    const ConfigReadState before = state;
    bool name_fits = true;
    if (!is_blank(file)) {
        std::string name = trimmed(file);
        const auto tag = name.find(kOfflineTag);
        if (tag != std::string::npos) name.erase(tag, kOfflineTag.size());
        name_fits = name.size() <= state.name.size();
        state.name.set(name);
        state.default_spec.set(dflt);
    } else {
        state.name.set(kDefaultName);
    }

    // The settings as they are, put back when the file does not read whole.
    const SettingsSnapshot snapshot;
    StatusCode open_status = name_fits ? 0 : kWinFilenameExcedRange;
    bool opened = false;
    const RunModeFlags& modes = run_mode_flags();
    if (name_fits && modes.no_goniometer != 0 && modes.no_detector != 0) {
        const std::string offline = offline_name(state.name.str());
        if (offline.size() <= state.name.size()) {
            CFG_OPEN(offline, state.default_spec.view(), "OLD", open_status);
            if (open_status == 0) {
                state.name.set(offline);
                opened = true;
            }
        }
    }
    if (name_fits && !opened) {
        CFG_OPEN(state.name.view(), state.default_spec.view(), "OLD", open_status);
        opened = open_status == 0;
    }

    if (!opened) {
        if (asked) {
            // A file asked for by name that cannot be opened changes
            // nothing: the settings, the name the next read takes and the
            // picture stay as they were, and the error says so (no default
            // parameters are used).
            const std::string tried = state.name.str();
            FixedText<256> full;
            IOPEN_TRANSLATE(tried, state.default_spec.view(), full.span());
            state = before;
            if (open_status == 0) open_status = kWinFileNotFound;
            // The file named whole, and a missing one where its path breaks off.
            const std::string whole = os_spec_whole_path(full.view());
            std::string words = err_file_words(open_status, whole);
            OsPath path;
            std::error_code ec;
            if (os_path_find_existing(full.view(), path) == 0 && path.kind == OsPathKind::file) {
                const auto st = std::filesystem::status(path.path, ec);
                if (!ec && std::filesystem::is_directory(st))
                    words = "is a directory";
                else if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st))
                    words = kOsNotRegularWords;
            }
            if (words.empty()) words = "cannot be opened";
            CMD_SET_ERROR(file_name_shown(whole, kPendingDetailLength));
            err_note_status_words(open_status, words + ": nothing read, no setting changed");
            status = open_status;
            return;
        }
        // The report's 256 characters hold the detail of the failed open, a
        // blank and this text: a long name gives way to what is said of it.
        constexpr std::string_view kCantOpen = "Can't open ";
        const auto detail = static_cast<std::size_t>(STR_LEN_NONBLANK(pending_error_text().view()));
        const std::size_t room = 255 - std::min<std::size_t>(detail, 255 - kCantOpen.size());
        std::string said = ". Using default parameters.";
        if (STR_INDEX_NOCASE(state.default_spec.view(), "$SYSTEM:") != 0)
            said += "\nSave the defaults with the command PROJECT /MAKEDEF";
        // The failed open's detail names the file whole and says why: the
        // text goes on after it as a sentence of its own, without naming the
        // file again.
        const std::string before(text_trim(pending_error_text().view()));
        if (!before.empty()) {
            err_set_pending_detail(before.ends_with(".") ? before : before + ".");
            MSG_REPORT_ERROR(-1, said.substr(2));
        } else {
            MSG_REPORT_ERROR(-1, std::string(kCantOpen) +
                                     file_name_said(state.name.str(), said, room - kCantOpen.size()));
        }
        status = CONFIGURE_APPLY();
        return;
    }

    FixedText<kFullNameField> opened_name;
    StatusCode inquired = 0;
    CFG_INQUIRE(opened_name.span(), inquired);
    // The file as opened, with its folder: the name given may be a bare
    // name in a default folder.
    show("Reading configuration from " + (inquired == 0 && !opened_name.str().empty() ? opened_name.str()
                                                                                       : state.name.str()));
    StatusCode result = 0;
    const CfgPair* failed = nullptr;
    bool read_failed = false;
    // A file that ends inside a record is cut short: refused before any
    // record is loaded (the loads open logs and read tables).
    const std::int64_t size = file_size(opened_name.view());
    const bool cut = size >= 0 && size % kCfgRecordBytes != 0;
    if (cut) {
        result = kWinHandleEof;
        read_failed = true;
    }
    for (const CfgPair& pair : cut ? std::span<const CfgPair>{} : std::span<const CfgPair>(kPairs)) {
        const StatusCode pair_status = pair.load();
        if (result == 0 && pair.row <= kCfgLastCountedRow && pair_status != 0) {
            result = pair_status;
            failed = &pair;
            read_failed = cfg_store_read_failed();
        }
        if (pair.row == kCfgTargetsAfterRow) read_targets();
    }
    StatusCode close_status = 0;
    CFG_CLOSE(close_status);
    if (result == 0) result = close_status;
    show(" ");
    if (result != 0) {
        // Nothing of a file that does not read whole is kept.  The file the
        // next save replaces is first kept beside itself; another file keeps
        // its place, and the next save goes where the last one went.
        snapshot.restore();
        const bool own = project || same_name(state.name.view(), before.name.view());
        const ConfigReadState tried = state;
        if (!own) state = before;
        report_unread(result, tried.name.view(), opened_name.view(), failed, read_failed, own,
                      !state.read_once);
    } else {
        state.read_once = true;
    }
    status = result;
}

}  // namespace

void CFG_READ_FILE(TextIn file, TextIn dflt, StatusCode& status) { read_file(file, dflt, false, status); }

std::string cfg_file_fault(TextIn file, TextIn dflt) {
    FixedText<kFullNameField> full;
    IOPEN_TRANSLATE(file, dflt, full.span());
    OsPath path;
    struct stat st {};
    if (os_path_find_existing(full.view(), path) != 0 || path.kind == OsPathKind::console ||
        ::stat(path.path.c_str(), &st) != 0)
        return "not found";
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (!S_ISREG(st.st_mode)) return "is " + std::string(kOsNotRegularWords);
    bool refused = false;
    std::FILE* f = os_open_read_stream(path.path, refused);
    if (f == nullptr) {
        const std::string words = err_errno_words(errno);
        return "cannot be read" + (words.empty() ? std::string() : ": " + words);
    }
    const auto size = static_cast<std::int64_t>(st.st_size);
    std::string cause;
    if (size == 0)
        cause = "is empty";
    else if (size % kCfgRecordBytes != 0)
        cause = "is damaged (truncated at byte " + std::to_string(size) + ")";
    else if (const std::string fault = layout_fault(f, size); !fault.empty())
        cause = "is damaged (" + fault + ")";
    std::fclose(f);
    return cause;
}

void cfg_read_asked_file(TextIn file, TextIn dflt, StatusCode& status) {
    read_file(file, dflt, true, status);
}

namespace {
bool g_entering_project = false;

void read_entering_project(TextIn file, TextIn dflt, StatusCode& status, bool own_file) {
    struct Entering {
        bool outer = std::exchange(g_entering_project, true);
        ~Entering() { g_entering_project = outer; }
    } entering;
    read_file(file, dflt, false, status, own_file);
}
}  // namespace

void cfg_read_project_file(TextIn file, TextIn dflt, StatusCode& status) {
    read_entering_project(file, dflt, status, true);
}

void cfg_read_loaded_project_file(TextIn file, TextIn dflt, StatusCode& status) {
    read_entering_project(file, dflt, status, false);
}

bool cfg_read_enters_project() { return g_entering_project; }

}  // namespace drav
