// Numbered units and file opening.
#include "support/iopen.h"

#include <array>
#include <cstdio>
#include <string>

#include "os/file.h"
#include "os/oserror.h"
#include "os/path.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/lnm.h"
#include "support/recio.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr std::size_t kNameLimit = 256;    // longest full name
constexpr std::size_t kSpecField = 1024;   // work fields: wide enough to see a name overflow
constexpr std::size_t kStatusField = 16;   // IOPEN's status word
constexpr std::size_t kOpenWordField = 32; // FILE_OPEN_UNIT's status and access
// Bounds the translation loops of complete_name, so that logical names that lead back to each
// other cannot keep it running.
constexpr int kMaxDevicePasses = 16;
constexpr std::int32_t kDefaultRecl = 80;

using Spec = FixedText<kSpecField>;

// The reserved flags of units 1-99 (index 0 unused).
std::array<bool, kUnitLast + 1> g_reserved{};

TextIn significant(TextIn t) { return t.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(t))); }

void trace(const std::string& line) { ERR_CONSOLE_LINE(line); }

std::string numbers(const char* fmt, int a, int b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// IOPEN's name steps 2 to 6.
void complete_name(TextIn file, TextIn dflt, Spec& full) {
    const bool traced = DBG_LEVEL() >= 4;
    StatusCode status = -1;
    Spec translated_default;
    // A file that is as a whole a logical name gives the full name by itself; the default is then
    // not consulted at all.
    LNM_TRANSLATE(file, full.span(), status);
    if (status != 0) {
        Spec spec(file);
        Spec next;
        // IOPEN_DEV takes one step at a time, so it is repeated until a pass changes nothing: a
        // device whose translation begins with another logical name is followed to its end.
        for (int pass = 0; pass < kMaxDevicePasses; ++pass) {
            IOPEN_DEV(spec.view(), next.span());
            if (next == spec) break;
            spec = next;
        }
        translated_default.set(dflt);
        for (int pass = 0; pass < kMaxDevicePasses; ++pass) {
            IOPEN_DEV(translated_default.view(), next.span());
            if (next == translated_default) break;
            translated_default = next;
        }
        // Both sides are translated before they are merged, so the default fills only what the
        // file still lacks: C:\data\a with the default .raw becomes C:\data\a.raw.
        FSPEC_MERGE(spec.view(), translated_default.view(), full.span());
        if (traced) {
            trace("IOPEN dev:  " + std::string(significant(spec.view())));
            trace("IOPEN def:  " + std::string(significant(dflt)));
        }
    }
    if (traced) {
        trace("IOPENing " + full.str());
        trace("TRANSDFLT: " + translated_default.str());
    }
}

bool starts_with_nocase(TextIn text, TextIn word) {
    // Matches the beginning only, so the blanks that pad a status field do not matter. The size
    // test keeps a text shorter than the word from matching.
    return STR_COMPARE_NOCASE(text, word, static_cast<int>(word.size())) == 0 &&
           text.size() >= word.size();
}

// Open on unit after the name is complete (steps 8 and 9 without the unit's
// return).
StatusCode open_full_name(std::int32_t unit, const Spec& full, TextIn status, TextIn access,
                          TextIn form, std::int32_t recl, std::int32_t reserved,
                          bool name_failure = true, bool port = false) {
    // A name that does not fit is refused rather than opened cut.
    if (static_cast<std::size_t>(STR_LEN_NONBLANK(full.view())) > kNameLimit) {
        // The work field holds 1024 characters, so a name of 257 or more is still seen as too long
        // here. With name_failure false the caller gets the status but no failure is noted.
        if (name_failure) err_note_open_failure(full.view());
        return ERR_IOSTAT(kIoFileNameError);
    }
    FixedText<kStatusField> word(status);
    // A folder is no file to write: refused before anything is made.
    if (!starts_with_nocase(word.view(), "OLD") && !starts_with_nocase(word.view(), "SCRATCH") &&
        os_spec_names_no_file(full.view())) {
        if (name_failure) err_note_open_failure(full.view(), kFileNameNeededWords);
        return kWinInvalidName;
    }
    // These two words are turned into ones for the open below. This comes after the folder test,
    // so that UPDATE, which becomes OLD here, has still been tested as a name to write.
    if (starts_with_nocase(word.view(), "OVERWRITE")) {
        word.set("UNKNOWN");
    } else if (starts_with_nocase(word.view(), "UPDATE")) {
        word.set("OLD");
    }
    if (recl <= 0) recl = kDefaultRecl;
    StatusCode iostat = 0;
    // The setting names no unit, so it is held around this one open and cleared afterwards whether
    // or not the open worked; otherwise the next open would inherit it.
    rio_set_port_opens(port);
    FILE_OPEN_UNIT(unit, full.view().substr(0, kNameLimit), word.view(), access, form, recl,
                   reserved, 0, iostat);
    rio_set_port_opens(false);
    // The report of a failure names the file, and says when it is no
    // regular file.
    if (iostat != 0 && name_failure) {
        // A directory is named as one; a pipe or device says only that.
        const bool not_regular = os_take_not_regular();
        if (not_regular && !os_path_is_directory(full.view())) err_note_status_words(iostat, kOsNotRegularWords);
        // A folder given for a file to read is said as such.
        const std::string words = err_errno_words(rio_open_errno());
        // The cause is recognised by the text that err_errno_words gives, so a change of wording
        // there must be made here too.
        const bool no_file = !not_regular && (words == "not found" || words == "directory not found") &&
                             os_spec_names_no_file(full.view());
        if (no_file) err_note_status_words(iostat, kFileNameNeededWords);
        err_note_open_failure(full.view(), no_file       ? std::string(kFileNameNeededWords)
                                           : not_regular ? std::string()
                                                         : words);
    }
    if (iostat == 0) err_note_open_success();
    return iostat;
}

}  // namespace

