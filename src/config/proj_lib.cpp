// The project database operations.
#include "config/proj_lib.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/cfgfile.h"
#include "config/proj_file.h"
#include "config/project_name.h"
#include "os/file.h"
#include "os/file_replace.h"
#include "os/fs.h"
#include "os/path.h"
#include "settings/cfgstore.h"
#include "settings/system_config.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "shell/system_spawn.h"
#include "support/dirs.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/lnm.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/errtext.h"

namespace drav {

namespace {

ProjServices program_services() {
    ProjServices s;
    s.report = [](TextIn text) { MSG_REPORT_ERROR(-1, text); };
    // Its one question replaces a project.
    s.ask_yes_no = [](TextIn question, StatusCode& status) { MSG_ASK_YES_NO_SAFE(question, status); };
    s.wait_for_key = [](TextIn text) { CMD_WAIT_FOR_KEY(text); };
    s.show_message = [](TextIn text) { CMD_SHOW_MESSAGE(text); };
    s.confirm = [](TextIn text, StatusCode& status) { MSG_PRESS_ENTER_NO_TIMEOUT(text, status); };
    s.break_pending = [] { return BRK_PENDING(); };
    return s;
}

ProjServices g_services = program_services();

// The PROJ_LIB status of a failure said in words (proj_said).
constexpr int kProjSaidCode = 17;
constexpr std::string_view kNoFile = "No project file is defined: ";
constexpr std::string_view kOpenRead = "Unable to open project database file for reading";
constexpr std::string_view kOpenWrite = "Unable to open project database file for writing";
constexpr std::string_view kTooSmall = "List buffer is too small for project list";
constexpr std::string_view kLfCr = "\n\r";
constexpr std::string_view kCrLf = "\r\n";

using Line = FixedText<kProjLineLength>;
using Detail = FixedText<80>;

std::string trimmed(TextIn text) { return std::string(text_trim(text)); }

// The entry list: lines of 256 characters in the ScratchBuffer.
std::span<char> entry_list() {
    return {reinterpret_cast<char*>(ScratchBuffer.data()), kScratchBufferBytes};
}
TextOut entry(std::int32_t k) {  // k from 0
    return entry_list().subspan(static_cast<std::size_t>(k) * kProjLineLength, kProjLineLength);
}
TextIn entry_view(std::int32_t k) {
    const TextOut e = entry(k);
    return {e.data(), e.size()};
}
// Take entry k out; the later ones move up.
void remove_entry(std::int32_t k, std::int32_t& count) {
    const std::span<char> list = entry_list();
    const auto from = static_cast<std::size_t>(k + 1) * kProjLineLength;
    const auto to = static_cast<std::size_t>(count) * kProjLineLength;
    std::copy(list.begin() + static_cast<std::ptrdiff_t>(from), list.begin() + static_cast<std::ptrdiff_t>(to),
              list.begin() + static_cast<std::ptrdiff_t>(from - kProjLineLength));
    --count;
}

// Equal without regard to case over the longer of the two lengths.
bool same_nocase(TextIn a, TextIn b) {
    const int la = STR_LEN_NONBLANK(a);
    const int lb = STR_LEN_NONBLANK(b);
    return la == lb && STR_COMPARE_NOCASE(a, b, la) == 0;
}

// The database's logical name and file.
struct Database {
    FixedText<80> logical;
    Line file;
};

// False, with the translation's status and the detail "No project file is
// defined: " and (up to name_length characters of) the logical name stored,
// when no database is defined.
bool database_name(Database& db, std::size_t name_length, StatusCode& status) {
    StatusCode ignored = 0;
    APP_LOGICAL_NAME("PROJECT", db.logical.span(), ignored);
    LNM_TRANSLATE(db.logical.view(), db.file.span(), status);
    if (status != 0) CMD_SET_ERROR(std::string(kNoFile) + db.logical.str().substr(0, name_length));
    return status == 0;
}

// The name and spec of entry k.
struct Entry {
    FixedText<kProjNameLength> name;
    Line spec;
};
Entry split_entry(std::int32_t k);

std::string joined(std::string_view head, std::string_view separator, TextIn detail) {
    return std::string(head) + std::string(separator) + trimmed(detail);
}

// The database read: the current line (when asked for) and the list (step
// B from the start, or after the current line).  A list that cannot be read
// completely leaves count 0.
struct ListRead {
    StatusCode open_status = 0;     // the open's
    StatusCode current_status = 0;  // the current line's
    StatusCode list_status = 0;     // the list's
    std::int32_t count = 0;
    Line current;
    Detail detail;
    bool opened() const { return open_status == 0; }
};
ListRead read_database(const Database& db, bool with_current) {
    ListRead r;
    const std::int32_t channel = PROJ_OPEN(db.file.view(), " ", 0, r.detail.span(), r.open_status);
    if (r.open_status != 0) return r;
    if (with_current) PROJ_READ_CURRENT(channel, r.current.span(), r.detail.span(), r.current_status);
    if (r.current_status == 0)
        PROJ_READ_LIST(channel, entry_list(), kProjLineLength, kProjListCapacity, r.count,
                       r.detail.span(), r.list_status);
    if (r.list_status != 0) r.count = 0;
    StatusCode ignored = 0;
    PROJ_CLOSE(channel, ignored);
    return r;
}

// The database read with its current line; a current line that cannot be
// read (current_status not 0) leaves the list read as the entries alone.
ListRead read_with_current(const Database& db) {
    ListRead r = read_database(db, true);
    if (r.opened() && r.current_status != 0) {
        const StatusCode current_status = r.current_status;
        r = read_database(db, false);
        r.current_status = current_status;
    }
    return r;
}

// Write the database anew with current as the current spec.  A database
// that is a file is replaced whole or not at all (the new one is written
// beside it first): a failure leaves it as it was, and says so with the
// cause.  report: the failure is reported and its status returned; else
// it is said (proj_said) for the caller to report.
StatusCode rewrite(const Database& db, TextIn current, std::int32_t count, bool report) {
    Detail detail;
    StatusCode failed = 0;
    std::string said;
    const std::int32_t unit = PROJ_OPEN(db.file.view(), " ", 1, detail.span(), failed);
    std::string head = "Unable to save project";
    if (failed != 0) {
        err_set_pending_detail(" ");
        head = kOpenWrite;
        said = trimmed(detail.view());
    } else {
        StatusCode written = 0;
        PROJ_WRITE(unit, current, entry_list(), kProjLineLength, count, detail.span(), written);
        StatusCode closed = 0;
        PROJ_CLOSE(unit, closed);
        failed = written != 0 ? written : closed;
        if (failed == 0) return 0;
        Line full;
        IOPEN_TRANSLATE(db.file.view(), " ", full.span());
        // The write's own words when the file routines left none.
        if (written != 0 && STR_LEN_NONBLANK(pending_error_text().view()) == 0)
            CMD_SET_ERROR(proj_text_shown(full.view()) + ": " + trimmed(detail.view()));
        said = proj_failure_words(failed) +
               (os_spec_is_plain_file(full.view()) ? "; the project database is unchanged"
                                                    : "; the project database may be corrupted");
    }
    if (report) {
        g_services.report(head + ": " + said);
        return failed;
    }
    return proj_said(head, said);
}

// The device and directory, and the name and extension, of a spec: split
// after its last "\\", "/" or ":", so that a directory may hold ";", "[" or
// "]" (which would make the file-name routines read it in the bracketed
// form).
void split_spec(TextIn spec, Line& directory, Line& file) {
    const TextIn text = text_trim(spec);
    const std::size_t last = text.find_last_of("\\/:");
    const std::size_t cut = last == std::string_view::npos ? 0 : last + 1;
    directory.set(text.substr(0, cut));
    file.set(text.substr(cut));
}

// A path the path layer makes of a spec, its device translated first (as
// IOPEN does, without completing the spec, which would read a directory
// holding ";" in the bracketed form).
bool spec_path(TextIn spec, std::string& path) {
    constexpr int kMaxDevicePasses = 16;
    Line full(spec);
    Line next;
    for (int pass = 0; pass < kMaxDevicePasses; ++pass) {
        IOPEN_DEV(full.view(), next.span());
        if (next == full) break;
        full = next;
    }
    OsPath p;
    if (os_path_from_spec(full.view(), p) != 0 || p.kind != OsPathKind::file) return false;
    path = p.path;
    return true;
}

void redraw_project_lines() { CRYST_SHOW_PROJECT(0); }

Entry split_entry(std::int32_t k) {
    Entry e;
    PROJ_SPLIT_ENTRY(entry_view(k), e.name.span(), e.spec.span());
    return e;
}

}  // namespace

ProjServices& proj_services() { return g_services; }

StatusCode proj_said(std::string_view head, std::string_view words) {
    CMD_SET_ERROR(head);
    const StatusCode status = ERR_STATUS(kProjSaidCode, kFacProj);
    err_note_status_words(status, words);
    return status;
}

std::string proj_failure_words(StatusCode status) {
    FixedText<256> text;
    MSG_ERROR_TEXT(status, text.span());
    err_set_pending_detail(" ");
    return std::string(text_trim(text.view()));
}

void proj_services_reset() { g_services = program_services(); }

// ---- Current project --------------------------------------------------------------

namespace {

bool database_exists(const Database& db) {
    Line full;
    IOPEN_TRANSLATE(db.file.view(), " ", full.span());
    return os_entry_exists(full.view());
}

}  // namespace

void PROJ_GET_CURRENT(TextOut spec, StatusCode& status) {
    text_blank(spec);
    Database db;
    if (!database_name(db, 52, status)) return;
    // A database that is not there yet (a first start): no current project.
    if (!database_exists(db)) {
        status = 0;
        return;
    }
    Detail detail;
    const std::int32_t channel = PROJ_OPEN(db.file.view(), " ", 0, detail.span(), status);
    if (status != 0) {
        g_services.report(joined(kOpenRead, kLfCr, detail.view()));
        return;
    }
    PROJ_READ_CURRENT(channel, spec, detail.span(), status);
    if (status != 0) g_services.report("Unable to read current project");
    StatusCode ignored = 0;
    PROJ_CLOSE(channel, ignored);
}

void PROJ_SET_CURRENT(TextIn spec, StatusCode& status) {
    Database db;
    if (!database_name(db, 80, status)) return;
    const ListRead r = read_with_current(db);
    if (!r.opened()) {
        CMD_SET_ERROR(kOpenRead);
        status = r.open_status;
        return;
    }
    bool found = false;
    for (std::int32_t k = 0; k < r.count && !found; ++k) {
        found = same_nocase(split_entry(k).spec.view(), spec);
    }
    if (!found) {
        status = -1;
        return;
    }
    // A database that names the project current already is left as it is
    // (a start on a full disk goes on in its last project).
    if (r.current_status == 0 && trimmed(r.current.view()) == trimmed(spec)) {
        status = 0;
        return;
    }
    status = rewrite(db, spec, r.count, false);
}

// ---- Adding and removing ---------------------------------------------------------------

std::string proj_spec_of(TextIn name) {
    Database db;
    StatusCode status = 0;
    if (!database_name(db, 80, status)) return {};
    const ListRead r = read_database(db, false);
    if (!r.opened() || r.list_status != 0) return {};
    for (std::int32_t k = 0; k < r.count; ++k) {
        const Entry e = split_entry(k);
        if (same_nocase(e.name.view(), name)) return trimmed(e.spec.view());
    }
    return {};
}

StatusCode PROJ_ADD(TextIn name_in, TextIn spec, bool replace_taken) {
    Database db;
    StatusCode status = 0;
    if (!database_name(db, 80, status)) return status;
    ListRead r = read_with_current(db);
    if (!r.opened()) {
        // Only a database that is not there yet counts as empty.
        if (database_exists(db)) {
            g_services.report(joined(kOpenRead, kLfCr, r.detail.view()));
            return r.open_status;
        }
        r.count = 0;
    } else if (r.list_status != 0) {
        g_services.report(r.detail.view());
        return r.list_status;
    }

    FixedText<kProjNameLength> name(name_in);
    std::int32_t taken = -1;  // another project of that name
    std::int32_t known = -1;  // the entry of that spec
    for (;;) {
        taken = -1;
        known = -1;
        for (std::int32_t k = 0; k < r.count; ++k) {
            const Entry e = split_entry(k);
            if (known < 0 && same_nocase(e.spec.view(), spec)) {
                known = k;
            } else if (taken < 0 && same_nocase(e.name.view(), name.view())) {
                taken = k;
            }
        }
        if (taken < 0 || replace_taken) break;
        StatusCode answer = 0;
        g_services.ask_yes_no(name.str() + " is already a project." + std::string(kCrLf) + "Replace it?" +
                                  std::string(kCrLf),
                              answer);
        if (answer == 0) break;
        ProjectInfo& info = project_info();
        if (STR_LEN_NONBLANK(info.crystal_number.view()) == 0) info.crystal_number.set("0");
        STR_INCREMENT_NAME(info.crystal_number.span(), 10);
        std::int32_t length = 0;
        std::int32_t limit = 0;
        StatusCode ignored = 0;
        CRYST_PROJNAME(info.crystal_name.view(), info.crystal_number.view(), length, limit, ignored);
        g_services.report("Crystal number has been increased to " + info.crystal_number.str());
        CRYST_GET_PROJNAME(name.span());
    }

    const std::string line = name.str() + "=" + trimmed(spec);
    if (known >= 0) {
        // A project the database holds already (its configuration file gone
        // and made again): it is the current one from now on, under the
        // name it runs with; nothing is written when that is so already.
        const bool same_line = trimmed(entry_view(known)) == line;
        if (same_line && taken < 0 && r.current_status == 0 && trimmed(r.current.view()) == trimmed(spec))
            return 0;
        text_set(entry(known), line);
        if (taken >= 0) remove_entry(taken, r.count);
    } else if (taken >= 0) {
        text_set(entry(taken), line);
    } else {
        if (r.count >= kProjListCapacity) {
            g_services.report(kTooSmall);
            return -4;
        }
        text_set(entry(r.count), line);
        ++r.count;
    }
    return rewrite(db, spec, r.count, false);
}

StatusCode PROJ_REMOVE(TextIn name) {
    Database db;
    StatusCode status = 0;
    if (!database_name(db, 128, status)) return status;
    const ListRead r = read_database(db, true);
    if (!r.opened()) {
        CMD_SET_ERROR(kOpenRead);
        return r.open_status;
    }
    if (r.current_status != 0) {
        CMD_SET_ERROR(r.detail.view());
        return r.current_status;
    }
    std::int32_t count = r.count;
    if (count == 0) {
        g_services.report("There are no existing projects in the project list");
        return 0;
    }
    const std::string wanted = trimmed(name);
    std::int32_t found = -1;
    for (std::int32_t k = 0; k < count; ++k) {
        if (split_entry(k).name.str() != wanted) continue;
        if (found >= 0) {
            g_services.report("Two projects with same name - aborting");
            return 0;
        }
        found = k;
    }
    if (found < 0) {
        g_services.report("No project with requested name - aborting");
        return 0;
    }
    remove_entry(found, count);
    return rewrite(db, r.current.view(), count, false);
}

namespace {

// The database as it stands on disk, looked at byte by byte: a text file of
// lines, each ended, with no NUL, at most the list's capacity of entries.
// What is wrong with it, in words (empty when nothing), and its lines that
// read (the current line first when it is one), as the list can hold them:
// the first entries and the current project's.  A line that is no entry
// (no name and file around its separator, or control characters) is only
// counted: a damaged database is written anew without it.
struct DatabaseLook {
    std::string wrong;
    std::string current;  // the first line when it is the "PROJECT" line
    std::vector<std::string> entries;
    std::size_t not_entries = 0;
};

// Does the line read as an entry: a name and a file spec, no control
// characters?
bool is_entry(const std::string& line) {
    const bool controls = std::any_of(line.begin(), line.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    });
    if (controls) return false;
    FixedText<kProjNameLength> name;
    Line spec;
    PROJ_SPLIT_ENTRY(line, name.span(), spec.span());
    return STR_LEN_NONBLANK(name.view()) > 0 && STR_LEN_NONBLANK(spec.view()) > 0;
}

// The most bytes of a database looked at: a full list (each line 256
// characters and CR LF) several times over, so that the current project's
// entry is found well past the entries the list holds.
constexpr std::size_t kDatabaseBytesMax =
    8 * (static_cast<std::size_t>(kProjListCapacity) + 1024) * (kProjLineLength + 2);

bool look_at_database(const std::string& path, DatabaseLook& look) {
    // A pipe or a device is refused here, never waited on; the reading
    // that follows names it.
    bool refused = false;
    std::FILE* f = os_open_read_text_stream(path, refused);
    if (f == nullptr) return false;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        std::fclose(f);
        return false;
    }
    std::string bytes(std::min<std::uintmax_t>(size, kDatabaseBytesMax) + 1, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    const bool too_long = bytes.size() > kDatabaseBytesMax;
    if (too_long) bytes.resize(bytes.rfind('\n', kDatabaseBytesMax) + 1);  // npos + 1: nothing
    const auto note = [&](const std::string& what) {
        if (look.wrong.empty()) look.wrong = what;
    };
    // The current project's spec: its entry stays when the list is full.
    Line current;
    bool current_kept = false;
    std::size_t number = 0;
    bool first = true;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find('\n', at);
        std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? bytes.size() : end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (end == std::string::npos) {
            note("cut in line " + std::to_string(number));
            break;
        }
        if (line.find('\0') != std::string::npos) {
            note("line " + std::to_string(number) + " holds NUL bytes");
            continue;
        }
        if (text_trim(line).empty()) continue;
        FixedText<kProjNameLength> name;
        Line spec;
        PROJ_SPLIT_ENTRY(line, name.span(), spec.span());
        if (first && STR_COMPARE_NOCASE(line, "PROJECT", 7) == 0 && line.size() >= 7) {
            first = false;
            look.current = line;
            current = spec;
            continue;
        }
        first = false;
        if (!is_entry(line)) {
            ++look.not_entries;
            continue;
        }
        const bool is_current = STR_LEN_NONBLANK(current.view()) > 0 && same_nocase(spec.view(), current.view());
        if (look.entries.size() < static_cast<std::size_t>(kProjListCapacity)) {
            current_kept = current_kept || is_current;
            look.entries.push_back(std::move(line));
            continue;
        }
        note("more than " + std::to_string(kProjListCapacity) + " entries");
        if (is_current && !current_kept) {
            look.entries.back() = std::move(line);
            current_kept = true;
        }
    }
    if (too_long) note("longer than " + std::to_string(kDatabaseBytesMax) + " bytes");
    return true;
}

}  // namespace

