// Record I/O on numbered units.
#include "support/recio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "os/file.h"
#include "os/path.h"
#include "support/console_sink.h"
#include "support/err.h"
#include "support/str.h"

namespace drav {

namespace {

// Keeps a table of numbered units and moves lines, length-marked records, plain bytes or
// fixed-size direct records through them. rio_open checks the keywords, opens the file and stores
// a Unit; a transfer then fetches it by number and refuses one whose access or form does not suit.
// Sequential and append units use a C stream, direct units a bare descriptor, and the console
// stdin and console_write. Unit::last ties the stream calls together: prepare_read and
// prepare_write use it to see a change of direction, and positioning calls reset it. Results are
// iostat codes, 0 for success.
enum class Status { old_file, new_file, unknown };
enum class Access { sequential, direct, append };
enum class Form { formatted, unformatted, binary };
enum class LastOp { none, read, write };

// A line read for list-directed input is kept up to this many characters.
constexpr std::size_t kListLineLimit = 65536;

// A default Unit is a closed one. An open unit that is not the console holds either fd or file,
// never both. There is no destructor that closes them, so close_unit must run before an open entry
// is overwritten.
struct Unit {
    bool open = false;
    Access access = Access::sequential;
    Form form = Form::formatted;
    int recl = 0;
    bool console = false;  // CON: writes to the console sink, reads stdin
    bool regular = false;  // an ordinary file: may be cut and deleted
    std::string path;
    int fd = -1;               // direct units
    std::FILE* file = nullptr;  // sequential and append units
    LastOp last = LastOp::none;
};

// The index is the unit number itself, so a number must pass valid() before it is used here.
std::array<Unit, kUnitLast + 1> g_units;

// errno of the last rio_open that failed in a system call (0: none).
int g_open_errno = 0;

// Only a to z are changed, whatever the locale. A blank word comes out empty, which rio_open takes
// as the default.
std::string upper_trimmed(TextIn t) {
    std::string s(t.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(t))));
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

bool valid(int unit) { return unit >= kUnitFirst && unit <= kUnitLast; }

// The open unit, or the iostat that says why there is none.
int get_unit(int unit, Unit*& u) {
    // An invalid number leaves u as it was; a valid but closed unit sets u and still returns an
    // error, so callers must test the result first.
    if (!valid(unit)) return kIoInvalidUnit;
    u = &g_units[static_cast<std::size_t>(unit)];
    return u->open ? 0 : kIoUnitNotConnected;
}

bool sequential(const Unit& u) { return u.access != Access::direct; }

// Several errno values share one iostat, so the exact cause is lost here; rio_open keeps it in
// g_open_errno.
int open_errno_to_iostat(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return kIoFileNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return kIoPermissionDenied;
        case EEXIST:
            return kIoCannotOverwrite;
        case ENAMETOOLONG:
            return kIoFileNameError;
        case ENXIO:
        case ENODEV:
            return kIoNoSuchDevice;
        case ENOMEM:
            return kIoNoMemory;
        default:
            return kIoOpenFailure;
    }
}

// Only a refusal of rights can turn out differently with less access; for other errors a second
// try is not made.
bool retry_with_less_access(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// open(2) for reading and writing; for an existing file that refuses that,
// for reading, else for writing.
int open_any_access(const char* path, int extra) {
    extra |= O_NONBLOCK;  // a pipe must not hold the open (refused after it)
    (void)os_take_not_regular();
    int fd = ::open(path, O_RDWR | O_CLOEXEC | extra, 0666);
    // An O_EXCL open is not retried: the retries below carry neither O_CREAT nor O_EXCL and would
    // accept a file that already exists.
    if (fd >= 0 || !retry_with_less_access(errno) || (extra & O_EXCL) != 0) return fd;
    const int err = errno;
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) return fd;
    fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    // The first errno is put back, so the caller learns why opening for both reading and writing
    // failed, not why the last fallback did.
    if (fd < 0) errno = err;
    return fd;
}

