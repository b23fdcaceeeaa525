/*
 * Loads a frame into the shared frame memory, or takes the one already there, and draws it in a
 * display slot with its limits, information panel, colour bar and contrast. Both DISPLAY_FRAME
 * entries end in display_body, which settles the name, calls load_frame, combines a background if
 * one is named, works out region and limits, and then draws. Frame memory, its header, the scratch
 * buffer and the slot tables are shared, so the order of these steps matters: a load raises
 * frame_invalid and the last step of a complete display drops it. The panel, scale and comparison
 * routines further down can also be called by themselves.
 */
#include "display/display_calls.h"
#include "display/display_frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "settings/system_config.h"
#include "display/colour_table.h"
#include "display/contrast_cmd.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "display/img_draw.h"
#include "frames/fra_layout.h"
#include "frames/fra_pixels.h"
#include "frames/fra_read.h"
#include "frames/fra_scale.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/franame.h"
#include "frames/hdr_catalogue.h"
#include "frames/frame_baseline.h"
#include "shell/cmd_support.h"
#include "shell/net.h"
#include "shell/params.h"
#include "support/console_sink.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/rounding.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/errtext.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// Lasts from one call to the next: the series name that stepping goes on from, the log flag that a
// redraw repeats, the circle flag of the last picture and a pending snapshot request.
DisplayFrameState g_state;
DisplayFrameServices g_services;
bool g_services_set = false;

using Name = FixedText<80>;
// A frame name that is opened: the whole translated name, never cut.
using FrameName = FixedText<kFrameNameChars>;
using Spec = FixedText<256>;

// Flags at or above this value mark a redraw: the angle read-out is left alone and the contrast in
// force is kept. DISPLAY_REDRAW passes 257.
constexpr std::int32_t kFlagsKeepAngles = 256;
// Also the smallest work area, in integers, that DISPLIM accepts.
constexpr std::int32_t kHistogramBins = 65536;

// Indexed by axis number less one. Axes 1 to 4 take their values from the header's angles item,
// axes 5 to 8 from the second axes item, so the order here must match both.
constexpr std::array<std::string_view, 8> kAxisLabels = {"2-Theta", "Omega", "Phi", "Chi",
                                                         "X",       "Y",     "Z",   "Aux"};

// The first n characters of text equal those of key, case ignored; a text
// shorter than n does not match.
bool begins_nocase(TextIn text, TextIn key, std::size_t n) {
    // Both lengths are tested, so neither substr below is shorter than n. A key longer than n is
    // compared over its first n characters alone, which several callers use.
    if (text.size() < n || key.size() < n) return false;
    return STR_COMPARE_NOCASE(text.substr(0, n), key.substr(0, n), static_cast<int>(n)) == 0;
}

// With lo above hi the result is lo, because the lower bound is applied last.
std::int32_t held(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return std::max(lo, std::min(v, hi));
}

// A real read from a field of 10 characters of text from position start
// (0-based; beyond the text the field is blank): an all-blank field reads
// as 0.  false when the field is not a number.
bool read_field10(TextIn text, std::size_t start, float& value) {
    std::array<char, 10> field;
    field.fill(' ');
    // Short text leaves the rest of the field blank, so a start beyond the end gives an all-blank
    // field, which reads as 0 and not as a failure.
    for (std::size_t i = 0; i < 10 && start + i < text.size(); ++i) field[i] = text[start + i];
    const TextIn f(field.data(), field.size());
    if (STR_LEN_NONBLANK(f) == 0) {
        value = 0.0F;
        return true;
    }
    float v = 0.0F;
    // value is left untouched on failure, so a caller's starting value survives a field that is
    // not a number.
    if (STR_TO_REAL(f, v) != 0) return false;
    value = v;
    return true;
}

StatusCode get_int(HeaderIn header, TextIn key, std::int32_t& value) {
    return fra_get_int(header, key, value);
}

// The status comes back as the return value, so that a run of reads can stop at the first failure,
// or a caller can ignore it and show what it started with.
template <std::size_t N>
StatusCode get_reals(HeaderIn header, TextIn key, std::array<float, N>& values) {
    StatusCode status = 0;
    HDR_GET_NUM(header, key, std::span<float>(values), status);
    return status;
}

StatusCode get_real(HeaderIn header, TextIn key, float& value) {
    StatusCode status = 0;
    HDR_GET_NUM(header, key, std::span<float>(&value, 1), status);
    return status;
}

StatusCode get_text(HeaderIn header, TextIn key, Name& text) {
    StatusCode status = 0;
    HDR_GET_TEXT(header, key, text.span(), 0, status);
    return status;
}

std::span<const std::uint8_t> frame_bytes() {
    return {reinterpret_cast<const std::uint8_t*>(FrameImage.data()), kFrameImageBytes};
}

// The detail text of a failed open or read: the whole name translated
// against the default spec.
void set_name_error(TextIn name, TextIn default_spec) {
    std::string full;
    detail::iopen_full_name(name, default_spec, full);
    // What the frame reader said of this file (it is empty, it ends inside
    // its header) stays.
    const std::string_view said = text_trim(pending_error_text().view());
    // The character after the name must be a blank or a colon. Without that test a message about
    // "a.12" would pass for one about "a.1" and hide the name that really failed.
    if (!full.empty() && said.size() > full.size() && said.starts_with(full) &&
        (said[full.size()] == ' ' || said[full.size()] == ':'))
        return;
    CMD_SET_ERROR(fspec_name_words(full));
}

// Open a frame by name with the default spec, and once more with the
// default spec given the frame extension.  On failure the detail text is
// set and the handle is -1.
std::int32_t open_frame(TextIn name, TextIn default_spec, HeaderOut header, FrameName& resolved,
                        StatusCode& status) {
    // completed is what gets opened. resolved starts as the trimmed name, so that it holds
    // something to report when neither attempt succeeds.
    Spec completed;
    CMD_ADD_DEFAULT_DIR(name, completed.span());
    resolved.set(text_trim(name));
    std::int32_t handle =
        FRA_OPEN_REF(completed.view(), default_spec, "OLD", header, resolved.span(), status);
    if (status == 0) return handle;
    Spec with_ext;
    // The second attempt differs from the first in the extension of the default spec alone. Its
    // status replaces that of the first, and the error text below is built from this second spec.
    FSPEC_DEFAULT_EXT(default_spec, ".mfrm", with_ext.span());
    handle = FRA_OPEN_REF(completed.view(), with_ext.view(), "OLD", header, resolved.span(), status);
    if (status == 0) {
        // The name of the file opened, with the extension it was found
        // with, so that the series steps from it (a name of a series
        // without its extension would read as an old-style name).
        if (STR_SCAN(resolved.view(), "#") == 0) {
            FrameName named;
            FSPEC_DEFAULT_EXT(resolved.view(), ".mfrm", named.span());
            resolved = named;
        }
        return handle;
    }
    set_name_error(resolved.view(), with_ext.view());
    return -1;
}

// A frame that is drawn the same from its 4-byte counts as from its packed
// pixels: 2-byte pixels (1-byte ones take levels by a rule of their own),
// no overflow records (a damaged table would stop the widening before the
// drawing) and no LINEAR scaling (the packed counts are drawn unscaled).
bool shown_the_same_widened(HeaderIn header) {
    // The starting values decide for items that are not there: noverfl of -1 cannot pass as "no
    // overflow records", and linear of 1 and 0 means no scaling.
    std::int32_t npixelb = 0, noverfl = -1;
    float linear[2] = {1.0F, 0.0F};
    StatusCode status = 0;
    HDR_GET_NUM(header, kHdrLinear, linear, status);
    return status == 0 && fra_get_int(header, kHdrNpixelb, npixelb) == 0 && npixelb == 2 &&
           fra_get_int(header, kHdrNoverfl, noverfl) == 0 && noverfl == 0 &&
           !(linear[0] > 1.0F || linear[1] >= 1.0F);
}

