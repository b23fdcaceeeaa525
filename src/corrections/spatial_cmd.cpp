// The SPATIAL verb and the configuration records of the spatial correction.
#include "corrections/spatial_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "corrections/flood_table.h"
#include "corrections/frame_corrections_util.h"
#include "corrections/spa_build.h"
#include "corrections/spa_index_file.h"
#include "corrections/spa_lib.h"
#include "corrections/spa_spots.h"
#include "corrections/spa_unwarp.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "display/real_time.h"
#include "frames/detector_names.h"
#include "frames/fra_layout.h"
#include "frames/fra_scale.h"
#include "frames/frame_image.h"
#include "frames/franame.h"
#include "frames/hdr_catalogue.h"
#include "frames/save_frame.h"
#include "instrument/add_engine.h"
#include "instrument/det_live.h"
#include "instrument/detector_cmd.h"
#include "instrument/gc_services.h"
#include "instrument/gonio_generator.h"
#include "instrument/hdr_from_config.h"
#include "instrument/standby.h"
#include "integration/graph_cmd.h"
#include "os/file_replace.h"
#include "os/path.h"
#include "settings/cfgstore.h"
#include "settings/correction_state.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/audit.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/slam.h"
#include "support/dirs.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/rounding.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/console.h"
#include "ui/dlg_layout.h"
#include "ui/errtext.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/winprm.h"