StatusCode PROJ_PURGE_ORPHANS() {
    Database db;
    StatusCode status = 0;
    if (!database_name(db, 80, status)) return status;
    Line full;
    IOPEN_TRANSLATE(db.file.view(), " ", full.span());
    OsPath path;
    if (os_path_find_existing(full.view(), path) != 0 || path.kind != OsPathKind::file) return 0;
    DatabaseLook look;
    if (!look_at_database(path.path, look) || look.wrong.empty()) {
        // Read once as every operation reads it, so that a message about an
        // entry later on names its line.
        (void)read_database(db, true);
        return 0;
    }

    // Damaged: the whole file is kept beside, the lines that read are the
    // database from now on.
    const std::string shown = proj_text_shown(trimmed(full.view()));
    std::string kept;
    if (os_set_aside_damaged(full.view(), kept) != 0) {
        g_services.report("The project database " + shown + " is damaged (" + look.wrong +
                          ") and could not be set aside");
        return 0;
    }
    const auto count = static_cast<std::int32_t>(look.entries.size());
    for (std::int32_t k = 0; k < count; ++k) text_set(entry(k), look.entries[static_cast<std::size_t>(k)]);
    // The current line splits as an entry does ("PROJECT", the spec).
    FixedText<kProjNameLength> project;
    Line current;
    PROJ_SPLIT_ENTRY(look.current, project.span(), current.span());
    status = rewrite(db, current.view(), count, true);
    g_services.report("The project database " + shown + " is damaged (" + look.wrong +
                      "): it is kept whole as " + kept.substr(kept.find_last_of('/') + 1) + "; the " +
                      std::to_string(count) + " entries that read are kept" +
                      (look.not_entries == 0 ? std::string()
                                             : "; " + std::to_string(look.not_entries) +
                                                   " lines that are no entry are left out"));
    return status;
}