// Open the frame named working, make working the series name, and read the
// frame into the frame memory.  The frame-memory-invalid flag is set before
// the read: from there on the frame memory no longer holds the frame it held.
StatusCode load_frame(TextIn working, FrameName& resolved) {
    const SystemConfig& config = system_config();
    HeaderBuffer header;
    StatusCode status = 0;
    std::int32_t handle = open_frame(working, config.frames_directory.view(), header, resolved,
                                     status);
    if (status != 0) return status;
    // The series follows the name as soon as it opens, also when its pixels
    // then cannot be read, so that a step goes on past that frame.
    g_state.series_name.set(working);
    frame_memory().frame_invalid = 1;
    frame_memory().collected_unsaved = false;
    frame_memory().collected_partial = false;
    FrameHeader = header;
    // display_body looks at the source of FrameHeader when a widening fails, so the source noted
    // for the local header is carried over to the shared one.
    hdr_note_source(FrameHeader, hdr_source(header));
    std::int32_t image_size = 0;
    // When the picture would look the same, the pixels are widened while they are read, with the
    // scratch buffer as the work area. Other frames keep their packed pixels until something needs
    // 4-byte counts.
    if (frame_memory().widened_when_shown && shown_the_same_widened(FrameHeader))
        fra_read_image_widened(handle, frame_image_bytes(), FrameHeader, scratch_buffer_bytes(),
                               image_size, status);
    else
        FRA_READ_IMAGE(handle, frame_image_bytes(), FrameHeader, image_size, status);
    // The file is closed after a failed read too. The read's status wins over that of the close,
    // so the first cause is the one reported.
    StatusCode close_status = 0;
    FRA_CLOSE(handle, close_status);
    if (status == 0) status = close_status;
    if (status != 0) {
        Spec with_ext;
        FSPEC_DEFAULT_EXT(config.frames_directory.view(), ".mfrm", with_ext.span());
        set_name_error(resolved.view(), with_ext.view());
        return status;
    }
    float distance = 0.0F;
    status = get_real(FrameHeader, kHdrDistanc, distance);
    if (status != 0) return status;
    // A distance of zero or less is replaced by the configured one in the header in memory, so the
    // panel and the background check see a usable value. The file itself is not changed.
    if (distance <= 0.0F) {
        const float d = config.distance_cm;
        HDR_PUT_NUM(FrameHeader, kHdrDistanc, std::span<const float>(&d, 1), status);
        if (status != 0) return status;
    }
    return 0;
}

// Ask about each disagreement of the background's header; a non-zero
// answer ends the display.
StatusCode check_background(HeaderIn background) {
    StatusCode status = 0;
    const std::vector<std::string> messages =
        display_background_disagreements(FrameHeader, background, status);
    // The messages are put one at a time, before status is looked at. Disagreements found ahead of
    // an unreadable header item are therefore still asked about, and the unreadable item ends the
    // display afterwards.
    for (const std::string& message : messages) {
        StatusCode answer = 0;
        display_frame_services().press_enter(message, answer);
        if (answer != 0) return answer;
    }
    return status;
}

// Combine the background frame into the frame in memory, shown as frame.
StatusCode combine_background(TextIn frame, TextIn background, TextIn operation, float offset) {
    const SystemConfig& config = system_config();
    HeaderBuffer bg_header;
    FrameName resolved;
    StatusCode status = 0;
    const std::int32_t handle =
        open_frame(background, config.frames_directory.view(), bg_header, resolved, status);
    if (status != 0) return status;
    // From here to the end each way out has to close the background file. The early returns drop
    // the close status because they already carry an error.
    auto close = [&] {
        StatusCode s = 0;
        FRA_CLOSE(handle, s);
        return s;
    };
    // The factor: the operation read as a number, else the ratio of the
    // exposure times (negated for "-"); "*" divides by the background as a
    // flood frame.
    const TextIn op = operation;
    // An empty operation counts as a blank, and a blank field reads as the number 0, so the factor
    // is then 0 and the exposure times are not consulted.
    const char first = op.empty() ? ' ' : op[0];
    const bool flood = first == '*';
    // Frames of different sizes are not combined: both are said, with both
    // sizes, before anything is asked about them.
    status = fra_check_combine_sizes("Frame", frame, FrameHeader, flood ? "flood frame" : "background frame",
                                     background, bg_header);
    if (status == 0) status = check_background(bg_header);
    if (status != 0) {
        close();
        return status;
    }
    float factor = 1.0F;
    // A number is used as it stands, sign included: "-0.5" gives -0.5. Text such as "+n" or "-n"
    // falls through to the ratio of the times.
    if (!read_field10(op, 0, factor)) {
        float data_time = 0.0F;
        float bg_time = 0.0F;
        status = get_real(FrameHeader, kHdrElapsda, data_time);
        if (status == 0) status = get_real(bg_header, kHdrElapsda, bg_time);
        if (status != 0) {
            close();
            return status;
        }
        // A frame of 20 s with a background of 10 s gives 2, or -2 for "-n". A background time of
        // zero or less gives 1 in place of a division by zero.
        factor = bg_time > 0.0F ? data_time / bg_time : 1.0F;
        if (first == '-') factor = -factor;
    }
    // The frame must be widened before the background is read, since both steps use the scratch
    // buffer: first as work space, then to hold the background's pixels. The other order would
    // overwrite the background.
    FRA_EXP32(frame_image_bytes(), FrameHeader, scratch_buffer_bytes(), status);
    // A widening that stops half way leaves pixels the header does not
    // describe.
    if (status != 0) frame_memory().frame_invalid = 1;
    std::int32_t image_size = 0;
    if (status == 0) FRA_READ_IMAGE(handle, scratch_buffer_bytes(), bg_header, image_size, status);
    if (status == 0) {
        CMD_SHOW_MESSAGE("Combining frames...");
        if (flood)
            display_flood_apply_seam(frame_image_bytes(), FrameHeader, scratch_buffer_bytes(), bg_header,
                              status);
        else
            FRA_COMBINE(frame_image_bytes(), FrameHeader, scratch_buffer_bytes(), bg_header, factor,
                        1.0F, offset, status);
    }
    // Closing comes after the pixels are read and combined. An earlier error keeps its place, and
    // both kinds end in the same error text with the background's name.
    const StatusCode close_status = close();
    if (status == 0) status = close_status;
    if (status != 0) {
        Spec with_ext;
        FSPEC_DEFAULT_EXT(config.frames_directory.view(), ".mfrm", with_ext.span());
        set_name_error(resolved.view(), with_ext.view());
    }
    return status;
}

