/*
 * Sends requests to the video program over its companion channel and builds the names of snapshot
 * files. The VID_SEND_ functions pack a request and return a plain result code, 0 for success; the
 * functions with a status argument pass that code through vid_status, and VID_ERROR_TEXT finds the
 * words for it. A caller's spec goes through path_to_send before a save is sent. g_state caches
 * the message texts and the image format, each looked up at first need and kept until
 * vid_lib_reset.
 */
#include "instrument/vid_services.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string>

#include "frames/franame.h"
#include "instrument/companion_link.h"
#include "os/oserror.h"
#include "os/path.h"
#include "shell/system_spawn.h"
#include "support/lnm.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr std::string_view kVideoPipe = "kelvane_pipe_molva_to_scopix_1.0";

constexpr std::size_t kVidTextCell = 60;
// Code n has its text at index n - 1, so the order must match the codes of vid_transact: no peer
// is 1, the connection timeout, and a missing or bad reply is 5, the read error.
constexpr std::array<std::string_view, 6> kVidTexts = {
    "Timeout while connecting to video program",
    "Could not create pipe to video program",
    "Could not create event (video program)",
    "Client not responing (video program)",
    "Pipe read error from video program",
    "Auto Z alignment failed (see video program)",
};

struct VidLibState {
    bool texts_read = false;
    std::array<FixedText<kVidTextCell>, kVidTexts.size()> texts;
    std::int32_t image_format = 0;  // 0 not read yet, else 1, 2 or 3
};

VidLibState make_state() {
    VidLibState s;
    for (std::size_t i = 0; i < kVidTexts.size(); ++i) s.texts[i].set(kVidTexts[i]);
    return s;
}

VidLibState g_state = make_state();

std::int32_t send_request(const VideoMessage& request) {
    VideoMessage reply{};
    return vid_transact(request, reply);
}

std::int32_t send_save(std::int32_t code, std::string_view path, std::int32_t format) {
    VideoMessage request{};
    // A request that cannot be built gives 2, the same code as a failed socket, and nothing is
    // sent.
    if (!video_save_request(code, path, format, request)) return 2;
    return send_request(request);
}

// The caller's spec up to its last non-blank character as the POSIX path
// to send; 0, the path layer's error, or 206 when it does not fit.
StatusCode path_to_send(TextIn spec, std::string& path) {
    OsPath p;
    if (int s = os_path_from_spec(text_trim(spec), p); s != 0) return s;
    if (p.kind != OsPathKind::file || p.path.empty()) return kWinInvalidParameter;
    // One place more than the path's length must fit, so the longest path accepted has
    // kVideoPathRoom - 1 characters.
    if (p.path.size() + 1 > kVideoPathRoom) return kWinFilenameExcedRange;
    path = p.path;
    return 0;
}

void save_image(std::int32_t code, TextIn spec, StatusCode& status) {
    std::string path;
    status = path_to_send(spec, path);
    if (status != 0) return;
    // The format is judged from the caller's spec, not from the converted path. Path errors have
    // already returned unchanged, without vid_status.
    status = vid_status(send_save(code, path, video_image_format(text_trim(spec))));
}

std::string_view meaningful(TextIn t) { return text_trim(t); }

}  // namespace

std::int32_t vid_transact(const VideoMessage& request, VideoMessage& reply) {
    ServiceAddress address;
    if (companion_channel_address(kVideoPipeLogical, kVideoPipe, address) != 0) return 2;
    switch (os_seqpacket_exchange(address, request, reply, companion_limits())) {
        case ExchangeOutcome::kReplied: return 0;
        case ExchangeOutcome::kNoPeer: return 1;
        case ExchangeOutcome::kSocketFailed: return 2;
        case ExchangeOutcome::kWaitFailed: return 3;
        case ExchangeOutcome::kNoReply:
        case ExchangeOutcome::kBadReply: return 5;
    }
    return 5;
}

std::string vid_missing_text() {
    ServiceAddress address;
    std::string where(kVideoPipeLogical);
    // The socket path is added only when the address resolves to a Unix one; otherwise the text
    // names the logical name alone.
    if (companion_channel_address(kVideoPipeLogical, kVideoPipe, address) == 0 &&
        address.transport == ServiceTransport::kUnix)
        where += " (unix:" + address.path + ")";
    return spawn_not_found_text("Video program", where);
}

std::int32_t VID_SEND_LIVE() { return send_request(video_request(kVideoLive)); }
std::int32_t VID_SEND_FREEZE() { return send_request(video_request(kVideoFreeze)); }
std::int32_t VID_SEND_REQUEST2() { return send_request(video_request(kVideoRequest2)); }

std::int32_t VID_SEND_SAVE_IMAGE(std::string_view path) {
    return send_save(kVideoSaveImage, path, video_image_format(path));
}

std::int32_t VID_SEND_SAVE_IMAGE_R1(std::string_view path) {
    return send_save(kVideoSaveImageR1, path, video_image_format(path));
}

void VID_LIVE(StatusCode& status) { status = vid_status(VID_SEND_LIVE()); }