// ---- Switching and loading ---------------------------------------------------------------

namespace {

// Is spec a project entry the program may work in: an existing regular
// (configuration) file in a directory the user can write?  Otherwise the
// detail text names the entry and says what is wrong with it.
bool usable_entry(TextIn spec) {
    std::string path;
    std::string wrong;
    struct stat st {};
    if (!spec_path(spec, path)) {
        wrong = "names no file";
    } else {
        os_path_match_case(path);
        if (::stat(path.c_str(), &st) != 0) {
            wrong = "names a file that does not exist";
        } else if (S_ISDIR(st.st_mode)) {
            wrong = "names a directory, not a configuration file";
        } else if (!S_ISREG(st.st_mode)) {
            wrong = "is not a regular file";
        } else {
            const std::filesystem::path dir = std::filesystem::path(path).parent_path();
            if (::access(dir.empty() ? "." : dir.c_str(), W_OK) != 0)
                wrong = "is in a directory that cannot be written";
        }
    }
    if (wrong.empty()) return true;
    CMD_SET_ERROR("Project entry " + proj_text_shown(spec) + " " + wrong);
    return false;
}

// Make spec's directory the current directory (its status is returned) and
// read spec's configuration file there (read receives the read's status):
// switching, as the project's own file, with that directory as the default
// spec (a damaged one is set aside); loading, with a blank default spec.
// An entry that is not usable is refused (-1) before anything changes.
StatusCode enter_and_read(TextIn spec, bool switching, StatusCode& read) {
    if (!usable_entry(spec)) return -1;
    Line directory;
    Line file;
    split_spec(spec, directory, file);
    StatusCode status = 0;
    DIR_SETCUR(" ", directory.view(), status);
    if (status != 0) return status;
    if (switching) {
        cfg_read_project_file(file.view(), directory.view(), read);
    } else {
        cfg_read_loaded_project_file(file.view(), " ", read);
    }
    return status;
}

}  // namespace

