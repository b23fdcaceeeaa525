#include "instrument/scan_series.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>

#include "corrections/spa_unwarp.h"
#include "display/colour_table.h"
#include "display/contrast_cmd.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "display/real_time.h"
#include "frames/fra_layout.h"
#include "frames/fra_read.h"
#include "frames/fra_scale.h"
#include "frames/fra_write.h"
#include "frames/frame_image.h"
#include "frames/franame.h"
#include "frames/geo.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "frames/save_frame.h"
#include "instrument/add_engine.h"
#include "instrument/det_live.h"
#include "instrument/det_services.h"
#include "instrument/gonio_drive.h"
#include "instrument/gonio_generator.h"
#include "instrument/hdr_from_config.h"
#include "instrument/scan_pause.h"
#include "os/path.h"
#include "settings/correction_state.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "support/dirs.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/mth.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

using Name80 = FixedText<80>;
// A frame name of the series: room for its run and number after a job name
// of a whole file name; a name that does not fit a file name is refused.
using SeriesName = FixedText<kFileNameText + 16>;

constexpr std::int32_t kStillCountLimit = 999999999;
constexpr std::int32_t kNoXraysStatus = 1032;
constexpr std::int32_t kMaxRetries = 3;
constexpr float kLongestCheckedExposure = 601.0F;  // seconds
constexpr std::size_t kSetnameText = 70;
constexpr std::string_view kPreClearOff = "Pre-clear off: each frame adds to the frame in memory";

bool goniometer_connected() { return (run_mode_flags().no_goniometer & 1) == 0; }

std::int32_t frame_size() { return system_config().frame_size; }

TextIn frames_directory() { return system_config().frames_directory.view(); }

void put_int(TextIn key, std::int32_t value, StatusCode& status) {
    HDR_PUT_NUM(FrameHeader, key, std::span<const std::int32_t>(&value, 1), status);
}

void put_real(TextIn key, float value, StatusCode& status) {
    HDR_PUT_NUM(FrameHeader, key, std::span<const float>(&value, 1), status);
}

void put_reals(TextIn key, std::span<const float> values, StatusCode& status) {
    HDR_PUT_NUM(FrameHeader, key, values, status);
}

template <typename T>
StatusCode get_one(TextIn key, T& value) {
    StatusCode status = 0;
    HDR_GET_NUM(FrameHeader, key, std::span<T>(&value, 1), status);
    return status;
}

// The scan axis position (axes 1..8; none gives 0).
float axis_position(const AxisVector& positions, std::int32_t axis) {
    return axis >= 1 && axis <= 8 ? positions[static_cast<std::size_t>(axis - 1)] : 0.0F;
}

bool is_linear_spatial() {
    const TextIn name = spatial_correction().name.view();
    return STR_COMPARE_NOCASE(name.substr(0, 6), "LINEAR", 6) == 0;
}

}  // namespace

// A free-space figure short enough never to be cut: kB, MB or GB, whole.
std::string scan_disk_free_text(std::int64_t kb) {
    constexpr std::int64_t kKiloPerMega = 1024, kKiloPerGiga = 1024 * 1024;
    if (kb < 10 * kKiloPerMega) return std::to_string(kb) + " kB";
    if (kb < 10 * kKiloPerGiga) return std::to_string(kb / kKiloPerMega) + " MB";
    return std::to_string(kb / kKiloPerGiga) + " GB";
}