// Before a read: after writing, the stream must be positioned again.
void prepare_read(Unit& u) {
    // The C library requires a flush or a positioning call between writing and reading on one
    // stream. A seek by 0 does that without moving; a pipe cannot seek, so it is flushed.
    if (u.last == LastOp::write && u.file != nullptr) {
        if (u.regular) {
            std::fseek(u.file, 0, SEEK_CUR);
        } else {
            std::fflush(u.file);
        }
    }
    u.last = LastOp::read;
}

// A failed write or close of the unit's file: the report of the failure
// names the file and says why (from errno, still that of the failed call).
int file_failed(const Unit& u, int iostat) {
    // Taken before anything else, because the calls below may change errno.
    const int err = errno;
    if (!u.console && !u.path.empty()) {
        const std::string words = err_errno_words(err);
        err_note_file_failure(u.path, words);
        // The status the caller reports says the same, never its code.
        if (!words.empty()) err_note_status_words(ERR_IOSTAT(iostat), words);
    }
    errno = err;  // for the callers that say more
    return iostat;
}

// Before a write: the first write after opening, reading or positioning cuts
// the file at the current position, so that the written record is the last.
int prepare_write(Unit& u) {
    // Devices and pipes have no position: they are written as they come.
    if (u.last == LastOp::write || u.file == nullptr || !u.regular) {
        u.last = LastOp::write;
        return 0;
    }
    // Seeking to the position just asked for drops what the stream read ahead, and it is the call
    // C requires between reading and writing. It also brings the descriptor to the place where the
    // cut is made.
    const off_t at = ::ftello(u.file);
    if (at < 0 || ::fseeko(u.file, at, SEEK_SET) != 0) return file_failed(u, kIoWriteError);
    // With lines "a", "b" and "c" of 2 bytes each, a write after reading the first finds position
    // 2, cuts there and leaves "a" and the new line. A write straight after opening an existing
    // file without append cuts at 0. Binary units are not cut, so their bytes can be overwritten
    // in place.
    if (u.form != Form::binary && ::ftruncate(::fileno(u.file), at) != 0)
        return file_failed(u, kIoWriteError);
    u.last = LastOp::write;
    return 0;
}

// An empty write succeeds without touching data, which may then be null. The stream buffers, so a
// full disk may show only in a later put, flush or close.
int put(Unit& u, const void* data, std::size_t n) {
    if (n == 0) return 0;
    return std::fwrite(data, 1, n, u.file) == n ? 0 : file_failed(u, kIoWriteError);
}

// The check shared by the transfers of one kind.
int formatted_sequential(int unit, Unit*& u) {
    // The console is let through here, unlike in the checks for unformatted and binary units, so
    // callers must handle a null u->file.
    if (int e = get_unit(unit, u); e != 0) return e;
    if (!sequential(*u) || u->form != Form::formatted) return kIoMixedAccess;
    return 0;
}

