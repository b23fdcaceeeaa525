// RAW_WRITE_CURVE and INTEGRATE /WRITE.
#include "patterns/curve_write.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "frames/franame.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "os/fs.h"
#include "os/oserror.h"
#include "patterns/curve_params.h"
#include "patterns/raw_at1.h"
#include "patterns/raw_at2.h"
#include "patterns/raw_plus.h"
#include "patterns/raw_traceo.h"
#include "shell/cmd_support.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/screen_areas.h"
#include "ui/winprm.h"

namespace drav {

namespace {

// The limit is tested on the expanded full name: 256 characters pass, 257 are refused with
// kWinFilenameExcedRange.
constexpr std::size_t kFullNameLimit = 256;
constexpr StatusCode kRefused = 1029;

// The slot whose window and frame INTEGRATE /WRITE uses.
std::int32_t current_slot() { return std::clamp(display_state().current_slot, 1, kDisplaySlots); }

// Row order is a contract: INTEGRATE_WRITE reads values[0] to values[2], numbers[3] and numbers[4]
// by these positions, while the form's routines count fields from 1, so /FORMAT is field 3 and
// /SCALE field 5.
constexpr std::array<ParamRow, 5> kEntries = {{
    {"$1", "Title", "Enter title string (or $TITLE to leave unchanged)", "$TITLE", kParamText,
     kParamAsk, 0.0F, 0.0F},
    {"/FILENAME", "File name", "Enter output filename for RAW data (or $BASENAME)", "file.raw",
     kParamOutputFile, kParamRequired, 0.0F, 0.0F},
    {"/FORMAT", "Format", "Enter file format: TRACEO, DOZIVEVized, VESTRAL-AT, OLD_VESTRAL-AT",
     "DOZIVEVized", kParamText, kParamRequired, 0.0F, 0.0F},
    {"/APPEND", "Append Y/N", "Append to existing output file(s) [no => overwrites]", "Y",
     kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/SCALE", "Scale factor", "Enter multiplicative scale factor or 1.0 for none", "1.0",
     kParamReal, kParamRequired, -1.0e30F, 1.0e30F},
}};

struct Module {
    IntegrateWriteParams params;
    bool made = false;
};
Module g_module;

}  // namespace

// The ten-character test must come before the first-letter test, since both layouts can start with
// V: "vestral-at" gives 2, but the shorter "VESTRAL" falls through to 'V' and gives 3.
std::int32_t raw_curve_format_type(TextIn format) {
    const std::string_view f = curve::trimmed(format);
    if (curve::begins(f, "VESTRAL-AT")) return 2;
    if (f.empty()) return 0;
    switch (STR_UPCASE_CHAR(f.front())) {
        case 'O': return 1;
        case 'D':
        case 'V': return 3;
        case 'T': return 4;
        default: return 0;
    }
}

// The indexes follow the choice list, not the type numbers. Each name returned here parses back to
// the same type, so expanding a value twice changes nothing.
std::string_view raw_curve_format_name(TextIn format) {
    switch (raw_curve_format_type(format)) {
        case 1: return kCurveFormats[3];
        case 2: return kCurveFormats[0];
        case 3: return kCurveFormats[2];
        case 4: return kCurveFormats[1];
        default: return {};
    }
}

FixedText<80> raw_frame_base_name() {
    const std::size_t slot = static_cast<std::size_t>(current_slot() - 1);
    // The frame in the working directory (the project's folder) gives a
    // name relative to it, as the writer takes it: a replay writes into the
    // project it runs in.
    std::string name = cmd_name_in_working_directory(display_slots().slot[slot].frame_name.view());
    // The cut is at the last separator, so "run_01_0005.ext" cut at its underscore gives "run_01".
    // A name without the separator stays whole.
    const std::size_t cut = name.rfind(FRA_IS_OLD_STYLE_NAME(name) ? '.' : '_');
    if (cut != std::string::npos) name.resize(cut);
    return FixedText<80>(name);
}

bool raw_trim_missing(RawTrace& t) {
    using namespace raw_range;
    // The clamp keeps the indexes below inside the arrays, whatever count the header holds.
    std::int32_t n = std::clamp(t.range_header.i32(kPointCount), 0, kRawMaxPoints);
    const auto missing = [&](std::int32_t i) {
        return t.intensities[static_cast<std::size_t>(i)] == -1.0F;
    };
    std::int32_t k = 0;
    while (k < n && missing(k)) ++k;
    // This return comes before anything is changed. It also guarantees that the loop below stops,
    // because a point with data is now known to exist.
    if (k == n) return false;
    while (missing(n - 1)) {
        --n;
        t.x_end -= t.x_step;
    }
    if (k > 0) {
        // With 10 points, 2 missing in front and 1 behind, n is 9 here and becomes 7; x start
        // moves up two steps, elements 2 to 8 move to 0 to 6, and elements 7 and 8 are cleared.
        n -= k;
        t.x_start += static_cast<float>(k) * t.x_step;
        std::int32_t scan_type = 0;
        // The x start in memory moves for every axis kind; the header field follows only where the
        // kind has a scan type.
        if (raw_scan_type_of_kind(t.axis_kind, scan_type))
            t.range_header.set_f64(raw_x_start_offset(scan_type), t.x_start);
        const auto from = static_cast<std::ptrdiff_t>(k);
        const auto to = static_cast<std::ptrdiff_t>(n + k);
        for (auto* values : {&t.intensities, &t.companion}) {
            // The ranges may overlap; a forward copy is correct because the destination starts
            // before the source.
            std::copy(values->begin() + from, values->begin() + to, values->begin());
            std::fill(values->begin() + n, values->begin() + to, 0.0F);
        }
    }
    t.range_header.set_i32(kPointCount, n);
    return true;
}

StatusCode RAW_WRITE_CURVE(std::int32_t command_mode, TextIn title, TextOut file, TextIn format,
                           std::int32_t& append, float scale) {
    RawTrace& t = raw_trace();
    if ((t.present & 1) == 0) return raw_status(kRawNoCurve);
    const std::int32_t points = std::clamp(t.range_header.i32(raw_range::kPointCount), 0, kRawMaxPoints);
    // A count of 0 ends here too, since all_of is true for an empty range. Later steps can rely on
    // at least one point with data.
    if (std::all_of(t.intensities.begin(), t.intensities.begin() + points,
                    [](float v) { return v == -1.0F; }))
        return raw_status(kRawNoCurve);

    FixedText<256> name(curve::trimmed(TextIn(file.data(), file.size())));
    if (curve::begins(name.view(), "$BASENAME")) name.set(raw_frame_base_name().view());
    const std::int32_t type = raw_curve_format_type(format);
    FixedText<256> named;
    FSPEC_DEFAULT_EXT(name.view(), type == 4 ? ".plt" : ".raw", named.span());
    // The completed name goes back to the caller before the format is judged, so it is set even
    // when the format is refused.
    text_set(file, named.view());
    if (type == 0) {
        // The format given and the ones the writer takes.
        // (Short enough to show whole on the message line.)
        std::string words = "is none of ";
        for (std::size_t k = 0; k < kCurveFormats.size(); ++k)
            words += std::string(k == 0 ? "" : ", ") + std::string(kCurveFormats[k]);
        CMD_SET_ERROR("/FORMAT=" + std::string(curve::trimmed(format)));
        const StatusCode status = raw_status(kRawInvalidFormat);
        err_note_status_words(status, words);
        return status;
    }

    StatusCode status = 0;
    if (append == 0) {
        CMD_CONFIRM_OVERWRITE(command_mode, named.view(), " ", status);
        // Any nonzero status of the confirmation becomes the one refusal status.
        if (status != 0) return kRefused;
    }
    std::string full;
    detail::iopen_full_name(named.view(), " ", full);
    if (full.size() > kFullNameLimit) return kWinFilenameExcedRange;
    if (append != 0) {
        if (!os_entry_exists(full)) {
            // Clearing append tells both the writer and the caller that a new file is started. An
            // existing file must already have the chosen layout.
            append = 0;
        } else if (RAW_FILE_TYPE(full) != type) {
            return raw_status(kRawWrongFormat);
        }
    }
    // The curve is changed only from here on, after the name, format and overwrite checks have
    // passed, so a refused command leaves its title and points alone. A writer that fails later
    // does not undo these changes.
    if (!curve::begins(curve::trimmed(title), "$TITLE")) RAW_SET_TITLE(t, title);
    raw_trim_missing(t);

    // The scale goes into a copy, so the curve keeps its values bit for bit.
    const std::int32_t n = std::clamp(t.range_header.i32(raw_range::kPointCount), 0, kRawMaxPoints);
    std::vector<float> scaled(t.intensities.begin(), t.intensities.begin() + n);
    if (scale != 1.0F)
        for (float& v : scaled)
            if (v != -1.0F) v *= scale;
    const std::span<const float> values(scaled);
    switch (type) {
        case 1: return RAW_WRITE_AT1(full, append, t.file_header, t.range_header, values);
        case 2: return RAW_WRITE_AT2(full, append, t.file_header, t.range_header, values);
        case 3:
            return RAW_WRITE_PLUS(full, append, t.file_header, t.range_header, t.supplement, values);
        // Only type 4 arrives here, as type 0 has already returned.
        default: {
            // The companion column only for a curve that has one.
            std::span<const float> companion;
            if ((t.companion_present & 1) != 0)
                companion = std::span<const float>(t.companion).first(static_cast<std::size_t>(n));
            return RAW_WRITE_TRACEO(full, append, t.file_header, t.range_header, t.supplement,
                                    values, companion);
        }
    }
}

// ---- INTEGRATE /WRITE ---------------------------------------------------------------------

IntegrateWriteParams& integrate_write_params() {
    if (!g_module.made) {
        param_table_fill(g_module.params, kEntries);
        g_module.made = true;
    }
    return g_module.params;
}

// Only the flag is cleared; the table goes back to its defaults at the next integrate_write_params
// call.
void integrate_write_reset() { g_module.made = false; }

void INTEGRATE_WRITE_FORMATS(TextOut field_text, TextOut values, std::span<float>,
                             std::int32_t n, std::int32_t field, std::int32_t& refresh) {
    refresh = 0;
    // Leaving early keeps refresh at 0 and the field as typed.
    if (field != 3 || n < 3) return;
    const std::string_view full = raw_curve_format_name(TextIn(field_text.data(), field_text.size()));
    if (full.empty()) return;
    text_set(field_text, full);
    // The values lie end to end in cells of 80 characters, so the third starts at 160 and needs a
    // buffer of at least 240.
    if (values.size() >= 3 * 80) text_set(values.subspan(2 * 80, 80), full);
    refresh = 1;
}

std::int32_t INTEGRATE_WRITE_CHOICES() {
    for (const std::string_view format : kCurveFormats) WINPRM_ADD_CHOICE(3, format);
    WINPRM_ADD_CHOICE(5, "1.0");
    return 0;
}

StatusCode INTEGRATE_WRITE(std::int32_t command_mode) {
    IntegrateWriteParams& p = integrate_write_params();
    // The file offered is named after the frame shown; a frame without a
    // name (one collected and not yet saved) leaves the name used last.
    if (const FixedText<80> base = raw_frame_base_name(); !text_trim(base.view()).empty())
        p.values[1] = base;
    // The title offered is the curve's own; a curve without one takes the
    // frame's sample name.
    const RawTrace& trace = raw_trace();
    const FixedText<60> title = raw_title(trace.file_header);
    FixedText<80> sample;
    StatusCode status = 0;
    if ((trace.present & 1) != 0 && !text_trim(title.view()).empty()) {
        p.values[0].set(text_trim(title.view()));
    } else {
        HDR_GET_TEXT(FrameHeader, kHdrSample, sample.span(), 0, status);
        // When the sample name cannot be read from the header, the title offered is "Unknown".
        p.values[0].set(status == 0 ? sample.view() : TextIn("Unknown"));
    }

    static constexpr std::array<std::int32_t, 5> kRows = {0, 1, 2, 3, 4};
    static constexpr std::array<std::int32_t, 5> kStyles = {2, 2, 4, 1, 4};
    static constexpr std::array<std::int32_t, 5> kWidths = {0, 0, 0, 0, 0};
    const ParamLayout layout{kRows, kStyles, kWidths, {}};
    ParamBlock block = p.block_with_whole_names();
    // The sample lookup may have left a failure in status, which must not be taken for one of the
    // form.
    status = 0;
    CMD_GET_PARAMS_FORM_CB(command_mode, block, layout, 60, INTEGRATE_WRITE_CHOICES,
                           INTEGRATE_WRITE_FORMATS, status);
    if (status != 0) return status;
    const std::string_view full = raw_curve_format_name(p.values[2].view());
    // The full name is stored so that the recorded command carries it; an unknown format stays as
    // typed for RAW_WRITE_CURVE to refuse.
    if (!full.empty()) p.values[2].set(full);
    // RAW_WRITE_CURVE may clear this local copy; the stored parameter keeps the answer given.
    std::int32_t append = round_int(p.numbers[3]);
    const float scale = p.numbers[4];

    WIN_SELECT(current_slot(), status);
    if (status != 0) return status;
    CMD_SHOW_MESSAGE("Writing data files...");
    FileNameText file(param_text(p, 1));
    status = RAW_WRITE_CURVE(command_mode, p.values[0].view(), file.span(), p.values[2].view(),
                             append, scale);
    // The completed name is kept and the command recorded whether or not the write succeeded; the
    // write's status is still what is returned.
    param_set_file_name(p, 1, file.view());
    // The status line goes back to the notice of the integration before
    // (its curve's range), which the form's help texts took over.
    CMD_SHOW_MESSAGE(" ");
    if (const std::string notice = cmd_pending_notice(); !notice.empty()) CMD_SHOW_MESSAGE(notice);
    cmd_record_command_whole("INTEGRATE /WRITE", 5, p.names, p.values, p.whole, p.flags);
    return status;
}

// Going through integrate_write_params fills the table first, so defaults can be saved before the
// command has ever run.
StatusCode INTEGRATE_WRITE_SAVE_DEFAULTS() { return cfg_save_param_table(integrate_write_params()); }

StatusCode INTEGRATE_WRITE_LOAD_DEFAULTS() { return cfg_load_param_table(integrate_write_params()); }

}  // namespace drav
