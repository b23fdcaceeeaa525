// Status words, their texts, the console traces and the debug level.
#include "support/err.h"

#include "os/clock.h"
#include "os/file.h"
#include "os/file_replace.h"
#include "os/oserror.h"
#include "os/path.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "support/console_sink.h"
#include "support/err_tables.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/lnm.h"
#include "support/recio.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr std::string_view kEndOfFileText = "File ends early (truncated)";
constexpr std::string_view kWntPrefix = "WNT Error Message #";
// Short name of the run-time library + " Error Message #": 19 characters.
constexpr std::string_view kRunTimePrefix = "RTL Error Message #";
// This prefix is 23 characters long; ERR_SYSTEM_TEXT pads it to 35 so that the numbers after it
// start in a fixed column.
constexpr std::string_view kUnknownPrefix = "Unknown Error Message #";

constexpr std::size_t kStatusTextField = 80;  // ERR_TEXT / ERR_REPORT work text
constexpr std::size_t kPrintLine = 132;       // ERR_PRINT line

// printf into a std::string.
template <typename... Args>
std::string format(const char* fmt, Args... args) {
    // snprintf returns the length the whole text would need, which may exceed what it wrote. The
    // result is therefore cut to 127 characters, and a formatting error gives an empty string.
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, fmt, args...);
    if (n < 0) return {};
    return std::string(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
}

// Pads but does not cut: 7 gives "007", 1234 stays "1234".
std::string three_digits(int n) { return format("%03d", n); }

// A fixed-point number in `width` columns; asterisks when it does not fit.
std::string fixed_field(double value, int width, int decimals) {
    return str_fixed(value, width, decimals);
}

// The bytes of one console line (see ERR_CONSOLE_LINE).
void append_console_line(std::string& out, TextIn text) {
    // The first character acts as carriage control. "+AB  " becomes "AB\r\n", the plus dropped and
    // no return sent first; "AB  " becomes "\rAB\r\n". Trailing blanks are dropped either way, and
    // an empty text still ends its line.
    if (!text.empty() && text[0] == '+') {
        TextIn rest = text.substr(1);
        out.append(rest.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(rest))));
    } else {
        out.push_back('\r');
        out.append(text.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(text))));
    }
    out.append("\r\n");
}

// ---- Time of day ----
double seconds_since_midnight() {
    // Local time, so the count starts again at each local midnight; 01:02:03.5 gives 3723.5.
    const CivilTime t = civil_time_local(clock_epoch_us());
    return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.microsecond / 1e6;
}

// While this is 0, ERR_ELAPSED_SECONDS gives the plain seconds since midnight. A float late in the
// day resolves steps of about 0.008 s.
std::atomic<float> g_time_zero{0.0f};

// ---- Debug levels ----
// Written at start-up and by DBG_SET_LEVEL on the main thread; read from any
// thread.  The mutex guards the first read and the flag with the level.
std::mutex g_debug_mutex;
std::atomic<int> g_debug_level{0};
// True until the first DBG_LEVEL call has read the level; err_reset sets it again so that the next
// call reads afresh.
std::atomic<bool> g_debug_unread{true};

// A second level with its own mutex and flag, served by dbg_level. It comes from the process
// environment, while the one above comes from a logical name, so the two can differ.
std::mutex g_plain_debug_mutex;
std::atomic<int> g_plain_debug_level{0};
std::atomic<bool> g_plain_debug_unread{true};

// Runs with g_debug_mutex held, so nothing called from here may come back to DBG_LEVEL: the mutex
// is not recursive. No translation, or a value the conversion marks as bad, means level 0.
int read_debug_level() {
    FixedText<32> value;
    StatusCode status = 0;
    LNM_TRANSLATE("TEKO$DBGLEVEL", value.span(), status);
    if (status != 0) return 0;
    std::int32_t level = 0;
    int bad_position = 0;
    STR_TO_INT_RADIX(value.view(), 10, level, bad_position);
    return bad_position == 0 ? level : 0;
}

