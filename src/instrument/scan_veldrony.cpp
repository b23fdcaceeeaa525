// SCAN /VELDRONY: the scanned-sample raster.  The radial-integration program
// is started when it does not answer; a background frame is collected; the
// grid, the settings and the background frame names go to that program; the
// sample is driven through the grid on a serpentine path with one
// rate-meter reading per point, each sent as a point request; the end
// notice names the result file; a second background frame follows and
// target lists are accepted from then on.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>

#include "frames/franame.h"
#include "instrument/det_services.h"
#include "instrument/gc_services.h"
#include "instrument/gonio_drive.h"
#include "instrument/rad_listener.h"
#include "instrument/rad_services.h"
#include "instrument/scan_cmd.h"
#include "instrument/scan_raster.h"
#include "instrument/scan_series.h"
#include "os/path.h"
#include "settings/cfgstore.h"
#include "settings/project_info.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/param_record.h"
#include "shell/system_spawn.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/timeutil.h"
#include "ui/dlg_layout.h"

namespace drav {

namespace {

// The numbers count from 1 and follow the order of kRows, so a field inserted in one place must be
// inserted in the other and in the three form arrays. The loops over ranges of fields in
// SCAN_VELDRONY_LOAD_DEFAULTS rest on this order too.
enum VeldronyField : std::size_t {
    kJob = 1, kGridHeading, kXBegin, kXEnd, kXStep, kYBegin, kYEnd, kYStep, kSeconds,
    kBackgroundHeading, kTitle, kBackgroundX, kBackgroundY, kBackgroundSeconds, kRsw, kDiode,
};
// Turns a field number into an index of the parameter table: kXBegin is 3 and lies at index 2.
constexpr std::size_t at(std::size_t field) { return field - 1; }
// One less than the number of rows: kDiode is field 16, so it is in the table but neither in the
// dialog nor in the recorded command.
constexpr std::int32_t kFormFields = 15;
constexpr std::int32_t kFormStyle = 70;
constexpr std::int32_t kOldRecordTexts = 14;
constexpr std::int32_t kPings = 5;
constexpr std::int32_t kBackgroundWhite = 31;
using detail::kScanX;
constexpr std::size_t kResultPathMax = 255;
constexpr std::string_view kProgram = "dravrad.exe";
constexpr std::string_view kProgramDefault = "DRAV$SYSTEM:";
constexpr std::string_view kBackgroundSample = "No sample - background frame";

constexpr std::int32_t kAskRequired = kParamAsk | kParamRequired;

// The last two numbers of a row are its lowest and highest accepted value. Those of X, Y and RSW
// are only the start values; SCAN_VELDRONY puts the goniometer limits over them. The increments
// start at 0.01, so a step is typed without a sign and gets its direction later.
constexpr std::array<ParamRow, kVeldronyFields> kRows{{
    {"$1", "Jobname", "Enter jobname for background frame (base of filename)", "veld",
     kParamOutputFile, kParamRequired, 0.0F, 0.0F},
    {"", "Veldrony", "", "", kParamText, 0, 0.0F, 0.0F},
    {"/XBEG", "X begin^mm", "Enter the starting X in mm", "1.0", kParamReal, kAskRequired, -99.9F, 99.9F},
    {"/XEND", "X end^mm", "Enter the ending X in mm", "5.0", kParamReal, kAskRequired, -99.9F, 99.9F},
    {"/XINC", "X increment^mm", "Enter the X increment in mm", "0.2", kParamReal, kAskRequired, 0.01F, 50.0F},
    {"/YBEG", "Y begin^mm", "Enter the starting Y in mm", "1.0", kParamReal, kAskRequired, -99.9F, 99.9F},
    {"/YEND", "Y end^mm", "Enter the ending Y in mm", "5.0", kParamReal, kAskRequired, -99.9F, 99.9F},
    {"/YINC", "Y increment^mm", "Enter the Y increment in mm", "0.2", kParamReal, kAskRequired, 0.01F, 50.0F},
    {"/SCANTIME", "Seconds/frame^sec", "Enter counting time in seconds for this frame", "1.0",
     kParamTime, kParamRequired, 0.05F, 32767.0F},
    {"", "Background", "", "", kParamText, 0, 0.0F, 0.0F},
    {"$2", "Title", "Enter title for background frame", "background frame", kParamText,
     kParamRequired, 0.0F, 0.0F},
    {"$3", "X^mm", "Enter X position for background frame (avoid sample!)", "0.0", kParamReal,
     kParamRequired, 0.0F, 20.0F},
    {"$4", "Y^mm", "Enter Y position for background frame (avoid sample!)", "0.0", kParamReal,
     kParamRequired, 0.0F, 20.0F},
    {"$5", "Seconds/frame^sec", "Enter time for background frame", "1.0", kParamTime,
     kParamRequired, 0.05F, 32767.0F},
    {"/RSW", "RSW^deg", "Enter fixed RefSampWheel position in degrees", "0.0", kParamReal,
     kParamRequired, -360.0F, 360.0F},
    {"/DIODE", "Use diode ?", "Check for using diode; uncheck for area detector", "N",
     kParamTextYesNo, 0, 0.0F, 0.0F},
}};

// The typed form: the job name; the grid group (X begin, end and step on one
// row, Y on the next, the seconds below); the background group (title, X and
// Y on one row, seconds, RSW).
constexpr std::array<std::int32_t, kFormFields> kFormRows{0, 1, 2, 2, 2, 3, 3, 3, 4, 5, 6, 7, 7, 8, 9};
// Styles, rows and widths are parallel arrays with one entry for each of the 15 fields, group
// boxes included.
constexpr std::array<std::int32_t, kFormFields> kFormStyles{
    kFormEdit, kFormGroupBox, kFormEdit, kFormEdit, kFormEdit, kFormEdit,     kFormEdit, kFormEdit,
    kFormEdit, kFormGroupBox, kFormEdit, kFormEdit, kFormEdit, kFormEdit, kFormEdit};
constexpr std::array<std::int32_t, kFormFields> kFormWidths{0, 0, 8, 8, 8, 8, 8, 8, 12, 0, 0, 8, 8, 12, 8};
// The fields each group box encloses.
constexpr std::int32_t kGridGroup = 7;
// Title, X, Y, seconds and RSW. A field added to the group needs this count raised, as the box
// takes in the fields that follow it.
constexpr std::int32_t kBackgroundGroup = 5;

// The table belongs to the shared scan forms, so the dialog, the saved defaults and the loaded
// defaults all work on the same values.
ParamTable<kVeldronyFields>& form() { return scan_forms().veldrony; }

bool without_detector() { return run_mode_flags().no_detector != 0; }

// The status is dropped here. The closing that ends the command calls GC_SHUTTER directly, because
// that one has its status returned.
void shutter(std::int32_t state) {
    StatusCode ignored = 0;
    GC_SHUTTER(state, ignored);
}

// The result file as the radial-integration program opens it on this
// machine: the path of "<working directory><job>.rad", made absolute.
StatusCode result_path(TextIn job, std::string& path) {
    // Nothing is put between the two parts, so the working directory must bring its own separator
    // at the end.
    const std::string spec = std::string(text_trim(project_info().working_directory.view())) +
                             std::string(text_trim(job)) + ".rad";
    OsPath p;
    if (os_path_from_spec(spec, p) != 0 || p.kind != OsPathKind::file) {
        CMD_SET_ERROR("Result file " + spec + " cannot be named");
        return -1;
    }
    std::error_code error;
    // The other program is a process with a current directory of its own, so a relative name could
    // lead it to another place. If no absolute path can be formed, the path goes as it was
    // translated.
    path = std::filesystem::absolute(p.path, error).lexically_normal().string();
    if (error) path = p.path;
    // A name of 255 characters passes and one of 256 is refused. It is refused rather than cut,
    // since a cut name would send the results to a different file.
    if (path.size() > kResultPathMax) {
        CMD_SET_ERROR("Result file name longer than 255 characters: " + spec);
        return -1;
    }
    return 0;
}

// Start the radial-integration program from DRAV$SYSTEM: without waiting:
// 0, -1 (pending text naming the program and where it was looked for) when
// the file is not there, or the start's error.
StatusCode start_program() {
    FixedText<256> spec;
    IOPEN_TRANSLATE(kProgram, kProgramDefault, spec.span());
    OsPath p;
    std::error_code error;
    // A directory of that name is refused as well as a missing file, so both give the same text
    // with the translated name in it.
    if (os_path_find_existing(text_trim(spec.view()), p) != 0 || p.kind != OsPathKind::file ||
        !std::filesystem::is_regular_file(p.path, error)) {
        CMD_SET_ERROR(scan_veldrony_missing_text(spec.view()));
        return -1;
    }
    // Success means only that the program was launched, not that it answers yet; collect pings it
    // for that.
    return spawn_services().launch({p.path, "/NOSPLASH"}, false);
}

}  // namespace

// Defined between two unnamed namespaces so that it keeps external linkage while start_program
// above can still call it.
std::string scan_veldrony_missing_text(TextIn full_name) {
    return spawn_not_found_text("Radial-integration program " + std::string(kProgram),
                                std::string(kProgramDefault) + " (" +
                                    std::string(text_trim(full_name)) + ")");
}

namespace {

// One background frame at the background position ("000 " or "001 ").
StatusCode background_frame(std::int32_t mode, TextIn title, AxisVector& positions, float x,
                            float y, float seconds, TextIn job, std::string_view number) {
    // The caller's positions are changed and stay at the background place afterwards. The raster
    // sets both entries again before each drive, and the RSW in entry 7 is left as it is.
    positions[4] = x;
    positions[5] = y;
    std::int32_t one = 1;
    FixedText<4> frame_number(number);
    return SCAN_COLLECT_SERIES(mode, title, kBackgroundSample, 0, one, positions, kScanX, 0.0F,
                               seconds, job, "    ", frame_number.span(), kBackgroundWhite, 1, 1, 0);
}

// The counts of one grid point: 0 with counts, a failure, or stop set for
// an end without error (a break or an aborted reading).
StatusCode point_counts(const ScanRaster& raster, std::int32_t row, std::int32_t i, float seconds,
                        std::int32_t& counts, bool& stop) {
    // With no detector there is no reading whose flags could report a break, so the interrupt is
    // asked for directly after the made-up counts.
    if (without_detector()) {
        counts = scan_raster_synthetic_counts(raster, row, i);
        stop = CMD_CHECK_INTERRUPT() != 0;
        return 0;
    }
    StatusCode ignored = 0;
    GC_ENABLE_DETECTOR(ignored);
    std::int32_t overflow = 0, on_time = 0, flags = 0;
    float elapsed = 0.0F;
    StatusCode reading = 0;
    DET_RATEMETER(seconds, system_config().frame_size, overflow, counts, on_time, flags, elapsed,
                  reading);
    // The detector is disabled before the reading's status is looked at, so a failed reading does
    // not leave it enabled. When both calls fail, the error of the reading is the one returned.
    StatusCode disabling = 0;
    GC_DISABLE_DETECTOR(disabling);
    if (reading != 0) return reading;
    if (disabling != 0) return disabling;
    // Either of the bits worth 2 and 4 ends the pattern: flags of 4 or 5 stop it, flags of 1 do
    // not.
    stop = (flags & 6) != 0;
    return 0;
}

// Steps 1-15 of the collection; the caller closes the shutter once more.
StatusCode collect(std::int32_t mode, TextIn job, const ScanRaster& raster, float seconds,
                   TextIn title, float background_x, float background_y, float background_seconds,
                   float rsw, const std::string& result) {
    GcVector angles{};
    StatusCode status = 0;
    // The present angles fill every axis first, so the axes that the scan does not set are driven
    // to where they already stand.
    GC_READ_ANGLES(angles, status);
    if (status != 0) return status;
    AxisVector positions{};
    std::copy_n(angles.begin(), positions.size(), positions.begin());
    // Set once here, this holds for both background frames and all grid points.
    positions[7] = rsw;

    // A ping returns 0 when the program answers. The result is kept because the wait further down
    // is needed only for a program started here.
    const bool started = RAD_PING() != 0;
    if (started) {
        status = start_program();
        if (status != 0) return status;
    }

    const bool detector = !without_detector();
    // The program is launched before this frame, so it can come up while the frame is exposed.
    if (detector) {
        status = background_frame(mode, title, positions, background_x, background_y,
                                  background_seconds, job, "000 ");
        if (status != 0) return status;
    }
    // At most five pings, each unanswered one followed by a wait of a second, so about five
    // seconds in all. Silence is no error here; the status of the first send below decides.
    for (std::int32_t k = 0; started && k < kPings; ++k) {
        if (RAD_PING() == 0) break;
        TIME_BUSY_WAIT(1.0F);
    }
    // The readings look at no key: the break alone ends the pattern.
    CMD_SHOW_MESSAGE("Collecting veldrony pattern...  Ctrl+C stops");

    // The program gets the grid, then the settings, then the background names, and only after
    // these the points. A refused send ends the scan before the shutter is opened for the raster.
    status = RAD_SEND_GRID(raster.x_begin, raster.x_end, raster.x_step, raster.y_begin,
                           raster.y_end, raster.y_step);
    if (status != 0) return status;
    float kv = 0.0F;
    float ma = 0.0F;
    StatusCode ignored = 0;
    GC_GET_GENERATOR(kv, ma, ignored);
    const SystemConfig& config = system_config();
    const std::int32_t n = config.frame_size;
    // The beam's Y is counted from the opposite edge for the receiver: with 1024 pixels and a
    // beam_y of 500 it is sent 1023 - 500 = 523.
    status = RAD_SEND_SETTINGS(seconds, kv, ma, config.distance_cm, config.beam_x,
                               static_cast<float>(n - 1) - config.beam_y, n);
    if (status != 0) return status;
    FixedText<256> name;
    FRA_BUILD_NAME(" ", " ", job, " ", "000", name.span(), ignored);
    // The name built is that of frame 000. Frame 001 is announced along with it although it is
    // collected only after the raster.
    status = RAD_SEND_FILENAME(std::string(text_trim(name.view())) + " & 001", background_x,
                               background_y, kv, ma, background_seconds);
    if (status != 0) return status;

    // Opened once for the whole raster and left open during the moves between points. The returns
    // inside the loops do not close it; SCAN_VELDRONY_COLLECT does that.
    if (detector) shutter(1);
    for (std::int32_t row = 0; row < raster.rows; ++row) {
        positions[5] = raster.y(row);
        for (std::int32_t i = 0; i < raster.points; ++i) {
            // The X of a point depends on the row as well as on i because the path is a
            // serpentine. RAD_SEND_POINT therefore gets the coordinates themselves and the
            // receiver need not know the order.
            positions[4] = raster.x(row, i);
            status = GC_DRIVE_AXES(mode, positions);
            if (status != 0) return status;
            std::int32_t counts = 0;
            bool stop = false;
            status = point_counts(raster, row, i, seconds, counts, stop);
            if (status != 0) return status;
            // A stop counts as success. The point being read is not sent, and the end notice, the
            // second background frame and the listener are all left out.
            if (stop) return 0;
            status = RAD_SEND_POINT(positions[4], positions[5], counts);
            if (status != 0) return status;
        }
    }
    // Closed as soon as the last point is read, before the end notice goes out.
    if (detector) shutter(0);

    status = RAD_SEND_END(result);
    if (status != 0) return status;
    if (detector) {
        status = background_frame(mode, title, positions, background_x, background_y,
                                  background_seconds, job, "001 ");
        if (status != 0) return status;
    }
    // Reached only when the whole pattern and its end notice went through, so a stopped or failed
    // scan starts no listener from here.
    return RAD_START_LISTENER();
}

}  // namespace

namespace detail {
// The type entry of a group heading holds the number of fields it encloses. It must be set after
// the fill, which puts the plain row types in.
void scan_veldrony_form_fill(ParamTable<kVeldronyFields>& t) {
    param_table_fill(t, kRows);
    t.types[at(kGridHeading)] = kGridGroup;
    t.types[at(kBackgroundHeading)] = kBackgroundGroup;
}
}  // namespace detail

StatusCode SCAN_VELDRONY_COLLECT(std::int32_t command_mode, TextIn job_name, float x_begin,
                                 float x_end, float x_step, float y_begin, float y_end,
                                 float y_step, float seconds, TextIn background_title,
                                 float background_x, float background_y,
                                 float background_seconds, float rsw, std::int32_t /*diode*/) {
    // Refused before anything moves: a grid that cannot be run, a result
    // file that cannot be named whole.
    ScanRaster raster;
    // The steps arrive with their sign, negative for a falling axis. The typed form takes care of
    // that in SCAN_VELDRONY; any other caller must do it itself.
    if (!scan_raster_make(x_begin, x_end, x_step, y_begin, y_end, y_step, raster)) {
        CMD_SET_ERROR("The veldrony grid needs non-zero increments and fewer points");
        return -1;
    }
    std::string result;
    StatusCode status = result_path(job_name, result);
    if (status != 0) return status;

    status = collect(command_mode, job_name, raster, seconds, background_title, background_x,
                     background_y, background_seconds, rsw, result);
    // Without a detector collect does not open the shutter, so there is nothing to close.
    if (without_detector()) return status;
    StatusCode closing = 0;
    // This closes the shutter on every way out of collect, also after a break, a failed drive or a
    // failed send. Closing it a second time after a full pattern is intended.
    GC_SHUTTER(0, closing);
    // A failed closing is reported only when the collection itself succeeded, so the first cause
    // is not hidden.
    return status != 0 ? status : closing;
}

StatusCode SCAN_VELDRONY(std::int32_t& mode) {
    ParamTable<kVeldronyFields>& t = form();
    // The limits are read anew at each command and written into the shared table, so they stay
    // there for later commands, even without a goniometer.
    if (run_mode_flags().no_goniometer == 0 && GC_IS_OPEN() != 0) {
        GcVector low{};
        GcVector high{};
        GC_GET_FULL_LIMITS(low, high);
        // An axis without travel limits keeps the built-in ranges.
        for (const auto& [axis, fields] :
             {std::pair{4U, std::array{kXBegin, kXEnd, kBackgroundX}},
              std::pair{5U, std::array{kYBegin, kYEnd, kBackgroundY}}}) {
            if (high[axis] <= low[axis]) continue;
            for (const std::size_t f : fields) {
                t.minima[at(f)] = low[axis];
                t.maxima[at(f)] = high[axis];
            }
        }
        // Two zeros mean that no limits are given for this axis, and the range of -360 to 360
        // degrees stays.
        if (low[7] != 0.0F || high[7] != 0.0F) {
            t.minima[at(kRsw)] = low[7];
            t.maxima[at(kRsw)] = high[7];
        }
    }
    ParamBlock block = t.block_with_whole_names();
    // Cuts the block to the 15 fields that the layout arrays describe; the two counts must agree.
    block.n = kFormFields;
    // The positions offered are ones the stage may be driven to.
    detail::ScanOffered<kVeldronyFields> offered(t);
    for (const std::size_t f : {kXBegin, kXEnd, kBackgroundX}) offered.position(at(f), 4);
    for (const std::size_t f : {kYBegin, kYEnd, kBackgroundY}) offered.position(at(f), 5);
    offered.position(at(kRsw), 7);
    // The limits must be in the table and the positions named before this, and it must come before
    // the dialog shows the block.
    offered.apply(block);
    const ParamLayout layout{kFormRows, kFormStyles, kFormWidths, {}};
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM(mode, block, layout, kFormStyle, CMD_NO_LIST, status);
    if (status != 0) return status;

    const auto number = [&t](std::size_t f) { return t.numbers[at(f)]; };
    // The direction comes from the ends, not from the typed sign: begin 5, end 1 and step 0.2 give
    // -0.2. Equal ends give a positive step.
    const auto signed_step = [&](std::size_t step, std::size_t begin, std::size_t end) {
        const float magnitude = std::fabs(number(step));
        return number(end) < number(begin) ? -magnitude : magnitude;
    };
    status = SCAN_VELDRONY_COLLECT(mode, param_text(t, at(kJob)), number(kXBegin), number(kXEnd),
                                   signed_step(kXStep, kXBegin, kXEnd), number(kYBegin),
                                   number(kYEnd), signed_step(kYStep, kYBegin, kYEnd),
                                   number(kSeconds), t.values[at(kTitle)].view(),
                                   number(kBackgroundX), number(kBackgroundY),
                                   number(kBackgroundSeconds), number(kRsw), 0);
    // A pattern ended by a break also returns 0 and is therefore recorded like a complete one.
    if (status == 0 && LOG_SCRIPT_IS_ON())
        cmd_record_command_whole("SCAN /VELDRONY", kFormFields, t.names, t.values, t.whole, t.flags);
    return status;
}

// ---- Record 61 -------------------------------------------------------------------------

StatusCode SCAN_VELDRONY_SAVE_DEFAULTS() { return cfg_save_param_table(form()); }

StatusCode SCAN_VELDRONY_LOAD_DEFAULTS() {
    ParamTable<kVeldronyFields>& t = form();
    StatusCode status = cfg_load_param_table(t);
    // The present layout is tried first; only when it does not load is the same record read again
    // in the older one.
    if (status == 0) return 0;
    // The older layout: heading, X begin .. seconds, heading, job name,
    // title, background X, Y and seconds.
    std::array<FixedText<80>, kOldRecordTexts> old{};
    std::array<float, kOldRecordTexts> numbers{};
    CFG_REREAD_RECORD(kOldRecordTexts, std::span<FixedText<80>>(old), numbers, status);
    // The older record begins with a heading, whose text is blank, while the present one begins
    // with the job name. A blank first text is thus the sign of the older layout.
    if (status == 0 && text_trim(old[0].view()).empty()) {
        t.values[at(kJob)] = old[9];
        t.numbers[at(kJob)] = numbers[9];
        // The older record has no job name in front, so fields 3 to 10 come from entries 1 to 8: X
        // begin from old[1], the seconds from old[7], the background heading from old[8].
        for (std::size_t f = kXBegin; f <= kBackgroundHeading; ++f) {
            t.values[at(f)] = old[f - 2];
            t.numbers[at(f)] = numbers[f - 2];
        }
        t.values[at(kGridHeading)].clear();
        t.numbers[at(kGridHeading)] = 0.0F;
        // From the title on the shift is one, because the job name at entry 9 lies before it:
        // title 11 comes from old[10] and background seconds 14 from old[13].
        for (std::size_t f = kTitle; f <= kBackgroundSeconds; ++f) {
            t.values[at(f)] = old[f - 1];
            t.numbers[at(f)] = numbers[f - 1];
        }
    }
    // The older layout has no RSW, so it gets a defined value instead of whatever the form held
    // before.
    t.values[at(kRsw)].set("0.000");
    t.numbers[at(kRsw)] = 0.0F;
    return status;
}

}  // namespace drav