void VID_SAVE_IMAGE(TextIn path, StatusCode& status) { save_image(kVideoSaveImage, path, status); }

void VID_SAVE_IMAGE_R1(TextIn path, StatusCode& status) {
    save_image(kVideoSaveImageR1, path, status);
}

void VID_SEND_2_THEN_SAVE(TextIn spec, StatusCode& status) {
    std::string path;
    // Converted before anything is sent, so a bad spec causes no request at all. The save follows
    // only when request 2 returned 0; otherwise that code becomes the status.
    status = path_to_send(spec, path);
    if (status != 0) return;
    std::int32_t r = VID_SEND_REQUEST2();
    if (r == 0) r = send_save(kVideoSaveImageR1, path, video_image_format(text_trim(spec)));
    status = vid_status(r);
}

void VID_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status == 0) return;
    int code = 0;
    int facility = 0;
    ERR_DECODE(status, 0, code, facility);
    if (facility != kVidFacility) {
        text_blank(text);
        return;
    }
    if (!g_state.texts_read) {
        // Set before the read, so the message file is tried only once, whatever comes of it.
        g_state.texts_read = true;
        std::span<FixedText<kVidTextCell>> texts(g_state.texts);
        LANG_READ_MESSAGES("vid_lib.err", static_cast<int>(texts.size()), texts, texts);
    }
    if (code >= 1 && code <= static_cast<int>(g_state.texts.size())) {
        text_set(text, g_state.texts[static_cast<std::size_t>(code - 1)].view());
        return;
    }
    char buf[40];
    // Shows the whole status, not the decoded code. The text has at most 15 + 11 characters, so n
    // stays within buf.
    const int n = std::snprintf(buf, sizeof buf, "VID_LIB error #%10d", static_cast<int>(status));
    text_set(text, std::string_view(buf, static_cast<std::size_t>(n)));
}

void VID_SNAPSHOT_NAME(TextIn device, TextIn directory, TextIn base, TextIn run, TextIn /*fifth*/,
                       TextOut name) {
    std::string out(meaningful(device));
    if (!out.empty() && out.back() != ':') out += ':';

    const std::string_view dir = meaningful(directory);
    if (!dir.empty()) {
        // Slashes are added only where missing: "data" and "/data/" both give "/data/".
        if (dir.front() != '/') out += '/';
        out += dir;
        if (dir.back() != '/') out += '/';
    }

    int namechars = 0;
    int runchars = 0;
    int runbase = 0;
    int numchars = 0;
    int numbase = 0;
    FRA_GET_NAME_RULES(namechars, runchars, runbase, numchars, numbase);
    const std::string_view b = meaningful(base);
    if (!b.empty()) {
        const std::size_t last = b.find_last_of("/]:\\");
        const std::size_t p = last == std::string_view::npos ? 0 : last + 1;
        // Leaves room for the run digits within the name length, counted after any directory part
        // of the base. With 8 name and 2 run characters, "/a/sample01" has p = 3 and keep = 9,
        // which gives "/a/sample". A negative keep must become 0, as the cast would turn it into a
        // huge count that keeps the whole base.
        const std::ptrdiff_t keep = static_cast<std::ptrdiff_t>(p) + namechars - runchars;
        out += b.substr(0, static_cast<std::size_t>(std::max<std::ptrdiff_t>(keep, 0)));
    }

    const std::string_view r = meaningful(run);
    if (runchars > 0 && !r.empty()) {
        std::int32_t value = 0;
        int bad = 0;
        STR_TO_INT_RADIX(r, runbase, value, bad);
        // A run that does not read in the run base counts as 0, and a failed conversion back gives
        // all zeros, so the name still gets its run digits.
        if (bad != 0) value = 0;
        std::string digits(static_cast<std::size_t>(runchars), ' ');
        StatusCode s = 0;
        STR_FROM_INT_RADIX(value, runbase, runchars, digits, s);
        if (s != 0) digits.assign(static_cast<std::size_t>(runchars), '0');
        if (!FRA_OLD_NAMES()) out += '_';
        out += digits;
    }

    if (g_state.image_format == 0) {
        FixedText<80> value;
        StatusCode s = -1;
        LNM_TRANSLATE("TEKO$VIDEOFORMAT", value.span(), s);
        std::string_view t = text_trim(value.view());
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        int number = 0;
        // from_chars skips no blanks, hence the trimming above, and the number must be the whole
        // text: "2" gives .tga, while "2x", "4" or a failed translation gives 3 and .jpg. The 3 is
        // cached as well, so a later change of the logical name has no effect before
        // vid_lib_reset.
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), number);
        const bool decimal = s == 0 && ec == std::errc() && end == t.data() + t.size();
        g_state.image_format = decimal && (number == 1 || number == 2) ? number : 3;
    }
    out += g_state.image_format == 1 ? ".bmp" : (g_state.image_format == 2 ? ".tga" : ".jpg");
    text_set(name, out);
}

void vid_lib_reset() { g_state = make_state(); }

}  // namespace drav
