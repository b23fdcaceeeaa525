/*
 * Shows message boxes and the file and colour choosers by handing requests to dialog_host(), then
 * turns the host's answers into return codes. The WINPRM_ calls and UI_FILE_DIALOG trim
 * blank-padded texts into zero-terminated ones and pass them to the DLG_ calls, which lead to the
 * host. The file chooser works through one buffer that carries the offered name in and the chosen
 * path out. The colour chooser keeps one state for the whole process, and a cancelled chooser
 * leaves its custom colours as they were.
 */
#include "ui/msgbox.h"

#include <algorithm>
#include <cstring>

#include "os/path.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr std::size_t kMessageField = 1024;
constexpr std::size_t kCaptionField = 132;

// Negative lengths become 0 here, since a plain cast would wrap them to huge sizes.
std::size_t uz(int v) { return static_cast<std::size_t>(std::max(v, 0)); }

// A zero-terminated text as a view (an empty one for nullptr).
std::string_view c_text(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// The fixed-length text up to its last non-blank, in a work field of
// `field` characters with room for the NUL.
std::string work_text(TextIn text, std::size_t field) {
    std::size_t n = uz(STR_LEN_NONBLANK(text));
    // field - 1 leaves the last place for the NUL, so a message keeps at most 1023 characters and
    // a caption 131.
    return std::string(text.substr(0, std::min(n, field - 1)));
}

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Index just after the directory part of a start spec: after its last "\"
// or "/", else after its last ":", else 0.
std::size_t directory_end(std::string_view spec) {
    // For "C:\data\*.raw" the last "\" is at 7, giving 8; "DRAV$FRAMES:*.mfrm" has no slash, and
    // its ":" at 11 gives 12. The separators must be tried first, or the ":" of the drive would
    // split the first spec too early.
    std::size_t sep = spec.find_last_of("\\/");
    if (sep != std::string_view::npos) return sep + 1;
    std::size_t colon = spec.rfind(':');
    if (colon != std::string_view::npos) return colon + 1;
    return 0;
}

// The POSIX directory a directory spec names; empty when it names none.
std::string spec_directory(std::string_view dir_spec) {
    if (dir_spec.empty()) return {};
    FixedText<256> full;
    IOPEN_TRANSLATE(dir_spec, TextIn(), full);
    OsPath path;
    // A failed lookup, or a result that is not of kind file, yields an empty string, and the
    // request then names no directory.
    if (os_path_find_existing(full.view(), path) != 0) return {};
    if (path.kind != OsPathKind::file) return {};
    return path.path;
}

}  // namespace

// ---- Placement ---------------------------------------------------------------------

void dlg_centre_box(PixelRect client, int box_w, int box_h, int screen_w, int screen_h, int& x,
                    int& y) {
    // A client at x 100 and 801 wide with a box 300 wide gives 100 + 502 / 2 = 351.
    x = client.x + (client.w - box_w + 1) / 2;
    y = client.y + (client.h - box_h + 1) / 2;
    // The upper limit goes first: for a box wider than the screen it makes x negative, and the
    // next test then puts it at 0, so the left edge stays visible.
    if (x >= screen_w - box_w) x = screen_w - box_w;
    if (x < 0) x = 0;
    if (y >= screen_h - box_h) y = screen_h - box_h;
    if (y < 0) y = 0;
}

// ---- Message boxes -------------------------------------------------------------------

int dlg_message_box(WindowHandle owner, const char* message, const char* caption,
                    MessageBoxType type) {
    return dialog_host().message_box(owner, type, c_text(message), c_text(caption));
}

int DLG_WARNING(const char* message, const char* caption) {
    return dlg_message_box(V_GET_HWND(), message, caption, MessageBoxType::warning);
}

int DLG_INFO(const char* message, const char* caption) {
    return dlg_message_box(V_GET_HWND(), message, caption, MessageBoxType::information);
}

int DLG_OK_CANCEL(const char* message, const char* caption) {
    // A box that failed to show counts as a refusal, since anything but kDlgOk gives 1.
    return dlg_message_box(V_GET_HWND(), message, caption, MessageBoxType::ok_cancel) == kDlgOk
               ? 0
               : 1;
}

int DLG_YES_NO(const char* message, const char* caption) {
    return dlg_message_box(V_GET_HWND(), message, caption, MessageBoxType::yes_no) == kDlgYes ? 0
                                                                                               : 1;
}

int WINPRM_WARNING_BOX(TextIn message, TextIn caption) {
    // The temporary strings live until the call returns, which keeps their c_str() pointers valid
    // while the box is up.
    return DLG_WARNING(work_text(message, kMessageField).c_str(),
                       work_text(caption, kCaptionField).c_str());
}

int WINPRM_INFO_BOX(TextIn message, TextIn caption) {
    return DLG_INFO(work_text(message, kMessageField).c_str(),
                    work_text(caption, kCaptionField).c_str());
}

int WINPRM_OK_CANCEL(TextIn message, TextIn caption) {
    return DLG_OK_CANCEL(work_text(message, kMessageField).c_str(),
                         work_text(caption, kCaptionField).c_str());
}

int WINPRM_YES_NO(TextIn message, TextIn caption) {
    return DLG_YES_NO(work_text(message, kMessageField).c_str(),
                      work_text(caption, kCaptionField).c_str());
}

// ---- File chooser ---------------------------------------------------------------------