// The angle read-out of screen window 9.
void draw_angle_readout() {
    // A read that fails is not reported, so angles that cannot be read are shown from their zero
    // start.
    std::array<float, 4> angles{};
    std::array<float, 4> axes2{};
    get_reals(FrameHeader, kHdrAngles, angles);
    if (get_reals(FrameHeader, kHdrAxes2, axes2) != 0) axes2.fill(0.0F);
    StatusCode status = 0;
    const std::int32_t line = readout_panel_begin(true, status);
    if (status == 0) {
        V_TEXT(0, 0, "Frame was taken at", -1, 1);
        // With the second set of axes all zero, four lines are written instead of eight. The
        // heading takes row 0, so axis k stands at k times the line height.
        const bool four = std::all_of(axes2.begin(), axes2.end(), [](float v) { return v == 0; });
        const int n = four ? 4 : 8;
        for (int k = 1; k <= n; ++k) {
            const float v = k <= 4 ? angles[static_cast<std::size_t>(k - 1)]
                                   : axes2[static_cast<std::size_t>(k - 5)];
            READOUT_REAL(kAxisLabels[static_cast<std::size_t>(k - 1)], v, 0, k * line);
        }
    }
    V_POP();
}

void set_pixel_scale(std::int32_t flags) {
    Name dettype;
    if (get_text(FrameHeader, kHdrDettype, dettype) != 0) dettype.set("Multiwire");
    float pixpercm = 0.0F;
    float cmtogrid = 0.0F;
    if (display_scale_from_dettype(dettype.view(), pixpercm, cmtogrid)) {
        FRA_SET_PIXEL_SCALE(pixpercm, cmtogrid);
        return;
    }
    FRA_GET_PIXEL_SCALE(pixpercm, cmtogrid);
    if (DISPLAY_ASK_PIXEL_SCALE(flags, dettype.view(), pixpercm, cmtogrid) == 0)
        FRA_SET_PIXEL_SCALE(pixpercm, cmtogrid);
}

// The picture goes to a file with the frame's full name and the extension .tif. The save status is
// dropped, so a snapshot that fails does not fail the display.
void take_video_snapshot(const FrameName& slot_name) {
    Spec full;
    IOPEN_TRANSLATE(slot_name.view(), system_config().frames_directory.view(), full.span());
    Spec tif;
    FSPEC_SET_EXT(full.view(), ".tif", tif.span());
    StatusCode ignored = 0;
    display_frame_services().video_save(tif.span(), ignored);
}