namespace {

// "Collecting <name>.  <the keys' hint>.  Free disk: <figure>", in the
// warning colours (and the disk said before the hint) when the disk holding
// the frames is nearly full; a series without pre-clear says so after the
// hint for as long as each frame is collected.  The line keeps the keys'
// hint: a name too long for it beside the hint gives up its middle ("...",
// its start and its run and frame number kept), and what follows the hint
// goes first, a whole sentence at a time (msg_line_fit).
void show_collecting(TextIn full_name, bool adding) {
    SeriesName merged;
    FSPEC_MERGE(text_trim(full_name), frames_directory(), merged.span());
    SeriesName directory;
    FSPEC_EXTRACT(merged.view(), "A:\\B\\", directory.span());
    std::int32_t kb = 0;
    FILE_DISK_FREE_KB(text_trim(directory.view()), kb);

    const bool low = kb < kScanLowDiskKb;
    const std::string disk = "Free disk: " + scan_disk_free_text(kb);
    const std::string head = "Collecting ";
    std::string after = ".  ";
    if (low) after += disk + ".  ";
    after += kScanStopHint;
    std::string name(text_trim(full_name));
    const std::size_t columns = msg_line_columns();  // 0: no screen, the name whole
    // Beside the hint, room for the mark that tells of the sentences after it.
    const std::size_t beside = msg_cells(head + after) + 3;
    constexpr std::size_t kNameLeast = 16;
    if (columns >= beside + kNameLeast && msg_cells(head + name + after) + 3 > columns)
        name = msg_fit_words(name, columns - beside, MsgGiveWay::kMiddle);
    std::string text = head + name + after;
    if (adding) text += ".  Pre-clear off";  // in full in the log and at the start
    if (!low) text += ".  " + disk;

    V_PUSH();
    if (low) {
        V_SET_COLOR(v_text_colour_on(V_COLOR_HIGHLIGHT()));
        V_SET_BACKGROUND(V_COLOR_HIGHLIGHT());
    }
    CMD_SHOW_MESSAGE(text);
    V_POP();
}

// The items that say where a frame was taken: the angles, the scan axis and
// its position.  A frame added onto the one in memory gets them too.
StatusCode put_place(const AxisVector& positions, std::int32_t scan_axis) {
    StatusCode status = 0;
    GcVector angles{};
    GC_GET_ANGLES(angles);
    put_reals(kHdrAngles, std::span<const float>(angles.data(), 4), status);
    put_reals(kHdrAxes2, std::span<const float>(angles.data() + 4, 4), status);
    put_real(kHdrRange, 0.0F, status);
    put_real(kHdrStart, axis_position(positions, scan_axis), status);
    put_int(kHdrAxis, scan_axis, status);
    if (status != 0) return status;
    put_real(kHdrIncreme, 0.0F, status);
    return status;
}

// The frame in memory has the size a new frame's header gives.
bool memory_has_frame_size() {
    HeaderBuffer fresh{};
    StatusCode status = 0;
    HDR_INIT_FROM_CONFIG(-1, fresh, "New Frame", status);
    if (status != 0) return false;
    std::array<std::int32_t, 4> sizes{};
    return fra_get_size(FrameHeader, sizes[0], sizes[1]) == 0 &&
           fra_get_size(fresh, sizes[2], sizes[3]) == 0 && sizes[0] == sizes[2] &&
           sizes[1] == sizes[3];
}

// Steps 3a-3e of a frame: a fresh header, or the kept one; the place items
// and the real-time slot either way.
StatusCode start_frame(bool fresh, const AxisVector& positions, std::int32_t scan_axis,
                       TextIn full_name, std::int32_t white, std::int32_t real_time,
                       std::int32_t old_lower, std::int32_t old_upper) {
    const std::int32_t n = frame_size();
    StatusCode status = 0;
    if (fresh) {
        FRA_SET_SCALE_FROM_DETECTOR();
        HDR_INIT_FROM_CONFIG(-1, FrameHeader, "New Frame", status);
        if (status != 0) return status;
        put_int(kHdrNpixelb, 4, status);
    }
    if (status == 0) status = put_place(positions, scan_axis);
    if (status != 0) return status;

    if (real_time != 0) {
        display_real_time_panel("New Frame", FrameHeader, n);
        real_time_contrast(old_lower, old_upper, white);
    }
    real_time_slot(n, white, text_trim(full_name));
    return 0;
}

// The geometry items a series writes into every frame, from the frame in
// memory when the series starts.
struct SeriesGeometry {
    bool available = false;
    std::array<float, 9> matrix{};
    std::array<float, 6> cell{};
    std::array<float, 6> detpar{};
};

StatusCode read_geometry(SeriesGeometry& g) {
    const std::int32_t n = frame_size();
    FRA_SET_GEOMETRY_SOURCE(0);
    FRA_SET_GEOMETRY_SIZE(n);
    std::int32_t source = 0;
    float cx = 0.0F, cy = 0.0F, distance = 0.0F, wavelength = 0.0F;
    std::array<float, 6> d{};
    StatusCode status = 0;
    FRA_GET_GEOMETRY(source, cx, cy, distance, wavelength, g.matrix, d, status);
    if (status != 0) return 0;  // the series goes on without these items
    g.available = true;
    float inverse_volume = 0.0F;
    GEO_CELL_FROM_VECTORS(g.matrix, g.cell, inverse_volume, status);
    if (status != 0) return status;
    MTH_SQMAT_TRANSPOSE(g.matrix, 3);
    const float q = FRA_PIXELS_TO_CM(d[2]) * static_cast<float>(n) * 0.001953125F;
    g.detpar = {d[0], -d[1], q, d[3], d[4], d[5]};
    return 0;
}

// One series, from set-up to the end of its last frame; the closing steps
// are the caller's.
class Series {
public:
    Series(std::int32_t command_mode, TextIn title, TextIn sample_name, std::int32_t sample_number,
           std::int32_t& frame_count, AxisVector& positions, std::int32_t scan_axis, float step,
           float counting_time, TextIn job_name, TextIn run_text, TextOut frame_number,
           std::int32_t white, std::int32_t real_time, std::int32_t pre_clear,
           std::int32_t confirm_overwrite)
        : mode_(command_mode),
          title_(title),
          sample_name_(sample_name),
          sample_number_(sample_number),
          frame_count_(frame_count),
          positions_(positions),
          axis_(scan_axis),
          step_(step),
          time_(counting_time),
          job_name_(job_name),
          run_text_(run_text),
          frame_number_(frame_number),
          white_(white),
          real_time_(real_time),
          pre_clear_(pre_clear),
          confirm_(confirm_overwrite) {}

