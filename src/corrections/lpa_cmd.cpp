// LPA: the Lorentz, polarisation, air and face-plate absorption correction
// of one frame or a series of frames.
#include <array>
#include <cmath>
#include <string>

#include "corrections/correction_grid.h"
#include "corrections/frame_corrections.h"
#include "corrections/frame_corrections_util.h"
#include "corrections/lpa_terms.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "frames/fra_pixels.h"
#include "frames/fra_scale.h"
#include "frames/frame_image.h"
#include "frames/franame.h"
#include "frames/hdr_catalogue.h"
#include "frames/save_frame.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/rounding.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/errtext.h"

namespace drav {

namespace {

constexpr StatusCode kNoFrameInMemory = 1025;
// Shared by two exits: a non-zero answer to the warning prompt, and a break pending between two
// frames of a series.
constexpr StatusCode kInterrupted = 1029;
// With 32 rows the node step, (nrows / 2) / 16, is 1. With 31 it would be 15 / 16 = 0, and
// lpa_apply_grid leaves the image alone for a step of 0.
constexpr std::int32_t kMinRows = 32;
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// The display slot's quadrant of the current window (the whole area when
// nothing is shown).
std::int32_t current_quadrant() {
    const std::int32_t slot = display_state().current_slot;
    return slot >= 1 && slot <= kDisplaySlots ? slot - 1 : 0;
}

// N comes from the array, so the caller's declaration fixes how many values are asked for. The
// status is returned rather than kept, which lets callers chain the reads or, as for DETPAR, carry
// on without the item.
template <std::size_t N>
StatusCode get_reals(TextIn key, std::array<float, N>& values) {
    StatusCode status = 0;
    HDR_GET_NUM(FrameHeader, key, std::span<float>(values), status);
    return status;
}

StatusCode get_int(TextIn key, std::int32_t& value) {
    StatusCode status = 0;
    HDR_GET_NUM(FrameHeader, key, std::span<std::int32_t>(&value, 1), status);
    return status;
}

// One frame: load (unless "$FRAME"), correct, show, save.
// at_save := true once the frame is corrected and its output is being
// written (a failure from there on does not stop a series).
StatusCode correct_one(std::int32_t command_mode, TextIn input, TextIn output, float mono,
                       float air_mu, bool no_reverse, bool& at_save) {
    at_save = false;
    const FixedText<80> spec = corr::frames_spec();
    const std::int32_t quadrant = current_quadrant();
    StatusCode status = 0;
    if (corr::is_name(input, "$FRAME")) {
        // "$FRAME" works on the pixels and header already in memory, so nothing is read and an
        // invalid frame memory has to stop it here.
        if (frame_memory().frame_invalid != 0) return kNoFrameInMemory;
    } else {
        CMD_SHOW_MESSAGE("Reading input frame ...");
        FixedText<256> full;
        IOPEN_TRANSLATE(input, spec.view(), full.span());
        status = DISPLAY_FRAME(command_mode, full.view(), quadrant, 0, 50, 256, 256, 1);
        if (status != 0) return status;
        // Cleared only after a successful load; a failed one returns above and leaves the flag as
        // it was.
        frame_memory().frame_invalid = 0;
    }
    if ((status = expand_frame_memory()) != 0) return status;

    CMD_SHOW_MESSAGE("Lorentz, polarization, air and face plate absorption corrections ...");
    std::array<float, 4> angles{};
    std::array<float, 1> distance{};
    std::array<float, 2> centre{};
    std::int32_t nrows = 0, ncols = 0;
    if ((status = get_reals(kHdrAngles, angles)) != 0) return status;
    if ((status = get_int(kHdrNrows, nrows)) != 0) return status;
    if ((status = get_int(kHdrNcols, ncols)) != 0) return status;
    if ((status = get_reals(kHdrDistanc, distance)) != 0) return status;
    if ((status = get_reals(kHdrCenter, centre)) != 0) return status;
    // The limits are checked before any pixel is touched, because the node step and the size of
    // the span summed below are both worked out from nrows and ncols.
    if (nrows < kMinRows || nrows > kFrameMaxSide || ncols < 1 || ncols > kFrameMaxSide)
        return corr::refuse("LPA: a frame needs 32 to 2048 rows and at most 2048 columns");
    LpaGeometry g;
    std::array<float, 6> detpar{};
    // DETPAR is optional: if it cannot be read, the geometry stands as the header gave it and
    // g.detpar stays zero. Otherwise its first four values are added here, once, and distance[0]
    // is still in header units, before its conversion to pixels.
    if (get_reals(kHdrDetpar, detpar) == 0) {
        centre[0] += detpar[0];
        centre[1] += detpar[1];
        distance[0] += detpar[2];
        angles[0] += detpar[3];
        g.detpar = detpar;
    }
    // Folded after the DETPAR shift, which may itself carry the angle past 180: 179.5 + 1 gives
    // 180.5, which becomes -179.5.
    if (angles[0] > 180.0F) angles[0] -= 360.0F;

    float pixpercm = 0.0F, cmtogrid = 0.0F;
    FRA_GET_PIXEL_SCALE(pixpercm, cmtogrid);
    // Brings lengths from a 512-row scale to this frame's own pixels: with 1024 rows size is 2, so
    // the distance and the pixels per cm both double.
    const float size = static_cast<float>(nrows) / 512.0F;
    g.distance = FRA_DIST_TO_PIXELS(distance[0]) * size;
    g.pixel_scale = pixpercm * size;
    const double cm = std::cos(static_cast<double>(mono) * kDegree);
    g.mono_cos2 = static_cast<float>(cm * cm);
    // Path lengths are in pixels in GEO_LPA_TERMS, so the coefficient per cm is divided by pixels
    // per cm. A scale of 0 or less gives a coefficient of 0, which makes the air factor 1 and
    // avoids the division.
    g.air_mu = g.pixel_scale > 0.0F ? air_mu / g.pixel_scale : 0.0F;
    // Sixteen steps to each side of the centre span about half the rows: 512 rows give a step of
    // 16 and 1000 give 500 / 16 = 31. Pixels beyond the outermost nodes use the edge nodes.
    g.step = (nrows / 2) / 16;
    g.angles = angles;
    g.no_reverse = no_reverse;

    std::array<float, kLpaNodes> grid{};
    lpa_node_grid(g, grid);
    // CENTER y counts from the bottom row; the frame memory from the top.
    const float row = static_cast<float>(nrows - 1) - centre[1];
    // The counts are overwritten in place, so each return from here on, failure or not, leaves
    // corrected pixels in memory. The last argument, 0, lets the pass use as many threads as the
    // machine has.
    const bool flagged = lpa_apply_grid(std::span<std::int32_t>(FrameImage.data(), FrameImage.size()),
                                        nrows, ncols, centre[0], row, g.step, grid, 0);
    // The frame's counts are those of its corrected pixels.
    const std::span<const std::int32_t> corrected(FrameImage.data(),
                                                  static_cast<std::size_t>(nrows) * static_cast<std::size_t>(ncols));
    if ((status = FRA_PUT_NCOUNTS(FrameHeader, fra_pixel_sum(corrected))) != 0) return status;
    if (flagged) {
        StatusCode answer = 0;
        frame_correction_services().press_enter("Warning: Divide by zero in correction tables",
                                                answer);
        // at_save is still false here, so this answer ends a whole series and not just this frame.
        if (answer != 0) return kInterrupted;
    }

    // A slot that has shown nothing yet has no limit: the input's 50 then.
    std::int32_t upper = display_state().upper[static_cast<std::size_t>(quadrant)];
    if (upper < 0) upper = 50;
    if ((status = DISPLAY_FRAME(command_mode, "$FRAME", quadrant, 0, upper, 256, 256, 1)) != 0)
        return status;
    // Added before the save so that the written header carries it, and also when "$NULL" means
    // that no file is written.
    if ((status = corr::append_type(FrameHeader, ", LPA")) != 0) return status;

    if (corr::is_name(output, "$NULL")) return 0;
    // Set before the overwrite question, so a non-zero status from that question is treated like a
    // failed write and the series can go on.
    at_save = true;
    const FixedText<80> out_spec = corr::output_spec(spec.view());
    CMD_CONFIRM_OVERWRITE(command_mode, output, out_spec.view(), status);
    if (status != 0) return status;
    CMD_SHOW_MESSAGE("Writing output frame ...");
    return SAVE_FRAME(command_mode, "$TITLE", frame_image_bytes(), FrameHeader,
                      scratch_buffer_bytes(), output, out_spec.view(), 0, 0);
}

}  // namespace

// Corrects count frames one after another, stepping both names between them. The status returned
// is that of the first failure: if the save of frame 2 of 3 fails, frame 3 is still corrected, and
// the caller gets frame 2's status.
StatusCode LPA_CORRECT_FRAMES(std::int32_t command_mode, TextIn input, std::int32_t count,
                              TextIn output, float mono, float air_mu, std::int32_t no_reverse) {
    if (count > 1 && corr::is_name(input, "$FRAME"))
        return corr::refuse("LPA: $FRAME is one frame; give a file name for a series");
    // New-style names step only with their extension.
    const auto named = [](TextIn name) {
        FixedText<kFileNameText + 8> full(name);
        if (!FRA_OLD_NAMES() && !corr::is_name(name, "$FRAME") && !corr::is_name(name, "$NULL"))
            FSPEC_DEFAULT_EXT(name, ".mfrm", full.span());
        return full;
    };
    auto in = named(input);
    auto out = named(output);
    const bool null_output = corr::is_name(output, "$NULL");
    StatusCode first_failure = 0;
    // A count of 0 or less still handles one frame: the bound becomes 1, and last is true at once.
    for (std::int32_t n = 1; n <= std::max(count, 1); ++n) {
        const bool last = n >= count;
        bool at_save = false;
        StatusCode status = correct_one(command_mode, in.view(), out.view(), mono, air_mu,
                                        no_reverse != 0, at_save);
        if (status != 0) {
            // Only a failed save lets the series go on; it is reported now
            // unless it is the last frame's, which the caller reports.
            if (first_failure == 0) first_failure = status;
            if (last || !at_save) return first_failure;
            MSG_REPORT_ERROR(status, "LPA");
        }
        if (last) break;
        // Looked at only between frames, so a frame in progress is finished first. The request is
        // cleared because it has been acted on, and an earlier save failure takes precedence over
        // the interruption status.
        if (BRK_PENDING() != 0) {
            BRK_SET(0);
            return first_failure != 0 ? first_failure : kInterrupted;
        }
        FixedText<kFileNameText + 8> next;
        FRA_NEXT_NAME(in.view(), next.span(), status);
        if (status != 0) return first_failure != 0 ? first_failure : status;
        in = next;
        // "$NULL" is not a file name that can be stepped, so it stays as it is for each frame.
        if (!null_output) {
            FRA_NEXT_NAME(out.view(), next.span(), status);
            if (status != 0) return first_failure != 0 ? first_failure : status;
            out = next;
        }
    }
    return first_failure;
}

StatusCode LPA_CMD(std::int32_t& command_mode) {
    LpaParams& s = lpa_params();
    // Set on each call, before the parameter block is built, as the upper limit for parameter 1,
    // the number of frames.
    s.maxima[1] = static_cast<float>(lpa_max_count());
    CMD_SET_DIALOG_TITLE("Options for Corrections LPA");
    CMD_FRAME_PATTERN("*.mfrm");
    ParamBlock block = s.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    // Leaving here means no frame has been touched and no command is recorded.
    if (status != 0) return status;
    STR_LEFT_JUSTIFY(s.values[0].span());
    STR_LEFT_JUSTIFY(s.values[2].span());
    const std::string input(text_trim(param_text(s, 0)));
    const std::string output(text_trim(param_text(s, 2)));
    // Parameters 0 and 2 are the names; 1, 3, 4 and 5 are the frame count, the monochromator angle
    // in degrees, the air coefficient per cm and the no-reverse switch. The count and the switch
    // are held as reals and so are rounded.
    status = LPA_CORRECT_FRAMES(command_mode, input, round_int(s.numbers[1]), output,
                                s.numbers[3], s.numbers[4], round_int(s.numbers[5]));
    CMD_SHOW_MESSAGE(" ");
    // Only a run that succeeded throughout goes into the script log; a series with one failed save
    // is left out.
    if (status == 0 && LOG_SCRIPT_IS_ON())
        cmd_record_command_whole("LPA", 6, s.names, s.values, s.whole, s.flags);
    return status;
}

}  // namespace drav