namespace drav {

namespace {

// Carries out the SPATIAL commands: installing a correction from an index file, resetting it to
// linear, unwarping a series of frames, and building a new correction from a fiducial plate frame
// that is collected first or already in memory. A menu choice goes through run_option to a
// SPATIAL_ entry, which takes its answers from the parameter tables behind params() and calls the
// step functions. They share the table size, the built tables, the description in
// spatial_correction() and the frame in FrameHeader and FrameImage. The table size must be set
// before a build, so a path that changes it keeps the former state and puts it back on failure.
// The closing functions store the correction and the command defaults as configuration records,
// whose fields are read back by position.
constexpr std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

constexpr StatusCode kNoFrameInMemory = 1025;
constexpr StatusCode kInterrupted = 1029;
constexpr std::int32_t kMultiwire = 1;
constexpr std::string_view kLinear = "LINEAR";
// Entries in each of the four tables as they are now stored; 3969 is the older 63 x 63 layout,
// which SPATIAL_LOAD_CONFIG still accepts and cuts down to the present grid.
constexpr std::int32_t kEntries = kSpaTableLength;  // 3136
constexpr std::int32_t kOldEntries = 63 * 63;       // 3969
constexpr std::int32_t kOldSide = 63;

const std::array<ParamRow, 1> kLoadRows = {{
    {"$1", "Filename", "Enter name of spatial table to load [._ix] (or $DEFAULT)", "brass._ix",
     kParamInputFile, kParamAsk | kParamRequired, 0.0F, 0.0F},
}};

// The position of a row is its index in t.values and t.numbers, both in unwarp_series and in the
// stored defaults, so a row inserted in the middle shifts the meaning of the ones after it. The
// upper limit 999 of the second row is replaced on each run by largest_series().
const std::array<ParamRow, 7> kUnwarpRows = {{
    {"$1", "First input frame filename", "Enter filename for first input frame in series to process",
     "frame_0_000", kParamInputFile, kParamAsk | kParamRequired, 0.0F, 0.0F},
    {"$2", "# frames to process", "Enter # consecutive frames to process", "1", kParamReal,
     kParamAsk | kParamRequired, 1.0F, 999.0F},
    {"$3", "First output frame filename", "Enter filename for first output unwarped frame",
     "frame_u_0_000", kParamOutputFile, kParamAsk | kParamRequired, 0.0F, 0.0F},
    {"/NOBEAMCENTER", "Suppress unwarping beam ctr(Y/N)",
     "Enter Y to bypass unwarping the beam center; N otherwise", "Y", kParamTextYesNo,
     kParamOptional, 0.0F, 0.0F},
    {"/DISPLAY", "Max display counts",
     "Counts corresponding to white (-1=auto, -2=use previous level)", "16", kParamReal,
     kParamOptional, -2.0F, 2147483647.0F},
    {"/PARVEN", "PARVEN output format (Y/N)?",
     "Enter Y for output frame in PARVEN format; N otherwise", "N", kParamTextYesNo,
     kParamOptional, 0.0F, 0.0F},
    {"/NONORMALIZATION", "Suppress I normalization (Y/N)?",
     "Enter Y to bypass intensity normalization; N otherwise", "N", kParamTextYesNo,
     kParamOptional, 0.0F, 0.0F},
}};

// new_steps reads these rows by index, from 0 for the seconds to 7 for /SHUTTER. The form arrays
// kNewFormRows to kNewFormOrder hold one element per row in this order, and SPATIAL_NEW_CHOICES
// names the rows counted from 1, so all of them have to change together.
const std::array<ParamRow, 8> kNewRows = {{
    {"$1", "Max seconds", "Enter maximum # seconds to add", "15:00", kParamTime,
     kParamAsk | kParamRequired, 0.0F, 2147483647.0F},
    {"/COUNTS", "Max counts", "Enter maximum # counts to acquire", "150000", kParamReal,
     kParamRequired, 0.0F, 2147483647.0F},
    {"/DISPLAY", "Max display counts",
     "Counts corresponding to white (0=no display, -1=auto, -2=use previous level", "100",
     kParamReal, kParamRequired, -2.0F, 2147483647.0F},
    {"/REALTIME", "Realtime display (Y/N)", "Check Y for realtime display, N otherwise", "Y",
     kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/FILE", "Output filename", "Enter base filename for output frame and correction data",
     "brass", kParamOutputFile, kParamRequired, 0.0F, 0.0F},
    {"/PARVEN", "PARVEN format (Y/N)", "Check Y for PARVEN output frame format, N otherwise", "N",
     kParamTextYesNo, 0, 0.0F, 0.0F},
    {"/THRESHOLD", "# sigmas spot threshold", "Enter # sigmas above background for fiducial spots",
     "8.0", kParamReal, kParamRequired, 0.0F, 1000000.0F},
    {"/SHUTTER", "Open && close shutter (Y/N)",
     "Check Y to open shutter before & close after; N otherwise", "N", kParamTextYesNo, 0, 0.0F,
     0.0F},
}};

// The third row is asked for only when the frame's detector code is 8 or more; process_steps
// shortens the block to two rows otherwise.
const std::array<ParamRow, 3> kProcessRows = {{
    {"$1", "Output filename", "Enter base filename for output correction data", "brass",
     kParamOutputFile, kParamAsk | kParamRequired, 0.0F, 0.0F},
    {"/THRESHOLD", "# sigmas spot threshold", "Enter # sigmas above background for fiducial spots",
     "8.0", kParamReal, kParamRequired, 0.0F, 1000000.0F},
    {"/COUNTS", "Raw count threshold", "Lowest pixel value to be used in spot centroid calculation",
     "0", kParamReal, kParamRequired, 0.0F, 2147483647.0F},
}};

// The values count from 1 in the order of the rows of kOptions, so Unwarp, the sixth row, is 6.
// run_option switches on these numbers, so a new menu row needs its enumerator at the same place.
enum Option : std::int32_t { kExit = 1, kNew, kLoad, kLinearOption, kProcess, kUnwarp };
constexpr std::array<OptionMenuRow, 6> kOptions{{
    {"", "Exit", "Return to master menu"},
    {"/NEW", "New", "Acquire data and generate new spatial correction"},
    {"/LOAD", "Load", "Install a disk-resident spatial correction"},
    {"/LINEAR", "Linear", "Revert to linear table (i.e., no correction)"},
    {"/PROCESS", "Process", "Compute correction from current LOADed brass plate frame"},
    {"/UNWARP", "Unwarp", "Apply spatial correction and write unwarped output frame"},
}};

// Filled on the first call of params(); code that needs the tables goes through that function and
// not to this variable, which holds nothing useful before then.
SpatialParams g_params;
bool g_params_made = false;
OptionMenu& menu() {
    static OptionMenu m = option_menu_make("SPATIAL", kOptions);
    return m;
}

// The console, goniometer, collection and plotting calls that the steps below reach through
// g_services. Since spatial_services() hands out the set by reference, a caller can put other
// functions in their place without touching the steps.
SpatialServices program_services() {
    SpatialServices s;
    s.wait_for_key = [](TextIn text) { CMD_WAIT_FOR_KEY(text); };
    s.console = [](TextIn text) { CON_WRITE(text); };
    s.ask = [](TextIn question) {
        StatusCode status = 0;
        MSG_ASK_YES_NO(question, status);
        return status;
    };
    s.press_enter = [](TextIn message) {
        StatusCode status = 0;
        MSG_PRESS_ENTER(message, status);
        return status;
    };
    s.angles = [](float& two_theta, float& omega) {
        GcVector positions{};
        GC_GET_ANGLES(positions);
        two_theta = positions[0];
        omega = positions[1];
    };
    // Binds the collection to the frame in memory and the installed flood correction, so the
    // counts land in FrameImage and FrameHeader, where the indexing and saving steps of new_steps
    // look for them.
    s.collect = [](std::int32_t mode, float seconds, std::int32_t counts, std::int32_t real_time,
                   std::int32_t& white, AddStartRoutine hook) {
        return ADDREQ(mode, std::span<std::int32_t>(FrameImage), FrameHeader, flood_correction(),
                      seconds, counts, 1, 0, real_time, white, 0.0F, hook);
    };
    s.plot = [](std::int32_t mode, TextIn file, std::int32_t& line) {
        return GRAPH_PLOT_FILE(mode, file, 0, kGraphClearOverlay, line);
    };
    // The measured distance counts only if the call succeeded and gave a finite value above 0; a
    // failure, a zero or a NaN falls back to the configured distance, so the frame header still
    // gets a distance to work with.
    s.distance = [] {
        float d = 0.0F;
        StatusCode st = 0;
        GC_GET_DISTANCE(d, st);
        return st == 0 && d > 0.0F && std::isfinite(d) ? d : system_config().distance_cm;
    };
    return s;
}
// Made during static initialisation, where program_services() only stores the functions and runs
// none of them.
SpatialServices g_services = program_services();

// The rows are copied in once; later calls return the same tables with the answers of earlier
// commands still in them, which is how an answer becomes the next default. Clearing g_params_made,
// as spatial_cmd_reset does, brings the built-in defaults back.
SpatialParams& params() {
    if (!g_params_made) {
        param_table_fill(g_params.load, kLoadRows);
        param_table_fill(g_params.unwarp, kUnwarpRows);
        param_table_fill(g_params.make, kNewRows);
        param_table_fill(g_params.process, kProcessRows);
        g_params_made = true;
    }
    return g_params;
}

TextIn calib_dir() { return system_config().calibration_directory.view(); }
bool is_linear(TextIn name) { return STR_COMPARE_NOCASE(name, kLinear, 6) == 0; }
std::int32_t detector_type() { return flood_services().detector_type(); }

// The detector name of the goniometer's detector type.
std::string_view detector_name_of_type(std::int32_t type) {
    // Detector types other than 2, 8 and 9 get the name that SPATIAL_LOAD_CONFIG also gives to
    // stored records without a detector field.
    return type == 2 || type == 8 || type == 9 ? detector_name_of_code(type) : "QUELTAR";
}

// The Y/N answers of a block are recorded as they stand.
void record(std::string_view verb, std::int32_t n, std::span<const FixedText<16>> names,
            std::span<const FixedText<80>> values, std::span<const std::string> whole = {},
            std::span<const std::int32_t> flags = {}) {
    // Does nothing while the script log is off. The whole texts go along beside the 80-character
    // values, so a long file name is not cut in the recorded command.
    if (LOG_SCRIPT_IS_ON()) cmd_record_command_whole(verb, n, names, values, whole, flags);
}

// Entry i's name (whole), without blanks before or after it.
template <std::size_t N>
std::string trimmed_text(const ParamTable<N>& t, std::size_t i) {
    const std::string text = param_text(t, i);
    // For an entry of blanks alone the search gives npos, and substr with that would throw; the
    // minimum with the size turns it into an empty result.
    const std::size_t first = std::min(text.find_first_not_of(' '), text.size());
    return std::string(text_trim(std::string_view(text).substr(first)));
}

// ---- Loading --------------------------------------------------------------------------

// The name "$DEFAULT" stands for.
std::string default_spot_name() {
    const SystemConfig& c = system_config();
    char buf[64];
    // A multiwire correction is named by frame size and distance rounded to whole centimetres:
    // size 1024 at 12.05 cm gives 1024_012._ix. The other detectors use the size and a date
    // instead.
    if (detector_type() == kMultiwire) {
        std::snprintf(buf, sizeof buf, "%04d_%03ld._ix", static_cast<int>(c.frame_size),
                      std::lround(static_cast<double>(c.distance_cm)));
        return buf;
    }
    int year = 0, month = 0, day = 0;
    flood_services().today(year, month, day);
    std::snprintf(buf, sizeof buf, "%04d_%04d-%02d-%02d._ix", static_cast<int>(c.frame_size), year,
                  month, day);
    std::string name = buf;
    char pattern[32];
    std::snprintf(pattern, sizeof pattern, "%04d_????" "-??" "-??" "._ix",
                  static_cast<int>(c.frame_size));
    FixedText<80> found;
    StatusCode st = 0;
    FILE_FIND_NEWEST(calib_dir(), pattern, found.span(), st);
    // The newest matching file replaces today's name, cut at the first NUL if there is one. If the
    // search fails, the name with today's date stands and the read in load_steps reports the
    // missing file under it.
    if (st == 0) name = std::string(text_trim(found.view().substr(0, found.view().find('\0'))));
    return name;
}

// value: the name as given (whole), "$DEFAULT" resolved into it.
StatusCode load_steps(std::int32_t /*mode*/, std::string& value) {
    const std::size_t first = std::min(value.find_first_not_of(' '), value.size());
    value = std::string(text_trim(std::string_view(value).substr(first)));
    // The resolved name replaces the caller's text at once, so SPATIAL_LOAD and SPATIAL_LOAD_TABLE
    // store the real file name in the parameter table even when a later step here fails.
    if (STR_COMPARE_NOCASE(value, "$DEFAULT", 8) == 0) value = default_spot_name();
    const std::string& name = value;
    FixedText<kFileNameText + 8> file;
    FSPEC_DEFAULT_EXT(name, "._ix", file.span());
    if (const StatusCode refused = file_name_refuse_long(file.view()); refused != 0) return refused;

    // One heap block holds the three spot arrays one after the other: for spot k the x is at k,
    // the y at kSpaSpotCount + k and the intensity at 2 * kSpaSpotCount + k. The spans below only
    // view it, so it has to live until the build has finished.
    auto spots = std::make_unique<std::array<float, 3 * kSpaSpotCount>>();
    const auto xs = std::span<float, kSpaSpotCount>(spots->data(), kSpaSpotCount);
    const auto ys = std::span<float, kSpaSpotCount>(spots->data() + kSpaSpotCount, kSpaSpotCount);
    const auto is = std::span<float, kSpaSpotCount>(spots->data() + 2 * kSpaSpotCount, kSpaSpotCount);
    float version = 0.0F, distance = 0.0F;
    FixedText<16> detector;
    FixedText<80> flood;
    // Reading the index file sets the table size to that of the file. The former size is therefore
    // kept, put back as soon as the file's own has been noted, and exchanged for the file's again
    // only just before the build.
    const std::int32_t size_before = SPA_TABLE_SIZE();
    StatusCode status = 0;
    SPA_READ_INDEX_FILE(file.view(), calib_dir(), version, detector.span(), xs, ys, is, distance,
                        flood.span(), status);
    if (status != 0) {
        SPA_SET_TABLE_SIZE(size_before);
        CMD_SET_ERROR(text_trim(file.view()));
        return status;
    }
    const std::int32_t file_size = SPA_TABLE_SIZE();
    // Until the tables are built, nothing of the installed correction changes.
    SPA_SET_TABLE_SIZE(size_before);

    const std::int32_t code = SPA_DETTYPE_FROM_NAME(detector.view());
    const FloodCorrection& installed_flood = flood_correction();
    // Differences between the plate and the present set-up only warn. A nonzero status from the
    // prompt ends the load, and at this point the table size is already back, so the installed
    // correction stays as it was.
    if (!detector_code_is_type(code, detector_type())) {
        MSG_PRESS_ENTER(std::string(text_trim(file.view())) +
                            " -- brass plate was taken on different detector",
                        status);
        if (status != 0) return status;
    }
    const TextIn file_flood = text_trim(flood.view());
    // The flood name matters only for detector code 1. It is compared over the length of the name
    // in the file, because that can be a reduced form: new_steps builds its correction with the
    // flood name reduced by the template A.
    if (code == 1 && STR_COMPARE_NOCASE(file_flood, installed_flood.name.view(),
                                        static_cast<int>(file_flood.size())) != 0) {
        MSG_PRESS_ENTER(std::string(file_flood) + " -- brass flood table not current", status);
        if (status != 0) return status;
    }
    // A distance of 0.15 cm or less raises no question. Above that the comparison is exact, so a
    // plate taken at 12.00 cm asks for confirmation when the configuration says 12.01.
    if (code == 1 && distance > 0.15F && distance != system_config().distance_cm) {
        char text[96];
        std::snprintf(text, sizeof text, "Brass plate was taken at a different distance%7.2f cm",
                      static_cast<double>(distance));
        MSG_PRESS_ENTER(text, status);
        if (status != 0) return status;
    }

    CMD_SHOW_MESSAGE("Reading table ...");
    CMD_SHOW_MESSAGE("Building correction tables...");
    SPA_SET_TABLE_SIZE(file_size);
    // The two values of -1 stand where SPATIAL_INDEX_AND_BUILD passes the units of its ._it and
    // ._if listings; a load opens no such files. The spots come from the index file, so no frame
    // is needed in memory.
    SPA_BUILD_TABLES(0, file.view(), flood.view(), distance, 0.1F, -1, -1, xs, ys, is, code,
                     status);
    if (status != 0) {
        SPA_SET_TABLE_SIZE(size_before);
        CMD_SHOW_MESSAGE(" ");
        return status;
    }
    // The description changes only after a successful build, so the name on the status line and
    // the tables in force belong together. The flood name recorded is that of the installed flood
    // table, not the one read from the file.
    SpatialCorrection& s = spatial_correction();
    s.frame_size = file_size;
    s.distance = distance;
    s.name.set(name);
    s.version = 6.0F;
    s.flood_name = installed_flood.name;
    s.detector.set(text_trim(detector.view()));
    PANEL_STATUS_LINE();
    const std::array<FixedText<16>, 1> names{FixedText<16>{"$1"}};
    // The recorded value has room for 80 characters, so a longer name is shown shortened here and
    // passed complete in wholes; a shorter one leaves wholes empty.
    const std::array<FixedText<80>, 1> values{FixedText<80>{file_name_shown(value, 80)}};
    const std::array<std::string, 1> wholes{value.size() > 80 ? value : std::string()};
    if (LOG_SCRIPT_IS_ON()) cmd_record_command_whole("SPATIAL /LOAD", 1, names, values, wholes, {});
    AUDIT_INFO("Spatial > Load");
    CMD_SHOW_MESSAGE(" ");
    return 0;
}

// ---- Unwarping ----------------------------------------------------------------------

std::int32_t largest_series() {
    int namechars = 0, runchars = 0, runbase = 0, numchars = 0, numbase = 0;
    FRA_GET_NAME_RULES(namechars, runchars, runbase, numchars, numbase);
    // Without usable naming rules the limit is the one written in kUnwarpRows.
    if (numbase <= 0 || numchars <= 0) return 999;
    // The largest number the counter of a frame name can hold: base 10 with 3 digits gives 999,
    // base 36 with 4 digits gives 1679615. It is worked out in double and capped before the cast,
    // since converting a value beyond the 32-bit range is undefined.
    double v = std::pow(static_cast<double>(numbase), numchars) - 1.0;
    return static_cast<std::int32_t>(std::min(v, 2147483647.0));
}

std::int32_t current_quadrant() {
    // Slots count from 1 and the quadrant argument of DISPLAY_FRAME from 0, so slot 3 gives 2; a
    // slot out of range gives the first quadrant.
    const std::int32_t slot = display_state().current_slot;
    return slot >= 1 && slot <= kDisplaySlots ? slot - 1 : 0;
}

StatusCode read_text(HeaderIn h, TextIn key, FixedText<80>& text) {
    StatusCode status = 0;
    HDR_GET_TEXT(h, key, text.span(), 0, status);
    return status;
}

// Unwarp the frame in memory (read from input) in place (a copy of its
// pixels as stored).
StatusCode unwarp_memory(std::int32_t mode, std::int32_t normalisation, bool keep_centre,
                         TextIn input, TextIn output) {
    FrameGeometry g;
    // The checks and questions from here to the copy of the pixels leave the frame untouched, so a
    // refusal among them keeps it usable. Only the unwarp itself writes to FrameImage and
    // FrameHeader.
    StatusCode status = fra_get_items(FrameHeader, g);
    if (status != 0) return status;
    const std::int32_t nrows = g.nrows, ncols = g.ncols, npixelb = g.npixelb, noverfl = g.noverfl;
    // The frame as a refusal names it.
    const std::string frame = corr::is_name(input, "$FRAME") ? std::string("The frame in memory")
                                                             : std::string(text_trim(input));
    // A frame of another size than the correction: the frame and both sizes.
    if (const std::int32_t n = SPA_TABLE_SIZE(); nrows != n || ncols != n) {
        CMD_SET_ERROR(frame + " is " + std::to_string(ncols) + " x " + std::to_string(nrows) +
                      ", the correction " + std::to_string(n) + " x " + std::to_string(n) + ":");
        return spa_status(kSpaSizeMismatch);
    }
    // Read before the unwarp because input and output share one header; this is the value written
    // back at the end when the centre is to be kept. A header without the item ends the command
    // here.
    std::array<float, 2> centre{};
    HDR_GET_NUM(FrameHeader, kHdrCenter, std::span<float>(centre), status);
    if (status != 0) return status;
    FixedText<80> type;
    if ((status = read_text(FrameHeader, kHdrType, type)) != 0) return status;
    const TextIn t = text_trim(type.view());
    // A frame marked UNWARPED LINEAR passes without a question, because the linear branch of
    // unwarp_series changes only the type text and leaves its pixels where they were.
    if (STR_COMPARE_NOCASE(t, "UNWARPED", 8) == 0 &&
        STR_COMPARE_NOCASE(t, "UNWARPED LINEAR", 15) != 0) {
        MSG_PRESS_ENTER("Frame type is already UNWARPED", status);
        if (status != 0) return status;
    }
    const std::int32_t code = SPA_DETTYPE_FROM_HEADER(FrameHeader);
    if (code == -1) return corr::refuse("Cannot UNWARP imported frame types or MOSAIC frames");
    // A correction describes the distortion of one kind of detector, so a frame of another kind is
    // refused outright, where load_steps only asks.
    if (code != SPA_DETTYPE_FROM_NAME(spatial_correction().detector.view())) {
        // The frame and both detector types (a header without the item is
        // of a multiwire detector).
        FixedText<80> dettype;
        if (read_text(FrameHeader, kHdrDettype, dettype) != 0) dettype.set("MULTIWIRE");
        return corr::refuse(frame + " is a frame of detector type " +
                            std::string(text_trim(dettype.view())) +
                            ", the spatial correction one of detector type " +
                            std::string(text_trim(spatial_correction().detector.view())));
    }

    // The pixels as stored, with the whole overflow table, in a work area.
    const std::int64_t pixels = static_cast<std::int64_t>(std::clamp(nrows, 0, kFrameMaxSide)) *
                                std::clamp(ncols, 0, kFrameMaxSide);
    // Pixels of 1 or 2 bytes are followed by an overflow table of 16 bytes an entry: 1024 x 1024
    // one-byte pixels with 100 overflows need 1048576 + 1600 = 1050176 bytes. Pixels of 4 bytes
    // have no such table. The clamps and the final minimum keep the copy inside the frame image
    // whatever the header says.
    const std::int64_t bytes = std::min<std::int64_t>(
        pixels * std::clamp(npixelb, 1, 4) +
            (npixelb < 4 ? 16LL * std::clamp<std::int64_t>(noverfl, 0, kFrameImagePixels) : 0),
        static_cast<std::int64_t>(kFrameImageBytes));
    std::vector<std::byte> work(frame_image_bytes().begin(), frame_image_bytes().begin() + bytes);

    CMD_SHOW_MESSAGE("Unwarping ...");
    // The output is the frame memory itself, which is why the input has to be the separate copy in
    // work: corrected counts are 4 bytes wide and would run over narrower raw pixels still to be
    // read. The same header may serve as input and output.
    SPA_UNWARP_FRAME(work, FrameHeader, normalisation,
                     std::span<std::int32_t>(FrameImage.data(), FrameImage.size()), FrameHeader,
                     status);
    CMD_SHOW_MESSAGE(" ");
    // A break noticed after the unwarp is treated like a failure, so a frame finished at that
    // moment is not written out.
    if (status == 0 && CMD_CHECK_INTERRUPT() != 0) status = kInterrupted;
    if (status != 0) {
        // By now the pixels and header may no longer be the raw frame, so it is marked invalid; a
        // later $FRAME is then refused instead of working on a half-changed image.
        frame_memory().frame_invalid = 1;
        CMD_SET_ERROR(text_trim(output));
        return status;
    }
    (void)mode;
    if (keep_centre) HDR_PUT_NUM(FrameHeader, kHdrCenter, std::span<const float>(centre), status);
    return status;
}

// The next frame of a series.  A name without extension is stepped as a
// frame file name (".mfrm"), whose number follows the last "_".
using SeriesName = FixedText<kFileNameText + 8>;
StatusCode next_name(SeriesName& name) {
    // The name is replaced only when the step succeeded. The extension is added first so that the
    // number is found: frame_0_000 is completed to frame_0_000.mfrm and stepped to
    // frame_0_001.mfrm, and the following round starts from that completed name.
    SeriesName full;
    FSPEC_DEFAULT_EXT(text_trim(name.view()), ".mfrm", full.span());
    SeriesName next;
    StatusCode status = 0;
    FRA_NEXT_NAME(full.view(), next.span(), status);
    if (status != 0) return status;
    name = next;
    return 0;
}

StatusCode unwarp_series(std::int32_t mode) {
    // With a linear correction no pixel has to move. Such a series still reads and writes its
    // frames, but only marks their type as UNWARPED LINEAR, and the size and detector checks of
    // unwarp_memory do not apply.
    const bool linear = is_linear(spatial_correction().name.view());
    StatusCode status = 0;
    if (linear && mode == 0) {
        MSG_PRESS_ENTER("Spatial mapping is set to LINEAR", status);
        if (status != 0) return status;
    }
    ParamTable<7>& t = params().unwarp;
    // Set on each run, because the naming rules decide how many frames one series can number.
    t.maxima[1] = static_cast<float>(largest_series());
    const FixedText<80> spec = corr::frames_spec();
    CMD_FRAME_PATTERN("*.mfrm");
    ParamBlock block = t.block_with_whole_names();
    CMD_GET_PARAMS(mode, block, status);
    if (status != 0) return status;
    for (auto i : {0, 2}) STR_LEFT_JUSTIFY(t.values[uz(i)].span());
    // Taken from the whole text of the entry and not from its 80-character value, so long paths
    // survive. The loop steps these two copies, so the table keeps the first names for the record
    // and the next default.
    SeriesName input(trimmed_text(t, 0));
    SeriesName output(trimmed_text(t, 2));
    // The count is rounded to a whole number and is at least 1, so the loop below always has a
    // first frame.
    const std::int32_t count = std::max(1, round_int(t.numbers[1]));
    const bool keep_centre = STR_COMPARE_NOCASE(text_trim(t.values[3].view()), "Y", 1) == 0;
    const std::int32_t display_max = round_int(t.numbers[4]);
    const std::int32_t parven = STR_COMPARE_NOCASE(text_trim(t.values[5].view()), "Y", 1) == 0;
    const std::int32_t normalisation =
        STR_COMPARE_NOCASE(text_trim(t.values[6].view()), "Y", 1) == 0;
    const FixedText<80> out_spec = corr::output_spec(spec.view());
    // Only the first output name is checked, and only in menu mode; the names stepped from it are
    // not asked about.
    if (mode == 0) {
        CMD_CONFIRM_OVERWRITE(mode, output.view(), out_spec.view(), status);
        if (status != 0) return status;
    }
    for (std::int32_t k = 0; k < count; ++k) {
        // The name $FRAME stands for the frame in memory, which then has to be marked valid. Any
        // other name is completed and read by DISPLAY_FRAME, which puts the frame into the memory
        // that the steps below work on as well as on the screen.
        if (corr::is_name(input.view(), "$FRAME")) {
            if (frame_memory().frame_invalid != 0) return kNoFrameInMemory;
        } else {
            CMD_SHOW_MESSAGE("Reading input frame ...");
            std::string full;
            detail::iopen_full_name(input.view(), spec.view(), full);
            if ((status = file_name_refuse_long(full)) != 0) return status;
            status = DISPLAY_FRAME(mode, full, current_quadrant(), 0, display_max, 256,
                                   256, 1);
            if (status != 0) return status;
        }
        if (!linear) {
            status = unwarp_memory(mode, normalisation, keep_centre, input.view(), output.view());
            if (status != 0) return status;
        } else {
            HDR_PUT_TEXT(FrameHeader, kHdrType, "UNWARPED LINEAR", 0, status);
            if (status != 0) return status;
        }
        // Memory now holds the unwarped frame, or the marked one in the linear case, and counts as
        // valid even if the save below fails.
        frame_memory().frame_invalid = 0;
        CMD_SHOW_MESSAGE("Writing output frame ...");
        status = SAVE_FRAME(mode, "$TITLE", frame_image_bytes(), FrameHeader,
                            scratch_buffer_bytes(), output.view(), out_spec.view(), parven,
                            display_max);
        if (status != 0) {
            CMD_SET_ERROR(text_trim(output.view()));
            return status;
        }
        // The names are stepped only if another frame follows, so a last name that has no
        // successor does not turn a finished series into an error.
        if (k + 1 < count) {
            if (CMD_CHECK_INTERRUPT() != 0) {
                BRK_SET(0);
                return kInterrupted;
            }
            if ((status = next_name(input)) != 0) return status;
            if ((status = next_name(output)) != 0) return status;
        }
    }
    // Reached only when the whole series has been written; a series that stops halfway is not
    // entered in the script.
    record("SPATIAL /UNWARP", 7, t.names, t.values, t.whole, t.flags);
    return 0;
}

// ---- New corrections ---------------------------------------------------------------------

constexpr std::int32_t kNewFormWidth = 50;
constexpr std::array<std::int32_t, 8> kNewFormRows{0, 1, 2, 3, 4, 5, 6, 7};
// The rows with drop-down lists are the first, second, third and seventh, the same ones
// SPATIAL_NEW_CHOICES fills as rows 1, 2, 3 and 7. The check boxes have width 0 in the next array.
constexpr std::array<std::int32_t, 8> kNewFormStyles{kFormDropCombo, kFormDropCombo, kFormDropCombo,
                                                     kFormCheckBox,  kFormEdit,      kFormCheckBox,
                                                     kFormDropCombo, kFormCheckBox};
constexpr std::array<std::int32_t, 8> kNewFormWidths{15, 15, 10, 0, 30, 0, 10, 0};
constexpr std::array<std::int32_t, 8> kNewFormOrder{-1, 0, 0, 0, 0, 0, 0, 0};

bool yes(const FixedText<80>& value) {
    return STR_COMPARE_NOCASE(text_trim(value.view()), "Y", 1) == 0;
}

std::string fixed(float v, int width, int decimals) {
    return str_fixed(static_cast<double>(v), width, decimals);
}

std::string reduced(TextIn name, TextIn tmpl) {
    FileNameText out;
    FSPEC_EXTRACT(text_trim(name), tmpl, out.span());
    return std::string(text_trim(out.view()));
}

std::string with_ext(TextIn name, TextIn ext) {
    FixedText<kFileNameText + 8> out;
    FSPEC_SET_EXT(text_trim(name), ext, out.span());
    return std::string(text_trim(out.view()));
}

std::string full_name(TextIn file, TextIn directory) {
    FixedText<256> full;
    IOPEN_TRANSLATE(file, directory, full.span());
    return std::string(text_trim(full.view()));
}

// The base name a new correction gets in menu mode.
std::string new_default_name() {
    // Uses the same two patterns as default_spot_name, so a correction saved under this name can
    // later be found by loading $DEFAULT: size and rounded distance for a multiwire detector, size
    // and today's date for the others.
    const SystemConfig& c = system_config();
    char buf[64];
    if (detector_type() == kMultiwire) {
        std::snprintf(buf, sizeof buf, "%04d_%03ld._ix", static_cast<int>(c.frame_size),
                      std::lround(static_cast<double>(c.distance_cm)));
    } else {
        int year = 0, month = 0, day = 0;
        flood_services().today(year, month, day);
        std::snprintf(buf, sizeof buf, "%04d_%04d-%02d-%02d._ix", static_cast<int>(c.frame_size),
                      year, month, day);
    }
    return buf;
}

// The 2-theta limit below which the direct beam may reach the detector at
// distance d (cm).
float direct_beam_limit(float d) {
    // The nearer the detector, the wider the angle it covers, so the limit grows as d shrinks: 12
    // cm gives 49.999, 20 cm gives 39.999 and 40 cm gives 14.999. The limits lie just under the
    // round angle and are compared strictly, so a detector standing at exactly 50 degrees passes
    // at 12 cm.
    if (d < 14.5F) return 49.999F;
    if (d < 19.5F) return 44.999F;
    if (d < 24.5F) return 39.999F;
    if (d < 29.5F) return 29.999F;
    if (d < 34.5F) return 19.999F;
    return 14.999F;
}

StatusCode check_direct_beam() {
    float two_theta = 0.0F, omega = 0.0F;
    g_services.angles(two_theta, omega);
    // Both angles are brought from 0 to 360 into -180 to 180 first. A reading of 350 becomes -10
    // and is then recognised as close to the beam; without this step it would look far away from
    // it.
    if (two_theta > 180.0F) two_theta -= 360.0F;
    if (omega > 180.0F) omega -= 360.0F;
    const float limit = direct_beam_limit(system_config().distance_cm);
    if (two_theta > -limit && two_theta < limit) {
        if (const StatusCode s = g_services.ask("2T angle may be too low. Continue anyway?"); s != 0)
            return s;
    }
    // A difference of one degree or more between the two angles is only asked about; a nonzero
    // answer ends the command before anything has moved.
    if (std::fabs(two_theta - omega) >= 1.0F) {
        if (const StatusCode s =
                g_services.ask("2T and OM angles are not identical. Continue anyway?");
            s != 0)
            return s;
    }
    return 0;
}

// The drawing of the index file base._ix; a failure sets the detail text.
StatusCode plot_index(std::int32_t mode, TextIn base) {
    // Draws the finished index file from the calibration directory, which is why it has to follow
    // the step that puts the files in place. The line number the plot reports goes into the error
    // detail, so a bad record can be found in the file.
    const std::string full = full_name(with_ext(base, "._ix"), calib_dir());
    std::int32_t line = 0;
    const StatusCode status = g_services.plot(mode, full, line);
    if (status != 0) {
        char at[16];
        std::snprintf(at, sizeof at, "%4d", static_cast<int>(line));
        CMD_SET_ERROR(" -- error in " + full + " at line " + at);
    }
    return status;
}

// One listing or index file written beside its target.
struct PendingFile {
    std::string target;     // the completed name
    FixedText<256> temp;    // the temporary beside it
    std::int32_t unit = -1;
};

// The temporary lies beside its target, so that it can later replace it within one directory.
// After a failed open the name stays in f.temp, and drop_pending can still remove whatever was
// created.
StatusCode open_pending(PendingFile& f, TextIn name, TextIn directory) {
    f.target = full_name(name, directory);
    if (const int err = os_temp_spec_beside(f.target, f.temp.span()); err != 0) return err;
    StatusCode status = 0;
    f.unit = IOPEN(text_trim(f.temp.view()), " ", "UNKNOWN", "SEQUENTIAL", "FORMATTED", 132, 0,
                   status);
    if (f.unit < 0) {
        f.unit = -1;
        return status != 0 ? status : -1;
    }
    return 0;
}

// The unit is forgotten even when closing fails, so a following drop_pending does not close it a
// second time. The status matters to the caller, since the last written lines may only reach the
// disk here.
StatusCode close_pending(PendingFile& f) {
    StatusCode status = 0;
    if (f.unit >= 0) IOPEN_CLOSE(f.unit, status);
    f.unit = -1;
    return status;
}

// Works in every state of the file: never opened, open, or closed. An empty temporary name means
// nothing was created or the file has already replaced its target, and then nothing is deleted.
void drop_pending(PendingFile& f) {
    StatusCode ignored = 0;
    if (f.unit >= 0) IOPEN_CLOSE(f.unit, ignored);
    f.unit = -1;
    if (!f.temp.view().empty() && !text_trim(f.temp.view()).empty())
        os_delete_file(text_trim(f.temp.view()));
}

// The spot arrays of a new correction (3 x 3969 REAL).
struct SpotArrays {
    // The vector owns the memory and x(), y() and i() only view its three thirds, so the spans
    // must not outlive this object and the vector must not be resized while they are in use.
    std::vector<float> all = std::vector<float>(3 * uz(kSpaSpotCount), 0.0F);
    std::span<float, kSpaSpotCount> x() { return std::span<float, kSpaSpotCount>(all.data(), kSpaSpotCount); }
    std::span<float, kSpaSpotCount> y() {
        return std::span<float, kSpaSpotCount>(all.data() + kSpaSpotCount, kSpaSpotCount);
    }
    std::span<float, kSpaSpotCount> i() {
        return std::span<float, kSpaSpotCount>(all.data() + 2 * kSpaSpotCount, kSpaSpotCount);
    }
};

// Called after a build has succeeded. The beam centre and frame size come from the configuration,
// not from the frame header; the distance and detector code are those the caller took for the
// plate.
void describe_new(TextIn base, TextIn flood_name, float distance, std::int32_t code) {
    const SystemConfig& c = system_config();
    SpatialCorrection& s = spatial_correction();
    s.name.set(text_trim(base));
    s.flood_name.set(text_trim(flood_name));
    s.distance = distance;
    s.beam_x = c.beam_x;
    s.beam_y = c.beam_y;
    s.frame_size = c.frame_size;
    s.detector.set(detector_name_of_code(code));
}

std::int32_t header_int(HeaderIn h, const HeaderItemKey& key, StatusCode& status) {
    std::int32_t v = 0;
    HDR_GET_NUM(h, key, std::span(&v, 1), status);
    return v;
}

float header_float(HeaderIn h, const HeaderItemKey& key, StatusCode& status) {
    float v = 0.0F;
    HDR_GET_NUM(h, key, std::span(&v, 1), status);
    return v;
}

StatusCode new_steps(std::int32_t mode) {
    // The order matters: settings are checked and questions asked first, then the header is made,
    // the plate is exposed, the correction built, the frame saved and the description updated. A
    // refusal early on costs nothing, while after the exposure the previous frame in memory is
    // gone.
    if (const StatusCode s = DETECTOR_CHECK_BIAS(mode, "Fe", 2); s != 0) return s;
    ParamTable<8>& t = params().make;
    const SystemConfig& config = system_config();
    const std::int32_t size = config.frame_size;
    if (mode == 0) {
        // In menu mode each run offers a fresh name made from the size and the distance or date,
        // so the name of an earlier correction is not proposed again by accident.
        param_set_file_name(t, 4, new_default_name());
        t.numbers[4] = 0.0F;
    }
    CMD_FRAME_PATTERN(std::string(text_trim(calib_dir())) + "*._ix");
    ParamBlock block = t.block_with_whole_names();
    // The two numbers are the positions, counted from 0, of /REALTIME and /DISPLAY, which the live
    // display settings depend on.
    block.check = real_time_check(3, 2);
    const ParamLayout layout{kNewFormRows, kNewFormStyles, kNewFormWidths, kNewFormOrder};
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM_EX(mode, block, layout, kNewFormWidth, SPATIAL_NEW_CHOICES, CMD_NO_CHECK,
                           status);
    if (status != 0) return status;
    if (mode == 0) {
        // The vertical centre is shown counted from the opposite edge to the stored one: with size
        // 1024 and a stored 500.0 the question shows 523.0.
        const std::string question =
            "CONFIGURE/EDIT Dist,Xc,Yc = " + fixed(config.distance_cm, 7, 2) + "," +
            fixed(config.beam_x, 6, 1) + "," +
            fixed(static_cast<float>(size - 1) - config.beam_y, 6, 1) + ". Is this correct? ";
        if ((status = g_services.ask(question)) != 0) return status;
    }
    FloodCorrection& flood = flood_correction();
    // The collection applies the flood table pixel by pixel, so a table of another size is refused
    // here, before the exposure.
    if (size != flood.size) {
        CMD_SET_ERROR(flood_size_mismatch(size));
        return -1;
    }
    if (is_linear(flood.name.view())) {
        if ((status = g_services.ask("Warning: no flood-field correction. Continue? ")) != 0)
            return status;
    }

    for (std::size_t i = 0; i < t.values.size(); ++i) STR_LEFT_JUSTIFY(t.values[i].span());
    const std::string base = trimmed_text(t, 4);
    // Refused before the collection rather than when its files are written.
    if ((status = file_name_refuse_long(with_ext(base, "._ix"))) != 0) return status;
    const float seconds = t.numbers[0];
    const std::int32_t counts = round_int(t.numbers[1]);
    std::int32_t white = round_int(t.numbers[2]);
    // A live display needs both the answer Y and a white level other than 0, since 0 means no
    // display.
    const std::int32_t real_time = yes(t.values[3]) && white != 0 ? 1 : 0;
    const std::int32_t parven = yes(t.values[5]) ? 1 : 0;
    const float threshold = t.numbers[6];
    const bool shutter = yes(t.values[7]);
    const std::string frame_name = with_ext(base, "._br");

    if (mode == 0 && shutter) {
        if ((status = check_direct_beam()) != 0) return status;
    }
    // The generator is back at its operating settings before the header
    // records them.
    if (shutter && (status = GENERATOR_TO_OPERATING()) != 0) return status;

    // The contrast limits are read from the slot in use before the display moves to slot 1,
    // because real_time_contrast needs the old ones. Slots count from 1 and the arrays from 0,
    // hence the clamp and the subtraction.
    DisplayState& ds = display_state();
    const std::int32_t slot = std::clamp(ds.current_slot, 1, kDisplaySlots);
    const std::int32_t old_lower = ds.lower[uz(slot - 1)];
    const std::int32_t old_upper = ds.upper[uz(slot - 1)];
    frame_memory().frame_invalid = 1;
    ds.current_slot = 1;

    FRA_SET_SCALE_FROM_DETECTOR();
    // Read once and used for both the frame header and the description of the correction, so the
    // two cannot differ even if the reading changes during the exposure.
    const float distance = g_services.distance();
    HDR_INIT_FROM_CONFIG(-1, FrameHeader, "Spatial calibration data", status);
    if (status != 0) {
        CMD_SET_ERROR("-- error creating new frame header");
        return status;
    }
    {
        StatusCode s = 0;
        // The collection adds up 32-bit counts in FrameImage, so the header has to say 4 bytes a
        // pixel; the indexing step gets this header together with the raw image bytes and reads
        // them accordingly.
        const std::int32_t four = 4;
        HDR_PUT_TEXT(FrameHeader, kHdrType, "FIDUCIAL PLATE", 0, s);
        HDR_PUT_TEXT(FrameHeader, kHdrFilenam, frame_name, 0, s);
        HDR_PUT_TEXT(FrameHeader, kHdrCorrect, reduced(flood.name.view(), "A.B"), 0, s);
        HDR_PUT_NUM(FrameHeader, kHdrNpixelb, std::span<const std::int32_t>(&four, 1), s);
        // The plate's pitch on the detector and thus the scale of every
        // unwarped frame follow from the distance it is taken at.
        HDR_PUT_NUM(FrameHeader, kHdrDistanc, std::span<const float>(&distance, 1), s);
    }
    const auto draw_panel = [&] {
        DISPLAY_INFO_PANEL("Spatial Calibration", kRealTimeDisplay, FrameHeader, 0, 0, 0, size,
                           size, 1);
    };
    // The panel is this collection's, live display or not (never the one
    // an earlier command left), and follows its counts until it ends.
    display_real_time_panel("Spatial Calibration", FrameHeader, size);
    if (real_time != 0) {
        real_time_contrast(old_lower, old_upper, white);
        ds.lower[0] = 0;
        ds.upper[0] = white;
    }

    if (!shutter) {
        STANDBY_STOP();
    } else {
        StatusCode s = 0;
        GC_SHUTTER(9999, s);
        TIME_SLEEP(0.1F);
    }
    CMD_SHOW_MESSAGE(collect_message("Collecting spatial calibration data...", real_time));
    {
        StatusCode s = 0;
        WIN_SELECT(kWinImage, s);
    }
    // Bit 0 of the run mode flag means that no goniometer is there, and then no shutter or
    // detector command is sent. The steps below are chained by status, so there is no exposure if
    // opening the shutter or enabling the detector failed.
    const bool controller = (run_mode_flags().no_goniometer & 1) == 0;
    if (controller && shutter) GC_SHUTTER(1, status);
    if (controller && status == 0) GC_ENABLE_DETECTOR(status);
    if (status == 0)
        status = g_services.collect(mode, seconds, counts, real_time, white,
                                    SPATIAL_NEW_COLLECT_HOOK);
    // Runs whether or not the collection succeeded, so a failure leaves neither the detector
    // enabled nor the shutter open. Without the shutter option the standby stopped above is
    // started again instead.
    if (controller) {
        StatusCode disabled = 0;
        GC_DISABLE_DETECTOR(disabled);
        StatusCode after = 0;
        if (!shutter)
            after = STANDBY_START(0.0F, 0.0F);
        else
            GC_SHUTTER(0, after);
        // The first error wins: that of the collection, then that of disabling the detector, then
        // that of the shutter or standby.
        if (status == 0) status = disabled;
        if (status == 0) status = after;
    }
    // The collection marks the frame valid; it stays invalid until the
    // correction is built from it.
    frame_memory().frame_invalid = 1;
    if (status != 0) return status;
    if (CMD_CHECK_INTERRUPT() != 0) return kInterrupted;

    CMD_SHOW_MESSAGE("Building correction tables...");
    // A full copy of the tables in force. SPATIAL_INDEX_AND_BUILD restores them itself when it
    // fails, so this copy serves only the case where the build succeeds and saving the frame does
    // not.
    const SpatialCorrectionTables before = spa_tables();
    SpotArrays spots;
    status = SPATIAL_INDEX_AND_BUILD(mode, frame_image_bytes(), FrameHeader, spots.x(), spots.y(),
                                     spots.i(), reduced(flood.name.view(), "A"), base, calib_dir(),
                                     threshold, 0);
    if (status != 0) return status;
    // The tables' files are in place: a break from here on no longer stops
    // the command halfway (the frame they were built from is saved and the
    // correction installed); the flag stays for the command loop.
    frame_memory().frame_invalid = 0;
    if (real_time != 0) draw_panel();
    CMD_SHOW_MESSAGE("Saving calibration frame (._br)...");
    status = SAVE_FRAME(mode, "Spatial Calibration", frame_image_bytes(), FrameHeader,
                        scratch_buffer_bytes(), frame_name, calib_dir(), parven, white);
    // The former tables return and the description has not been touched yet, so the old correction
    // stays in force. The new index and table files are already in the calibration directory and
    // stay there.
    if (status != 0) {
        spa_tables() = before;
        return status;
    }

    CMD_SHOW_MESSAGE("Graphing indexed fiducial spots (._ix)...");
    // A failed drawing does not undo the correction: the description, the status line and the
    // records below are still done, and the status of the plot is returned at the very end.
    status = plot_index(mode, base);
    describe_new(base, flood.name.view(), distance,
                 SPA_DETTYPE_FROM_HEADER(FrameHeader));
    spatial_correction().version = 6.0F;
    PANEL_STATUS_LINE();
    record("SPATIAL /NEW", 8, t.names, t.values, t.whole, t.flags);
    AUDIT_LOG("Spatial > New: New spatial correction: " + base);
    return status;
}

StatusCode process_steps(std::int32_t mode) {
    const std::int32_t code = SPA_DETTYPE_FROM_HEADER(FrameHeader);
    ParamTable<3>& t = params().process;
    CMD_FRAME_PATTERN(std::string(text_trim(calib_dir())) + "*._ix");
    ParamBlock block = t.block_with_whole_names();
    // Detector codes below 8 have no raw count threshold to set, so the third question is left out
    // and 0 is passed on as the threshold further down.
    block.n = code < 8 ? 2 : 3;
    StatusCode status = 0;
    CMD_GET_PARAMS(mode, block, status);
    if (status != 0) return status;
    STR_LEFT_JUSTIFY(t.values[0].span());
    const std::string base = trimmed_text(t, 0);
    if ((status = file_name_refuse_long(with_ext(base, "._ix"))) != 0) return status;
    const float threshold = t.numbers[1];
    const std::int32_t raw_threshold = block.n == 3 ? round_int(t.numbers[2]) : 0;
    if (frame_memory().frame_invalid != 0) return kNoFrameInMemory;

    StatusCode s = 0;
    const std::int32_t ncols = header_int(FrameHeader, kHdrNcols, s);
    const float distance = header_float(FrameHeader, kHdrDistanc, s);
    FixedText<80> frame_flood, frame_file;
    HDR_GET_TEXT(FrameHeader, kHdrCorrect, frame_flood.span(), 0, s);
    HDR_GET_TEXT(FrameHeader, kHdrFilenam, frame_file.span(), 0, s);
    const FloodCorrection& flood = flood_correction();
    // Every mismatch found below is only a warning; a nonzero status from the prompt ends the
    // command before any table or file has changed.
    const auto warn = [&](const std::string& text) { return g_services.press_enter(text); };
    if (!detector_code_is_type(code, detector_type())) {
        if ((status = warn(std::string(text_trim(frame_file.view())) +
                           " -- brass plate was taken on different detector")) != 0)
            return status;
    }
    if (ncols != flood.size) {
        if ((status = warn("CONFIGURE frame size doesn't match flood table")) != 0) return status;
    }
    // As the frame's header holds it.
    const std::string installed = correction_stored_name(flood.name, kCorrectionHeaderText);
    // The installed name is first brought to the form and length the header has room for. Compared
    // as it stands, a long name would differ from its own shortened copy and raise the warning
    // each time.
    if (STR_COMPARE_NOCASE(text_trim(frame_flood.view()), installed,
                           static_cast<int>(installed.size())) != 0) {
        if ((status = warn("Brass frame was taken with different flood table")) != 0)
            return status;
    }
    if (code == kMultiwire && distance != system_config().distance_cm) {
        if ((status = warn("Brass plate was taken at a different distance" + fixed(distance, 7, 2) +
                           " cm")) != 0)
            return status;
    }

    CMD_SHOW_MESSAGE("Building correction tables...");
    SpotArrays spots;
    // Takes the frame's own flood name, since the plate was collected with that table. On failure
    // the call has already put the former tables back, so returning is enough.
    status = SPATIAL_INDEX_AND_BUILD(mode, frame_image_bytes(), FrameHeader, spots.x(), spots.y(),
                                     spots.i(), frame_flood.view(), base, calib_dir(), threshold,
                                     raw_threshold);
    if (status != 0) return status;
    status = plot_index(mode, base);
    describe_new(base, frame_flood.view(), distance, code);
    PANEL_STATUS_LINE();
    record("SPATIAL /PROCESS", block.n, t.names, t.values, t.whole, t.flags);
    AUDIT_LOG("Spatial > Process: New spatial correction: " + base);
    return status;
}

// ---- Menu ---------------------------------------------------------------------------

StatusCode run_option(std::int32_t option, std::int32_t mode) {
    // The load, unwarp, new and process entries ask for their own parameters. /LINEAR has none, so
    // parameters given with it are refused here instead of being silently dropped. Exit falls into
    // the default and returns 0.
    switch (option) {
        case kLoad:
            return SPATIAL_LOAD(mode);
        case kLinearOption:
            if (const StatusCode refused = cmd_takes_no_parameter("SPATIAL /LINEAR"); refused != 0) return refused;
            return SPATIAL_LINEAR(mode);
        case kUnwarp:
            return SPATIAL_UNWARP(mode);
        case kNew:
            return SPATIAL_NEW(mode);
        case kProcess:
            return SPATIAL_PROCESS(mode);
        default:
            return 0;
    }
}

// ---- Tables record ----------------------------------------------------------------------

void put_float_le(std::vector<char>& bytes, std::size_t offset, float value) {
    // The bits are written by shifting, lowest byte first, so the stored record does not depend on
    // the byte order of the machine: 1.0 has the bits 3F800000 and is stored as 00 00 80 3F.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xff);
}

float get_float_le(const std::vector<char>& bytes, std::size_t offset) {
    // The reverse of put_float_le. Each char passes through unsigned char first, since a negative
    // char such as 80 would otherwise widen to FFFFFF80 and set all the higher bits.
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    float v = 0.0F;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::int32_t raw_records(std::int32_t entries) {
    // Four tables of 4-byte floats make 16 bytes an entry, rounded up to whole records: 3136
    // entries are 50176 bytes, 3969 are 63504. Writer and reader both size their buffers by this,
    // so they agree on the length of the run.
    return (16 * entries + kCfgRecordBytes - 1) / kCfgRecordBytes;
}

// A number text of the record as a 32-bit integer, or false.
bool whole_number(float v, std::int32_t& out) {
    // The test comes before the rounding, because a NaN or a value beyond 32 bits has no valid
    // integer form. The caller's variable keeps its value when the answer is false.
    if (!std::isfinite(v) || std::fabs(static_cast<double>(v)) > 2147483647.0) return false;
    out = round_int(v);
    return true;
}

// Writes the first n of the N values as one record; n must not exceed N. A command can thus store
// fewer values than it has rows, as /UNWARP does with five of seven.
template <std::size_t N>
StatusCode save_values(std::int32_t n, const std::array<FixedText<80>, N>& values) {
    StatusCode status = 0;
    CFG_WRITE_RECORD(n, std::span<const FixedText<80>>(values.data(), uz(n)), status);
    return status;
}

}  // namespace

std::string spatial_number_text(float v) {
    // Gives seven significant digits: 12 becomes 12.00000, 3136 becomes 3136.000 and 0.5 becomes
    // 0.5000000. The number of digits before the point sets how many follow it. Zero, values below
    // 0.1 or from 10 million up, and values that are not finite take the exponent form, so 0
    // becomes 0.000000E+00.
    const double a = std::fabs(static_cast<double>(v));
    char buf[48];
    if (std::isfinite(a) && a >= 0.1 && a < 1.0e7) {
        const int digits = a < 1.0 ? 0 : static_cast<int>(std::floor(std::log10(a))) + 1;
        std::snprintf(buf, sizeof buf, "%.*f", std::max(0, 7 - digits), static_cast<double>(v));
    } else {
        std::snprintf(buf, sizeof buf, "%.6E", static_cast<double>(v));
    }
    return buf;
}

SpatialServices& spatial_services() { return g_services; }
SpatialParams& spatial_params() { return params(); }

// Brings the parameter tables, the menu default and the services back to their start values. The
// flag has to be cleared before params() is called, or the call would leave the old answers in
// place.
void spatial_cmd_reset() {
    g_params_made = false;
    params();
    menu().default_option = 1;
    g_services = program_services();
}

StatusCode SPATIAL_MENU(std::int32_t& mode) {
    const std::int32_t m = mode;
    return option_menu_run(menu(), [m](std::int32_t option) { return run_option(option, m); });
}

StatusCode SPATIAL_LOAD(std::int32_t mode) {
    ParamTable<1>& t = params().load;
    CMD_FRAME_PATTERN(std::string(text_trim(calib_dir())) + "*._ix");
    ParamBlock block = t.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(mode, block, status);
    if (status != 0) return status;
    // Works on a copy of the name. load_steps resolves $DEFAULT in it, and the result goes back
    // into the table even after a failure, so the next prompt shows the file that was tried.
    std::string value = trimmed_text(t, 0);
    status = load_steps(mode, value);
    param_set_file_name(t, 0, value);
    return status;
}

// Loads the default table without asking for a name, though the warnings in load_steps can still
// stop it.
StatusCode SPATIAL_LOAD_TABLE(std::int32_t mode) {
    ParamTable<1>& t = params().load;
    std::string value = "$DEFAULT";
    const StatusCode status = load_steps(mode, value);
    param_set_file_name(t, 0, value);
    return status;
}

StatusCode SPATIAL_LINEAR(std::int32_t mode) {
    // Answering no is a normal way out, so the status is 0 and the correction is unchanged.
    if (mode == 0) {
        StatusCode answer = 0;
        MSG_ASK_YES_NO("Reset spatial correction to linear:  are you sure ?", answer);
        if (answer != 0) return 0;
    }
    CMD_SHOW_MESSAGE("Resetting correction to linear ...");
    // The name set below is what unwarp_series looks at to skip the unwarp, so it has to go
    // together with this mark. Distance 12 and a centre at half the frame size, 512 for a size of
    // 1024, stand in for values a plate would give.
    SPA_MARK_LINEAR();
    const std::int32_t size = system_config().frame_size;
    SpatialCorrection& s = spatial_correction();
    s.name.set(kLinear);
    s.version = 6.0F;
    s.distance = 12.0F;
    s.frame_size = size;
    s.beam_x = static_cast<float>(size / 2);
    s.beam_y = static_cast<float>(size / 2);
    s.detector.set(detector_name_of_type(detector_type()));
    SPA_SET_TABLE_SIZE(size);
    PANEL_STATUS_LINE();
    CMD_SHOW_MESSAGE(" ");
    if (LOG_SCRIPT_IS_ON()) CMD_RECORD_COMMAND("SPATIAL /LINEAR", 0, {}, {}, {});
    if (LOG_ACTIVE()) {
        LOG_WRITE("!" + std::string(52, '='), 0);
        LOG_WRITE(" ", 1);
        LOG_WRITE("SPATIAL /LINEAR", 0);
    }
    AUDIT_INFO("Spatial > Linear");
    return 0;
}

StatusCode SPATIAL_UNWARP(std::int32_t mode) { return unwarp_series(mode); }

// The first argument of WINPRM_ADD_CHOICE is the row of kNewRows counted from 1: time, counts,
// display level and, as row 7, the spot threshold. These rows are the drop-down ones in
// kNewFormStyles.
std::int32_t SPATIAL_NEW_CHOICES() {
    for (const char* text : {"5:00", "15:00", "30:00", "1:00:00", "12:00:00", "24:00:00"})
        WINPRM_ADD_CHOICE(1, text);
    for (const char* text : {"150000", "300000", "2147483647"}) WINPRM_ADD_CHOICE(2, text);
    for (const char* text : {"7", "15", "31", "63", "127", "255", "511", "1023", "2047", "4095"})
        WINPRM_ADD_CHOICE(3, text);
    // The spot threshold's values.
    for (const char* text : {"4.0", "8.0"}) WINPRM_ADD_CHOICE(7, text);
    return 0;
}

// Handed to the collection as its start routine; it sets the value to 0 and adds no work of its
// own.
void SPATIAL_NEW_COLLECT_HOOK(StatusCode& value) { value = 0; }

StatusCode SPATIAL_NEW(std::int32_t mode) { return new_steps(mode); }

StatusCode SPATIAL_PROCESS(std::int32_t mode) { return process_steps(mode); }

// Indexes the spots, builds the tables and leaves three files under base. Each file is first
// written as a temporary beside its target, and the targets are replaced only after indexing,
// building and closing have all succeeded. Failures go through fail(), which removes the remaining
// temporaries and restores the former tables and size.
StatusCode SPATIAL_INDEX_AND_BUILD(std::int32_t /*ignored*/, std::span<const std::byte> image,
                                   HeaderIn header, std::span<float, kSpaSpotCount> x_spots,
                                   std::span<float, kSpaSpotCount> y_spots,
                                   std::span<float, kSpaSpotCount> i_spots, TextIn flood,
                                   TextIn base, TextIn directory, float threshold,
                                   std::int32_t raw_threshold) {
    // Indexing and the build change the table size; a failure puts back
    // what was in force (the build itself leaves the tables on failure).
    const SpatialCorrectionTables before = spa_tables();
    std::array<PendingFile, 3> files;  // ._ix, ._it, ._if
    const auto fail = [&](StatusCode status) {
        for (PendingFile& f : files) drop_pending(f);
        spa_tables() = before;
        return status;
    };
    StatusCode status = open_pending(files[0], with_ext(base, "._ix"), directory);
    if (status != 0) return fail(status);
    // Fills the three spot arrays, which the build below takes as its input, and writes the index
    // listing. The listing is closed before the status is judged, so a write error that shows up
    // only on closing also counts.
    SPA_INDEX_SPOTS(0, image, header, threshold, static_cast<float>(raw_threshold), files[0].unit,
                    x_spots, y_spots, i_spots, status);
    const StatusCode closed = close_pending(files[0]);
    if (status == 0) status = closed;
    if (status != 0) return fail(status);

    if ((status = open_pending(files[1], with_ext(base, "._it"), directory)) != 0) return fail(status);
    if ((status = open_pending(files[2], with_ext(base, "._if"), directory)) != 0) return fail(status);
    StatusCode s = 0;
    const float distance = header_float(header, kHdrDistanc, s);
    const std::int32_t ncols = header_int(header, kHdrNcols, s);
    // The size has to be that of the frame before the build starts; fail() undoes it with the rest
    // of the saved tables.
    SPA_SET_TABLE_SIZE(ncols);
    const std::int32_t code = SPA_DETTYPE_FROM_HEADER(header);
    SPA_BUILD_TABLES(0, base, flood, distance, threshold, files[1].unit, files[2].unit, x_spots,
                     y_spots, i_spots, code, status);
    // Starts at 1 because the index file is already closed. Both listings are closed even after a
    // failed build, and the build's own status is kept ahead of a closing error.
    for (std::size_t k = 1; k < files.size(); ++k) {
        const StatusCode c = close_pending(files[k]);
        if (status == 0) status = c;
    }
    if (status != 0) return fail(status);
    // A break before the files are in place leaves none of them; once they
    // are, the correction is finished.
    if (CMD_CHECK_INTERRUPT() != 0) return fail(kInterrupted);
    for (PendingFile& f : files) {
        if (const int err = os_replace_file(text_trim(f.temp.view()), f.target); err != 0)
            return fail(err);
        // The temporary no longer exists under its name once it has become the target; clearing
        // the name keeps drop_pending from deleting by it if a later file fails.
        f.temp.clear();
    }
    for (const PendingFile& f : files) AUDIT_FILE(f.target);
    return 0;
}

// Writes a record of nine texts followed by a run of raw blocks holding four tables of 3136
// floats. SPATIAL_LOAD_CONFIG reads the texts by position, so their order here is part of the
// stored format.
StatusCode SPATIAL_SAVE_CONFIG() {
    std::vector<float> tables(4 * uz(kEntries));
    std::int32_t n = 0;
    StatusCode status = 0;
    const std::span<float> all(tables);
    SPA_GET_TABLES(kEntries, n, all.subspan(0, uz(kEntries)), all.subspan(uz(kEntries), uz(kEntries)),
                   all.subspan(2 * uz(kEntries), uz(kEntries)), all.subspan(3 * uz(kEntries), uz(kEntries)),
                   status);
    if (status != 0) return status;
    const SpatialCorrection& s = spatial_correction();
    std::array<FixedText<80>, 9> texts;
    // A name longer than 80 characters is stored in a shortened form that
    // correction_name_read_back turns into a name again on loading; the flood name is treated in
    // the same way.
    texts[0].set(correction_stored_name(s.name, FixedText<80>::size()));
    texts[1].set(spatial_number_text(s.version));
    texts[2].set(spatial_number_text(s.beam_x));
    texts[3].set(spatial_number_text(s.beam_y));
    texts[4].set(spatial_number_text(s.distance));
    texts[5].set(spatial_number_text(static_cast<float>(kEntries)));
    texts[6].set(correction_stored_name(s.flood_name, FixedText<80>::size()));
    texts[7].set(spatial_number_text(static_cast<float>(SPA_TABLE_SIZE())));
    texts[8].set(s.detector.view());
    CFG_WRITE_RECORD(9, std::span<const FixedText<80>>(texts), status);
    if (status != 0) return status;
    // The buffer is rounded up to whole records and zeroed, so the bytes after the last float have
    // a fixed value.
    std::vector<char> raw(uz(raw_records(kEntries)) * kCfgRecordBytes, 0);
    for (std::size_t i = 0; i < tables.size(); ++i) put_float_le(raw, 4 * i, tables[i]);
    CFG_WRITE_BLOCKS(raw, raw_records(kEntries), status);
    return status;
}

StatusCode SPATIAL_LOAD_CONFIG() {
    {
        FixedText<256> open_name;
        StatusCode open = 0;
        CFG_INQUIRE(open_name.span(), open);
        if (open != 0) return 0;  // no file open: nothing read
    }
    std::array<FixedText<80>, 9> texts;
    std::array<float, 9> numbers{};
    StatusCode status = 0;
    CFG_READ_RECORD(9, std::span<FixedText<80>>(texts), std::span<float>(numbers), status);
    if (status != 0) {
        // A record without the ninth text, the detector name, is read again as eight fields and
        // gets a default detector. If that fails too, the record is not usable at all.
        CFG_REREAD_RECORD(8, std::span<FixedText<80>>(texts.data(), 8),
                          std::span<float>(numbers.data(), 8), status);
        if (status != 0) return status;
        texts[8].set("QUELTAR");
    }
    std::int32_t entries = 0, size = 0;
    const bool counted = whole_number(numbers[5], entries);
    const float version = numbers[1];
    std::vector<char> raw;
    // The version limits leave a margin around 3.0 and 6.0, so values rounded as text still pass.
    // The entry count has to be one of the two known layouts, since it decides how the raw run is
    // cut into tables. A count that is no valid integer stops the evaluation before the size is
    // read.
    const bool usable = counted && whole_number(numbers[7], size) && std::isfinite(version) &&
                        version >= 2.95F && version <= 6.05F &&
                        (entries == kEntries || entries == kOldEntries);
    if (!usable) {
        // Pass over the raw run the record announces, so that the records
        // after it are read in their places.
        if (counted && entries >= 1 && entries <= kOldEntries) {
            // The count is held to 3969 at most by the test above, so a damaged number cannot ask
            // for a huge buffer. The result is a mismatch either way; only the reading position
            // changes.
            raw.assign(uz(raw_records(entries)) * kCfgRecordBytes, 0);
            StatusCode skipped = 0;
            CFG_READ_BLOCKS(raw, raw_records(entries), skipped);
        }
        return kCfgParamMismatch;
    }
    raw.assign(uz(raw_records(entries)) * kCfgRecordBytes, 0);
    CFG_READ_BLOCKS(raw, raw_records(entries), status);
    if (status != 0) return status;

    std::vector<float> tables(4 * uz(kEntries));
    float stored_version = version;
    if (entries == kOldEntries) {
        // Keeps the first kSpaGridSide columns of the first kSpaGridSide rows of each old table.
        // An old row is 63 entries long, so row 1, column 0 comes from entry 63 of its table but
        // goes to entry kSpaGridSide. The result has the present layout, hence the version 6 set
        // afterwards.
        for (std::size_t t = 0; t < 4; ++t)
            for (std::size_t r = 0; r < uz(kSpaGridSide); ++r)
                for (std::size_t k = 0; k < uz(kSpaGridSide); ++k)
                    tables[t * uz(kEntries) + r * uz(kSpaGridSide) + k] =
                        get_float_le(raw, 4 * (t * uz(kOldEntries) + r * uz(kOldSide) + k));
        stored_version = 6.0F;
    } else {
        for (std::size_t i = 0; i < tables.size(); ++i) tables[i] = get_float_le(raw, 4 * i);
    }
    // A table value may run from minus the frame size to twice the frame size, taking the size as
    // at least 512: -1024 to 2048 for 1024, and -512 to 1024 for 512 or smaller. A NaN or an
    // infinite value is turned down as well.
    const float limit = static_cast<float>(std::max(size, 512));
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const float v = tables[i];
        if (std::isfinite(v) && v >= -limit && v <= 2.0F * limit) continue;
        CMD_SHOW_MESSAGE("Corrupt or bad spatial table");
        g_services.wait_for_key("Corrupt or bad spatial table");
        char line[96];
        // The position counts from 1 through all four tables, so 3137 is the first entry of the
        // second one.
        std::snprintf(line, sizeof line, "WARNING: Corrupted spatial table:  %zu %g", i + 1,
                      static_cast<double>(v));
        g_services.console(line);
        // Returns 0 although nothing was installed: the texts and the raw run have both been read,
        // so the records that follow can still be loaded, and the present correction stays.
        return 0;
    }
    SpatialCorrection& s = spatial_correction();
    std::int32_t n2 = 0;
    const std::span<const float> all(tables);
    StatusCode put = 0;
    // Returns the size that was in force, which is put back if puttables refuses the values. The
    // tables get a size of at least 512, while the description below keeps the stored one.
    const std::int32_t size_before = SPA_SET_TABLE_SIZE(std::max(size, 512));
    puttables(kEntries, n2, all.subspan(0, uz(kEntries)), all.subspan(uz(kEntries), uz(kEntries)),
              all.subspan(2 * uz(kEntries), uz(kEntries)), all.subspan(3 * uz(kEntries), uz(kEntries)),
              put);
    if (put != 0) {
        SPA_SET_TABLE_SIZE(size_before);
        g_services.console("puttables:  " + std::to_string(put));
        return put;
    }
    SPA_MARK_BUILT();
    // The description is filled only after the tables have been accepted, so a refused record
    // leaves the old name with the old tables.
    s.name.set(correction_name_read_back(texts[0]));
    s.distance = numbers[4];
    s.version = stored_version;
    s.beam_x = numbers[2];
    s.beam_y = numbers[3];
    s.flood_name.set(correction_name_read_back(texts[6]));
    s.detector.set(text_trim(texts[8].view()).substr(0, 16));
    s.frame_size = size;
    return 0;
}

StatusCode SPATIAL_LOAD_SAVE_DEFAULTS() { return save_values(1, params().load.values); }

StatusCode SPATIAL_LOAD_LOAD_DEFAULTS() {
    ParamTable<1>& t = params().load;
    StatusCode status = 0;
    CFG_READ_RECORD(1, std::span<FixedText<80>>(t.values), std::span<float>(t.numbers), status);
    return status;
}

StatusCode SPATIAL_NEW_SAVE_DEFAULTS() { return save_values(8, params().make.values); }

StatusCode SPATIAL_NEW_LOAD_DEFAULTS() {
    ParamTable<8>& t = params().make;
    // Read into local copies first, so a record that cannot be read leaves the present answers as
    // they are.
    std::array<FixedText<80>, 8> values;
    std::array<float, 8> numbers{};
    StatusCode status = 0;
    CFG_READ_RECORD(8, std::span<FixedText<80>>(values), std::span<float>(numbers), status);
    if (status != 0) return status;
    t.values = values;
    t.numbers = numbers;
    return 0;
}

StatusCode SPATIAL_PROCESS_SAVE_DEFAULTS() { return save_values(3, params().process.values); }

StatusCode SPATIAL_PROCESS_LOAD_DEFAULTS() {
    ParamTable<3>& t = params().process;
    std::array<FixedText<80>, 3> values;
    std::array<float, 3> numbers{};
    StatusCode status = 0;
    CFG_READ_RECORD(3, std::span<FixedText<80>>(values), std::span<float>(numbers), status);
    if (status != 0) {
        // A record of two values lacks the raw count threshold; the first two are taken over and
        // the third row keeps the value it has.
        CFG_REREAD_RECORD(2, std::span<FixedText<80>>(values.data(), 2),
                          std::span<float>(numbers.data(), 2), status);
        if (status != 0) return status;
        std::copy_n(values.begin(), 2, t.values.begin());
        std::copy_n(numbers.begin(), 2, t.numbers.begin());
        return 0;
    }
    t.values = values;
    t.numbers = numbers;
    return 0;
}

// Stores the first five rows only; /PARVEN and /NONORMALIZATION are not kept, and loading such a
// record leaves those two as they are.
StatusCode SPATIAL_UNWARP_SAVE_DEFAULTS() { return save_values(5, params().unwarp.values); }

StatusCode SPATIAL_UNWARP_LOAD_DEFAULTS() {
    ParamTable<7>& t = params().unwarp;
    std::array<FixedText<80>, 7> values;
    std::array<float, 7> numbers{};
    StatusCode status = 0;
    CFG_READ_RECORD(5, std::span<FixedText<80>>(values.data(), 5),
                    std::span<float>(numbers.data(), 5), status);
    if (status == 0) {
        std::copy_n(values.begin(), 5, t.values.begin());
        std::copy_n(numbers.begin(), 5, t.numbers.begin());
        return 0;
    }
    // Reached when the record does not read as five values. The seven-value form has the
    // /NOBEAMCENTER answer in its last place, so it is moved from index 6 to index 3 over the
    // value copied just before. The /PARVEN answer is set to N rather than taken from the record.
    CFG_REREAD_RECORD(7, std::span<FixedText<80>>(values), std::span<float>(numbers), status);
    if (status != 0) return status;
    std::copy_n(values.begin(), 5, t.values.begin());
    std::copy_n(numbers.begin(), 5, t.numbers.begin());
    t.values[3] = values[6];
    t.numbers[3] = numbers[6];
    t.values[5].set("N");
    t.numbers[5] = 0.0F;
    return 0;
}

}  // namespace drav