StatusCode GETLUN(std::int32_t& unit) {
    // Stays -1 on every failure, so a caller cannot mistake an old value for a unit.
    unit = -1;
    for (std::int32_t n = kUnitLast; n >= kUnitFirst; --n) {
        if (g_reserved[static_cast<std::size_t>(n)]) continue;
        RioInquiry info;
        if (int e = rio_inquire(n, info); e != 0) return ERR_IOSTAT(e);
        // A unit may be open without being reserved, as after IOPEN_UNIT on a number of the
        // caller's own choosing; it is passed over too.
        if (info.opened) continue;
        // Reserved before anything is opened on it, so that a second call made before the open
        // gets another unit.
        g_reserved[static_cast<std::size_t>(n)] = true;
        unit = n;
        if (DBG_LEVEL() >= 3) trace(numbers("GETLUN: %11d%11d T", n, 0));
        return 0;
    }
    return 256;  // "Can't find a free I/O channel"
}

StatusCode GETLUN_FREE(std::int32_t unit) {
    StatusCode status = 0;
    // Only the reservation is given up here, nothing is closed: -1 means a unit out of range, -2
    // one that was not reserved. A unit still open is passed over by GETLUN until it is closed.
    if (unit < kUnitFirst || unit > kUnitLast) {
        status = -1;
    } else if (!g_reserved[static_cast<std::size_t>(unit)]) {
        status = -2;
    } else {
        g_reserved[static_cast<std::size_t>(unit)] = false;
    }
    if (DBG_LEVEL() >= 3) trace(numbers("GETLUN_FREE:%11d%11d", unit, status));
    return status;
}