namespace {

// A project read from spec that the database does not hold (its entry went
// with a damaged database): entered again under the project name its
// configuration gives, or, where another project has that name, under the
// first of NAME-2, NAME-3 ... that is free; made current.
StatusCode add_back(TextIn spec) {
    Database db;
    StatusCode status = 0;
    if (!database_name(db, 80, status)) return status;
    FixedText<kProjNameLength> name;
    CRYST_GET_PROJNAME(name.span());
    const ListRead r = read_database(db, false);
    if (r.list_status != 0) return r.list_status;
    const std::int32_t count = r.opened() ? r.count : 0;
    if (count >= kProjListCapacity) {
        g_services.report(kTooSmall);
        return -4;
    }
    const auto taken = [&](const std::string& wanted) {
        for (std::int32_t k = 0; k < count; ++k)
            if (same_nocase(split_entry(k).name.view(), wanted)) return true;
        return false;
    };
    const std::string base = trimmed(name.view());
    std::string chosen = base;
    constexpr std::int32_t kMostTries = 1000;
    for (std::int32_t n = 2; taken(chosen) && n <= kMostTries; ++n)
        chosen = base.substr(0, kProjNameLength - 1 - std::to_string(n).size()) + "-" + std::to_string(n);
    if (taken(chosen)) return -1;
    text_set(entry(count), chosen + "=" + trimmed(spec));
    return rewrite(db, spec, count + 1, true);
}

}  // namespace