    // Set-up and the frames; network: the network node was connected.
    StatusCode run(bool& network);

private:
    StatusCode set_up_names(bool& network);
    StatusCode one_frame(std::int32_t i, std::int32_t n, bool& stop);
    StatusCode write_items(std::int32_t i, std::int32_t n, float& elapsed);
    StatusCode unwarp();
    StatusCode xray_retry_needed(float elapsed, std::int32_t& retries, bool& again, bool network);
    StatusCode pdc_check();

    std::int32_t mode_;
    TextIn title_;
    TextIn sample_name_;
    std::int32_t sample_number_;
    std::int32_t& frame_count_;
    AxisVector& positions_;
    std::int32_t axis_;
    float step_;
    float time_;
    TextIn job_name_;
    TextIn run_text_;
    TextOut frame_number_;
    std::int32_t white_;
    std::int32_t real_time_;
    std::int32_t pre_clear_;
    std::int32_t confirm_;

    bool gonio_ = false;
    bool network_ = false;
    float start_ = 0.0F;  // the scan axis position of the first frame
    SeriesGeometry geometry_;
    SeriesName prefix_;
    SeriesName frame_name_;
    SeriesName full_name_;
};

StatusCode Series::set_up_names(bool& network) {
    const TextIn job = text_trim(job_name_);
    SeriesName base;
    if (STR_COMPARE_NOCASE(job.substr(0, 4), "$NET", 4) == 0) {
        StatusCode s = 0;
        APP_NET_CONNECT(s);
        if (s != 0) return s;
        network = network_ = true;
        const std::size_t p = job.rfind("::");
        if (p != TextIn::npos) {
            prefix_.set(job.substr(0, p + 2));
            FSPEC_EXTRACT(job.substr(p + 2), "A:\\B\\C", base.span());
        } else {
            base.set(job);
        }
    } else {
        base.set(job);
    }
    // A job name the frame names would cut is refused: the frames would
    // carry another name than the one given.
    if (const std::string why = fra_base_name_refusal(base.view(), "Job name"); !why.empty()) {
        CMD_SET_ERROR(why);
        return -1;
    }
    StatusCode status = 0;
    FRA_BUILD_NAME(" ", " ", base.view(), run_text_,
                   text_trim(TextIn(frame_number_.data(), frame_number_.size())),
                   frame_name_.span(), status);
    if (status != 0) return status;
    {
        // The whole frame name or none: a cut one would be another file.
        std::string whole;
        detail::iopen_full_name(std::string(text_trim(prefix_.view())) +
                                    std::string(text_trim(frame_name_.view())),
                                frames_directory(), whole);
        if (const StatusCode refused = file_name_refuse_long(whole); refused != 0) return refused;
    }
    if (!text_trim(prefix_.view()).empty()) {
        // The frames of a node go through the path layer, which reaches none.
        SeriesName full = prefix_;
        STR_APPEND(text_trim(frame_name_.view()), full.span());
        OsPath path;
        if (const int err = os_path_from_spec(text_trim(full.view()), path); err != 0) return err;
    }
    return 0;
}

StatusCode Series::run(bool& network) {
    pause_state().value = kPauseRun;
    struct InSeries {
        InSeries() { pause_state().in_series = true; }
        ~InSeries() { pause_state().in_series = false; }
        InSeries(const InSeries&) = delete;
        InSeries& operator=(const InSeries&) = delete;
    } in_series;
    gonio_ = goniometer_connected();
    if (const StatusCode s = read_geometry(geometry_); s != 0) return s;
    if (const StatusCode s = set_up_names(network); s != 0) return s;
    if (gonio_) {
        if (const StatusCode s = GC_DRIVE_AXES(mode_, positions_); s != 0) return s;
    }
    if (const StatusCode s = GENERATOR_TO_OPERATING(); s != 0) return s;
    StatusCode ignored = 0;
    GC_SHUTTER(9999, ignored);
    TIME_SLEEP(0.1F);

    if (pre_clear_ == 0) {
        // The first frame adds to the one in memory when there is one it
        // can add to: said with its name before the collection starts.
        std::string notice(kPreClearOff);
        if (frame_memory().frame_invalid == 0 && memory_has_frame_size())
            notice += ", the first to " + add_onto_frame_text(FrameHeader);
        CMD_SHOW_NOTICE(notice);
    }
    start_ = axis_position(positions_, axis_);
    const std::int32_t n = frame_count_;
    for (std::int32_t i = 1; i <= n; ++i) {
        bool stop = false;
        if (const StatusCode s = one_frame(i, n, stop); s != 0 || stop) return s;
    }
    return 0;
}

StatusCode Series::one_frame(std::int32_t i, std::int32_t n, bool& stop) {
    full_name_ = prefix_;
    STR_APPEND(text_trim(frame_name_.view()), full_name_.span());
    StatusCode status = 0;
    if (mode_ == 0 && confirm_ != 0 && i == 1) {
        CMD_CONFIRM_OVERWRITE(mode_, full_name_.view(), frames_directory(), status);
        if (status != 0) return status;
    }

    std::int32_t retries = 0;
    bool stop_asked = false;
    for (;;) {
        // ESC that came while the last frame ended or the axes moved (a
        // key on its way when that frame's boundary was passed) stops the
        // series before another frame is taken.
        if (SCAN_STOP_ASKED()) return kInterruptedByUser;
        status = SCAN_COLLECT_FRAME(mode_, positions_, axis_, time_, full_name_.view(), white_,
                                    real_time_, pre_clear_);
        if (status != 0) return status;
        CMD_SHOW_MESSAGE(" ");
        float elapsed = 0.0F;
        if ((status = write_items(i, n, elapsed)) != 0) return status;
        if (CMD_CHECK_INTERRUPT() != 0) {
            stop = true;  // before unwarping or saving; the end makes it 1029
            // The live picture is of this frame, which is in no file.
            if (real_time_ != 0) {
                const std::int32_t size = frame_size();
                DISPLAY_INFO_PANEL(title_, collected_frame_caption(kDataJustCollected),
                                   FrameHeader, 0, 0, 0, size, size, 1);
            }
            return 0;
        }
        if ((status = unwarp()) != 0) return status;
        status = SAVE_FRAME(mode_, title_, frame_image_bytes(), FrameHeader, scratch_buffer_bytes(),
                            full_name_.view(), frames_directory(), 0, 0);
        if (status != 0) return status;
        frame_memory().frame_invalid = 0;

        const std::int32_t size = frame_size();
        if (real_time_ != 0)
            DISPLAY_INFO_PANEL(title_, kRealTimeDisplay, FrameHeader, 0, 0, 0, size, size, 1);
        else if (white_ != 0)
            DISPLAY_FRAME(mode_, "$FRAME", 0, 0, white_, size / 2, size / 2, 1);
        else
            save_show_undisplayed(full_name_.view());

        // ESC read while the frame was collected (or a remote BREAK) ends
        // the series at this frame's boundary: no retry and no move to the
        // next position; the pause wait below ends it.
        if ((stop_asked = SCAN_STOP_ASKED())) break;
        bool again = false;
        if ((status = xray_retry_needed(elapsed, retries, again, network_)) != 0) return status;
        if (!again) break;
    }

    if (axis_ >= 1 && axis_ <= 8) {
        positions_[static_cast<std::size_t>(axis_ - 1)] = start_ + static_cast<float>(i) * step_;
    }
    if (gonio_ && i < n && !stop_asked) {
        if ((status = GC_DRIVE_AXES(mode_, positions_)) != 0) return status;
    }

    SeriesName next;
    FRA_NEXT_NAME(frame_name_.view(), next.span(), status);
    if (status != 0) return status;
    frame_name_ = next;
    SeriesName device, directory, base, run, number;
    FRA_SPLIT_NAME(frame_name_.view(), device.span(), directory.span(), base.span(), run.span(),
                   number.span());
    TextIn digits = text_trim(number.view());
    if (!digits.empty() && digits.front() == '.') digits.remove_prefix(1);
    text_set(frame_number_, digits);

    frame_count_ = std::max(frame_count_ - 1, 1);

    if ((status = SCAN_WAIT_IF_PAUSED()) != 0) return status;
    if (network_) {
        StatusCode s = 0;
        APP_NET_STATUS(0, s);
    }
    return pdc_check();
}

StatusCode Series::write_items(std::int32_t i, std::int32_t n, float& elapsed) {
    StatusCode status = 0;
    HDR_PUT_TEXT(FrameHeader, kHdrType, "SCAN FRAME", 0, status);
    if (status == 0) HDR_PUT_TEXT(FrameHeader, kHdrSample, sample_name_, 0, status);
    // SETNAME holds 70 characters: a longer job name shortened as names are.
    if (status == 0)
        HDR_PUT_TEXT(FrameHeader, kHdrSetname, file_name_shown(job_name_, kSetnameText), 0, status);
    if (status == 0) {
        Name80 run(run_text_);
        STR_LEFT_JUSTIFY(run.span());
        std::int32_t value = 0;
        int bad = 0;
        STR_TO_INT_RADIX(text_trim(run.view()), 36, value, bad);
        put_int(kHdrRun, value, status);
    }
    if (status == 0) put_int(kHdrSampnum, sample_number_, status);
    if (status == 0 && geometry_.available) {
        put_reals(kHdrCell, geometry_.cell, status);
        if (status == 0) put_reals(kHdrMatrix, geometry_.matrix, status);
        if (status == 0) put_reals(kHdrDetpar, geometry_.detpar, status);
    }
    if (status != 0) return status;
    std::array<float, 4> angles{};
    HDR_GET_NUM(FrameHeader, kHdrAngles, std::span<float>(angles), status);
    if (status != 0) return status;

    GcVector after{};
    GC_GET_ANGLES(after);
    put_real(kHdrIncreme, 0.0F, status);
    if (status == 0) put_reals(kHdrEnding, std::span<const float>(after.data(), 4), status);
    if (status == 0) put_reals(kHdrEnding2, std::span<const float>(after.data() + 4, 4), status);
    if (status == 0) put_int(kHdrAxis, axis_, status);
    if (status != 0) return status;
    if ((status = get_one(kHdrElapsda, elapsed)) != 0) return status;
    // NCOUNTS is what the frame holds: the sum of its pixels.
    std::int32_t rows = 0;
    if ((status = get_one(kHdrNrows, rows)) != 0) return status;
    const std::int32_t sum = image_pixel_sum(
        std::span<const std::int32_t>(FrameImage.data(), FrameImage.size()), rows);
    put_int(kHdrNcounts, sum, status);
    if (status != 0) return status;
    put_int(kHdrNumber, i, status);
    if (status == 0) put_int(kHdrNframes, n, status);
    if (status == 0) put_int(kHdrOscilla, 2, status);
    if (status == 0) put_int(kHdrRotate, 0, status);
    return status;
}

StatusCode Series::unwarp() {
    StatusCode status = 0;
    if (is_linear_spatial()) {
        HDR_PUT_TEXT(FrameHeader, kHdrType, "UNWARPED LINEAR", 0, status);
        return status;
    }
    StatusCode packed = 0;
    FRA_PACK(frame_image_bytes(), FrameHeader, scratch_buffer_bytes(), 0, packed);
    if (packed != 0) return 0;  // saved as it is
    std::int32_t npixelb = 0;
    if ((status = get_one(kHdrNpixelb, npixelb)) != 0) return status;
    if (npixelb == 4) return 0;

    CMD_SHOW_MESSAGE("Unwarping...");
    std::array<float, 2> centre{};
    HDR_GET_NUM(FrameHeader, kHdrCenter, std::span<float>(centre), status);
    if (status == 0) {
        SPA_UNWARP_FRAME(scratch_buffer_bytes(), FrameHeader, 0,
                         std::span<std::int32_t>(FrameImage.data(), FrameImage.size()), FrameHeader,
                         status);
        if (status == 0 && CMD_CHECK_INTERRUPT() != 0) status = kInterruptedByUser;
    }
    if (status != 0) {
        frame_memory().frame_invalid = 1;
        return status;
    }
    put_reals(kHdrCenter, centre, status);
    if (status == 0) HDR_PUT_TEXT(FrameHeader, kHdrType, "UNWARPED", 0, status);
    if (status != 0) return status;
    const std::int32_t size = frame_size();
    DISPLAY_FRAME(mode_, "$FRAME", 0, 0, -2, size / 2, size / 2, 1);
    return 0;
}

StatusCode Series::xray_retry_needed(float elapsed, std::int32_t& retries, bool& again,
                                     bool network) {
    again = false;
    std::int32_t ncounts = 0;
    if (const StatusCode s = get_one(kHdrNcounts, ncounts); s != 0) return s;
    if (!(elapsed > 0.0F && elapsed < kLongestCheckedExposure)) return 0;
    float minimum = 0.0F;
    CONFIGURE_GET_MIN_CPS(minimum);
    if (static_cast<float>(ncounts) / elapsed > minimum) return 0;
    if (++retries > kMaxRetries) return kNoXraysStatus;
    if (const StatusCode s = GC_DRIVE_AXES(mode_, positions_); s != 0) return s;
    char count[8];
    std::snprintf(count, sizeof count, "%2d", static_cast<int>(retries));
    const std::string message = std::string("Apparent source failure:  retry #") + count;
    CMD_SHOW_MESSAGE(message);
    if (network) {
        pending_error_text().set(message);
        StatusCode s = 0;
        APP_NET_STATUS(-1, s);
        pending_error_text().set(" ");
    }
    again = true;
    return 0;
}

StatusCode Series::pdc_check() {
    if (mode_ != 0 || GC_DETECTOR_TYPE() != 1) return 0;
    std::array<std::int32_t, 5> values{};
    Name80 text;
    StatusCode read = 0;
    DET_READ_PDC(values, text.span(), read);
    if (read == 0 && values[3] != 0) return 0;
    StatusCode answer = 0;
    MSG_ASK_YES_NO("Warning: PDC or BIAS is off. Continue? ", answer);
    return answer != 0 ? -1 : 0;
}

}  // namespace

