// File names: splitting, merging and adjusting them as text.
#include "support/fspec.h"

#include <algorithm>
#include <array>
#include <string>

#include "support/err.h"
#include "support/iopen.h"
#include "support/lnm.h"
#include "support/str.h"

namespace drav {

namespace {

// Lengths of the texts the routines below build their results in: a
// shortened name, a directory and its translation, the directory tested by
// FSPEC_IS_DIRECTORY, a device's translation.
constexpr std::size_t kShortenField = 256;
constexpr std::size_t kDirectoryField = 128;
constexpr std::size_t kIsDirectoryField = 132;
constexpr std::size_t kTranslationField = 256;

inline int isize(std::size_t n) { return static_cast<int>(n); }

// The significant part of a text (STR_LEN_NONBLANK characters).
inline TextIn significant(TextIn t) {
    return t.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(t)));
}

// Characters first..last (1-based, inclusive) of t; empty when the range is.
TextIn sub(TextIn t, int first, int last) {
    // Both ends are clamped, so callers may pass positions just outside the text: sub("a.dat", 2,
    // 9) gives ".dat". The result views t and copies nothing, so it lives only as long as the
    // caller's text.
    first = std::max(first, 1);
    last = std::min(last, isize(t.size()));
    if (last < first) return {};
    return t.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
}

// 1-based position of the last occurrence of c, or 0.
int last_of(TextIn t, char c) {
    // 0 stands for "not found" and lies before every real position, so the splitters can compare
    // positions directly without testing for absence first.
    std::size_t p = t.rfind(c);
    return p == TextIn::npos ? 0 : isize(p) + 1;
}

// 1-based position of the last character of t that is in set, or 0.
int last_of_set(TextIn t, TextIn set) {
    std::size_t p = t.find_last_of(set);
    return p == TextIn::npos ? 0 : isize(p) + 1;
}

// End of the node: the second colon of the last "::", or 0.
int node_end(TextIn t) {
    std::size_t p = t.rfind("::");
    return p == TextIn::npos ? 0 : isize(p) + 2;
}

using Components = std::array<TextIn, 7>;

// Each part keeps its own punctuation, so the parts joined in order give the text back.
// "C:\run\f.mfrm" has c = 2, s = 7 and d = 9: device "C:", directory "\run\", name "f", extension
// ".mfrm". The parts are views into fname.
Components split_plain(TextIn fname) {
    TextIn t = significant(fname);
    const int len = isize(t.size());
    const int n = node_end(t);
    const int c = last_of(t, ':');
    const int s = last_of_set(t, "/\\");
    int d = last_of(t, '.');
    // A dot before the last separator or colon belongs to a directory: in "/a.b/f" d is 3 and s is
    // 5, so there is no extension and the name is "f".
    if (d <= s || d <= c) d = 0;

    Components p{};
    if (n > 0) p[kFspecNode] = sub(t, 1, n);
    // In "N::f" the last colon is the node's own, c equals n, and there is no device.
    if (c > n) p[kFspecDevice] = sub(t, n + 1, c);
    if (s > c) p[kFspecDirectory] = sub(t, c + 1, s);
    p[kFspecName] = sub(t, std::max(s, c) + 1, d > 0 ? d - 1 : len);
    if (d > 0) p[kFspecExtension] = sub(t, d, len);
    return p;
}

// Traced on "D:[A.][B]F.DAT;3": c = 2, r = 5, start = 7, b = 9, d = 11 and v = 15. That gives
// device "D:", root "[A.]", directory "[B]", name "F", extension ".DAT" and version ";3".
Components split_bracketed(TextIn fname) {
    TextIn t = significant(fname);
    const int len = isize(t.size());
    const int n = node_end(t);
    const int c = last_of(t, ':');
    std::size_t rp = t.find(".]");
    const int r = rp == TextIn::npos ? 0 : isize(rp) + 1;
    // With a root the directory starts after its ".]", two characters past the dot; without one it
    // starts right after the device's colon.
    const int start = r > 0 ? r + 2 : c + 1;
    const int b = last_of(t, ']');
    int d = last_of(t, '.');
    if (d <= b) d = 0;
    const int v = last_of(t, ';');

    Components p{};
    if (n > 0) p[kFspecNode] = sub(t, 1, n);
    if (c > n) p[kFspecDevice] = sub(t, n + 1, c);
    if (b >= start) p[kFspecDirectory] = sub(t, start, b);
    // The name ends before the extension, or before the version when there is no extension
    // ("[A]F;2" gives "F"), or else at the end of the text.
    const int name_end = d > 0 ? d - 1 : (v > 0 ? v - 1 : len);
    p[kFspecName] = sub(t, std::max(b, start - 1) + 1, name_end);
    if (d > 0) p[kFspecExtension] = sub(t, d, v > 0 ? v - 1 : len);
    if (v > 0) p[kFspecVersion] = sub(t, v, len);
    if (r > 0 && r >= c) p[kFspecRoot] = sub(t, c + 1, r + 1);
    return p;
}

