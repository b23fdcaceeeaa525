// The path layer: completed file specs to POSIX paths.
#include "os/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "os/file_replace.h"
#include "support/lnm.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr std::size_t kTranslationField = 256;

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = ascii_upper(c);
    return u;
}

// The translation of a logical name, trailing blanks removed; false when
// the name has none.
bool translate(std::string_view name, std::string& value) {
    FixedText<kTranslationField> field;
    StatusCode status = -1;
    LNM_TRANSLATE(name, field.span(), status);
    if (status != 0) return false;
    value = field.str();
    return true;
}

void backslashes_to_slashes(std::string& s) {
    for (char& c : s)
        if (c == '\\') c = '/';
}

// base joined to rest by exactly one "/".
std::string join(std::string base, std::string_view rest) {
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (rest.empty()) return base;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base.empty()) return std::string(rest);
    if (base.back() != '/') base.push_back('/');
    base.append(rest);
    return base;
}

bool exists_as_written(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// What one listing of a directory learned: for every name folded to upper
// case, the entries that fold to it in byte order.  It holds while the
// directory is the same one with the same modification time; a change the
// program makes itself through OsDirChange keeps it current, any other
// change makes the next look-up list the directory again.
struct DirListing {
    std::string dir;
    dev_t device = 0;
    ino_t inode = 0;
    timespec mtime{};
    std::unordered_map<std::string, std::vector<std::string>> names;
    std::uint64_t used = 0;
};
constexpr std::size_t kKeptListings = 4;
std::mutex g_listings_mutex;
std::vector<DirListing> g_listings;
std::uint64_t g_listing_clock = 0;

bool same_state(const DirListing& l, const struct stat& st) {
    return l.device == st.st_dev && l.inode == st.st_ino && l.mtime.tv_sec == st.st_mtim.tv_sec &&
           l.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

void set_state(DirListing& l, const struct stat& st) {
    l.device = st.st_dev;
    l.inode = st.st_ino;
    l.mtime = st.st_mtim;
}

std::uint64_t g_listings_read = 0;

// The kept listing of dir (empty is the working directory); nullptr when
// none is kept.  Caller holds g_listings_mutex.
DirListing* kept_listing(const std::string& dir) {
    for (DirListing& l : g_listings)
        if (l.dir == dir) return &l;
    return nullptr;
}

void remember_entry(DirListing& l, std::string_view entry) {
    std::vector<std::string>& same = l.names[upper(entry)];
    const auto at = std::lower_bound(same.begin(), same.end(), entry);
    if (at == same.end() || *at != entry) same.emplace(at, entry);
}

void forget_entry(DirListing& l, std::string_view entry) {
    const auto it = l.names.find(upper(entry));
    if (it == l.names.end()) return;
    std::vector<std::string>& same = it->second;
    const auto at = std::lower_bound(same.begin(), same.end(), entry);
    if (at != same.end() && *at == entry) same.erase(at);
    if (same.empty()) l.names.erase(it);
}

// The entry of dir that equals name without regard to case (the first in
// byte order when several do); empty when none.
std::string find_nocase(const std::string& dir, std::string_view name) {
    const std::string where = dir.empty() ? "." : dir;
    os_replace_wait_all();  // no temporary of a replace on its way is listed
    struct stat st{};
    if (::stat(where.c_str(), &st) != 0) return {};
    std::lock_guard<std::mutex> lock(g_listings_mutex);
    DirListing* l = kept_listing(where);
    if (l == nullptr || !same_state(*l, st)) {
        // The same directory kept under another spelling ("." and its whole
        // path, a path through a link) serves while that spelling still
        // names it: a directory removed and another made with its inode is
        // never taken for it.
        for (DirListing& other : g_listings) {
            struct stat other_st{};
            if (&other != l && same_state(other, st) && ::stat(other.dir.c_str(), &other_st) == 0 &&
                same_state(other, other_st)) {
                l = &other;
                break;
            }
        }
    }
    if (l == nullptr || !same_state(*l, st)) {
        // Listed after the state was read: a change while it is listed
        // shows as a new state at the next look-up.
        DIR* d = ::opendir(where.c_str());
        if (d == nullptr) return {};
        DirListing fresh;
        fresh.dir = where;
        set_state(fresh, st);
        while (const dirent* e = ::readdir(d)) {
            std::string_view entry(e->d_name);
            if (entry == "." || entry == "..") continue;
            remember_entry(fresh, entry);
        }
        ::closedir(d);
        ++g_listings_read;
        if (l == nullptr) {
            if (g_listings.size() < kKeptListings) {
                l = &g_listings.emplace_back();
            } else {
                l = &*std::min_element(g_listings.begin(), g_listings.end(),
                                       [](const DirListing& a, const DirListing& b) { return a.used < b.used; });
            }
        }
        *l = std::move(fresh);
    }
    l->used = ++g_listing_clock;
    const auto it = l->names.find(upper(name));
    return it == l->names.end() ? std::string{} : it->second.front();
}

std::string parent_dir(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The last component of a spec (after its last "/", "\" or ":"), a trailing
// ":" ignored: where a device name stands.
std::string_view last_component(std::string_view s) {
    if (!s.empty() && s.back() == ':') s.remove_suffix(1);
    std::size_t p = s.find_last_of("/\\:");
    return p == std::string_view::npos ? s : s.substr(p + 1);
}

int device_path(std::string_view name, OsPath& out) {
    std::string dev = upper(name.substr(0, name.find('.')));
    if (!dev.empty() && dev.back() == ':') dev.pop_back();
    if (dev == "NUL") {
        out = {OsPathKind::null_device, "/dev/null"};
        return 0;
    }
    if (dev == "CON") {
        out = {OsPathKind::console, {}};
        return 0;
    }
    std::string value;
    if (!translate(dev, value)) return kWinPathNotFound;
    out = {OsPathKind::file, value};
    return 0;
}

}  // namespace

// A directory may be kept under several spellings ("." and its whole path,
// a path through a link): a change is told to every listing of the same
// directory that was current before it.
OsDirChange::OsDirChange(const std::string& entry_path) : dir_(parent_dir(entry_path)) {
    const std::size_t slash = entry_path.find_last_of('/');
    name_ = slash == std::string::npos ? entry_path : entry_path.substr(slash + 1);
    struct stat st{};
    if (::stat(dir_.c_str(), &st) != 0) return;
    std::lock_guard<std::mutex> lock(g_listings_mutex);
    for (const DirListing& l : g_listings)
        if (same_state(l, st)) current_.push_back(l.dir);
}

void OsDirChange::done(bool present) {
    if (current_.empty()) return;
    struct stat st{};
    const bool stated = ::stat(dir_.c_str(), &st) == 0;
    std::lock_guard<std::mutex> lock(g_listings_mutex);
    for (const std::string& dir : current_) {
        DirListing* l = kept_listing(dir);
        if (l == nullptr) continue;
        if (!stated || l->device != st.st_dev || l->inode != st.st_ino) {
            *l = DirListing{};  // matches no directory
            continue;
        }
        if (present) {
            remember_entry(*l, name_);
        } else {
            forget_entry(*l, name_);
        }
        set_state(*l, st);
    }
    current_.clear();
}

std::uint64_t os_dir_listings_read() {
    std::lock_guard<std::mutex> lock(g_listings_mutex);
    return g_listings_read;
}

bool os_is_device_name(std::string_view name) {
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    std::string base = upper(name.substr(0, name.find('.')));
    if (base == "NUL" || base == "CON" || base == "PRN" || base == "AUX") return true;
    if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")))
        return base[3] >= '1' && base[3] <= '9';
    return false;
}

int os_path_from_spec(TextIn spec, OsPath& out) {
    std::string_view s = spec.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(spec)));
    if (s.empty()) return kWinPathNotFound;
    if (s.find("::") != std::string_view::npos) return kWinPathNotFound;  // a node

    if (std::string_view last = last_component(s); os_is_device_name(last))
        return device_path(last, out);

    std::string path(s);
    backslashes_to_slashes(path);
    if (std::size_t colon = path.rfind(':'); colon != std::string::npos) {
        std::string_view device(path.data(), colon);
        const bool drive = device.size() == 1 && ascii_upper(device[0]) >= 'A' &&
                           ascii_upper(device[0]) <= 'Z';
        if (!drive) return kWinPathNotFound;  // a logical name without translation
        std::string root;
        if (!translate(std::string(1, ascii_upper(device[0])), root) &&
            !translate(std::string(1, ascii_lower(device[0])), root))
            return kWinPathNotFound;
        backslashes_to_slashes(root);
        path = join(root, std::string_view(path).substr(colon + 1));
    }
    if (path.size() >= PATH_MAX) return kWinFilenameExcedRange;
    // A file whose replace is still on its way is looked at once it is done.
    os_replace_wait_for(path);
    out = {OsPathKind::file, std::move(path)};
    return 0;
}

void os_path_match_case(std::string& path) {
    if (path.empty() || exists_as_written(path)) return;

    std::vector<std::string_view> parts;
    std::string_view rest(path);
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }

    std::string found = path.front() == '/' ? "/" : "";
    bool changed = false;
    std::size_t i = 0;
    for (; i < parts.size(); ++i) {
        std::string candidate = join(found, parts[i]);
        if (parts[i] == "." || parts[i] == ".." || exists_as_written(candidate)) {
            found = std::move(candidate);
            continue;
        }
        std::string match = find_nocase(found, parts[i]);
        if (match.empty()) break;
        found = join(found, match);
        changed = true;
    }
    if (!changed) return;
    for (; i < parts.size(); ++i) found = join(found, parts[i]);
    if (path.back() == '/' && found.back() != '/') found.push_back('/');
    path = std::move(found);
}