void SCAN_STILL_CALLBACK(StatusCode& status) { status = 0; }

void APP_NET_CONNECT(StatusCode& status) { status = 0; }
void APP_NET_STATUS(std::int32_t, StatusCode& status) { status = 0; }
void APP_NET_DISCONNECT(StatusCode& status) { status = 0; }
void APP_NET_SPARE(StatusCode& status) { status = 0; }

StatusCode SCAN_COLLECT_SERIES(std::int32_t command_mode, TextIn title, TextIn sample_name,
                               std::int32_t sample_number, std::int32_t& frame_count,
                               AxisVector& positions, std::int32_t scan_axis, float step,
                               float counting_time, TextIn job_name, TextIn run_text,
                               TextOut frame_number, std::int32_t max_display_counts,
                               std::int32_t real_time, std::int32_t pre_clear,
                               std::int32_t confirm_overwrite) {
    // A series that would leave the software limits partway is refused
    // before anything moves.
    if (goniometer_connected()) {
        GcVector first{};
        StatusCode read = 0;
        GC_READ_ANGLES(first, read);
        std::copy(positions.begin(), positions.end(), first.begin());
        const std::string outside = gonio_series_outside(first, static_cast<std::size_t>(std::max(scan_axis, 1) - 1),
                                                         step, frame_count);
        if (!outside.empty()) {
            CMD_SET_ERROR(outside + ": nothing moved");
            return -1;
        }
    }
    Series series(command_mode, title, sample_name, sample_number, frame_count, positions,
                  scan_axis, step, counting_time, job_name, run_text, frame_number,
                  max_display_counts, real_time, pre_clear, confirm_overwrite);
    bool network = false;
    StatusCode status = series.run(network);

    StatusCode closed = 0;
    GC_SHUTTER(0, closed);
    if (status == 0) status = closed;
    if (network) {
        StatusCode s = 0;
        APP_NET_STATUS(status, s);
        APP_NET_DISCONNECT(s);
        if (status == 0) status = s;
    }
    if (goniometer_connected()) {
        // A drive the break stopped says where the axes stand.
        if (CMD_CHECK_INTERRUPT() != 0 && !gonio_drive_stopped(status)) status = kInterruptedByUser;
        BRK_SET(0);
    }
    return status;
}