// True when the file name ends in a version: ";" and digits alone after it
// ("a.dat;3", "a.dat;").  A ";" anywhere else ("w;1_1_001.mfrm", "/data/x;y/f")
// is an ordinary character of the name.
bool has_version(TextIn t) {
    const std::size_t semi = t.rfind(';');
    if (semi == TextIn::npos) return false;
    const TextIn digits = t.substr(semi + 1);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A path ("/data/w;1", "C:\\run[2]\\f.mfrm") has its directory up to its
// last "/" or "\", whatever "[" and "]" its names hold; a version at its
// end is split off.
bool is_path(TextIn t) { return t.find_first_of("/\\") != TextIn::npos; }

// The version is taken off before the split because split_plain knows none: "/data/f.dat;3" given
// to it whole would have the extension ".dat;3". The parts view fname, so the shortened text
// passed on needs no storage of its own.
Components split_path(TextIn fname) {
    const TextIn t = significant(fname);
    if (!has_version(t)) return split_plain(t);
    const std::size_t semi = t.rfind(';');
    Components p = split_plain(t.substr(0, semi));
    p[kFspecVersion] = t.substr(semi);
    return p;
}

// The path test comes first, so brackets in "/data/run[2]/f" stay ordinary characters. A name
// without brackets but with a version, "a.dat;3", counts as bracketed because that splitter is the
// one that separates versions.
bool is_bracketed(TextIn fname) {
    const TextIn t = significant(fname);
    return !is_path(t) && (t.find_first_of("[]") != TextIn::npos || has_version(t));
}

Components split(TextIn fname) {
    if (is_path(significant(fname))) return split_path(fname);
    return is_bracketed(fname) ? split_bracketed(fname) : split_plain(fname);
}

// A component as a part of the file name (never cut).
TextIn component(TextIn fname, int which) { return split(fname)[static_cast<std::size_t>(which)]; }

bool blank(TextIn t) { return STR_LEN_NONBLANK(t) == 0; }

// Blank the text from its last "/" or "\" on, when it holds one.
void cut_before_last_separator(TextOut text) {
    // s is 1-based, so s - 1 is the offset of the separator itself, which is blanked together with
    // all that follows it.
    const int s = last_of_set(significant({text.data(), text.size()}), "/\\");
    if (s > 0) std::fill(text.begin() + (s - 1), text.end(), ' ');
}

}  // namespace

// "a.dat;3" becomes "version 3 of a.dat", while "a.dat;" has no number to tell and is returned as
// it is. back() is reached only when has_version has found a ";", so the text is not empty there.
std::string fspec_name_words(TextIn fname) {
    const TextIn t = significant(fname);
    if (!has_version(t) || t.back() == ';') return std::string(t);
    const std::size_t semi = t.rfind(';');
    return "version " + std::string(t.substr(semi + 1)) + " of " + std::string(t.substr(0, semi));
}

// A backslash is chosen only for a name that has backslashes and no slash. Names with both, or
// with neither, get "/".
char fspec_separator_for(TextIn name) {
    const TextIn t = significant(name);
    return t.find('\\') != TextIn::npos && t.find('/') == TextIn::npos ? '\\' : '/';
}

// Acts only when both kinds are present, so a name written wholly with backslashes is kept. The
// change is made in place and leaves the length as it was.
void fspec_unmix_separators(TextOut name) {
    const TextIn t(name.data(), name.size());
    if (t.find('/') == TextIn::npos || t.find('\\') == TextIn::npos) return;
    for (char& c : name)
        if (c == '\\') c = '/';
}

