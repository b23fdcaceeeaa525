#include "shell/log.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "os/file_replace.h"
#include "os/path.h"
#include "shell/main_state.h"
#include "shell/net.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/recio.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/errtext.h"

namespace drav {

namespace {

constexpr std::size_t kLineMax = 256;
constexpr std::int32_t kLogRecordLength = 132;

void init_record(LogRecord& r, std::string_view label, std::string_view prompt,
                 std::string_view name, std::string_view dflt) {
    r = LogRecord{};
    r.default_spec.set(dflt);
    auto& p = r.params;
    p.names[0].set("$1");
    p.names[1].set("/APPEND");
    p.labels[0].set(label);
    p.labels[1].set("Append (Y/N) ?");
    p.prompts[0].set(prompt);
    p.prompts[1].set("Enter Y to append to the file if it exists, N for new file");
    p.types[0] = 4;
    p.types[1] = 1;
    p.flags[0] = 1;
    p.flags[1] = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        p.minima[i] = 0.0f;
        p.maxima[i] = 1.0f;
    }
    p.values[0].set(name);
    p.values[1].set("Y");
    p.numbers[1] = 1.0f;
    p.values[2].set("N");
}

LogRecord make_log_record() {
    LogRecord r;
    init_record(r, "Log filename", "Enter name of file to receive log output", "frame._lg",
                "*._lg");
    return r;
}

LogRecord make_script_record() {
    LogRecord r;
    init_record(r, "Script filename", "Enter name of file to receive script output",
                "frame.slm", "*.slm");
    return r;
}

LogRecord g_log = make_log_record();
LogRecord g_script = make_script_record();
LogServices g_services;
bool g_services_set = false;

// The text without trailing blanks, at least one character.
std::string_view significant(TextIn text) {
    std::string_view t = text_trim(text);
    return t.empty() ? std::string_view(" ") : t;
}

bool is_on(const LogRecord& r) { return r.on != 0 && r.unit > 0; }

StatusCode record_close(LogRecord& r) {
    if (r.unit <= 0) {
        r.unit = -1;
        return 0;
    }
    StatusCode status = 0;
    IOPEN_CLOSE(r.unit, status);
    r.unit = -1;
    r.status = status;
    return status;
}

// Put an empty file in place of target through a temporary beside it:
// 0, or the failure's status with target as it was.
StatusCode new_empty_file(TextIn target) {
    FixedText<256> temporary;
    if (const int err = os_temp_spec_beside(target, temporary.span()); err != 0) return err;
    StatusCode status = 0;
    const std::int32_t unit =
        IOPEN(temporary.view(), " ", "NEW", "SEQUENTIAL", "FORMATTED", 0, 0, status);
    if (unit < 0) return status != 0 ? status : ERR_IOSTAT(kIoFileNameError);
    IOPEN_CLOSE(unit, status);
    if (status == 0) status = os_replace_file(temporary.view(), target);
    if (status != 0) os_delete_file(temporary.view());
    return status;
}

// The first folder on the way to the file target names that does not exist
// ("" when the file's folder is there).
std::string missing_folder(TextIn target) {
    OsPath path;
    if (os_path_find_existing(target, path) != 0 || path.kind != OsPathKind::file) return {};
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(path.path, ec).parent_path();
    std::string missing;
    while (!ec && !dir.empty() && !std::filesystem::exists(dir, ec)) {
        missing = dir.string();
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return missing;
}

StatusCode record_open(LogRecord& r, TextIn name, TextIn default_spec, std::int32_t append) {
    r.status = 0;
    if (r.unit > 0) record_close(r);
    StatusCode iostat = 0;
    // A new log replaces the old one only once it exists: it is made empty
    // beside the old one and renamed over it, so that a failure keeps the
    // old log.  The log is then appended to as it goes.
    FixedText<256> target;
    IOPEN_TRANSLATE(name, default_spec, target.span());
    const bool replacing = append == 0 && os_spec_is_plain_file(target.view());
    if (replacing) iostat = new_empty_file(target.view());
    const std::int32_t unit =
        iostat != 0 ? -1
        : replacing ? IOPEN(target.view(), " ", "UNKNOWN", "APPEND", "FORMATTED", kLogRecordLength, 0,
                            iostat)
                    : IOPEN(name, default_spec, append != 0 ? "UNKNOWN" : "NEW",
                            append != 0 ? "APPEND" : "SEQUENTIAL", "FORMATTED", kLogRecordLength, 0,
                            iostat);
    // A file in a folder that is not there: the report names the folder
    // (the detail alone, status -1).
    if (unit <= 0) {
        if (std::string folder = missing_folder(target.view()); !folder.empty()) {
            constexpr std::string_view kHead = "Folder ";
            constexpr std::string_view kTail = " does not exist";
            const std::size_t room = kPendingDetailLength - kHead.size() - kTail.size();
            if (folder.size() > room) folder = "..." + folder.substr(folder.size() - (room - 3));
            err_set_pending_detail(std::string(kHead) + folder + std::string(kTail));
            iostat = -1;
        }
    }
    r.file_name.set(name);
    r.unit = unit > 0 ? unit : -1;
    r.on = (unit > 0 && iostat == 0) ? 1 : 0;
    r.status = iostat;
    r.failure_reported = false;
    return iostat;
}

// A write (or the flush after a command) that failed: the file is closed,
// so that nothing more is written to it, and the failure is reported once,
// in plain words, on the message line and the standard error; an unattended
// run then ends with status 1.  err is the errno of the failure.
void record_failed(LogRecord& r, int iostat, int err, std::string_view what) {
    r.status = iostat < 0 ? 599 : 2000 + iostat;
    if (r.failure_reported) return;
    r.failure_reported = true;
    std::string cause = err == EIO ? "input/output error" : err_errno_words(err);
    if (cause.empty()) cause = "write failed";
    const StatusCode status = r.status;
    const FixedText<kPendingDetailLength> detail = err_pending_detail();
    record_close(r);
    r.on = 0;
    r.status = status;
    const std::string text = std::string(what) + " " + r.file_name.str() + ": " + cause + "; " +
                             (&r == &g_log ? "logging" : "recording") + " stopped";
    // Said on its own, without the detail of the command being logged.
    err_pending_detail().clear();
    MSG_REPORT_ERROR(-1, text);
    err_pending_detail() = detail;
    main_program_state().run_failed = true;
}

// Write one line; a failure closes the file and is reported.  The log's
// own failure never becomes the detail of the command being logged.
void record_write(LogRecord& r, std::string_view line, std::string_view what) {
    const FixedText<kPendingDetailLength> detail = err_pending_detail();
    errno = 0;
    const int iostat = rio_write_line(r.unit, significant(line));
    const int err = errno;
    err_pending_detail() = detail;
    if (iostat != 0) record_failed(r, iostat, err, what);
}

}  // namespace

ParamBlock LogRecord::block() {
    ParamBlock b = params.block_with_whole_names();
    b.n = 2;
    return b;
}

LogRecord& log_file_record() { return g_log; }
LogRecord& log_script_record() { return g_script; }

void log_reset() {
    record_close(g_log);
    record_close(g_script);
    g_log = make_log_record();
    g_script = make_script_record();
}

LogServices& log_services() {
    if (!g_services_set) log_services_reset();
    return g_services;
}

void log_services_reset() {
    g_services.net_is_connected = [] { return NET_IS_CONNECTED(); };
    g_services.net_send_line = [](std::int32_t length, TextIn text) {
        return NET_SEND_LINE(length, text);
    };
    g_services_set = true;
}

bool LOG_IS_ON() { return is_on(g_log); }

bool LOG_ACTIVE() { return LOG_IS_ON() || log_services().net_is_connected() != 0; }

namespace detail {
std::string log_dated_line(TextIn text) {
    FixedText<11> date;
    FixedText<13> time;
    TIME_DATE_STRING(0, 0, 0, date.span());
    TIME_CLOCK_STRING(-1, 0, 0, time.span());
    std::string line = "!";
    line.append(date.view());
    line.append(time.view());
    line.append(significant(text));
    if (line.size() > kLineMax) line.resize(kLineMax);
    return line;
}
}  // namespace detail

StatusCode LOG_WRITE(TextIn text, std::int32_t with_date) {
    // One line a record: a message's own line breaks as blanks, other
    // control characters (of a file name, say) as "\xNN": raw, they would
    // act on a terminal that shows the log.
    const std::string line = str_one_line(
        with_date != 0 ? detail::log_dated_line(text) : std::string(significant(text)));
    if (is_on(g_log)) record_write(g_log, line, "Log file");
    LogServices& s = log_services();
    if (s.net_is_connected() != 0) {
        const std::string_view sent = text_trim(line);
        s.net_send_line(static_cast<std::int32_t>(sent.size()), sent);
    }
    return 0;
}

StatusCode LOG_OPEN(TextIn name, TextIn default_spec, std::int32_t append) {
    return record_open(g_log, name, default_spec, append);
}

StatusCode LOG_CLOSE() { return record_close(g_log); }

bool LOG_SCRIPT_IS_ON() { return is_on(g_script); }

StatusCode LOG_SCRIPT_WRITE(TextIn text) {
    if (is_on(g_script)) record_write(g_script, text, "Script recording");
    return 0;
}

StatusCode LOG_SCRIPT_OPEN(TextIn name, TextIn default_spec, std::int32_t append) {
    return record_open(g_script, name, default_spec, append);
}

StatusCode LOG_SCRIPT_CLOSE() { return record_close(g_script); }

void LOG_FLUSH() {
    for (LogRecord* r : {&g_log, &g_script}) {
        if (r->unit <= 0) continue;
        const FixedText<kPendingDetailLength> detail = err_pending_detail();
        errno = 0;
        const int iostat = rio_flush(r->unit);
        const int err = errno;
        err_pending_detail() = detail;
        if (iostat != 0) record_failed(*r, iostat, err, r == &g_log ? "Log file" : "Script recording");
    }
}

}  // namespace drav