// Performs one translation step. A spec with nothing to translate comes back unchanged, which is
// how the loops in complete_name know that they are done.
void IOPEN_DEV(TextIn spec, TextOut result) {
    Spec out(spec);
    StatusCode status = -1;
    Spec whole;
    LNM_TRANSLATE(spec, whole.span(), status);
    if (status == 0) {
        text_set(result, whole.view());
        return;
    }
    Spec device;
    FSPEC_EXTRACT(spec, "A:", device.span());
    const bool traced = DBG_LEVEL() >= 4;
    if (traced) {
        trace("IOPEN_DEV TRANSFILE: " + out.str());
        trace("DEV SPEC:  " + device.str());
    }
    // Fewer than two characters means no device, or a colon with no name before it, so there is
    // nothing to look up.
    if (STR_LEN_NONBLANK(device.view()) < 2) {
        text_set(result, out.view());
        return;
    }
    Spec translation;
    fspec_translate_device_name(device.view(), translation.span(), status);
    if (status != 0) {
        text_set(result, out.view());
        return;
    }
    Spec rest;
    // The spec's other parts are kept and the translation serves as their default. With DATA:
    // standing for C:\top\, DATA:a.raw becomes C:\top\a.raw, but DATA:\run\a.raw becomes
    // C:\run\a.raw: a directory in the spec replaces the translation's and is not added to it.
    FSPEC_EXTRACT(spec, "A::[B]C.D;E", rest.span());
    FSPEC_MERGE(rest.view(), translation.view(), out.span());
    if (traced) {
        trace("Tr dev: " + rest.str());
        trace("No dev: " + translation.str());
    }
    text_set(result, out.view());
}

std::int32_t IOPEN_TRANSLATE(TextIn file, TextIn dflt, TextOut fullname) {
    Spec full;
    complete_name(file, dflt, full);
    // A longer name is cut to 256 characters here and 0 is still returned; iopen_full_name and the
    // opening routines work from the uncut name.
    text_set(fullname, full.view().substr(0, kNameLimit));
    return 0;
}

namespace detail {
void iopen_full_name(TextIn file, TextIn dflt, std::string& fullname) {
    Spec full;
    complete_name(file, dflt, full);
    fullname = full.str();
}
}  // namespace detail

// Reserves a unit, completes the name and opens it. On success the unit stays reserved for the
// caller until IOPEN_CLOSE; on failure the result is -1 and iostat holds the reason.
std::int32_t IOPEN(TextIn file, TextIn dflt, TextIn status, TextIn access, TextIn form,
                   std::int32_t recl, std::int32_t reserved, StatusCode& iostat) {
    std::int32_t unit = -1;
    if (StatusCode s = GETLUN(unit); s != 0) {
        iostat = ERR_IOSTAT(s);
        return -1;
    }
    Spec full;
    complete_name(file, dflt, full);
    // A printer port is named before its logical name is translated.
    iostat = open_full_name(unit, full, status, access, form, recl, reserved, true,
                            os_names_device(file));
    if (iostat != 0) {
        // Without this, each failed open would use up one of the units for good.
        GETLUN_FREE(unit);
        return -1;
    }
    if (DBG_LEVEL() >= 3) trace(numbers("IOPEN:%11d%11d", unit, iostat));
    return unit;
}

StatusCode IOPEN_UNIT(std::int32_t unit, TextIn file, TextIn dflt, TextIn status, TextIn access,
                      TextIn form, std::int32_t recl, std::int32_t reserved, StatusCode& iostat) {
    Spec full;
    complete_name(file, dflt, full);
    // The unit is the caller's: it is neither reserved before the open nor freed when the open
    // fails.
    iostat = open_full_name(unit, full, status, access, form, recl, reserved, true,
                            os_names_device(file));
    if (iostat == 0 && DBG_LEVEL() >= 3) trace(numbers("IOPEN:%11d%11d", unit, iostat));
    return iostat;
}

void IOPEN_CLOSE(std::int32_t unit, StatusCode& status) {
    status = ERR_IOSTAT(rio_close(unit, false));
    // When the close fails the reservation is kept, so GETLUN does not hand the unit out again.
    if (status == 0) GETLUN_FREE(unit);
}