// Read one line into out (at most limit characters kept, the rest of the
// line consumed).  -1 at the end of the file with nothing read.
int read_raw_line(Unit& u, std::string& out, std::size_t limit) {
    std::FILE* f = u.console ? stdin : u.file;
    if (!u.console) prepare_read(u);
    // The first line of a file: a byte-order mark before it is skipped.
    if (!u.console && u.regular && ::ftello(f) == 0) {
        char head[kUtf8ByteOrderMark.size()];
        const std::size_t got = std::fread(head, 1, sizeof head, f);
        // Without a mark the bytes just read belong to the line, so the stream goes back to 0. The
        // seek also clears the end-of-file flag that a file shorter than the mark has set.
        if (str_byte_order_mark({head, got}) == 0 && ::fseeko(f, 0, SEEK_SET) != 0) return kIoReadError;
    }
    out.clear();
    // Tells an empty line from the end of the file: a last line without a line feed still returns
    // 0, and the next call returns kIoEndOfFile.
    bool any = false;
    // A carriage return is held back until the next byte is known. Before a line feed or the end
    // of the file it is dropped; otherwise it is stored first, so CR CR LF leaves one CR and "a",
    // CR, "b" keeps all three characters.
    bool pending_cr = false;
    std::size_t taken = 0;
    int c;
    while ((c = std::getc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Dropped characters count too, so a file without line feeds is not read through to its
        // end. The line feed itself is not counted, and after the error the stream stands inside
        // the line.
        if (++taken > kIoLineByteLimit && !u.console) {
            err_note_file_failure(u.path, "a line longer than " +
                                              std::to_string(kIoLineByteLimit) + " bytes");
            return kIoRecordTooLong;
        }
        if (pending_cr && out.size() < limit) out.push_back('\r');
        pending_cr = false;
        if (c == '\r') {
            pending_cr = true;
            continue;
        }
        if (out.size() < limit) out.push_back(static_cast<char>(c));
    }
    // The flags are cleared here and below so that a later call tries the stream again, for
    // instance when the file has grown or the console has more input.
    if (std::ferror(f)) {
        std::clearerr(f);
        return kIoReadError;
    }
    if (!any) {
        std::clearerr(f);
        return kIoEndOfFile;
    }
    return 0;
}

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// A whole token as a decimal 32-bit integer.
bool parse_int(std::string_view t, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        // One more than INT32_MAX is let through because the sign is applied later: -2147483648 is
        // accepted, while 2147483648 fails the range test below. Testing after each digit also
        // keeps v from overflowing.
        if (v > static_cast<long long>(INT32_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

// Fills values from as many lines as it takes; blank lines are passed over. The rest of the last
// line is lost, since the next call starts on a new one. On an error the values already converted
// stay, and an empty span reads no line at all.
template <typename T, typename Convert>
int read_list(int unit, std::span<T> values, Convert convert) {
    Unit* u = nullptr;
    if (int e = formatted_sequential(unit, u); e != 0) return e;
    std::size_t index = 0;
    std::string line;
    while (index < values.size()) {
        if (int e = read_raw_line(*u, line, kListLineLimit); e != 0) return e;
        std::size_t p = 0;
        while (index < values.size()) {
            while (p < line.size() && is_blank_char(line[p])) ++p;
            if (p >= line.size()) break;
            // A slash ends the whole list with success, and the remaining values keep what the
            // caller put in them. It also ends a token, so "5/" stores 5 first.
            if (line[p] == '/') return 0;
            // For three values "1,,3" sets the first to 1, leaves the second as it was and sets
            // the third to 3: the comma after 1 is taken as its separator, and the next one stands
            // for an empty value.
            if (line[p] == ',') {  // an empty value
                ++index;
                ++p;
                continue;
            }
            std::size_t end = p;
            while (end < line.size() && !is_blank_char(line[end]) && line[end] != ',' &&
                   line[end] != '/')
                ++end;
            if (!convert(std::string_view(line).substr(p, end - p), values[index]))
                return kIoInputConversion;
            ++index;
            p = end;
            while (p < line.size() && is_blank_char(line[p])) ++p;
            // Just one comma is taken, so a line ending in "1," adds no empty value; the next
            // value comes from the next line.
            if (p < line.size() && line[p] == ',') ++p;  // the separator
        }
    }
    return 0;
}

// iostat is written only on a failure, so the caller must set it beforehand. The entry is reset
// even then, because fclose gives up the stream whether it succeeds or not.
void close_unit(Unit& u, int& iostat) {
    if (u.file != nullptr) {
        // file_failed needs u.path, so it has to run before the reset below.
        if (std::fclose(u.file) != 0) iostat = file_failed(u, kIoCloseError);
    } else if (u.fd >= 0) {
        if (::close(u.fd) != 0) iostat = file_failed(u, kIoCloseError);
    }
    u = Unit{};
}

// Byte offset of a direct record, or false when the number is out of range.
bool record_offset(const Unit& u, std::int32_t record, off_t& offset) {
    if (record < 1) return false;
    // Records count from 1: record 3 with a length of 512 starts at byte 1024. The product is
    // formed in 64 bits, and the next test leaves room for the record's end as well as its start.
    const long long at = (static_cast<long long>(record) - 1) * u.recl;
    if (at > std::numeric_limits<off_t>::max() - u.recl) return false;
    offset = static_cast<off_t>(at);
    return true;
}

}  // namespace

namespace {
// Each thread has its own switch, so turning it on affects only the opens made by the same thread.
thread_local bool t_port_opens = false;
}  // namespace

void rio_set_port_opens(bool on) { t_port_opens = on; }

int rio_open(int unit, TextIn name, TextIn status_word, TextIn access_word, TextIn form_word,
             int recl) {
    if (!valid(unit)) return kIoInvalidUnit;
    Unit& slot = g_units[static_cast<std::size_t>(unit)];
    if (slot.open) return kIoUnitAlreadyOpen;
    g_open_errno = 0;

    // The unit is put together in a local and moved into the table at the end, so a failed open
    // leaves the slot closed.
    Unit u;
    Status status = Status::unknown;
    const std::string s = upper_trimmed(status_word);
    if (s == "OLD") {
        status = Status::old_file;
    } else if (s == "NEW") {
        status = Status::new_file;
    } else if (!s.empty() && s != "UNKNOWN") {
        return kIoKeywordValue;
    }
    const std::string a = upper_trimmed(access_word);
    if (a == "DIRECT") {
        u.access = Access::direct;
    } else if (a == "APPEND") {
        u.access = Access::append;
    } else if (!a.empty() && a != "SEQUENTIAL") {
        return kIoKeywordValue;
    }
    const std::string f = upper_trimmed(form_word);
    if (f == "FORMATTED") {
        u.form = Form::formatted;
    } else if (f == "UNFORMATTED") {
        u.form = Form::unformatted;
    } else if (f == "BINARY") {
        u.form = Form::binary;
    } else if (f.empty()) {
        // A blank form depends on the access: unformatted for direct units, formatted for the
        // others.
        u.form = u.access == Access::direct ? Form::unformatted : Form::formatted;
    } else {
        return kIoKeywordValue;
    }
    // Without a positive length the place of a direct record cannot be worked out.
    if (u.access == Access::direct && recl <= 0) return kIoKeywordValue;
    u.recl = recl > 0 ? recl : 0;

    // Existing directories and files are found whatever the case of their
    // names; a file that is made keeps the case given.
    OsPath target;
    if (os_path_find_existing(name, target) != 0) return kIoFileNameError;

    // No descriptor or stream is opened for the console, so u.file stays null and later calls must
    // test console before using it.
    if (target.kind == OsPathKind::console) {
        u.console = true;
        u.open = true;
        slot = std::move(u);
        return 0;
    }

    (void)os_take_not_regular();
    // A device name (a printer port) is written as whatever it names.
    const bool port = status != Status::old_file && (t_port_opens || os_names_device(name));
    bool directory = false;
    if (!port && os_path_not_regular(target.path.c_str(), directory))
        return directory ? kIoPermissionDenied : kIoOpenFailure;
    // A file made here goes into the kept listing of its directory.
    OsDirChange made(target.path);
    int fd = -1;
    switch (status) {
        case Status::old_file:
            fd = open_any_access(target.path.c_str(), 0);
            break;
        case Status::unknown:
            // O_TRUNC is not given, so the contents of an existing file stay until the first write
            // cuts them.
            fd = open_any_access(target.path.c_str(), O_CREAT);
            break;
        case Status::new_file: {
            // O_EXCL makes the test for an existing file and the creation a single step, so no
            // other program can make the file in between.
            fd = open_any_access(target.path.c_str(), O_CREAT | O_EXCL);
            struct stat st{};
            // A device exists already: open it as it is.
            if (fd < 0 && errno == EEXIST && ::stat(target.path.c_str(), &st) == 0 &&
                !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
                fd = open_any_access(target.path.c_str(), 0);
            break;
        }
    }
    if (fd < 0) {
        g_open_errno = errno;
        return open_errno_to_iostat(g_open_errno);
    }
    if (status != Status::old_file) made.done(true);
    if (port) {
        // open_any_access set O_NONBLOCK; it is taken off again so that writes wait for a slow
        // device instead of failing with EAGAIN.
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    } else if (os_refuse_not_regular(fd, status == Status::old_file,
                                     target.kind == OsPathKind::null_device)) {
        return kIoOpenFailure;
    }

    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return kIoOpenFailure;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return kIoPermissionDenied;
    }
    // Taken from the open descriptor, not from the name. It decides whether the unit is cut,
    // checked for a byte-order mark and allowed to be deleted.
    u.regular = S_ISREG(st.st_mode);
    u.path = std::move(target.path);

    if (u.access == Access::direct) {
        u.fd = fd;
    } else {
        // open_any_access may have settled for less access than asked, and fdopen refuses a mode
        // the descriptor does not allow, so the mode is read back from it.
        const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
        const char* how = mode == O_RDONLY ? "r" : (mode == O_WRONLY ? "w" : "r+");
        // "w" through fdopen does not cut the file: the descriptor is open.
        u.file = ::fdopen(fd, how);
        if (u.file == nullptr) {
            ::close(fd);
            return kIoOpenFailure;
        }
        // Append is only a starting position here, not O_APPEND: a rewind can still move the unit
        // to the front.
        if (u.access == Access::append && u.regular && ::fseeko(u.file, 0, SEEK_END) != 0) {
            std::fclose(u.file);
            return kIoOpenFailure;
        }
    }
    u.open = true;
    slot = std::move(u);
    return 0;
}

int rio_open_errno() { return g_open_errno; }

int rio_close(int unit, bool delete_file) {
    if (!valid(unit)) return kIoInvalidUnit;
    Unit& u = g_units[static_cast<std::size_t>(unit)];
    if (!u.open) return 0;
    // Both values are copied out before close_unit wipes the entry.
    const bool removable = u.regular && !u.console;
    const std::string path = u.path;
    int iostat = 0;
    close_unit(u, iostat);
    if (delete_file) {
        OsDirChange gone(path);
        // Asking to delete something that is not an ordinary file gives kIoCloseError, although
        // the unit has been closed by then.
        if (!removable || ::unlink(path.c_str()) != 0) {
            iostat = kIoCloseError;
        } else {
            gone.done(false);
        }
    }
    return iostat;
}

int rio_inquire(int unit, RioInquiry& info) {
    info = RioInquiry{};
    info.access = "UNDEFINED";
    info.form = "UNDEFINED";
    if (!valid(unit)) return kIoInvalidUnit;
    const Unit& u = g_units[static_cast<std::size_t>(unit)];
    if (!u.open) return 0;
    info.opened = true;
    // Append units are reported as sequential, since append only sets where they start.
    info.access = u.access == Access::direct ? "DIRECT" : "SEQUENTIAL";
    info.form = u.form == Form::formatted ? "FORMATTED"
                : u.form == Form::unformatted ? "UNFORMATTED"
                                              : "BINARY";
    info.path = u.path;
    return 0;
}

bool rio_is_open(int unit) { return valid(unit) && g_units[static_cast<std::size_t>(unit)].open; }

// ---- Formatted sequential ------------------------------------------------------------

int rio_read_line(int unit, TextOut line) {
    Unit* u = nullptr;
    if (int e = formatted_sequential(unit, u); e != 0) return e;
    std::string text;
    // The line's own size is the limit, so longer input is cut. On an error, the end of the file
    // included, line is left as it was.
    if (int e = read_raw_line(*u, text, line.size()); e != 0) return e;
    text_set(line, text);
    return 0;
}

int rio_write_line(int unit, TextIn text) {
    Unit* u = nullptr;
    if (int e = formatted_sequential(unit, u); e != 0) return e;
    if (u->console) {
        // The console gets CR LF at the end of a line, files a line feed alone.
        std::string bytes(text);
        bytes.append("\r\n");
        console_write(bytes);
        return 0;
    }
    if (int e = prepare_write(*u); e != 0) return e;
    if (int e = put(*u, text.data(), text.size()); e != 0) return e;
    return put(*u, "\n", 1);
}

int rio_read_reals(int unit, std::span<float> values) {
    return read_list(unit, values, [](std::string_view token, float& value) {
        // Converted into a local first, so a token that fails leaves the caller's value unchanged.
        float v = 0.0f;
        if (STR_TO_REAL(token, v) != 0) return false;
        value = v;
        return true;
    });
}

int rio_read_ints(int unit, std::span<std::int32_t> values) {
    return read_list(unit, values, parse_int);
}

// Stricter than read_list: the number of tokens must match exactly, and a slash has no special
// meaning. "1,,2" gives three tokens, the middle one empty and later refused as not a number; a
// comma at the end of the line adds none.
bool rio_parse_int_record(std::string_view line, std::span<std::int32_t> values, std::string& why) {
    std::vector<std::string_view> tokens;
    std::size_t p = 0;
    while (true) {
        while (p < line.size() && is_blank_char(line[p])) ++p;
        if (p >= line.size()) break;
        std::size_t end = p;
        while (end < line.size() && !is_blank_char(line[end]) && line[end] != ',') ++end;
        tokens.push_back(line.substr(p, end - p));
        p = end;
        while (p < line.size() && is_blank_char(line[p])) ++p;
        if (p < line.size() && line[p] == ',') ++p;  // the separator
    }
    const std::string expected = std::to_string(values.size()) + " expected";
    // For three values the text reads "2 values, 3 expected", or "no values, 3 expected" for a
    // blank line.
    if (tokens.size() != values.size()) {
        why = (tokens.empty() ? std::string("no values") : std::to_string(tokens.size()) +
                                                             (tokens.size() == 1 ? " value" : " values")) +
              ", " + expected;
        return false;
    }
    // Numbers collect here and are copied out only when all have been converted, so a refused line
    // changes nothing in values.
    std::vector<std::int32_t> read(values.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!parse_int(tokens[i], read[i])) {
            // A number with a fraction or an exponent is a number all the
            // same: what it is not is a whole one.
            const std::string token(tokens[i]);
            char* end = nullptr;
            // Only the wording depends on this: "1.5" and "1e3" are reported as not a whole
            // number, "abc" and "nan" as not a number.
            const double real = std::strtod(token.c_str(), &end);
            const bool number = end != token.c_str() && *end == '\0' && std::isfinite(real);
            why = "\"" + token + "\" is not a " + (number ? "whole number" : "number");
            return false;
        }
    }
    std::copy(read.begin(), read.end(), values.begin());
    why.clear();
    return true;
}

int rio_read_int_record(int unit, std::span<std::int32_t> values, std::string& why) {
    Unit* u = nullptr;
    if (int e = formatted_sequential(unit, u); e != 0) return e;
    std::string line;
    // Exactly one line is taken, unlike in read_list, so a blank line is an error and not skipped.
    if (int e = read_raw_line(*u, line, kListLineLimit); e != 0) return e;
    return rio_parse_int_record(line, values, why) ? 0 : kIoInputConversion;
}

// ---- Unformatted sequential ------------------------------------------------------------

namespace {

int unformatted_sequential(int unit, Unit*& u) {
    if (int e = get_unit(unit, u); e != 0) return e;
    // The console is refused because the record routines use u->file, which is null for it.
    if (!sequential(*u) || u->form != Form::unformatted || u->console) return kIoMixedAccess;
    return 0;
}

// Shifting byte by byte gives the same order in the file on any host: 258 is stored as 2, 1, 0, 0.
void put_le32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t get_le32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

}  // namespace

// A record is its length in 4 bytes, the data, and the length once more: 10 bytes of data take 18
// in the file.
int rio_write_record(int unit, std::span<const char> data) {
    Unit* u = nullptr;
    if (int e = unformatted_sequential(unit, u); e != 0) return e;
    // Tested before prepare_write, so an oversized record is refused without cutting the file.
    if (data.size() > static_cast<std::size_t>(INT32_MAX)) return kIoOutputOverflow;
    unsigned char marker[4];
    put_le32(marker, static_cast<std::uint32_t>(data.size()));
    if (int e = prepare_write(*u); e != 0) return e;
    if (int e = put(*u, marker, 4); e != 0) return e;
    if (int e = put(*u, data.data(), data.size()); e != 0) return e;
    return put(*u, marker, 4);
}

int rio_read_record(int unit, std::span<char> data, std::size_t& length) {
    Unit* u = nullptr;
    length = 0;
    if (int e = unformatted_sequential(unit, u); e != 0) return e;
    prepare_read(*u);
    unsigned char marker[4];
    const std::size_t got = std::fread(marker, 1, 4, u->file);
    // Only an end with no byte read is the end of the file; 1 to 3 bytes of a marker mean a
    // damaged record.
    if (got == 0 && std::feof(u->file)) {
        std::clearerr(u->file);
        return kIoEndOfFile;
    }
    if (got != 4) return kIoBadRecordLength;
    const std::uint32_t n = get_le32(marker);
    // The count must fit in what is left of the file, trailer included.
    struct stat st{};
    const off_t at = ::ftello(u->file);
    if (::fstat(::fileno(u->file), &st) != 0 || at < 0) return kIoReadError;
    // For a file holding one record of 10 bytes, at is 4 and the size 18: the 14 bytes needed just
    // fit. A false count is caught here before it is used to read or seek.
    if (n > static_cast<std::uint32_t>(INT32_MAX) ||
        static_cast<long long>(n) + 4 > static_cast<long long>(st.st_size) - at)
        return kIoBadRecordLength;
    // With a buffer shorter than the record the rest is skipped by the seek below. length still
    // gets the full count, which shows the caller that data was cut.
    const std::size_t keep = std::min<std::size_t>(n, data.size());
    if (std::fread(data.data(), 1, keep, u->file) != keep) return kIoReadError;
    if (::fseeko(u->file, static_cast<off_t>(n - keep), SEEK_CUR) != 0) return kIoReadError;
    unsigned char trailer[4];
    if (std::fread(trailer, 1, 4, u->file) != 4 || get_le32(trailer) != n) return kIoBadRecordLength;
    length = n;
    // A buffer longer than the record is reported, yet the record's bytes and length are delivered
    // and the unit stands at the next record. The tail of data is not touched.
    return data.size() > n ? kIoInputTooLong : 0;
}

// ---- Byte stream -------------------------------------------------------------------------

namespace {

int binary_sequential(int unit, Unit*& u) {
    if (int e = get_unit(unit, u); e != 0) return e;
    if (!sequential(*u) || u->form != Form::binary || u->console) return kIoMixedAccess;
    return 0;
}

}  // namespace

int rio_write_bytes(int unit, std::span<const char> data) {
    Unit* u = nullptr;
    if (int e = binary_sequential(unit, u); e != 0) return e;
    if (int e = prepare_write(*u); e != 0) return e;
    return put(*u, data.data(), data.size());
}

int rio_read_bytes(int unit, std::span<char> data) {
    Unit* u = nullptr;
    if (int e = binary_sequential(unit, u); e != 0) return e;
    prepare_read(*u);
    const std::size_t got = std::fread(data.data(), 1, data.size(), u->file);
    if (got == data.size()) return 0;
    // A short read leaves its bytes in data, but their number is not returned. The error flag must
    // be fetched before clearerr wipes it.
    const bool error = std::ferror(u->file) != 0;
    std::clearerr(u->file);
    return error ? kIoReadError : kIoEndOfFile;
}

// ---- Direct access -------------------------------------------------------------------------

namespace {

int direct_unit(int unit, Unit*& u) {
    if (int e = get_unit(unit, u); e != 0) return e;
    // The form is not tested, as it only changes the filler used by rio_write_direct.
    return u->access == Access::direct ? 0 : kIoMixedAccess;
}

}  // namespace

int rio_write_direct(int unit, std::int32_t record, std::span<const char> data) {
    Unit* u = nullptr;
    if (int e = direct_unit(unit, u); e != 0) return e;
    off_t offset = 0;
    if (!record_offset(*u, record, offset)) return kIoRecordOutOfRange;
    const auto recl = static_cast<std::size_t>(u->recl);
    if (data.size() > recl) return kIoOutputOverflow;
    // A full record is written each time, so old bytes do not survive behind shorter data: "abc"
    // with a length of 8 is followed by 5 blanks or 5 zero bytes.
    std::vector<char> buffer(recl, u->form == Form::formatted ? ' ' : '\0');
    std::copy(data.begin(), data.end(), buffer.begin());
    std::size_t done = 0;
    while (done < recl) {
        // pwrite may take fewer bytes than asked, so the loop goes on from done; an interrupted
        // call is simply repeated.
        const ssize_t n = ::pwrite(u->fd, buffer.data() + done, recl - done,
                                   offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return file_failed(*u, kIoWriteError);
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int rio_read_direct(int unit, std::int32_t record, std::span<char> data) {
    Unit* u = nullptr;
    if (int e = direct_unit(unit, u); e != 0) return e;
    off_t offset = 0;
    if (!record_offset(*u, record, offset)) return kIoRecordOutOfRange;
    if (data.size() > static_cast<std::size_t>(u->recl)) return kIoInputTooLong;
    struct stat st{};
    if (::fstat(u->fd, &st) != 0) return kIoReadError;
    // The whole record must lie in the file even when fewer bytes are wanted: with a length of 512
    // and 1000 bytes in the file, record 2 would end at 1024 and does not exist. Devices have no
    // useful size and are left to the read.
    if (u->regular && offset + u->recl > st.st_size) return kIoNonExistentRecord;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pread(u->fd, data.data() + done, data.size() - done,
                                  offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return kIoReadError;
        // A result of 0 means the end was reached, as on a device or a file cut since the size was
        // taken; without this test the loop would not end.
        if (n == 0) return kIoNonExistentRecord;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// ---- Positioning -------------------------------------------------------------------------

int rio_rewind(int unit) {
    Unit* u = nullptr;
    if (int e = get_unit(unit, u); e != 0) return e;
    if (!sequential(*u)) return kIoMixedAccess;
    if (u->console) return 0;
    // Flushing on its own first reports data that cannot be written as a write error, with its
    // cause, and not as a failed seek.
    if (std::fflush(u->file) != 0) return file_failed(*u, kIoWriteError);
    if (::fseeko(u->file, 0, SEEK_SET) != 0) return kIoReadError;
    // Because of this the next write counts as a first one and, on an ordinary file that is not
    // binary, cuts everything from the start.
    u->last = LastOp::none;
    return 0;
}

int rio_truncate(int unit) {
    Unit* u = nullptr;
    if (int e = get_unit(unit, u); e != 0) return e;
    if (!sequential(*u)) return kIoMixedAccess;
    if (u->console) return 0;
    if (!u->regular) return std::fflush(u->file) == 0 ? 0 : file_failed(*u, kIoEndfileError);
    const off_t at = ::ftello(u->file);
    // The seek writes out what the stream still holds; done after the cut, that could make the
    // file longer again. Binary units are cut too, which prepare_write does not do for them.
    if (at < 0 || ::fseeko(u->file, at, SEEK_SET) != 0) return file_failed(*u, kIoEndfileError);
    if (::ftruncate(::fileno(u->file), at) != 0) return file_failed(*u, kIoEndfileError);
    u->last = LastOp::none;
    return 0;
}

int rio_flush(int unit) {
    Unit* u = nullptr;
    if (int e = get_unit(unit, u); e != 0) return e;
    // Direct units and the console have no stream here and thus nothing to flush, so they return
    // 0.
    if (u->file != nullptr && std::fflush(u->file) != 0) return file_failed(*u, kIoWriteError);
    return 0;
}

void rio_reset() {
    for (Unit& u : g_units) {
        // Failures to close are dropped, so one bad unit does not keep the others open.
        int ignored = 0;
        if (u.open) close_unit(u, ignored);
    }
}

}  // namespace drav