// Runs in four stages: name and load, background, region and limits, drawing. An upper limit of -1
// asks for automatic limits and -2 keeps those the slot has. A "$FRAME" name shows what is in
// memory without reading a file. The slot's record is written before the window is selected, so a
// failure after that point leaves the slot already describing the new frame.
StatusCode display_body(std::int32_t flags, TextIn name_in, std::int32_t quadrant,
                        std::int32_t lower, std::int32_t upper, std::int32_t x, std::int32_t y,
                        std::int32_t magnification, TextIn background, TextIn operation,
                        float offset, std::int32_t log) {
    DisplayState& ds = display_state();
    DisplaySlots& slots = display_slots();
    const FrameName name(name_in);
    // The log flag is that of this call, whatever its outcome.
    g_state.log_flag = log;

    // A. Choosing and loading the frame.
    const std::int32_t slot = held(quadrant, 0, 4) + 1;
    DisplaySlot& shown = slots.slot[static_cast<std::size_t>(slot - 1)];
    // A copy, not a reference, because the slot must keep its old name until the new frame has
    // been loaded and combined.
    FrameName working = shown.frame_name;
    if (STR_LEN_NONBLANK(working.view()) == 0) working.set(kDataJustCollected);

    const TextIn n = name.view();
    // The four step words are told apart by their first characters. "$RUNPREV" is compared over
    // five, "$RUNP", which is enough to separate it from "$RUNNEXT".
    const bool next = begins_nocase(n, "$NEXT", 5);
    const bool prev = begins_nocase(n, "$PREV", 5);
    const bool run_next = begins_nocase(n, "$RUNNEXT", 8);
    const bool run_prev = begins_nocase(n, "$RUNPREV", 5);
    const bool stepping = next || prev || run_next || run_prev;
    if (begins_nocase(n, "$FRAME", 6)) {
        // An earlier load that failed part way left the memory without a whole frame, so there is
        // nothing to redraw.
        if (frame_memory().frame_invalid != 0) return kFrameMemoryInvalid;
    } else {
        if (stepping) {
            FrameName& series = g_state.series_name;
            // A series name without "#" is no index reference, so the step starts from the frame
            // this slot shows. A name such as "run.fin#5" is kept and stepped itself.
            if (STR_SCAN(series.view(), "#") == 0) series = working;
            StatusCode status = 0;
            FrameName stepped = working;
            if (next) FRA_NEXT_NAME(series.view(), stepped.span(), status);
            else if (prev) FRA_PREV_NAME(series.view(), stepped.span(), status);
            else if (run_next) FRA_NEXT_RUN_NAME(series.view(), stepped.span(), status);
            else FRA_PREV_RUN_NAME(series.view(), stepped.span(), status);
            if (status != 0) {
                // The error names the frame the slot shows, the last one before the step, because
                // no next name was found.
                CMD_SET_ERROR(working.view());
                return status;
            }
            // load_frame below makes this the series name once the file opens, which is how
            // repeated steps move on.
            working = stepped;
        } else {
            working = name;
        }
        FrameName resolved;
        const StatusCode status = load_frame(working.view(), resolved);
        if (status != 0) return status;
        working = resolved;
        // An interrupt after the load ends the call with status 0, before the slot's record or the
        // screen is touched.
        if (CMD_CHECK_INTERRUPT() == 1) return 0;
    }

    // B. Background combination.
    if (STR_LEN_NONBLANK(background) > 0) {
        const StatusCode status = combine_background(working.view(), background, operation, offset);
        if (status != 0) return status;
    }

    // C. Region and limits.
    FrameGeometry geometry;
    StatusCode status = fra_get_geometry(FrameHeader, geometry);
    if (status != 0) return status;
    const std::int32_t nrows = geometry.nrows, ncols = geometry.ncols;
    std::int32_t npixelb = geometry.npixelb;
    const DisplayRegion region = display_region(nrows, ncols, x, y, magnification);

    // The limits in force are saved before the slot's own are written, since both may be the same
    // entry. CONTRAST_SET_LIMITS later needs the old pair to carry the contrast over. The index is
    // held in range in case current_slot is not a slot number.
    const std::size_t old_index = static_cast<std::size_t>(held(ds.current_slot, 1, 5) - 1);
    const std::int32_t old_lower = ds.lower[old_index];
    const std::int32_t old_upper = ds.upper[old_index];

    const std::size_t i = static_cast<std::size_t>(slot - 1);
    shown.frame_name = working;
    // With -2 the slot's stored limits stay as they are. With -1 the pair written here is
    // provisional and is replaced after DISPLIM.
    if (upper != -2) {
        ds.lower[i] = lower;
        // Keeps upper at least one above lower, so 10 and 5 become 10 and 11. The test for
        // INT32_MAX avoids an overflow in lower + 1.
        ds.upper[i] = std::max(lower == INT32_MAX ? lower : lower + 1, upper);
    }
    shown.origin_column = region.origin_column;
    shown.origin_row = region.origin_row;
    shown.rows = nrows;
    shown.columns = ncols;
    // A frame in slot 1 makes the other slots forget their frames, so a later step there has no
    // old name to start from.
    if (slot == 1)
        for (std::size_t k = 1; k < slots.slot.size(); ++k) slots.slot[k].frame_name.clear();

    Name type;
    if (get_text(FrameHeader, kHdrType, type) != 0) type.clear();
    const std::int32_t circle =
        begins_nocase(type.view(), "POLE FIG", 8) || begins_nocase(type.view(), "STRESS", 6) ? 1
                                                                                           : 0;

    WIN_SELECT(slot, status);
    if (status != 0) return status;
    // The window is cleared when the slot or the circle mask changes. Otherwise the new picture is
    // drawn over the old one without a clear between them. The push and pop keep the background
    // colour from leaking into later drawing.
    if (circle != g_state.circle_flag || slot != ds.current_slot) {
        V_PUSH();
        V_SET_BACKGROUND(circle != 0 ? V_COLOR_WINBG() : 0);
        V_CLEAR(0, 0, 9999, 9999);
        V_POP();
    }
    g_state.circle_flag = circle;

    // Automatic limits need 4-byte counts because DISPLIM reads integers. Limits beyond what the
    // pixel size holds need them too: 1-byte pixels with an upper limit of 300 are widened, with
    // 255 they are not.
    const bool automatic = upper == -1;
    if (automatic || (npixelb == 1 && ds.upper[i] > 255) ||
        (npixelb <= 2 && ds.upper[i] > 65535)) {
        FRA_EXP32(frame_image_bytes(), FrameHeader, scratch_buffer_bytes(), status);
        if (status != 0) {
            // An item the widening reads: the report names the frame (the
            // reader's words name the file the header came from).
            if (hdr_source(FrameHeader).empty()) CMD_SET_ERROR(working.view());
            frame_memory().frame_invalid = 1;
            return status;
        }
        // Must follow the widening: the draw call takes the pixel size from here, not from the
        // header.
        npixelb = 4;
    }
    std::int32_t auto_low = 0, auto_high = 0;
    if (automatic) {
        // DISPLIM uses the scratch buffer for its histogram, so whatever it held, such as a
        // background's pixels, is gone afterwards.
        std::int32_t maximum = 0;
        status = DISPLIM(std::span<const std::int32_t>(FrameImage), nrows, ncols, auto_low,
                         auto_high, maximum, scratch_buffer_ints());
        if (status != 0) return status;
        // A low limit of up to 256 is taken down to 0, with the rounded maximum on top. A higher
        // one keeps the tighter pair: 1000 and 5000 are used as found.
        if (auto_low <= 256) {
            ds.lower[i] = 0;
            ds.upper[i] = maximum;
        } else {
            ds.lower[i] = auto_low;
            ds.upper[i] = auto_high;
        }
    }

    // D. Drawing and what follows.
    IMG_SET_LOG_SCALE(log);
    IMG_SET_CIRCLE_MASK(circle);
    // Goes in as the slot's last magnification and is stored back after the draw, so the slot
    // records the value the draw call leaves here.
    float drawn = shown.magnification;
    IMG_DRAW_FRAME(frame_bytes(), ncols, nrows, npixelb, region.origin_column, region.origin_row,
                   region.columns, region.rows, ds.lower[i], ds.upper[i], drawn,
                   CMD_CHECK_INTERRUPT);
    {
        std::int32_t inuse = 0, vx = 0, vy = 0, vw = 0, vh = 0, bg = 0, depth = 0, fixed = 0;
        FixedText<80> title;
        V_INQUIRE(-1, inuse, vx, vy, vw, vh, bg, depth, fixed, title.span());
        V_SET_COLOR(V_COLOR_BORDER());
        V_RECT(0, 0, vw, vh);
    }
    // current_slot changes after the picture is drawn. Until then it still names the slot shown
    // before, which the clearing test above relies on.
    shown.magnification = drawn;
    ds.current_slot = slot;
    frame_memory().on_screen = true;

    const std::string title = hdr_get_title(FrameHeader);
    // A collection not saved yet is named as such, not by the last file.
    const FrameName panel_name = frame_memory().collected_unsaved && begins_nocase(n, "$FRAME", 6)
                                     ? FrameName(collected_frame_caption(kDataJustCollected))
                                     : working;
    DISPLAY_INFO_PANEL(title, panel_name.view(), FrameHeader, slot - 1, region.origin_column,
                       region.origin_row, region.columns, region.rows, magnification);
    // The contrast before the colour bar, whose labels take their ink from
    // the colours it then shows.  Limits given for a frame shown anew start
    // without the stretch of an earlier display: their upper count is white
    // whatever was shown before, at any frame size.  A redraw of the slot
    // (flags 256 and above), a series stepped through and limits kept (-2)
    // keep the contrast in force, carried to the slot's range.
    if (automatic) {
        // The found limits become the contrast defaults even where the slot's range was set to 0
        // and maximum. CONTRAST_ADJUST gets copies, so auto_low and auto_high are not changed by
        // it.
        CONTRAST_STORE_DEFAULTS(auto_low, auto_high);
        std::int32_t a = auto_low, b = auto_high;
        CONTRAST_ADJUST(2, a, b);
    } else if (upper == -2 || stepping || flags >= kFlagsKeepAngles) {
        // Takes the range in force before this call and the new one, so the stretch can be carried
        // from one to the other.
        CONTRAST_SET_LIMITS(old_lower, old_upper, ds.lower[i], ds.upper[i]);
    } else {
        contrast_reset_stretch(ds.lower[i], ds.upper[i]);
    }
    // A status of its own: a colour bar that cannot be drawn does not turn a drawn frame into an
    // error.
    StatusCode bar_status = 0;
    std::int32_t bar_viewport = 0;
    WIN_VIEWPORT(kWinColourScale, bar_viewport, bar_status);
    if (bar_status == 0)
        IMG_DRAW_COLOR_BAR_LOG(bar_viewport, ds.lower[i], ds.upper[i], bar_status, log);

    if (!begins_nocase(type.view(), "POLE FIGURE", 11) && !begins_nocase(type.view(), "STRESS", 6) &&
        flags < kFlagsKeepAngles)
        draw_angle_readout();

    if (g_state.video_snapshot != 0) take_video_snapshot(shown.frame_name);

    set_pixel_scale(flags);

    // The third value becomes the baseline offset of the frame in memory. It is set to 0 when the
    // item cannot be read, so that the offset of an earlier frame does not stay behind.
    std::array<std::int32_t, 5> nexp{};
    StatusCode nexp_status = 0;
    HDR_GET_NUM(FrameHeader, kHdrNexp5, std::span<std::int32_t>(nexp), nexp_status);
    FrameBaselineOffset = nexp_status == 0 ? nexp[2] : 0;

    // Reached when each step above has succeeded. Returns further up leave the flag raised by
    // load_frame, and a later "$FRAME" is then refused.
    frame_memory().frame_invalid = 0;
    return 0;
}

}  // namespace

DisplayFrameState& display_frame_state() { return g_state; }

// Leaves the services alone; they have a reset of their own, so replaced routines stay in place.
void display_frame_reset() { g_state = DisplayFrameState{}; }

// Gives the partial-frame caption when the data in memory are both unsaved and partial, and the
// caller's own text in the other cases.
TextIn collected_frame_caption(TextIn whole) {
    const FrameMemory& m = frame_memory();
    return m.collected_unsaved && m.collected_partial ? kPartialFrame : whole;
}

DisplayFrameServices& display_frame_services() {
    // The default routines are put in on first use. A replacement has to be made through the
    // returned reference, and it lasts until the reset is called.
    if (!g_services_set) display_frame_services_reset();
    return g_services;
}