bool fspec_is_drive(TextIn device) {
    TextIn dev = significant(device);
    if (dev.size() != 2 || dev[1] != ':') return false;
    const char c = STR_UPCASE_CHAR(dev[0]);
    return c >= 'A' && c <= 'Z';
}

// A drive letter is not looked up: the value is the drive itself and the status is -1, so a caller
// must not take a nonzero status to mean an empty value. Other names are tried without their colon
// first and then as given, and value and status are those of the last try.
void fspec_translate_device_name(TextIn device, TextOut value, StatusCode& status) {
    TextIn dev = significant(device);
    if (fspec_is_drive(dev)) {
        status = -1;
        text_set(value, dev);
        return;
    }
    if (!dev.empty() && dev.back() == ':') {
        LNM_TRANSLATE(dev.substr(0, dev.size() - 1), value, status);
        if (status == 0) return;
    }
    LNM_TRANSLATE(dev, value, status);
}

void FSPEC_COMPONENT(TextIn fname, int which, TextOut part) {
    if (which < 0 || which > 6) {
        text_blank(part);
        return;
    }
    text_set(part, component(fname, which));
}

// Uses the bracket rules whatever the name looks like, where FSPEC_COMPONENT picks the rules by
// the name. For "/data/f.dat" the name part is therefore "/data/f" and the directory is blank.
void FSPEC_COMPONENT_LONG(TextIn fname, int which, TextOut part) {
    if (which < 0 || which > 6) {
        text_blank(part);
        return;
    }
    text_set(part, split_bracketed(fname)[static_cast<std::size_t>(which)]);
}

// Each component comes from fname when it has one, else from dflt, unless the default's holds a
// wildcard. "f" merged with "/data/.dat" gives "/data/f.dat". The order matters because parts are
// only appended: the root has to stand between device and directory.
void FSPEC_MERGE(TextIn fname, TextIn dflt, TextOut result) {
    static constexpr std::array<int, 7> kOrder = {kFspecNode,      kFspecDevice, kFspecRoot,
                                                  kFspecDirectory, kFspecName,   kFspecExtension,
                                                  kFspecVersion};
    // Work on a copy: result may share storage with fname or dflt.
    std::string out(result.size(), ' ');
    TextOut work(out.data(), out.size());
    const bool name_has_device = !blank(component(fname, kFspecDevice));
    for (int which : kOrder) {
        const TextIn own = component(fname, which);
        if (!blank(own)) {
            STR_APPEND(own, work);
            continue;
        }
        const TextIn other = component(dflt, which);
        if (blank(other) || FSPEC_HAS_WILDCARD(other) != 0) continue;
        // A root belongs to the device it was written with, so the default's root is left out when
        // fname names its own device.
        if (which == kFspecRoot && name_has_device) continue;
        STR_APPEND(other, work);
    }
    text_set(result, out);
}

int FSPEC_HAS_WILDCARD(TextIn text) {
    return text.find_first_of("*?") != TextIn::npos ? 1 : 0;
}

// The template only selects: a component that is present in it and free of wildcards means "take
// this one from fname", and its letters are never copied. "C:\run\f.mfrm" with "B.C" gives
// "f.mfrm".
void FSPEC_EXTRACT(TextIn fname, TextIn tmpl, TextOut result) {
    std::string out(result.size(), ' ');
    TextOut work(out.data(), out.size());
    for (int which = kFspecNode; which <= kFspecVersion; ++which) {
        const TextIn wanted = component(tmpl, which);
        if (blank(wanted) || FSPEC_HAS_WILDCARD(wanted) != 0) continue;
        const TextIn own = component(fname, which);
        if (blank(own)) continue;
        STR_APPEND(own, work);
        // The root follows the device without being asked for: "D:[A.][B]F.DAT" with "A:" gives
        // "D:[A.]".
        if (which == kFspecDevice) {
            const TextIn root = component(fname, kFspecRoot);
            if (!blank(root)) STR_APPEND(root, work);
        }
    }
    text_set(result, out);
}