int os_path_find_existing(TextIn spec, OsPath& out) {
    int err = os_path_from_spec(spec, out);
    if (err != 0) return err;
    if (out.kind == OsPathKind::file) os_path_match_case(out.path);
    return 0;
}

bool os_path_is_directory(TextIn spec) {
    OsPath target;
    if (os_path_find_existing(spec, target) != 0 || target.kind != OsPathKind::file) return false;
    struct stat st{};
    return ::stat(target.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

OsMissingPart os_path_missing_part(TextIn spec) {
    OsMissingPart missing;
    OsPath target;
    if (os_path_find_existing(spec, target) != 0 || target.kind != OsPathKind::file) return missing;
    const std::string& path = target.path;
    // Each folder from the top down; the last component is the file.
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::size_t from = path.rfind('/', at - 1);
        const std::string name = path.substr(from == std::string::npos ? 0 : from + 1,
                                             at - (from == std::string::npos ? 0 : from + 1));
        if (name.empty() || name == "." || name == "..") continue;
        struct stat st{};
        if (::stat(path.substr(0, at).c_str(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) return missing;
            missing.name = name;
            missing.not_folder = errno == ENOTDIR;
            return missing;
        }
        if (!S_ISDIR(st.st_mode)) {
            missing.name = name;
            missing.not_folder = true;
            return missing;
        }
    }
    return missing;
}

std::string os_spec_whole_path(TextIn spec) {
    std::string given(spec);
    while (!given.empty() && given.back() == ' ') given.pop_back();
    OsPath p;
    if (given.empty() || os_path_from_spec(given, p) != 0 || p.kind != OsPathKind::file || p.path.empty() ||
        p.path[0] == '/' || p.path != given)
        return given;
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(p.path, error);
    return error ? given : whole.lexically_normal().string();
}

std::string os_path_below(TextIn spec, TextIn dir_spec) {
    OsPath target;
    OsPath dir;
    if (os_path_find_existing(spec, target) != 0 || target.kind != OsPathKind::file) return {};
    if (os_path_find_existing(dir_spec, dir) != 0 || dir.kind != OsPathKind::file) return {};
    struct stat wanted{};
    if (::stat(dir.path.c_str(), &wanted) != 0 || !S_ISDIR(wanted.st_mode)) return {};
    std::vector<std::string_view> parts;
    for (std::string_view rest(target.path); !rest.empty();) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part == "..") return {};
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    if (parts.empty()) return {};
    const bool absolute = target.path[0] == '/';
    // From the nearest directory up: the first that is the one wanted.
    for (std::size_t k = parts.size(); k-- > 0;) {
        std::string above = absolute ? "/" : "";
        for (std::size_t i = 0; i < k; ++i) above += std::string(parts[i]) + (i + 1 < k ? "/" : "");
        if (above.empty()) above = ".";
        struct stat st{};
        if (::stat(above.c_str(), &st) != 0) continue;
        if (st.st_dev != wanted.st_dev || st.st_ino != wanted.st_ino) continue;
        std::string below;
        for (std::size_t i = k; i < parts.size(); ++i) below += std::string(parts[i]) + (i + 1 < parts.size() ? "/" : "");
        return below;
    }
    return {};
}

int os_delete_file(TextIn spec) {
    std::string_view s = spec.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(spec)));
    OsPath target;
    int err = os_path_find_existing(spec, target);
    if (err != 0) return err;
    // Devices are not deleted, whatever path their logical name gives.
    if (os_is_device_name(last_component(s))) return kWinAccessDenied;
    struct stat st{};
    if (::lstat(target.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kWinAccessDenied;
    OsDirChange gone(target.path);
    if (::unlink(target.path.c_str()) != 0) return os_error(errno, OsOp::Delete, target.path);
    gone.done(false);
    return 0;
}

}  // namespace drav