void display_frame_services_reset() {
    g_services.press_enter = [](TextIn message, StatusCode& status) {
        MSG_PRESS_ENTER(message, status);
    };
    g_services.send_text = [](TextIn tag, TextIn text) { return NET_SEND_TEXT(tag, text); };
    g_services.send_real = [](TextIn tag, float value) { return NET_SEND_REAL(tag, value); };
    g_services.send_int = [](TextIn tag, std::int32_t value) { return NET_SEND_INT(tag, value); };
    g_services.video_save = [](TextOut path, StatusCode& status) {
        display_video_save_seam(TextIn(path.data(), path.size()), status);
    };
    g_services_set = true;
}

// A blank background name skips the combining step, so the blank operation and zero offset are not
// used. The last argument turns the log scale off.
StatusCode DISPLAY_FRAME(std::int32_t flags, TextIn name, std::int32_t quadrant,
                         std::int32_t lower, std::int32_t upper, std::int32_t x, std::int32_t y,
                         std::int32_t magnification) {
    return DISPLAY_FRAME_WITH_BACKGROUND(flags, name, quadrant, lower, upper, x, y, magnification,
                                         " ", " ", 0.0F, 0);
}

StatusCode DISPLAY_FRAME_WITH_BACKGROUND(std::int32_t flags, TextIn name, std::int32_t quadrant,
                                         std::int32_t lower, std::int32_t upper, std::int32_t x,
                                         std::int32_t y, std::int32_t magnification,
                                         TextIn background, TextIn operation, float offset,
                                         std::int32_t log) {
    const StatusCode status = display_body(flags, name, quadrant, lower, upper, x, y,
                                           magnification, background, operation, offset, log);
    // The snapshot request holds for one display and is dropped after it, also when that display
    // failed before it could be taken.
    g_state.video_snapshot = 0;
    return status;
}

std::int32_t DISPLAY_LOG_SCALE_ON() { return g_state.log_flag != 0 ? 1 : 0; }

StatusCode DISPLAY_SET_SERIES_NAME(TextIn name) {
    g_state.series_name.set(name);
    return 0;
}

void DISPLAY_GET_SERIES_NAME(TextOut name, StatusCode& status) {
    text_set(name, g_state.series_name.view());
    status = 0;
}

StatusCode DISPLAY_SET_VIDEO_SNAPSHOT(std::int32_t flag) {
    g_state.video_snapshot = flag != 0 ? 1 : 0;
    return 0;
}

DisplayRegion display_region(std::int32_t nrows, std::int32_t ncols, std::int32_t x,
                             std::int32_t y, std::int32_t magnification) {
    // Zooms outside 1 to 16 are pulled to the nearest end, which also rules out a division by
    // zero.
    const std::int32_t m = held(magnification, 1, 16);
    DisplayRegion r;
    r.rows = nrows / m;
    r.columns = ncols / m;
    // 64-bit arithmetic, so that extreme x and y cannot overflow before the clamp. For 512 columns
    // at zoom 2 the region is 256 wide: x = 256 starts it at 128, and x = 10 gives -118, which
    // becomes 0.
    const std::int64_t oc = static_cast<std::int64_t>(x) - r.columns / 2;
    // y counts upwards from the bottom while rows count from the top, hence the subtraction from
    // nrows. For 512 rows, zoom 2 and y = 100 this gives 512 - 100 - 128 = 284, clamped to 256,
    // the last start that still fits.
    const std::int64_t orow = static_cast<std::int64_t>(nrows) - y - (r.rows - r.rows / 2);
    r.origin_column = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(oc, 0, std::max(ncols - r.columns, 0)));
    r.origin_row = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(orow, 0, std::max(nrows - r.rows, 0)));
    return r;
}

StatusCode DISPLIM(std::span<const std::int32_t> image, std::int32_t rows, std::int32_t columns,
                   std::int32_t& low, std::int32_t& high, std::int32_t& maximum,
                   std::span<std::int32_t> work) {
    // The sizes are checked before anything is written. The product is taken in 64 bits, since
    // rows times columns could overflow 32.
    if (work.size() < static_cast<std::size_t>(kHistogramBins)) return fra_status(kFraScratchTooSmall);
    if (rows < 0 || columns < 0 ||
        static_cast<std::int64_t>(rows) * columns > static_cast<std::int64_t>(image.size()))
        return fra_status(kFraArrayTooSmall);
    std::span<std::int32_t> bins = work.first(static_cast<std::size_t>(kHistogramBins));
    std::fill(bins.begin(), bins.end(), 0);
    // Samples about 128 points along a row, with the same step down the rows: 512 columns give a
    // step of 4, and anything under 256 columns uses every pixel.
    const std::int32_t step = std::max(columns / 128, 1);
    std::int64_t samples = 0;
    for (std::int32_t r = 0; r < rows; r += step) {
        const std::size_t row = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
        for (std::int32_t c = 0; c < columns; c += step) {
            // Each bin is four counts wide, so 1000 falls in bin 250. Negative counts go to bin 0,
            // and counts of 262140 and more to the last bin.
            const std::int32_t b = std::clamp(image[row + static_cast<std::size_t>(c)] / 4, 0,
                                              kHistogramBins - 1);
            ++bins[static_cast<std::size_t>(b)];
            ++samples;
        }
    }
    // Finds the fullest bin; on a tie the lowest one stays, because the test is strictly greater.
    std::int32_t mode = 0;
    for (std::int32_t b = 1; b < kHistogramBins; ++b)
        if (bins[static_cast<std::size_t>(b)] > bins[static_cast<std::size_t>(mode)]) mode = b;
    // Five times the count at the fullest bin. It serves as the upper limit when there are fewer
    // than 30 samples; otherwise the scans below replace it.
    const std::int64_t provisional = 5LL * 4 * mode;

    std::int64_t lo = 0;
    std::int64_t hi = provisional;
    if (samples >= 30) {
        std::int64_t run = 0;
        // Walks up until 30 samples have been passed, so a few stray low pixels do not set the
        // limit. With at least 30 samples in total the loop is sure to find a bin.
        for (std::int32_t b = 0; b < kHistogramBins; ++b) {
            run += bins[static_cast<std::size_t>(b)];
            if (run >= 30) {
                lo = 4LL * b;
                break;
            }
        }
        run = 0;
        // The same from the top, so a few very bright pixels are passed over. The result is the
        // upper edge of the bin, hence the + 4.
        for (std::int32_t b = kHistogramBins - 1; b >= 0; --b) {
            run += bins[static_cast<std::size_t>(b)];
            if (run >= 30) {
                hi = 4LL * b + 4;
                break;
            }
        }
    }
    // Keeps the range at least 15 counts wide. If all samples lie in bin 0, the limits 0 and 4
    // become 0 and 15; an image without pixels ends there too.
    if (hi - lo < 15) {
        lo = std::max<std::int64_t>(lo - 15, 0);
        hi = lo + 15;
    }
    // Rounds the upper limit to one less than a power of two: 1000 has a base-2 logarithm of about
    // 9.97, which rounds up to 10 and gives 1023. The divisor is ln 2. Taking off 0.01 keeps an
    // exact power such as 1024 from being pushed to the next one by rounding error, and it also
    // leaves 1028 at 1023.
    const float lnhigh = std::log(static_cast<float>(std::max<std::int64_t>(hi, 1)));
    const float kf = lnhigh / 0.6931472F - 0.01F;
    const std::int32_t k = std::clamp(static_cast<std::int32_t>(std::ceil(kf)), 0, 31);
    const std::int64_t m = (std::int64_t{1} << k) - 1;
    low = static_cast<std::int32_t>(lo);
    high = static_cast<std::int32_t>(std::min<std::int64_t>(hi, INT32_MAX));
    maximum = static_cast<std::int32_t>(std::min<std::int64_t>(m, INT32_MAX));
    if (DBG_LEVEL() >= 1) {
        char line[80];
        // The order printed is high, low, maximum, not that of the arguments.
        const int len = std::snprintf(line, sizeof line, "DISPLIM:  %11d%11d%11d\r\n", high, low,
                                      maximum);
        console_write(std::string_view(line, static_cast<std::size_t>(std::max(len, 0))));
    }
    return 0;
}

