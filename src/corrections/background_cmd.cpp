// BACKGROUND: the sample frame minus the air scatter frame (and the
// electronic background), normalised by exposure time and transmission.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "corrections/frame_corrections.h"
#include "corrections/frame_corrections_util.h"
#include "display/display_frame.h"
#include "frames/fra_kept.h"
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

// Open the frame name, take its exposure time t and read it with `read`;
// before_read runs once the time is taken.  The first failure; a refused
// time reads nothing.
StatusCode read_timed_frame(TextIn name, TextIn spec, HeaderBuffer& header, float& t,
                            const std::function<StatusCode(std::int32_t handle)>& read,
                            const std::function<void()>& before_read = {}) {
    StatusCode status = 0;
    const std::int32_t handle = corr::open_frame(name, spec, header, status);
    if (status != 0) return status;
    if ((status = corr::exposure_time(header, name, t)) == 0) {
        if (before_read) before_read();
        status = read(handle);
    }
    StatusCode closed = 0;
    FRA_CLOSE(handle, closed);
    return status != 0 ? status : closed;
}

// The air or electronic frame, packed, with its own header: the same file
// over a batch is read once while it stays unchanged (frames/fra_kept.h).
StatusCode read_kept_frame(TextIn name, TextIn spec, HeaderBuffer& header, float& t,
                           std::shared_ptr<const FraKeptImage>& image) {
    return read_timed_frame(name, spec, header, t, [&](std::int32_t handle) {
        StatusCode status = 0;
        image = fra_read_image_kept(handle, header, status);
        return status;
    });
}

}  // namespace

StatusCode BACKGROUND_SUBTRACT(std::int32_t command_mode, TextIn sample, TextIn air,
                               TextIn electronic, float transmission, float k, TextIn output) {
    CMD_SHOW_MESSAGE("Performing background calculations...");
    const FixedText<80> spec = corr::frames_spec();
    StatusCode status = 0;

    // The sample into the frame memory, widened to 4-byte counts (as it is
    // read when it comes from a file).
    float ts = 0.0F;
    const bool in_memory = corr::is_name(sample, "$FRAME");
    if (in_memory) {
        if (frame_memory().frame_invalid != 0) return kNoFrameInMemory;
        if ((status = corr::exposure_time(FrameHeader, sample, ts)) != 0) return status;
    } else {
        HeaderBuffer header;
        status = read_timed_frame(
            sample, spec.view(), header, ts,
            [&header](std::int32_t handle) {
                // Widened to 4-byte counts as it is read.
                StatusCode st = 0;
                std::int32_t size = 0;
                fra_read_image_widened(handle, frame_image_bytes(), header, scratch_buffer_bytes(),
                                       size, st);
                return st;
            },
            [] { frame_memory().frame_invalid = 1; });
        if (frame_memory().frame_invalid != 0) FrameHeader = header;
        if (status != 0) return status;
    }
    if ((status = expand_frame_memory()) != 0) return status;
    frame_memory().frame_invalid = 0;

    HeaderBuffer air_header;
    float ta = 0.0F;
    std::shared_ptr<const FraKeptImage> air_image;
    status = read_kept_frame(air, spec.view(), air_header, ta, air_image);
    if (status != 0) return status;
    // Frames of different sizes are not combined: both are said, with both
    // sizes, before anything is asked about them.
    const auto sizes_match = [&](std::string_view what, TextIn name, HeaderIn header) {
        return fra_check_combine_sizes(in_memory ? "The frame in memory" : "Sample",
                                       in_memory ? TextIn{} : sample, FrameHeader, what, name, header);
    };
    if ((status = sizes_match("air frame", air, air_header)) != 0) return status;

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
    std::shared_ptr<const FraKeptImage> electronic_image;
    float te = 0.0F;
    if (with_electronic) {
        status = read_kept_frame(electronic, spec.view(), electronic_header, te, electronic_image);
        if (status == 0) status = sizes_match("electronic frame", electronic, electronic_header);
        if (status != 0) return status;
    }

    const BackgroundFactors f = background_factors(ts, ta, te, transmission, k, with_electronic);
    const FraCombineTerm terms[] = {
        {air_image->image, air_header, f.a},
        {with_electronic ? std::span<const std::byte>(electronic_image->image) : std::span<const std::byte>(),
         electronic_header, f.e},
    };
    FRA_COMBINE_SIGNED(frame_image_bytes(), FrameHeader, f.b,
                       std::span<const FraCombineTerm>(terms, with_electronic ? 2 : 1), 0.0, 0,
                       status);
    if (status != 0) return status;
    if ((status = corr::append_type(FrameHeader, ", BACKCORR")) != 0) return status;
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
    ParamBlock block = s.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    for (std::size_t i : {0U, 1U, 2U, 5U}) STR_LEFT_JUSTIFY(s.values[i].span());
    const auto name = [&s](std::size_t i) { return std::string(text_trim(param_text(s, i))); };
    status = BACKGROUND_SUBTRACT(command_mode, name(0), name(1), name(2), s.numbers[3],
                                 s.numbers[4], name(5));
    CMD_SHOW_MESSAGE(" ");
    if (status == 0 && LOG_SCRIPT_IS_ON())
        cmd_record_command_whole("BACKGROUND", 6, s.names, s.values, s.whole, s.flags);
    return status;
}

}  // namespace drav