StatusCode PROJ_SWITCH(TextIn /*name*/, TextIn spec) {
    StatusCode status = 0;
    const StatusCode entered = enter_and_read(spec, true, status);
    if (entered != 0) return entered;
    if (status != 0) return status;
    system_config().frames_directory = project_info().working_directory;
    PROJ_SET_CURRENT(spec, status);
    if (status == -1) status = add_back(spec);
    if (status == 0) redraw_project_lines();
    return status;
}

StatusCode PROJ_LOAD_CONFIG(TextIn spec) {
    StatusCode read = 0;
    StatusCode status = enter_and_read(spec, false, read);
    if (status != 0) return status;
    // A file whose settings were not taken (damaged) is no project: the
    // database would name what the screen does not show.
    if (read != 0) return read;
    system_config().frames_directory = project_info().working_directory;
    FixedText<kProjNameLength> name;
    CRYST_GET_PROJNAME(name.span());
    status = PROJ_ADD(name.view(), spec);
    if (status == 0) redraw_project_lines();
    return status;
}

// ---- Calibration directory, backup, deletion ------------------------------------------

StatusCode PROJ_CALIB_DIR(TextIn spec, TextOut calibration_directory) {
    StatusCode status = 0;
    CFG_OPEN(spec, " ", "OLD", status);
    if (status != 0) {
        g_services.show_message("Can't open " + proj_text_shown(spec));
        return status;
    }
    constexpr std::int32_t kFirstCount = 45;
    constexpr std::int32_t kOlderCount = 43;
    constexpr std::size_t kCalibText = 5;
    std::vector<char> skipped(3 * static_cast<std::size_t>(kCfgRecordBytes));
    CFG_READ_BLOCKS(skipped, 3, status);
    FixedText<kFirstCount * kCfgTextLength> texts;
    std::vector<float> numbers(kFirstCount);
    if (status == 0) {
        CFG_READ_RECORD(kFirstCount, texts.span(), kCfgTextLength, numbers, status);
        std::int32_t count = 0;
        CFG_STRING_COUNT(count);
        if (status == kCfgParamMismatch && count == kOlderCount)
            CFG_REREAD_RECORD(kOlderCount, texts.span().first(kOlderCount * kCfgTextLength),
                              kCfgTextLength, numbers, status);
        // The oldest layout has no calibration directory.
        if (status == kCfgParamMismatch) CMD_SET_ERROR(spec);
    }
    StatusCode closed = 0;
    CFG_CLOSE(closed);
    if (status != 0) return status;
    const TextIn name = texts.view().substr((kCalibText - 1) * kCfgTextLength, kCfgTextLength);
    StatusCode ignored = 0;
    LNM_TRANSLATE(name, calibration_directory, ignored);
    return closed;
}