namespace {

// The information panel's line spacing; its window is the current viewport.
// Clear the current area (the information panel) but for where the colour
// bar lies in it.
void clear_around_colour_bar() {
    // Both rectangles come in the same outer coordinates, and the subtraction below turns the
    // bar's into panel coordinates. If either area is unknown, or they do not meet, the whole
    // panel is cleared.
    std::int32_t px = 0, py = 0, pw = 0, ph = 0, bx = 0, by = 0, bw = 0, bh = 0;
    StatusCode panel = 0, bar = 0;
    WIN_AREA_RECT(kWinFrameInfo, px, py, pw, ph, panel);
    WIN_AREA_RECT(kWinColourScale, bx, by, bw, bh, bar);
    const std::int32_t left = bx - px, top = by - py;
    const bool overlap = panel == 0 && bar == 0 && bw > 0 && bh > 0 && left < pw &&
                         left + bw > 0 && top < ph && top + bh > 0;
    if (!overlap) {
        V_CLEAR(0, 0, 9999, 9999);
        return;
    }
    // Clears up to four strips: above, left, right and below the bar. In a panel of 200 by 300
    // with a bar of 30 by 100 at 150, 40 they are 200 by 40, 150 by 100, 20 by 100 and 200 by 160.
    // A bar that sticks out of the panel is cut to it, and strips without size are skipped.
    if (top > 0) V_CLEAR(0, 0, pw, top);
    const std::int32_t below = std::min(top + bh, ph);
    const std::int32_t from = std::max(top, 0);
    if (left > 0) V_CLEAR(0, from, left, below - from);
    if (left + bw < pw) V_CLEAR(left + bw, from, pw - left - bw, below - from);
    if (below < ph) V_CLEAR(0, below, pw, ph - below);
}

// The width the panel's title line has: up to the colour bar where the bar
// reaches into the line's rows, else the panel's.
std::int32_t info_panel_title_width(std::int32_t title_height) {
    std::int32_t px = 0, py = 0, pw = 0, ph = 0, bx = 0, by = 0, bw = 0, bh = 0;
    StatusCode panel = 0, bar = 0;
    WIN_AREA_RECT(kWinFrameInfo, px, py, pw, ph, panel);
    if (panel != 0) return 0;
    WIN_AREA_RECT(kWinColourScale, bx, by, bw, bh, bar);
    // The title is written from row 1, so its rows run from 1 to title_height. A bar that begins
    // at or left of the panel's edge leaves no room before it, and the full width is returned.
    const std::int32_t left = bx - px, top = by - py;
    const bool beside = bar == 0 && bw > 0 && bh > 0 && left > 0 && left < pw && top < 1 + title_height &&
                        top + bh > 1;
    return beside ? left : pw;
}

std::int32_t info_panel_line() {
    std::int32_t w = 0, h = 0, d = 0;
    V_TEXT_EXTENT("M", w, h, d);
    return h + d;
}

void info_panel_mag(std::int32_t line, std::int32_t magnification, std::int32_t quadrant) {
    // Shared by the full panel and DISPLAY_INFO_PANEL_MAG, so both write the same row and a
    // changed zoom replaces the old figure.
    READOUT_INT_PAIR("Mag,Quad", magnification, quadrant, 0, 5 * line);
}

// The "Counts" and "Time (s)" lines of the panel, sent as SH and SI.
void info_panel_counts(std::int32_t line, std::int32_t counts, float seconds) {
    DisplayFrameServices& net = display_frame_services();
    // The largest 32-bit value stands for "this many or more", because larger totals are clamped
    // to it before they come here. The number itself is still sent as SH.
    if (counts == 2147483647)
        PANEL_FIELD(0, 8 * line, "Counts  >= 2**31-1", 18);
    else
        READOUT_INT("Counts", counts, 0, 8 * line);
    net.send_int("SH", counts);
    READOUT_REAL("Time (s)", seconds, 0, 9 * line);
    net.send_real("SI", seconds);
}

// The panel tells the frame of a collection that has not ended: its counts
// and time follow the collection (display_info_panel_counts).
bool g_panel_follows_collection = false;

// The panel's window selected, in its colours and the first text size.
bool select_info_panel() {
    // Sets what drawing in the panel depends on, including text size 1, so the line height has to
    // be measured after this call. The callers push before it and pop even when it returns false.
    StatusCode status = 0;
    WIN_SELECT(kWinFrameInfo, status);
    if (status != 0) return false;
    V_SET_WMASK(-1);
    V_SET_DRAW_MODE(0);
    V_SET_TEXT_SIZE(1, 1, 0);
    V_SET_COLOR(V_COLOR_WINFG());
    V_SET_BACKGROUND(V_COLOR_WINBG());
    return true;
}

}  // namespace

void DISPLAY_INFO_PANEL_MAG(std::int32_t magnification, std::int32_t quadrant) {
    V_PUSH();
    if (select_info_panel()) info_panel_mag(info_panel_line(), magnification, quadrant);
    V_POP();
}

StatusCode display_real_time_panel(TextIn title, HeaderIn header, std::int32_t size) {
    const StatusCode status =
        DISPLAY_INFO_PANEL(title, kRealTimeDisplay, header, 0, 0, 0, size, size, 1);
    // Has to come after DISPLAY_INFO_PANEL, which clears this flag for each frame it shows.
    g_panel_follows_collection = true;
    return status;
}

void display_info_panel_counts(std::int64_t counts, float seconds) {
    // Counts that arrive once another frame has taken over the panel are dropped, so they cannot
    // overwrite its figures. A total of 3000000000 is clamped to 2147483647 and shown with the
    // ">=" text.
    if (!g_panel_follows_collection) return;
    V_PUSH();
    if (select_info_panel())
        info_panel_counts(info_panel_line(),
                          static_cast<std::int32_t>(std::clamp<std::int64_t>(counts, INT32_MIN, INT32_MAX)),
                          seconds);
    V_POP();
}

void display_info_panel_collection_end() { g_panel_follows_collection = false; }