StatusCode SCAN_COLLECT_FRAME(std::int32_t command_mode, const AxisVector& positions,
                              std::int32_t scan_axis, float counting_time, TextIn full_name,
                              std::int32_t max_display_counts, std::int32_t real_time,
                              std::int32_t pre_clear) {
    const bool gonio = goniometer_connected();
    StatusCode status = 0;
    std::int32_t clear = pre_clear;
    [&] {
        GC_SHUTTER(1, status);
        if (status != 0) return;
        DisplayState& ds = display_state();
        const std::size_t slot =
            static_cast<std::size_t>(std::clamp(ds.current_slot, 1, kDisplaySlots) - 1);
        const std::int32_t old_lower = ds.lower[slot];
        const std::int32_t old_upper = ds.upper[slot];
        ds.current_slot = 1;
        // A kept frame of another size is not added to: the frame starts afresh.
        const bool fresh = frame_memory().frame_invalid != 0 || pre_clear != 0 ||
                           !memory_has_frame_size();
        if (fresh) clear = 1;
        if (!fresh) {
            std::int32_t npixelb = 4;
            if ((status = get_one(kHdrNpixelb, npixelb)) != 0) return;
            if (npixelb != 4) {
                FRA_EXP32(frame_image_bytes(), FrameHeader, scratch_buffer_bytes(), status);
                if (status != 0) {
                    frame_memory().frame_invalid = 1;
                    return;
                }
            }
        }
        status = start_frame(fresh, positions, scan_axis, full_name, max_display_counts, real_time,
                             old_lower, old_upper);
        if (status != 0) return;
        if (!(counting_time > 0.0F)) return;

        show_collecting(full_name, pre_clear == 0);
        StatusCode ignored = 0;
        GC_ENABLE_DETECTOR(ignored);
        std::int32_t white = max_display_counts;
        status =
            ADDREQ(command_mode, FrameImage, FrameHeader, flood_correction(), counting_time,
                   kStillCountLimit, clear, 0, real_time, white, 0.0F, SCAN_STILL_CALLBACK);
        StatusCode disabled = 0;
        GC_DISABLE_DETECTOR(disabled);
        if (status == 0) status = disabled;
        if (status != 0) return;
        (void)CMD_CHECK_INTERRUPT();  // a pending break: the series stops before
                                      // saving
    }();
    if (gonio) {
        if (status != 0) {
            StatusCode ignored = 0;
            GC_RESET(ignored);
        } else {
            GC_SHUTTER(-9999, status);
        }
    }
    CMD_SHOW_MESSAGE(" ");
    return status;
}

}  // namespace drav