StatusCode PROJ_ARCHIVE(TextIn spec, TextIn archive, std::int32_t exclude_work,
                        std::int32_t /*exclude_data*/, std::int32_t exclude_calibration) {
    FixedText<1024> program;
    StatusCode status = 0;
    LNM_TRANSLATE("TEKO$PKZIP", program.span(), status);
    if (status != 0) {
        CMD_SET_ERROR("No PKZIP file is defined: TEKO$PKZIP");
        return status;
    }
    std::vector<std::string> argv = {trimmed(program.view()), "-add", "-hea=Halvex Frames",
                                     "-path=full"};
    std::string path;
    auto add_path = [&](const std::string& spec_text) {
        if (!spec_path(spec_text, path)) return false;
        argv.push_back(path);
        return true;
    };
    if (!add_path(trimmed(archive))) return kWinPathNotFound;
    const std::string archive_path = path;
    if (exclude_work != 1) {
        Line directory;
        Line file;
        split_spec(spec, directory, file);
        if (!add_path(directory.str() + "*.*")) return kWinPathNotFound;
    }
    if (exclude_calibration != 1) {
        Line calibration;
        if (PROJ_CALIB_DIR(spec, calibration.span()) == 0 && !add_path(calibration.str() + "*.*"))
            return kWinPathNotFound;
    }
    // The archive is made before the command ends: a backup that made none,
    // or an archiver that says it failed, is said with its status and what
    // it wrote.
    SpawnEnd end;
    CMD_SHOW_MESSAGE("Archiving " + archive_path + "; Ctrl+C ends it");
    status = spawn_services().run(argv, end);
    CMD_SHOW_MESSAGE(" ");
    if (status != 0) {
        CMD_SET_ERROR("TEKO$PKZIP " + err_file_detail(argv[0], status));
        return status;
    }
    if (end.interrupted) {
        CMD_SET_ERROR("Backup into " + archive_path + " ended by the user");
        return kInterruptedByUser;
    }
    struct stat st {};
    const bool made = ::stat(archive_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (end.code == 0 && made) return 0;
    std::string said = "the archiver " + argv[0] +
                       (end.code >= 0 ? " ended with status " + std::to_string(end.code)
                                      : " was ended by signal " + std::to_string(-end.code)) +
                       (made ? "" : " and made no archive " + archive_path);
    std::string output = str_one_line(end.output);
    output.erase(0, output.find_first_not_of(' '));
    output.erase(output.find_last_not_of(' ') + 1);
    said += output.empty() ? std::string(" (it wrote nothing)") : ": " + output;
    return proj_said(made ? "Backup may be incomplete" : "No backup made", said);
}

namespace {

// In words, what of a folder's entries delete does not remove: folders,
// read-only files and special files (pipes, sockets, devices); empty when
// there is none.
std::string kept_entries(const std::vector<OsFolderEntry>& entries) {
    std::vector<std::string> said;
    for (const OsFolderEntry& e : entries) {
        const std::string name = str_escape_controls(e.name);
        if (e.kind == OsFolderEntry::Kind::folder) {
            said.push_back("the subfolder " + name);
        } else if (e.kind == OsFolderEntry::Kind::other) {
            said.push_back("the special file " + name);
        } else if (e.read_only) {
            said.push_back("the read-only file " + name);
        }
    }
    constexpr std::size_t kNamed = 3;
    std::string text;
    for (std::size_t i = 0; i < said.size() && i < kNamed; ++i)
        text += (i == 0 ? "" : (i + 1 == said.size() ? " and " : ", ")) + said[i];
    if (said.size() > kNamed) text += " and " + std::to_string(said.size() - kNamed) + " more";
    return text;
}

}  // namespace

std::string proj_delete_refusal(TextIn directory) {
    std::vector<OsFolderEntry> entries;
    const std::string dir = trimmed(directory);
    const StatusCode status = os_folder_entries(dir, entries);
    if (status != 0) {
        const std::string words = err_file_words(status);
        return dir + ": " + (words.empty() ? "cannot be read" : words);
    }
    const std::string kept = kept_entries(entries);
    if (kept.empty()) return {};
    return dir + " holds " + kept + ", which delete does not remove";
}

constexpr std::string_view kNothingDeleted = "Nothing deleted";

StatusCode PROJ_DELETE_FILES(TextIn directory, const std::function<StatusCode()>& before_deleting) {
    const std::string dir = trimmed(directory);
    // Whole or not at all: a folder that holds what delete does not remove
    // is left as it is, said before anything is asked.
    if (const std::string refusal = proj_delete_refusal(dir); !refusal.empty())
        return proj_said(kNothingDeleted, refusal);
    // What the question names: the files and links in the folder now.
    std::vector<OsFolderEntry> entries;
    if (const StatusCode listed = os_folder_entries(dir, entries); listed != 0) return listed;
    StatusCode status = 0;
    g_services.confirm("About to delete all files in: " + dir, status);
    if (status != 0) return status;
    // What came meanwhile that delete does not remove stops it still.
    if (const std::string refusal = proj_delete_refusal(dir); !refusal.empty())
        return proj_said(kNothingDeleted, refusal);
    if (before_deleting) {
        status = before_deleting();
        if (status != 0) return status;
    }
    std::vector<std::string> names;
    for (const OsFolderEntry& e : entries) names.push_back(e.name);
    std::string failed;
    status = os_remove_folder_files(dir, names, [] { return g_services.break_pending() != 0; }, failed);
    if (status == kWinOperationAborted) {
        CMD_SET_ERROR("Delete of " + dir + " interrupted before " + str_escape_controls(failed));
        return -1;
    }
    if (status != 0) {
        const std::string words = err_file_words(status);
        return proj_said("Delete of " + file_name_shown(dir, kPendingDetailLength - 20) + " stopped",
                         str_escape_controls(failed) + ": " + (words.empty() ? "not deleted" : words));
    }
    StatusCode removed = 0;
    DIR_DEL(" ", TextIn(dir).substr(0, dir.empty() ? 0 : dir.size() - 1), removed);
    // Files that came into the folder after the question stay, with it.
    if (removed != 0) {
        std::vector<OsFolderEntry> left;
        (void)os_folder_entries(dir, left);
        if (!left.empty())
            g_services.report("The folder " + dir + " is kept: " + str_escape_controls(left.front().name) +
                              (left.size() > 1 ? " and " + std::to_string(left.size() - 1) + " more" : "") +
                              " came into it after the question");
    }
    return 0;
}

}  // namespace drav