StatusCode DISPLAY_INFO_PANEL(TextIn title, TextIn frame_name, HeaderIn header,
                              std::int32_t quadrant, std::int32_t origin_column,
                              std::int32_t origin_row, std::int32_t columns, std::int32_t rows,
                              std::int32_t magnification) {
    (void)origin_column;
    (void)origin_row;
    (void)columns;
    (void)rows;
    DisplayFrameServices& net = display_frame_services();
    // The panel now tells a fixed frame. display_real_time_panel raises the flag again after the
    // call.
    g_panel_follows_collection = false;
    V_PUSH();
    StatusCode status = 0;
    WIN_SELECT(kWinFrameInfo, status);
    V_SET_WMASK(-1);
    V_SET_COLOR(V_COLOR_WINFG());
    V_SET_BACKGROUND(V_COLOR_WINBG());
    // What another command wrote there (a peak list, a calibration's
    // figures) goes first: the panel shows this frame alone.  The colour
    // bar reaches into the panel's area and stays: it tells the contrast of
    // the picture, which the panel does not change.
    clear_around_colour_bar();
    // Measured before the title's larger text size is set. The rows below are multiples of this
    // height, and the title at double size takes the room of two of them.
    const std::int32_t L = info_panel_line();
    // The fields, as wide as their longest text.
    auto line = [](std::int32_t y, TextIn text, std::int32_t columns) {
        PANEL_FIELD(0, y, text, columns);
    };

    // The title in the panel's width (the areas are measured at text size
    // 1), shortened in words with a mark.
    const std::int32_t title_width = info_panel_title_width(2 * L);
    V_SET_TEXT_SIZE(2, 2, 0);
    const std::string shown_title = panel_title_fit(title, title_width, 79);
    line(1, shown_title, 79);
    V_SET_TEXT_SIZE(1, 1, 0);
    // Sends the start of the title itself, up to 79 characters, not the version shortened to fit
    // the screen.
    net.send_text("SA", title.substr(0, std::min<std::size_t>(title.size(), 79)));

    FixedText<34> short_name;
    FSPEC_SHORTEN(frame_name, short_name.span(), 34);
    line(2 * L, short_name.view(), 34);
    net.send_text("SB", frame_name);

    FixedText<20> now;
    TIME_DATE_STRING(0, 0, 0, now.span());
    // The date call is given all 20 characters, so the clock goes in second, into the last 10. In
    // the other order the date call could wipe it.
    TIME_CLOCK_STRING(-1, 0, 0, std::span<char>(now.data() + 10, 10));
    line(3 * L, now.view(), 20);
    net.send_text("SC", now.view());

    Name created;
    if (get_text(header, kHdrCreated, created) != 0) created.clear();
    {
        // The first word of the date ends in column 18, starting no earlier
        // than column 9.
        FixedText<32> text(created.view().substr(0, 32));
        STR_LEFT_JUSTIFY(text.span());
        const TextIn t = text.view();
        const std::size_t word = std::min(t.find(' '), t.size());
        // Columns count from 1. A first word of 10 characters starts in column 9 and one of 5 in
        // column 14, so both end in column 18. Longer words start in column 9 and run past it,
        // which keeps at least one blank after "Created".
        const std::size_t start = std::max<std::size_t>(9, word <= 18 ? 19 - word : 9);
        std::string created_line = "Created";
        created_line.resize(start - 1, ' ');
        created_line += t;
        line(4 * L, created_line, 32);
        net.send_text("SD", created_line);
    }

    info_panel_mag(L, magnification, quadrant);

    std::int32_t axis = 2;
    // Without a readable scan axis the second one, Omega, is shown. Holding the number to 1 to 8
    // keeps the lookups below inside their arrays.
    if (get_int(header, kHdrAxis, axis) != 0) axis = 2;
    axis = held(axis, 1, 8);
    std::array<float, 4> angles{};
    std::array<float, 4> axes2{};
    get_reals(header, kHdrAngles, angles);
    get_reals(header, kHdrAxes2, axes2);
    // Axis 6, for example, takes the second value of the second set and the label "Y". Values that
    // cannot be read show as the zeros they started with.
    const float angle = axis <= 4 ? angles[static_cast<std::size_t>(axis - 1)]
                                  : axes2[static_cast<std::size_t>(axis - 5)];
    const TextIn label = kAxisLabels[static_cast<std::size_t>(axis - 1)];
    READOUT_REAL(label, angle, 0, 6 * L);
    net.send_text("SE", label);
    net.send_real("SF", angle);

    float increment = 0.0F;
    get_real(header, kHdrIncreme, increment);
    READOUT_REAL("Width", increment, 0, 7 * L);
    net.send_real("SG", increment);

    std::array<std::int32_t, 2> ncounts{};
    StatusCode counts_status = 0;
    HDR_GET_NUM(header, kHdrNcounts2, std::span<std::int32_t>(ncounts), counts_status);
    // If the pair of counts cannot be read, the single count item is tried. The first value alone
    // is shown.
    if (counts_status != 0) get_int(header, kHdrNcounts, ncounts[0]);
    float cumulative = 0.0F;
    get_real(header, kHdrCumulat, cumulative);
    info_panel_counts(L, ncounts[0], cumulative);

    float distance = 0.0F;
    get_real(header, kHdrDistanc, distance);
    READOUT_REAL("Distance", distance, 0, 10 * L);
    net.send_real("SJ", distance);

    std::int32_t ncols = 0;
    get_int(header, kHdrNcols, ncols);
    READOUT_INT("Size", ncols, 0, 11 * L);
    net.send_int("SK", ncols);
    V_POP();
    return 0;
}

StatusCode display_parse_pixel_tags(TextIn text, float& pixpercm, float& cmtogrid) {
    auto number_after = [&](TextIn tag, float& value) -> StatusCode {
        // STR_INDEX_NOCASE counts from 1 and gives 0 for "not found", hence the - 1 below. The
        // number starts right after the tag.
        const int at = STR_INDEX_NOCASE(text, tag);
        if (at == 0) return -1;
        std::size_t p = static_cast<std::size_t>(at - 1) + tag.size();
        std::size_t e = p;
        // Takes digits, points and blanks and stops at anything else, so in "PIXPERCM:81.92
        // CMTOGRID:0.8" the first number ends at the C. A minus sign ends it as well, so a
        // negative value is not read.
        while (e < text.size() && std::string_view("1234567890. ").find(text[e]) != std::string_view::npos)
            ++e;
        return STR_TO_REAL(text.substr(p, e - p), value);
    };
    float a = 0.0F, b = 0.0F;
    StatusCode status = number_after("PIXPERCM:", a);
    if (status == 0) status = number_after("CMTOGRID:", b);
    if (status != 0) return status;
    // Both results are written together, after both tags have been read. With one tag missing the
    // caller's values stay as they were.
    pixpercm = a;
    cmtogrid = b;
    return 0;
}

bool display_scale_from_dettype(TextIn text, float& pixpercm, float& cmtogrid) {
    // Three ways are tried in turn: the named tags, two fields of 10 characters after the first
    // word, and the table of known types. The outputs change when one of them succeeds.
    if (display_parse_pixel_tags(text, pixpercm, cmtogrid) == 0) return true;
    const std::size_t blank = text.find(' ');
    const std::size_t start = blank == TextIn::npos ? 0 : blank;
    float a = 0.0F, b = 0.0F;
    // For a type of three letters the fields are characters 3 to 12 and 13 to 22, counted from 0.
    // Blank fields read as 0, so it is the test a > 0 that sends a bare type name on to the table.
    if (read_field10(text, start, a) && read_field10(text, start + 10, b) && a > 0.0F) {
        pixpercm = a;
        cmtogrid = b;
        return true;
    }
    struct Row {
        std::string_view key;
        std::size_t n;
        float pixpercm;
        float cmtogrid;
    };
    // The first match wins, so a longer key must stand before a shorter one that it begins with:
    // the KAF1500 row has to precede the KAF row. n can be less than the key's length, and then
    // the last characters of the key are not compared.
    static constexpr std::array<Row, 10> kTable = {{
        {"MULTIWIRE", 9, 47.5F, 2.0F},
        {"CCD-PXL-2K", 10, 56.02F, 0.8F},
        {"CCD-PXL-ARR", 10, 32.0F, 0.4F},
        {"CCD-PXL-KAF1500", 14, 51.2F, 0.8F},
        {"CCD-PXL-L6000", 12, 56.02F, 0.3F},
        {"CCD-PXL-L6500", 12, 32.0F, 1.5F},
        {"CCD-PXL-KAF", 10, 81.92F, 0.8F},
        {"CCD-PXL-MSPD", 11, 81.92F, 0.8F},
        {"CCD-PXL ", 8, 81.92F, 0.8F},
        {"CCD-LDI", 7, 83.333F, 0.0F},
    }};
    for (const Row& row : kTable)
        if (begins_nocase(text, row.key, row.n)) {
            pixpercm = row.pixpercm;
            cmtogrid = row.cmtogrid;
            return true;
        }
    return false;
}