void dlg_file_request(std::string_view start_spec, std::string_view offered,
                      std::string_view title, bool save, FileDialogRequest& request) {
    // A reused request would otherwise keep its old filters, because the code below appends to
    // them.
    request = FileDialogRequest{};
    request.owner = V_GET_HWND();
    request.title = std::string(title);
    request.save = save;

    const std::size_t split = directory_end(start_spec);
    request.directory = spec_directory(start_spec.substr(0, split));
    const std::string_view pattern = start_spec.substr(split);
    if (!pattern.empty() && pattern != "*.*" && pattern != "*") {
        request.filters.push_back({"files in (" + std::string(pattern) + ")", std::string(pattern)});
    }
    request.filters.push_back({"all files (*.*)", "*.*"});

    const std::string_view name = offered.substr(directory_end(offered));
    // UI_FILE_DIALOG passes its start spec as the offered text, so a pattern such as "*.raw" can
    // arrive here; it is no file name and is left out.
    if (!has_wildcard(name)) request.offered_name = std::string(name);
}

int DLG_FILE_DIALOG(const char* start_spec, const char* title, std::span<char> buffer, int size,
                    int save) {
    const std::size_t room = std::min(uz(size), buffer.size());
    if (room == 0) return 1;
    const std::string_view held(buffer.data(), room);
    const std::string_view offered = held.substr(0, std::min(held.find('\0'), room));

    FileDialogRequest request;
    dlg_file_request(c_text(start_spec), offered, c_text(title), save != 0, request);
    std::string chosen;
    if (dialog_host().file_dialog(request, chosen) != 0) return 1;
    // The path and its NUL must fit: a cut path would name another file.
    if (chosen.empty() || chosen.find('\0') != std::string::npos) return 1;
    // With room 256 the longest accepted path has 255 characters, as one place goes to the NUL.
    if (chosen.size() >= room) {
        const std::string why = "The path is longer than the " + std::to_string(room - 1) +
                                " characters this field holds:\n" + chosen;
        DLG_WARNING(why.c_str(), request.title.c_str());
        return 1;
    }
    // The buffer is first written here, after the checks, so the earlier returns leave the offered
    // name intact.
    std::copy(chosen.begin(), chosen.end(), buffer.begin());
    buffer[chosen.size()] = '\0';
    return 0;
}

int UI_FILE_DIALOG(TextOut start_spec, TextIn /*tmpl*/, TextIn title, std::span<char> scratch,
                   int size, int mode, TextOut file_name, StatusCode& status) {
    text_blank(file_name);
    if (size <= 0) {
        status = -2;
        return -1;
    }
    // Widening has to come before start_text is copied below, or the chooser would be given the
    // bare "*".
    if (text_trim(TextIn(start_spec.data(), start_spec.size())) == "*") text_set(start_spec, "*.*");

    const TextIn start(start_spec.data(), start_spec.size());
    const std::string start_text(start.substr(0, uz(STR_LEN_NONBLANK(start))));
    const std::string title_text(title.substr(0, uz(STR_LEN_NONBLANK(title))));

    // The work area: the name offered on entry, the chosen path on return.
    // It is held to the room of file_name, so that a chosen path always fits.
    const std::size_t room = std::min({uz(size), scratch.size(), file_name.size() + 1});
    std::span<char> work = scratch.first(room);
    // An empty work area is passed on as it is; DLG_FILE_DIALOG then returns 1 and the caller sees
    // status 1.
    if (!work.empty()) {
        const std::size_t n = std::min(start_text.size(), work.size() - 1);
        std::copy_n(start_text.begin(), n, work.begin());
        work[n] = '\0';
    }

    const int chosen = DLG_FILE_DIALOG(start_text.c_str(), title_text.c_str(), work,
                                       static_cast<int>(work.size()), (mode & 2) != 0 ? 1 : 0);
    if (chosen == 0) {
        const std::string_view path(work.data(), std::strlen(work.data()));
        text_set(file_name, path);
        status = 0;
        return 0;
    }
    text_set(file_name, start);
    status = 1;
    return -1;
}

// ---- Colour chooser ----------------------------------------------------------------------

namespace {

constexpr CustomColours kInitialCustom = {
    system_colour(0, 0, 0),       system_colour(128, 0, 0),     system_colour(0, 128, 0),
    system_colour(128, 128, 0),   system_colour(0, 0, 128),     system_colour(128, 0, 128),
    system_colour(0, 128, 128),   system_colour(128, 128, 128), system_colour(192, 192, 192),
    system_colour(255, 0, 0),     system_colour(0, 255, 0),     system_colour(255, 255, 0),
    system_colour(0, 0, 255),     system_colour(255, 0, 255),   system_colour(0, 255, 255),
    system_colour(255, 255, 255),
};

ColourChooserState g_colour_chooser{kInitialCustom, {}};

}  // namespace

ColourChooserState& colour_chooser_state() { return g_colour_chooser; }

void colour_chooser_reset() {
    g_colour_chooser.custom = kInitialCustom;
    g_colour_chooser.title.clear();
}

int DLG_CHOOSE_COLOR(const char* title, std::int32_t& colour) {
    ColourChooserState& state = colour_chooser_state();
    state.title.set(c_text(title));
    // Keeps the low 24 bits, 8 each for red, green and blue; the same mask is applied to the
    // answer.
    SystemColour chosen = static_cast<SystemColour>(colour) & 0xFFFFFFu;
    // The host works on local copies, so a cancelled chooser changes neither the custom colours
    // nor the caller's colour. The title is stored either way.
    CustomColours custom = state.custom;
    if (!dialog_host().choose_colour(V_GET_HWND(), state.title.str(), chosen, custom)) return -1;
    state.custom = custom;
    colour = static_cast<std::int32_t>(chosen & 0xFFFFFFu);
    return 0;
}

}  // namespace drav