int read_plain_debug_level() {
    char buffer[256];
    // Starts as a failure, so the buffer is read only after a lookup has set the status to 0. The
    // second spelling is tried only when the first one fails.
    StatusCode status = -1;
    OS_GETENV("TEKO$DBGLEVEL", buffer, sizeof buffer, status);
    if (status != 0) OS_GETENV("TEKO_DBGLEVEL", buffer, sizeof buffer, status);
    if (status != 0) return 0;
    // strtol takes the leading digits and ignores the rest: "3x" gives 3 and "abc" gives 0. The
    // clamp matters where long is wider than int: 5000000000 becomes 2147483647 instead of
    // wrapping.
    long v = std::strtol(buffer, nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// The detail waiting to be shown with a status. Neither this nor g_open_detail has a lock of its
// own, unlike the noted words below, so uses of them must not overlap between threads.
FixedText<kPendingDetailLength> g_pending_detail;
// The name the last failed open left as the detail (empty: none).
std::string g_open_detail;
// The open being noted failed for a missing folder (status 3).
bool g_folder_missing = false;

// The words noted for a status (err_note_status_words); any thread may note.
std::mutex g_words_mutex;
// Belongs together with g_words: both change under g_words_mutex. 0 means that no words are noted.
StatusCode g_words_status = 0;
std::string g_words;

void forget_status_words() {
    std::lock_guard<std::mutex> lock(g_words_mutex);
    g_words_status = 0;
    g_words.clear();
}

}  // namespace

// Hands out the live buffer. Clearing it through this reference leaves the noted status words in
// place; err_set_pending_detail with a blank text drops both.
FixedText<kPendingDetailLength>& err_pending_detail() { return g_pending_detail; }

void err_set_pending_detail(TextIn text) {
    g_pending_detail.set(text);
    if (text_trim(text).empty()) forget_status_words();
}

// One note is kept at a time, so a new one replaces the last even when its status differs.
void err_note_status_words(StatusCode status, std::string_view words) {
    std::lock_guard<std::mutex> lock(g_words_mutex);
    g_words_status = status;
    g_words.assign(words);
}

// Returns a copy made under the lock. The words are not used up: they come back for the same
// status until replaced or forgotten. Status 0 never matches, since it marks the empty note.
std::string err_status_words(StatusCode status) {
    std::lock_guard<std::mutex> lock(g_words_mutex);
    return status != 0 && status == g_words_status ? g_words : std::string();
}

namespace {

// The detail for a file: its name (a temporary written in place of a file
// stands for that file), what is wrong with it, and its end when the whole
// does not fit.  Empty for a blank name.
std::string file_detail(std::string_view full_name, std::string_view words, bool missing = false) {
    // A name relative to the working directory is said as the whole path
    // it was opened at.
    const std::string path = os_spec_whole_path(os_temp_target(text_trim(full_name)));
    // Callers take an empty result as "nothing to note" and leave the earlier detail alone.
    if (path.empty()) return path;
    // A folder given for a file is named as it was given.
    if (words == kFileNameNeededWords) return file_name_needed(path, kPendingDetailLength);
    // A version is said in words: this file system keeps none.
    std::string name = fspec_name_words(path);
    // Where a file that is not there was looked for.
    if (words == "not found" || words == "directory not found") words = {};
    // The order decides the wording: a missing path comes first, then a directory, then the
    // caller's words. So "read-only" noted for a directory is said as "is a directory".
    // g_folder_missing must be set before the call, as both callers do.
    if (words.empty() && missing) {
        name += ": ";
        name += err_missing_words(path, g_folder_missing);
    } else if (os_path_is_directory(path)) {
        // Whatever status the open or the read gave for it.
        name += " is a directory";
    } else if (!words.empty()) {
        name += ": ";
        name += words;
    }
    // The end of the text is kept because the reason stands there. Three dots and the last
    // kPendingDetailLength - 3 characters fill the field exactly.
    if (name.size() > kPendingDetailLength)
        name = "..." + name.substr(name.size() - (kPendingDetailLength - 3));
    return name;
}

}  // namespace

void err_note_open_failure(std::string_view full_name, std::string_view words) {
    // The status text of a failed open says "not found" or "access denied"
    // itself; it does not say that the file system is read-only or full.
    // What is missing is said where the path breaks off.
    const bool missing = words == "not found" || words == "directory not found";
    // Both facts about a missing path are taken from words before the next line may empty it.
    g_folder_missing = words == "directory not found";
    if (words != "read-only" && words != "disk full" && words != kFileNameNeededWords) words = {};
    const std::string detail = file_detail(full_name, words, missing);
    if (detail.empty()) return;
    g_pending_detail.set(detail);
    // Remembered so that err_note_open_success can tell whether the pending detail is still the
    // one this failure left.
    g_open_detail = detail;
}

// Unlike err_note_open_failure, passes on whatever words it is given, "access denied" included.
void err_note_file_failure(std::string_view full_name, std::string_view words) {
    g_folder_missing = words == "directory not found";
    const std::string detail =
        file_detail(full_name, words, words == "not found" || words == "directory not found");
    if (detail.empty()) return;
    g_pending_detail.set(detail);
    // With no open detail remembered, a later successful open does not remove this one.
    g_open_detail.clear();
}

void err_note_open_success() {
    if (g_open_detail.empty()) return;
    // Clears the detail only while it is still the failed open's own. A detail set since then by
    // someone else stays, and the remembered copy is dropped in both cases.
    if (text_trim(g_pending_detail.view()) == g_open_detail) g_pending_detail.clear();
    g_open_detail.clear();
}

// ---- Building and splitting statuses --------------------------------------------

StatusCode ERR_MAKE(int facility, int code, int /*severity*/, int /*reserved*/) {
    // Facility goes into the upper 16 bits and code into the lower 16: facility 2 and code 5 give
    // 0x00020005, 131077. The shift is done unsigned to avoid signed overflow, and bits of code
    // above 16 are masked off so that they cannot alter the facility.
    const auto status = static_cast<StatusCode>((static_cast<std::uint32_t>(facility) << 16) |
                                                (static_cast<std::uint32_t>(code) & 0xFFFFu));
    ERR_REPORT(status, "ERR_MAKE reported error.");
    return status;
}

// Takes code before facility, the reverse of ERR_MAKE, and so also writes ERR_MAKE's trace.
StatusCode ERR_STATUS(int code, int facility) { return ERR_MAKE(facility, code, 2, 0); }

void ERR_SPLIT(StatusCode status, int& facility, int& code, int& severity, int& reserved) {
    // Undoes ERR_MAKE: 131077 gives facility 2 and code 5. Severity and reserved are not stored in
    // a status, so they come back as the constants 2 and 0.
    const auto u = static_cast<std::uint32_t>(status);
    facility = static_cast<int>(u >> 16);
    code = static_cast<int>(u & 0xFFFFu);
    severity = 2;
    reserved = 0;
}

void ERR_DECODE(StatusCode status, int base, int& code, int& facility) {
    int severity = 0;
    int reserved = 0;
    ERR_SPLIT(status, facility, code, severity, reserved);
    // code becomes relative to base: with base 100, a stored code of 105 gives 5, and one below
    // base gives a negative number.
    code -= base;
}

StatusCode ERR_IOSTAT(int iostat) {
    if (iostat == 0) return 0;
    // The trace shows the raw iostat, not the status returned below.
    ERR_REPORT(iostat, "ERR_IOSTAT reported error.");
    // Negative values become 599, which ERR_SYSTEM_TEXT words as an early end of file. 1 to 999
    // move up by 2000, so 29 becomes 2029; from 1000 on the value is returned as it is.
    if (iostat < 0) return 599;
    if (iostat <= 999) return 2000 + iostat;
    return iostat;
}

// Tests the raw end-of-file value only: the 599 that ERR_IOSTAT makes of it gives 0.
int ERR_IS_EOF(StatusCode status) { return status == -1 ? 1 : 0; }

// ---- Texts ---------------------------------------------------------------------

void ERR_SYSTEM_TEXT(StatusCode status, TextOut text) {
    // The branches go from special to general. 599 must be tested before the range 181 to 1900,
    // which contains it, and that range serves only the numbers the name table does not reach.
    // What no branch claims, such as 2000 or a negative status other than -1, ends as an unknown
    // message.
    text_blank(text);
    std::string s;
    if (status == 0) {
        return;
    } else if (status == -1 || status == 599) {
        s = kEndOfFileText;
    } else if (status >= 1 && status <= err_tables::kWindowsNames) {
        // Number and name together: status 5 gives "005 " and its name.
        s = three_digits(status) + " " + std::string(err_tables::windows_name(status));
    } else if (status >= 181 && status <= 1900) {
        s = std::string(kWntPrefix) + format(" %5d", status);
    } else if (status >= 2001 && status <= 2000 + err_tables::kRunTimeMessages) {
        const int n = status - 2000;
        s = three_digits(n);
        std::string_view message = err_tables::run_time_message(n);
        if (!message.empty()) s += " " + std::string(message);
    } else if (status >= 2000 + err_tables::kRunTimeMessages + 1 && status <= 2759) {
        const int n = status - 2000;
        s = std::string(kRunTimePrefix) + format("  %11d %8X", n, static_cast<unsigned>(n));
    } else {
        s = std::string(kUnknownPrefix);
        s.resize(35, ' ');
        s += format(" %11d %8X", status, static_cast<std::uint32_t>(status));
    }
    text_set(text, s);
}

void ERR_TEXT(StatusCode status, TextOut text) {
    // The program's own codes are looked up only above 255, and there they win over the system
    // text for the same number. The first slot that matches is used.
    if (status > 255) {
        for (int slot = 0; slot < err_tables::kOwnCodeSlots; ++slot) {
            const err_tables::OwnCode own = err_tables::own_code(slot);
            if (own.code == status) {
                FixedText<kStatusTextField> t(own.text);
                text_set(text, t.view());
                return;
            }
        }
    }
    ERR_SYSTEM_TEXT(status, text);
}

// ---- Console -------------------------------------------------------------------

void ERR_CONSOLE_LINE(TextIn text) {
    std::string bytes;
    append_console_line(bytes, text);
    console_write(bytes);
}

void ERR_PRINT(StatusCode status, TextIn text) {
    if (status == 0) return;
    // For -1 the text is printed alone, so a leading "+" in it still works as carriage control. In
    // the other case the line begins with the status text and a "+" in text is printed as an
    // ordinary character.
    if (status == -1) {
        ERR_CONSOLE_LINE(text);
        return;
    }
    FixedText<kStatusTextField> status_text;
    ERR_TEXT(status, status_text.span());
    std::string line(text_trim(status_text.view()));
    if (STR_LEN_NONBLANK(text) != 0) {
        line += ": ";
        line += text;
    }
    if (line.size() > kPrintLine) line.resize(kPrintLine);
    ERR_CONSOLE_LINE(line);
}

void ERR_REPORT(StatusCode status, TextIn text) {
    // Nothing is formatted or written below level 1, so the status builders that call this stay
    // silent by default.
    if (DBG_LEVEL() < 1) return;
    // The parts take 29 + 21 + 13 + 15 = 78 columns, which fits the 80 of the field.
    std::string first = " Error number (decimal,hex): " +
                        format("%11d%10X", status, static_cast<std::uint32_t>(status)) +
                        "   at (sec): " + fixed_field(ERR_ELAPSED_SECONDS(), 15, 3);
    if (first.size() > kStatusTextField) first.resize(kStatusTextField);
    FixedText<kStatusTextField> status_text;
    // Uses the system text, not ERR_TEXT, so the program's own codes appear here without their own
    // wording.
    ERR_SYSTEM_TEXT(status, status_text.span());
    // One write, so that the three lines stay together whatever thread reports.
    std::string bytes;
    append_console_line(bytes, first);
    append_console_line(bytes, text);
    append_console_line(bytes, status_text.view());
    console_write(bytes);
}

float ERR_ELAPSED_SECONDS() {
    return static_cast<float>(seconds_since_midnight() - static_cast<double>(g_time_zero.load()));
}

void ERR_SET_TIME_ZERO() { g_time_zero.store(static_cast<float>(seconds_since_midnight())); }

// ---- Debug level -----------------------------------------------------------------

int DBG_LEVEL() {
    // Once the level is read, calls take no lock. The acquire here pairs with the release store
    // below: a thread that sees the flag false also sees the level. The second test under the lock
    // keeps two threads that arrive together from both reading it.
    if (g_debug_unread.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(g_debug_mutex);
        if (g_debug_unread.load(std::memory_order_relaxed)) {
            g_debug_level.store(read_debug_level(), std::memory_order_relaxed);
            g_debug_unread.store(false, std::memory_order_release);
        }
    }
    return g_debug_level.load(std::memory_order_relaxed);
}

int DBG_SET_LEVEL(int level) {
    std::lock_guard<std::mutex> lock(g_debug_mutex);
    const int previous =
        g_debug_unread.load(std::memory_order_relaxed) ? -1 : g_debug_level.load(std::memory_order_relaxed);
    g_debug_level.store(level, std::memory_order_relaxed);
    return previous;
}

int dbg_level() {
    // Same scheme as DBG_LEVEL on the separate plain level; DBG_SET_LEVEL does not touch it.
    if (g_plain_debug_unread.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(g_plain_debug_mutex);
        if (g_plain_debug_unread.load(std::memory_order_relaxed)) {
            g_plain_debug_level.store(read_plain_debug_level(), std::memory_order_relaxed);
            g_plain_debug_unread.store(false, std::memory_order_release);
        }
    }
    return g_plain_debug_level.load(std::memory_order_relaxed);
}

// ---- Language ---------------------------------------------------------------------

void ENV_LANGUAGE(TextOut name) {
    StatusCode status = 0;
    LNM_TRANSLATE("TEKO$LANGUAGE", name, status);
    // Only a failed translation gives the default. A translation that succeeds with a blank value
    // stays blank, and lang_read_walk treats that like English.
    if (status != 0) text_set(name, "ENGLISH");
}

namespace detail {

StatusCode lang_read_walk(TextIn file, int count, LangStore store, void* context) {
    constexpr std::size_t kLanguageField = 12;
    constexpr std::size_t kLineField = 128;
    FixedText<kLanguageField> language;
    ENV_LANGUAGE(language.span());
    // English or no language needs no file: store is never called and the caller's texts stay as
    // they are. Only the first 7 characters count, so a longer name beginning with ENGLISH also
    // ends here.
    if (STR_LEN_NONBLANK(language.view()) == 0 ||
        STR_COMPARE_NOCASE(language.view().substr(0, 7), "ENGLISH", 7) == 0)
        return 0;

    StatusCode open_status = 0;
    const std::int32_t unit =
        IOPEN(file, "ZUBR$SYSTEM:", "OLD", "SEQUENTIAL", "FORMATTED", 0, 0, open_status);
    FixedText<kLineField> line;
    int iostat = 0;
    // The section starts at the line that holds the language name.
    for (;;) {
        line.clear();
        iostat = rio_read_line(unit, line.span());
        if (iostat != 0) break;
        // The first 12 columns are compared with the blank-padded name, ignoring case. For GERMAN,
        // a line "German" starts the section and "GERMANY" does not. When no line matches, the
        // loop ends on a read status and the next loop is skipped.
        if (STR_COMPARE_NOCASE(line.view().substr(0, kLanguageField), language.view(),
                               static_cast<int>(kLanguageField)) == 0)
            break;
    }
    // i counts lines of the section, not texts found: a line without a complete quoted pair is
    // skipped but still uses up its index, so later texts keep their places.
    for (int i = 0; iostat == 0 && i < count; ++i) {
        // Blank first: a failed read leaves no text of the line before.
        line.clear();
        iostat = rio_read_line(unit, line.span());
        const TextIn t = line.view();
        const std::size_t q1 = t.find('"');
        const std::size_t q2 = q1 == TextIn::npos ? q1 : t.find('"', q1 + 1);
        if (q2 == TextIn::npos) continue;
        // For a line "Stop" "Halt" with both words quoted, the quotes stand at 0, 5, 7 and 12:
        // Stop is stored as text 0 and Halt as text 1. An empty pair of quotes stores nothing, so
        // the caller's earlier text remains.
        if (q2 > q1 + 1) store(context, 0, i, t.substr(q1 + 1, q2 - q1 - 1));
        const std::size_t q3 = t.find('"', q2 + 1);
        const std::size_t q4 = q3 == TextIn::npos ? q3 : t.find('"', q3 + 1);
        if (q4 != TextIn::npos && q4 > q3 + 1) store(context, 1, i, t.substr(q3 + 1, q4 - q3 - 1));
    }
    StatusCode close_status = 0;
    IOPEN_CLOSE(unit, close_status);
    // The unit is closed on every path that opened it, and a read failure takes precedence over
    // the close status. A file that ends inside the section therefore returns 599, with the texts
    // before that point already stored.
    return iostat != 0 ? ERR_IOSTAT(iostat) : close_status;
}

}  // namespace detail

StatusCode LANG_READ_MESSAGES(TextIn file, int count, TextOut base_texts, std::size_t base_width,
                              TextOut translated_texts, std::size_t translated_width) {
    // Carries both arrays through the void pointer, because a lambda without captures is what
    // converts to a plain function pointer. It lives on this stack frame, which outlasts the walk.
    struct Arrays {
        TextOut base;
        std::size_t base_width;
        TextOut translated;
        std::size_t translated_width;
    } arrays{base_texts, base_width, translated_texts, translated_width};
    return detail::lang_read_walk(
        file, count,
        [](void* context, int which, int index, TextIn text) {
            auto* a = static_cast<Arrays*>(context);
            TextOut all = which == 0 ? a->base : a->translated;
            const std::size_t width = which == 0 ? a->base_width : a->translated_width;
            const auto i = static_cast<std::size_t>(index);
            // Testing width first avoids a division by zero. Indexes beyond the whole fields are
            // ignored: 200 characters at width 40 take indexes 0 to 4, and index 2 fills positions
            // 80 to 119.
            if (width == 0 || i >= all.size() / width) return;
            text_set(all.subspan(i * width, width), text);
        },
        &arrays);
}

// ---- Tests ----------------------------------------------------------------------

void err_reset() {
    {
        // Each mutex has its own block, so the two are never held together and no lock order
        // arises.
        std::lock_guard<std::mutex> lock(g_debug_mutex);
        g_debug_level.store(0);
        g_debug_unread.store(true);
    }
    {
        std::lock_guard<std::mutex> lock(g_plain_debug_mutex);
        g_plain_debug_level.store(0);
        g_plain_debug_unread.store(true);
    }
    g_time_zero.store(0.0f);
    g_pending_detail.clear();
    g_open_detail.clear();
    forget_status_words();
}

std::string err_file_words(StatusCode status) {
    // Takes Windows numbers as well as the 2000-based statuses from ERR_IOSTAT, so 2 and 2029 read
    // the same. An empty result means there are no words for the status, and callers then choose
    // their own fallback.
    switch (status) {
        case 2: return "not found";
        case 3: return "directory not found";
        case 5: return "access denied";
        case 19: return "read-only";
        case 39:
        case 112: return "disk full";
        case 38:
        case 599: return "truncated";
        case 110: return "cannot be opened";
        case 123: return std::string(kFileNameNeededWords);
        case 132: return "cannot be read in place (not a regular file)";
        case 2029: return "not found";
        case 2009: return "access denied";
        case 2038: return "write failed";
        case 2039: return "read failed";
        default: return {};
    }
}

std::string err_missing_words(std::string_view path, bool folder_missing) {
    const OsMissingPart missing = os_path_missing_part(path);
    // A path that cannot be looked at (a logical name without a value)
    // keeps what its status said.
    if (missing.name.empty()) return folder_missing ? "directory not found" : "not found";
    if (missing.not_folder) return missing.name + " is a file, not a folder";
    return "folder " + missing.name + " does not exist";
}

bool err_says_missing(std::string_view text) {
    text = text_trim(text);
    // These endings mirror what err_file_words and err_missing_words produce; a change of wording
    // there has to be made here too.
    return text.ends_with(": not found") || text.ends_with(": directory not found") ||
           text.ends_with(" does not exist") || text.ends_with(", not a folder");
}

std::string err_file_words(StatusCode status, std::string_view path) {
    // Only the "missing" statuses look at the path, to say which part is absent. The others, and a
    // blank path, use the fixed words.
    if ((status == 2 || status == 3 || status == 2029) && !text_trim(path).empty())
        return err_missing_words(text_trim(path), status == 3);
    return err_file_words(status);
}

std::string err_file_detail(std::string_view name, StatusCode status) {
    return err_file_detail(name, status, kPendingDetailLength);
}

std::string err_file_detail(std::string_view name, StatusCode status, std::size_t width) {
    const std::string text(text_trim(name));
    // The checks run in order of precedence: a directory outranks whatever the status says, and
    // words noted by err_note_status_words outrank the general ones. Status 0 adds no words.
    if (status != 0 && !text.empty() && os_path_is_directory(text))
        return file_name_said(text, " is a directory", width);
    if (status == kWinInvalidName && os_spec_names_no_file(text)) return file_name_needed(text, width);
    std::string words = err_status_words(status);  // a reader's own words first
    // A name that already ends in its own explanation, such as "a.dat: not found", is shown
    // unchanged so that the reason is not said twice.
    if (words.empty() && err_says_missing(text)) return file_name_shown(text, width);
    if (words.empty()) words = err_file_words(status, text);
    if (words.empty()) return file_name_shown(text, width);
    // Words beginning with "is " continue the sentence after a blank; others follow a colon, as in
    // "a.dat: access denied".
    return file_name_said(text, (words.starts_with("is ") ? " " : ": ") + words, width);
}

std::string err_errno_words(int err) {
    if (err == 0) return {};
    // The errno is translated as that of a write without a path, so the result is general wording,
    // or empty when the status has none.
    return err_file_words(os_error(err, OsOp::Write, {}));
}

std::string err_open_failure_said(const std::string& name, bool refused, int err) {
    // A directory is reported first, whatever refused and err say. refused then makes err
    // irrelevant, and an error without words falls back to "cannot be opened".
    if (os_path_is_directory(name)) return name + " is a directory";
    std::string words = refused ? std::string(kOsNotRegularWords) : err_errno_words(err);
    if (words == "not found" || words == "directory not found")
        words = err_missing_words(name, words == "directory not found");
    return words.empty() ? name + " cannot be opened" : name + ": " + words;
}

}  // namespace drav