void FILE_OPEN_UNIT(std::int32_t unit, TextIn name, TextIn status, TextIn access, TextIn form,
                    std::int32_t recl, std::int32_t /*reserved*/, std::int32_t /*readonly*/,
                    StatusCode& iostat) {
    FixedText<kOpenWordField> word(status);
    FixedText<kOpenWordField> how(access);
    // The length test makes this an exact match: the field must hold the ten letters and nothing
    // after them.
    const bool is_sequential = STR_LEN_NONBLANK(how.view()) == 10 &&
                               STR_COMPARE_NOCASE(how.view(), "SEQUENTIAL", 10) == 0;
    // A sequential file is opened with length 0, so a record length given by the caller, or the
    // default of 80, counts only for other kinds of access.
    const int length = is_sequential ? 0 : recl;
    if (starts_with_nocase(word.view(), "NEW")) {
        // Remove an existing file (found whatever the case of its name).
        if (rio_open(unit, name, "UNKNOWN", how.view(), form, length) == 0) rio_close(unit, true);
    }
    // If the removal for NEW did not succeed it is not reported by itself; the caller sees only
    // the status of this open.
    iostat = ERR_IOSTAT(rio_open(unit, name, word.view(), how.view(), form, length));
}

void FILE_TRUNCATE_UNIT(std::int32_t unit, StatusCode& status) {
    RioInquiry info;
    if (int e = rio_inquire(unit, info); e != 0) {
        status = ERR_IOSTAT(e);
        return;
    }
    // Other files are left as they are and this counts as success, so callers need not check the
    // kind of file first.
    if (info.access != "SEQUENTIAL" || info.form == "BINARY") {
        status = 0;
        return;
    }
    status = ERR_IOSTAT(rio_truncate(unit));
}

void FILE_DELETE(TextIn spec, TextIn dflt, StatusCode& status) {
    // A file that is not there to delete is no failure of the caller's to
    // name: the open below leaves the detail text alone.
    std::int32_t unit = -1;
    if (StatusCode s = GETLUN(unit); s != 0) {
        status = ERR_IOSTAT(s);
        return;
    }
    Spec full;
    complete_name(spec, dflt, full);
    // The file is deleted by opening it and closing it with the delete flag. OLD is used so that a
    // missing file is an error and not first created.
    const StatusCode iostat = open_full_name(unit, full, "OLD", "DIRECT", "BINARY", 1, 0, false);
    if (iostat != 0) {
        GETLUN_FREE(unit);
        status = iostat;
        return;
    }
    const StatusCode closed = ERR_IOSTAT(rio_close(unit, true));
    // Freed even when the close failed, unlike in IOPEN_CLOSE, since the caller never learns this
    // unit's number. The close's error is the one reported first.
    const StatusCode freed = GETLUN_FREE(unit);
    status = closed != 0 ? closed : freed;
}

StatusCode FILE_DELETE_PATH(const char* path) {
    if (path == nullptr) return kWinPathNotFound;
    return os_delete_file(path);
}

int STR_SQUEEZE_BLANKS(TextOut text) {
    STR_LEFT_JUSTIFY(text);
    const std::size_t len = text_trim({text.data(), text.size()}).size();
    // The text is rewritten in place; w never runs ahead of r, so no character is overwritten
    // before it is read. "a   b  c" becomes "a b c" and 5 is returned.
    std::size_t w = 0;
    bool after_blank = false;
    for (std::size_t r = 0; r < len; ++r) {
        const char c = text[r];
        if (c == ' ' && after_blank) continue;
        after_blank = c == ' ';
        text[w++] = c;
    }
    // Characters of the longer text still stand after w and must be blanked, or the returned
    // length would count them.
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(w), text.end(), ' ');
    return STR_LEN_NONBLANK({text.data(), text.size()});
}

// Resets the record layer and the reservations together, so that the two agree on which units are
// free. Unit numbers that callers still hold are no longer reserved afterwards.
void iopen_reset() {
    rio_reset();
    g_reserved.fill(false);
}

}  // namespace drav
