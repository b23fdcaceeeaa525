// BACKGROUND: the sample frame minus the air scatter frame (and the
// electronic background), normalised by exposure time and transmission.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "corrections/frame_corrections.h"
#include "corrections/frame_corrections_util.h"
#include "display/display_frame.h"
#include "display/display_state.h"
#include "frames/fra_layout.h"
#include "frames/fra_pixels.h"
#include "frames/hdr_catalogue.h"
#include "frames/fra_read.h"
#include "frames/frame_image.h"
#include "frames/save_frame.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/scratch_buffer.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr StatusCode kNoFrameInMemory = 1025;

// Read the packed image of an opened frame into the scratch buffer and close
// the file; the first failure.
StatusCode read_into_scratch(std::int32_t handle, HeaderBuffer& header) {
    std::int32_t size = 0;
    StatusCode status = 0;
    FRA_READ_IMAGE(handle, scratch_buffer_bytes(), header, size, status);
    StatusCode closed = 0;
    FRA_CLOSE(handle, closed);
    return status != 0 ? status : closed;
}

}  // namespace

std::string background_clip_report(const FraClipTally& tally) {
    std::int64_t clipped = 0;
    for (const std::uint8_t c : tally.clipped) clipped += c;
    const double pixels = static_cast<double>(std::max<std::size_t>(tally.clipped.size(), 1));
    char text[128];
    std::snprintf(text, sizeof text,
                  "BACKGROUND: %lld pixels clipped at 0; mean removed by clipping %.4f counts",
                  static_cast<long long>(clipped), tally.removed / pixels);
    return text;
}

StatusCode BACKGROUND_SUBTRACT(std::int32_t command_mode, TextIn sample, TextIn air,
                               TextIn electronic, float transmission, float k, TextIn output) {
    CMD_SHOW_MESSAGE("Performing background calculations...");
    const FixedText<80> spec = corr::frames_spec();
    StatusCode status = 0;

    // The sample into the frame memory, widened to 4-byte counts.
    float ts = 0.0F;
    if (corr::is_name(sample, "$FRAME")) {
        if (display_state().frame_invalid != 0) return kNoFrameInMemory;
        if ((status = corr::exposure_time(FrameHeader, sample, ts)) != 0) return status;
    } else {
        HeaderBuffer header;
        const std::int32_t handle = corr::open_frame(sample, spec.view(), header, status);
        if (status != 0) return status;
        if ((status = corr::exposure_time(header, sample, ts)) != 0) {
            StatusCode ignored = 0;
            FRA_CLOSE(handle, ignored);
            return status;
        }
        display_state().frame_invalid = 1;
        FrameHeader = header;
        std::int32_t size = 0;
        FRA_READ_IMAGE(handle, frame_image_bytes(), FrameHeader, size, status);
        StatusCode closed = 0;
        FRA_CLOSE(handle, closed);
        if (status == 0) status = closed;
        if (status != 0) return status;
    }
    if ((status = corr::expand_frame_memory()) != 0) return status;
    display_state().frame_invalid = 0;

    // The air frame, packed, into the work area with its own header.
    HeaderBuffer air_header;
    const std::int32_t air_handle = corr::open_frame(air, spec.view(), air_header, status);
    if (status != 0) return status;
    float ta = 0.0F;
    if ((status = corr::exposure_time(air_header, air, ta)) != 0) {
        StatusCode ignored = 0;
        FRA_CLOSE(air_handle, ignored);
        return status;
    }
    if ((status = read_into_scratch(air_handle, air_header)) != 0) return status;

    StatusCode read = 0;
    const std::vector<std::string> questions =
        display_setting_disagreements(FrameHeader, air_header, read);
    for (const std::string& q : questions) {
        StatusCode answer = 0;
        frame_correction_services().press_enter(q, answer);
        if (answer != 0) return 1029;
    }
    if (read != 0) return read;

    const bool with_electronic = !corr::is_name(electronic, "$NULL");
    HeaderBuffer electronic_header;
    std::int32_t electronic_handle = -1;
    float te = 0.0F;
    const auto close_electronic = [&] {
        StatusCode ignored = 0;
        if (electronic_handle >= 0) FRA_CLOSE(electronic_handle, ignored);
    };
    if (with_electronic) {
        // Its header and time are checked before the frame memory changes.
        electronic_handle = corr::open_frame(electronic, spec.view(), electronic_header, status);
        if (status != 0) return status;
        if ((status = corr::exposure_time(electronic_header, electronic, te)) != 0) {
            close_electronic();
            return status;
        }
    }

    // The sample's TYPE, which the combinations would extend.
    FixedText<80> type;
    HDR_GET_TEXT(FrameHeader, kHdrType, type.span(), 0, status);
    if (status != 0) {
        close_electronic();
        return status;
    }
    // K 0: the result in counts of the sample's exposure.
    const float k_used = k > 0.0F ? k : ts * transmission;
    const BackgroundFactors f =
        background_factors(ts, ta, te, transmission, k_used, with_electronic);
    FraClipTally tally;
    std::int32_t rows = 0, cols = 0;
    if (fra_get_int(FrameHeader, kHdrNrows, rows) == 0 &&
        fra_get_int(FrameHeader, kHdrNcols, cols) == 0 && rows > 0 && cols > 0)
        tally.clipped.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0);
    // With an electronic frame the first step is in tenths of a count.
    tally.scale = with_electronic ? f.b2 : 1.0;
    FRA_COMBINE(frame_image_bytes(), FrameHeader, scratch_buffer_bytes(), air_header, f.a, f.b,
                0.0F, status, &tally);
    if (status != 0) {
        close_electronic();
        return status;
    }
    if (with_electronic) {
        status = read_into_scratch(electronic_handle, electronic_header);
        if (status != 0) return status;
        tally.scale = 1.0;
        FRA_COMBINE(frame_image_bytes(), FrameHeader, scratch_buffer_bytes(), electronic_header,
                    f.a2, f.b2, 0.0F, status, &tally);
        if (status != 0) return status;
    }
    HDR_PUT_TEXT(FrameHeader, kHdrType, type.view(), 0, status);
    if (status != 0) return status;
    if ((status = corr::append_type(FrameHeader, ", BACKCORR")) != 0) return status;
    CMD_SHOW_NOTICE(background_clip_report(tally));
    // The corrected frame takes the place of the one on the screen, in the
    // current slot's view and contrast.
    (void)DISPLAY_REDRAW();

    if (corr::is_name(output, "$NULL")) return 0;
    const FixedText<80> out_spec = corr::output_spec(spec.view());
    CMD_CONFIRM_OVERWRITE(command_mode, output, out_spec.view(), status);
    if (status != 0) return status;
    return SAVE_FRAME(command_mode, "$TITLE", frame_image_bytes(), FrameHeader,
                      scratch_buffer_bytes(), output, out_spec.view(), 0, 0);
}

StatusCode BACKGROUND_CMD(std::int32_t& command_mode) {
    BackgroundParams& s = background_params();
    CMD_FRAME_PATTERN("*.mfrm");
    ParamBlock block = s.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    for (std::size_t i : {0U, 1U, 2U, 5U}) STR_LEFT_JUSTIFY(s.values[i].span());
    status = BACKGROUND_SUBTRACT(command_mode, s.values[0].view(), s.values[1].view(),
                                 s.values[2].view(), s.numbers[3], s.numbers[4],
                                 s.values[5].view());
    CMD_SHOW_MESSAGE(" ");
    if (status == 0 && LOG_SCRIPT_IS_ON())
        CMD_RECORD_COMMAND("BACKGROUND", 6, s.names, s.values);
    return status;
}

}  // namespace drav