// Drops whole parts before it cuts characters. Each round starts again from fname with a smaller
// template, and the first result that fits wins: "/data/run/frame.dat" at width 10 is still 19
// characters with its directory and becomes "frame.dat". Only a bare name that is too long is cut
// at its end.
void FSPEC_SHORTEN(TextIn fname, TextOut result, int width) {
    static constexpr std::array<TextIn, 3> kTemplates = {"A/B.C", "B.C", "B"};
    FixedText<kShortenField> work(fname);
    int len = STR_LEN_NONBLANK(work.view());
    if (len > width) {
        for (TextIn tmpl : kTemplates) {
            FSPEC_EXTRACT(fname, tmpl, work.span());
            len = STR_LEN_NONBLANK(work.view());
            if (len <= width) break;
        }
        // None fits: the name alone (the last template), cut below.
    }
    // At least one character is taken, so a blank name or a width of 0 or less gives a valid
    // range.
    const int n = std::max(1, std::min(len, width));
    text_set(result, work.view().substr(0, static_cast<std::size_t>(n)));
}

std::string file_name_shown(std::string_view name, std::size_t width) {
    const std::string_view whole = text_trim(name);
    if (whole.size() <= width || width == 0) return std::string(whole.substr(0, width));
    std::string shown(width, ' ');
    FSPEC_SHORTEN(whole, shown, static_cast<int>(width));
    return std::string(text_trim(shown));
}

namespace {
// The room a refused name has on a status line.
constexpr std::size_t kNameShown = 80;
}  // namespace

std::string path_shown_middle(std::string_view path, std::size_t width) {
    constexpr std::string_view kDots = "...";
    // A width of 5 or less leaves no sensible room around the dots, so the path comes back whole
    // and may be longer than width.
    if (path.size() <= width || width <= kDots.size() + 2) return std::string(path);
    const std::size_t head = (width - kDots.size()) / 2;
    // The tail takes the odd character: width 80 gives a head of 38 and a tail of 39, which with
    // the three dots make exactly 80.
    const std::size_t tail = width - kDots.size() - head;
    return std::string(path.substr(0, head)) + std::string(kDots) + std::string(path.substr(path.size() - tail));
}

namespace {
std::string file_name_length_words(std::size_t length) {
    return std::to_string(length) + " characters, longer than the " + std::to_string(kFileNameText) +
           " a file name may have";
}
}  // namespace

// An empty result means the length is acceptable. The 80 characters bound the shown name alone;
// the words about its length come on top.
std::string file_name_refusal(std::string_view name) {
    const std::string_view whole = text_trim(name);
    if (whole.size() <= kFileNameText) return {};
    return path_shown_middle(whole, kNameShown) + ": " + file_name_length_words(whole.size());
}

StatusCode file_name_refuse_long(std::string_view name) {
    const std::string_view whole = text_trim(name);
    if (whole.size() <= kFileNameText) return 0;
    // The refusal says it all: the status's own words are no more.
    const std::string refusal = file_name_refusal(whole);
    err_set_pending_detail(refusal);
    err_note_status_words(kFileNameTooLong, refusal);
    return kFileNameTooLong;
}

std::string file_name_needed(std::string_view spec, std::size_t width) {
    spec = text_trim(spec);
    const std::size_t at = spec.find_last_of("/\\:]");
    const std::string_view folder = at == std::string_view::npos ? spec : spec.substr(0, at + 1);
    return file_name_said(folder, ": " + std::string(kFileNameNeededWords), width);
}

// The words are never cut; the name gets what they leave, 10 characters for width 40 and 30
// characters of words. Words that fill the width leave the name one character, and the result is
// then longer than width. The comparison keeps the unsigned subtraction from wrapping.
std::string file_name_said(std::string_view name, std::string_view said, std::size_t width) {
    const std::size_t room = width > said.size() ? width - said.size() : 1;
    return file_name_shown(name, room) + std::string(said);
}

void FSPEC_TRANSLATE_DEVICE(TextIn fname, TextOut device) {
    FixedText<kTranslationField> dev;
    FSPEC_EXTRACT(fname, "A:", dev.span());
    if (blank(component(fname, kFspecDevice))) {
        text_blank(device);
        return;
    }
    FixedText<kTranslationField> value;
    StatusCode status = 0;
    fspec_translate_device_name(dev.view(), value.span(), status);
    // Only the device of the translation is kept, so a value such as "D:\data\" yields "D:".
    FSPEC_COMPONENT(value.view(), kFspecDevice, device);
}