StatusCode DISPLAY_ASK_PIXEL_SCALE(std::int32_t command_mode, TextIn detector_type,
                                   float& pixpercm, float& cmtogrid) {
    const StatusCode parsed = display_parse_pixel_tags(detector_type, pixpercm, cmtogrid);
    if (parsed == 0) return 0;
    // In command mode nobody can be asked, so the parse failure is handed back and the caller's
    // scale stays unchanged.
    if (command_mode != 0) return parsed;
    ParamTable<2> t;
    t.names = {FixedText<16>("$1"), FixedText<16>("$2")};
    t.labels = {FixedText<32>("Pixels per cm"), FixedText<32>("Cm to grid")};
    t.prompts = {FixedText<80>("Enter detector pixels (512 mode) per cm across image face"),
                 FixedText<80>("Enter detector face to grid/phosphor distance in cm")};
    t.types = {kParamReal, kParamReal};
    t.flags = {kParamRequired, kParamRequired};
    t.minima = {1.0F, 0.0F};
    t.maxima = {10000.0F, 10.0F};
    // The present scale fills the form, as number and as text, so that accepting it unchanged
    // keeps it. The answers must lie within 1 to 10000 pixels per cm and 0 to 10 cm.
    const float present[2] = {pixpercm, cmtogrid};
    for (std::size_t k = 0; k < 2; ++k) {
        t.numbers[k] = present[k];
        t.values[k].set(text_trim(detail::param_general_number(present[k])));
        STR_LEFT_JUSTIFY(t.values[k].span());
    }
    CMD_SET_DIALOG_TITLE(detector_type);
    static constexpr std::array<std::int32_t, 2> kRows = {0, 1};
    static constexpr std::array<std::int32_t, 2> kStyles = {2, 2};
    static constexpr std::array<std::int32_t, 2> kWidths = {0, 0};
    const ParamLayout layout{kRows, kStyles, kWidths, {}};
    ParamBlock block = t.block();
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM(command_mode, block, layout, 60, nullptr, status);
    // A form that was left without an answer returns here, before the outputs are written.
    if (status != 0) return status;
    pixpercm = t.numbers[0];
    cmtogrid = t.numbers[1];
    return 0;
}

StatusCode DISPLAY_REDRAW() {
    const DisplayState& ds = display_state();
    const std::int32_t slot = ds.current_slot;
    // A slot number out of range means there is nothing to redraw, and that counts as success.
    if (slot < 1 || slot > kDisplaySlots) return 0;
    const std::size_t i = static_cast<std::size_t>(slot - 1);
    const DisplaySlot& s = display_slots().slot[i];
    const DisplayCentre c = display_slot_centre(s, slot);
    V_PUSH();
    // Repeats the scale of the last display, since each display call overwrites the log flag. The
    // "$frame" name keeps the data in memory, and flags of 257 leave the angle read-out and
    // contrast alone and prevent the question about the pixel scale. The display's own status is
    // not passed on.
    if (DISPLAY_LOG_SCALE_ON() != 0)
        DISPLAY_FRAME_WITH_BACKGROUND(257, "$frame", slot - 1, ds.lower[i], ds.upper[i], c.x, c.y,
                                      c.magnification, " ", "+n", 0.0F, 1);
    else
        DISPLAY_FRAME(257, "$frame", slot - 1, ds.lower[i], ds.upper[i], c.x, c.y,
                      c.magnification);
    V_POP();
    return 0;
}

std::vector<std::string> display_background_disagreements(HeaderIn data, HeaderIn background,
                                                          StatusCode& status) {
    std::vector<std::string> messages;
    status = 0;
    std::array<float, 4> a1{}, a2{};
    std::int32_t axis = 0, n1 = 0, n2 = 0;
    float range = 0.0F;
    // The first item that cannot be read ends the comparison with its status, and the messages
    // gathered so far are returned.
    if ((status = get_reals(data, kHdrAngles, a1)) != 0) return messages;
    if ((status = get_reals(background, kHdrAngles, a2)) != 0) return messages;
    if ((status = get_int(background, kHdrAxis, axis)) != 0) return messages;
    if ((status = get_int(data, kHdrNumber, n1)) != 0) return messages;
    if ((status = get_int(background, kHdrNumber, n2)) != 0) return messages;
    if ((status = get_real(background, kHdrRange, range)) != 0) return messages;
    for (std::int32_t k = 1; k <= 4; ++k) {
        const float d = std::fabs(a1[static_cast<std::size_t>(k - 1)] -
                                  a2[static_cast<std::size_t>(k - 1)]);
        // The scan axis may move by the frames' distance in the series.
        const float scan = std::fabs(static_cast<float>(std::int64_t{n1} - n2) * range);
        // The scan axis may differ by the frame numbers' distance times the range: frames 5 and 1
        // with a range of 0.3 allow 1.2, plus the tolerance of 0.015. The other axes get the
        // tolerance alone. One differing angle is enough, so the loop stops at the first.
        const bool differs = k == axis ? d > scan + 0.015F : d >= 0.015F;
        if (differs) {
            messages.emplace_back("Data frame and background frame angles disagree");
            break;
        }
    }
    // Adds the distance, wavelength and type messages after the one on angles, and passes on the
    // status of those reads.
    std::vector<std::string> more = display_setting_disagreements(data, background, status);
    messages.insert(messages.end(), more.begin(), more.end());
    return messages;
}

std::vector<std::string> display_setting_disagreements(HeaderIn data, HeaderIn background,
                                                       StatusCode& status) {
    std::vector<std::string> messages;
    status = 0;
    float d1 = 0.0F, d2 = 0.0F;
    if ((status = get_real(data, kHdrDistanc, d1)) != 0) return messages;
    if ((status = get_real(background, kHdrDistanc, d2)) != 0) return messages;
    if (std::fabs(d1 - d2) >= 0.001F)
        messages.emplace_back("Data frame and background frame distance disagree");
    std::array<float, 3> w1{}, w2{};
    if ((status = get_reals(data, kHdrWavelen3, w1)) != 0) return messages;
    if ((status = get_reals(background, kHdrWavelen3, w2)) != 0) return messages;
    // Each of the three wavelengths is compared separately and adds its own message, so the same
    // text can appear more than once.
    for (std::size_t k = 0; k < 3; ++k)
        if (std::fabs(w1[k] - w2[k]) >= 0.001F)
            messages.emplace_back("Data frame and background frame wavelength disagree");
    Name t1, t2;
    if ((status = get_text(data, kHdrType, t1)) != 0) return messages;
    if ((status = get_text(background, kHdrType, t2)) != 0) return messages;
    // The first five characters decide, so types that differ further on count as equal.
    if (STR_COMPARE_NOCASE(t1.view().substr(0, 5), t2.view().substr(0, 5), 5) != 0)
        messages.emplace_back("Data frame and background frame type disagree");
    return messages;
}

}  // namespace drav