void FSPEC_DIRECTORY(TextIn fname, TextOut path) {
    FixedText<kDirectoryField> dir;
    FSPEC_EXTRACT(fname, "\\A\\", dir.span());
    cut_before_last_separator(dir.span());

    FixedText<kDirectoryField> dev;
    FSPEC_EXTRACT(fname, "A:", dev.span());
    FixedText<kDirectoryField> out;
    if (!blank(dev.view())) {
        StatusCode status = 0;
        fspec_translate_device_name(dev.view(), out.span(), status);
        cut_before_last_separator(out.span());
    }
    // For a file directly in a root the cut above has left the directory blank: "C:\f" needs its
    // separator put back to give "C:\" and not "C:". The separator kind is judged from translation
    // and name together.
    if (significant(dir.view()).find_first_of("/\\") == TextIn::npos) {
        const std::string both = std::string(significant(out.view())) + std::string(significant(fname));
        STR_APPEND(std::string(1, fspec_separator_for(both)), out.span());
    }
    STR_APPEND(significant(dir.view()), out.span());
    text_set(path, out.view());
}

void FSPEC_TRANSLATE_DIR(TextIn fname, TextOut path) {
    IOPEN_TRANSLATE(fname, "", path);
    const TextIn full(path.data(), path.size());
    if (FSPEC_HAS_WILDCARD(full) != 0) return;
    const int len = STR_LEN_NONBLANK(full);
    // A path that fills its field has no room for a separator, and writing at index len would go
    // past its end. A blank result is left blank.
    if (len == 0 || len >= isize(path.size())) return;
    const char last = path[static_cast<std::size_t>(len - 1)];
    if (last != '/' && last != '\\') path[static_cast<std::size_t>(len)] = fspec_separator_for(full);
}

// Judged from the last character of the translated text, with no look at the disk here: a
// directory written without its closing separator gives 0.
int FSPEC_IS_DIRECTORY(TextIn fname) {
    FixedText<kIsDirectoryField> full;
    IOPEN_TRANSLATE(fname, "", full.span());
    TextIn t = significant(full.view());
    if (t.empty()) return 0;
    const char last = t.back();
    return (last == ':' || last == '/' || last == '\\') ? 1 : 0;
}

void FSPEC_SET_EXT(TextIn name, TextIn extension, TextOut result) {
    TextIn t = significant(name);
    // A version goes as the extension does, in a path too ("/data/w;1"
    // with ".mfrm" gives "/data/w.mfrm").
    if (has_version(t)) t = t.substr(0, t.rfind(';'));
    const int len = isize(t.size());
    int keep = len;
    int p = len;
    for (; p >= 1; --p) {
        const char c = t[static_cast<std::size_t>(p - 1)];
        // The scan stops at the first separator from the end, so a dot in a directory is not taken
        // for an extension: "/a.b/f" with ".mfrm" gives "/a.b/f.mfrm".
        if (c == '.' || c == '\\' || c == '/' || c == ']') break;
    }
    const char found = p >= 1 ? t[static_cast<std::size_t>(p - 1)] : '\0';
    // A dot that is the very first character starts the name and is kept: ".x" with ".dat" gives
    // ".x.dat". No dot is added here, so the extension has to bring its own.
    if (found == '.' && p > 1) keep = p - 1;
    std::string out(t.substr(0, static_cast<std::size_t>(keep)));
    out.append(significant(extension));
    text_set(result, out);
}

void FSPEC_DEFAULT_EXT(TextIn name, TextIn extension, TextOut result) {
    TextIn t = significant(name);
    // The 1-based position of the last separator is also the 0-based offset of the character after
    // it, and 0 keeps the whole text. Dots in directories therefore do not count, while a bare
    // trailing dot, "f.", counts as an extension and leaves the name unchanged.
    TextIn part = t.substr(static_cast<std::size_t>(last_of_set(t, "]/\\")));
    if (part.find('.') != TextIn::npos) {
        // Copy through a temporary: result may be name's own storage.
        std::string copy(name);
        text_set(result, copy);
        return;
    }
    FSPEC_SET_EXT(name, extension, result);
}

void SYS_OS_TYPE(TextOut letter) { text_set(letter, "N"); }

}  // namespace drav
