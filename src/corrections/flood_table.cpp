// The flood-field correction in force: installing, storing, building.
#include "corrections/flood_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "settings/cfgstore.h"
#include "settings/correction_state.h"
#include "settings/system_config.h"
#include "corrections/flood_build.h"
#include "frames/detector_names.h"
#include "frames/fra_read.h"
#include "frames/fra_layout.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "frames/save_frame.h"
#include "instrument/gc_services.h"
#include "shell/audit.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "settings/run_modes.h"
#include "support/dirs.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/panels.h"

namespace drav {

// What a refused flood collection leaves: nothing is written, and the
// correction in force stays.
constexpr std::string_view kCorrectionKept = "; the correction in force is kept";


namespace {

// Callers range-check first, since a negative value would become a huge unsigned count.
constexpr std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

constexpr std::int32_t kMultiwire = 1;
// The largest frame has 2048 x 2048 = 4194304 entries of 4 bytes, 16 MB. Every size that indexes
// or fills a table is held to this limit first.
constexpr std::int32_t kMaxSize = 2048;
// The multiwire table is 32768 entries of 4 bytes, 131072 bytes in all, so each of these records
// has to supply at least 4096 bytes. FLOOD_SAVE_CONFIG and FLOOD_LOAD_CONFIG must use the same
// count.
constexpr std::int32_t kRawRecords = 32;
constexpr std::int32_t kUnity = 1024;
constexpr std::string_view kLinear = "LINEAR";
constexpr std::string_view kTableExt = "._fl";

// Version of the configuration record. Zero means not yet chosen: FLOOD_SAVE_CONFIG then takes it
// from the detector type, while FLOOD_LOAD_CONFIG sets it from the record or, on a detector
// mismatch, from the detector.
float g_version = 0.0F;
// Both input and output of a load: FLOOD_LOAD_TABLE puts "$DEFAULT" here and flood_install_file
// writes the name it chose back over it.
FileNameText g_load_value{"normal._fl"};

// The hooks through which this code reaches the detector, the engine, the panel and the clock.
// flood_services() hands out the live set by reference, so a caller can replace single entries.
FloodServices program_services() {
    FloodServices s;
    s.detector_type = [] { return GC_DETECTOR_TYPE(); };
    s.collect = ADDREQ_FLOOD;
    s.report = [](StatusCode status, TextIn text) { MSG_REPORT_ERROR(status, text); };
    s.status_line = [] { PANEL_STATUS_LINE(); };
    // TIME_TODAY takes month, day, year, while the hook takes year, month, day; the swap of order
    // happens here and nowhere else.
    s.today = [](int& year, int& month, int& day) { TIME_TODAY(month, day, year); };
    return s;
}

FloodServices g_services = program_services();

// Versions are stored as decimal text and read back as float, so they are compared with a
// tolerance. Two record versions must therefore differ by at least 0.05 to be told apart.
bool same_version(float a, float b) { return std::fabs(a - b) < 0.05F; }

TextIn calib_dir() { return system_config().calibration_directory.view(); }

bool size_ok(std::int32_t size) { return size >= 1 && size <= kMaxSize; }

bool is_linear(TextIn name) { return STR_COMPARE_NOCASE(name, kLinear, 6) == 0; }

// name with "._fl" added when it has no extension.
FloodFileText with_table_ext(TextIn name) {
    FloodFileText out;
    FSPEC_DEFAULT_EXT(text_trim(name), kTableExt, out.span());
    return out;
}

void set_error(std::string_view text) { CMD_SET_ERROR(text); }

// The detail the frame reader left for a correction frame it could not
// read (the file's whole name and what is wrong), else the whole name.
std::string reader_detail(TextIn name) {
    const std::string said(text_trim(pending_error_text().view()));
    if (!said.empty()) return said;
    std::string full;
    detail::iopen_full_name(name, calib_dir(), full);
    return full.empty() ? std::string(text_trim(name)) : full;
}

// Pixel numbers (X then Y) into byte offsets of a size-pixel frame.
void to_offsets(std::span<const std::int32_t> pixels, std::int32_t size,
                std::span<std::int32_t> table) {
    for (std::size_t i = 0; i < kFloodPairEntries; ++i) {
        // The clamp needs size of at least 1, which callers check. With size 512, X pixel 3
        // becomes 12 and Y pixel 3 becomes 4 x 512 x 3 = 6144; their sum, 6156, is the byte
        // position of pixel (3, 3). The largest offset, 4 x 2048 x 2047 = 16769024, fits in 32
        // bits.
        const std::int64_t p = std::clamp(pixels[i], 0, size - 1);
        table[i] = static_cast<std::int32_t>(i < uz(kFloodChannels) ? 4 * p : 4 * size * p);
    }
}

// Stored multiwire tables are offsets the detector writes through: X a
// multiple of 4 below 4 x size, Y a multiple of 4 x size below 4 x size^2.
bool offsets_ok(std::span<const std::int32_t> table, std::int32_t size) {
    // Bytes in one frame row. For size 512 it is 2048: X entries run 0, 4 .. 2044, and Y entries
    // are multiples of 2048 up to 511 x 2048 = 1046528. One bad entry refuses the whole table.
    const std::int64_t row = 4LL * size;
    for (std::size_t i = 0; i < kFloodPairEntries; ++i) {
        const std::int64_t v = table[i];
        const bool x = i < uz(kFloodChannels);
        if (v < 0 || v % (x ? 4 : row) != 0 || v >= (x ? row : row * size)) return false;
    }
    return true;
}

// Only the first size x size entries are written, so size must already be in range and the table
// at least that long.
void fill_unity(std::span<std::int32_t> table, std::int32_t size) {
    std::fill_n(table.begin(), uz(size) * uz(size), kUnity);
}

std::int32_t to_int(float v) {
    // Converting a NaN, an infinity or a value outside the 32-bit range to an integer is
    // undefined, so those are caught first. Fractions are cut toward zero: 2.9 gives 2.
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -2.0e9F, 2.0e9F));
}

// Read the CCD correction frame name (calibration directory) through the
// given header and image (16 MB), widened to 4-byte values; side := NCOLS.
// mark_invalid: the frame memory's valid flag is cleared once the read
// starts (the header and image are the frame memory's).
StatusCode read_correction_frame(TextIn name, HeaderOut header, std::span<std::byte> image,
                                 bool mark_invalid, std::int32_t& side) {
    StatusCode status = 0;
    const std::int32_t handle = FRA_OPEN(name, calib_dir(), "OLD", header, status);
    // A negative handle without an error status still counts as a failure and is returned as -1.
    if (status != 0 || handle < 0) return status != 0 ? status : -1;
    // Set only once the file is open, so a name that does not open leaves the frame memory's flag
    // as it was.
    if (mark_invalid) frame_memory().frame_invalid = 1;
    std::int32_t bytes = 0;
    FRA_READ_IMAGE(handle, image, header, bytes, status);
    // The file is closed even after a failed read, and the close has a status of its own so that
    // it cannot hide the read's error.
    StatusCode closed = 0;
    FRA_CLOSE(handle, closed);
    if (status == 0) status = closed;
    if (status == 0) FRA_EXP32(image, header, scratch_buffer_bytes(), status);
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    if (status == 0) status = fra_get_size(header, rows, cols);
    // The shape is known only after the pixels are in, so a refusal here comes with image already
    // overwritten. Callers must not rely on its contents after any failure that follows the open.
    if (status == 0 && (!size_ok(cols) || rows != cols)) {
        set_error("Flood correction frame is not square of 1..2048 pixels: " +
                  std::string(text_trim(name)));
        return -1;
    }
    side = cols;
    return status;
}

void record_load(TextIn value) {
    const std::string whole(text_trim(value));
    const std::array<FixedText<16>, 1> names{FixedText<16>{"$1"}};
    const std::array<FixedText<80>, 1> values{FixedText<80>{file_name_shown(whole, 80)}};
    // The recorded value holds 80 characters; the full name goes along separately only when it is
    // longer than that, otherwise this entry is empty.
    const std::array<std::string, 1> wholes{whole.size() > 80 ? whole : std::string()};
    cmd_record_command_whole("FLOOD /LOAD", 1, names, values, wholes, {});
}

std::string real_text(float v) {
    char buf[32];
    // "%f" gives six decimals, so 512 becomes "512.000000". Integers reach this through float,
    // which is exact for magnitudes up to 16777216.
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
    return buf;
}

}  // namespace

FloodServices& flood_services() { return g_services; }

// Replaces the extension, where with_table_ext only adds a missing one. The collectors use it to
// derive the raw or projection file and the table file from one name, so that they share a stem.
FloodFileText flood_file_name(TextIn name, std::string_view ext) {
    FloodFileText out;
    FSPEC_SET_EXT(text_trim(name), ext, out.span());
    return out;
}
float& flood_table_version() { return g_version; }
FileNameText& flood_load_value() { return g_load_value; }

// Also puts the program's own services back, dropping any hook replaced through flood_services().
void flood_table_reset() {
    g_version = 0.0F;
    g_load_value.set("normal._fl");
    g_services = program_services();
}

std::span<std::int32_t, kFloodTableSize> flood_work_table() {
    // One table on the heap, made at the first call and shared by every caller. What it holds
    // lasts until someone overwrites it, so flood_install_work must follow the filling of it
    // without another use in between.
    static const std::unique_ptr<FloodTable> work = std::make_unique<FloodTable>();
    return *work;
}

StatusCode flood_install_work(TextIn name, std::int32_t x_offset, std::int32_t y_offset,
                              std::int32_t magnification, std::int32_t size,
                              std::int32_t detector_type) {
    // Refused before the correction in force is touched. The size also bounds the copy below.
    if (!size_ok(size)) return -1;
    FloodCorrection& flood = flood_correction();
    const auto work = flood_work_table();
    // A multiwire table has 32768 entries whatever the frame size; a CCD table has one per pixel,
    // for example 1024 x 1024 = 1048576. Types below 1 copy no entries and only set the fields.
    const std::size_t n =
        detector_type == kMultiwire ? kFloodPairEntries : uz(size) * uz(size);
    if (detector_type >= kMultiwire) std::copy_n(work.begin(), n, flood.entries().begin());
    flood.name.set(name);
    flood.x_offset = x_offset;
    flood.y_offset = y_offset;
    flood.magnification = magnification;
    flood.size = size;
    return 0;
}

void flood_set_linear(std::int32_t detector_type) {
    FloodCorrection& flood = flood_correction();
    // The configured size is forced into 1..2048 rather than refused, because this function has no
    // way to report a failure.
    const std::int32_t size = std::clamp(system_config().frame_size, 1, kMaxSize);
    if (detector_type >= 2) {
        fill_unity(flood.entries(), size);
        flood.size = size;
    } else {
        flood_set_linear_tables(flood, size);
    }
    flood.name.set(kLinear);
    flood.x_offset = 0;
    flood.y_offset = 0;
    flood.magnification = 1;
}

std::string flood_default_name(std::int32_t detector_type) {
    const SystemConfig& c = system_config();
    char buf[64];
    if (detector_type == kMultiwire) {
        // The name is the frame size in four digits and the distance rounded to whole centimetres
        // in three: 512 at 6.04 cm gives "0512_006._fl".
        std::snprintf(buf, sizeof buf, "%04d_%03ld._fl", static_cast<int>(c.frame_size),
                      std::lround(static_cast<double>(c.distance_cm)));
    } else {
        int year = 0, month = 0, day = 0;
        g_services.today(year, month, day);
        // Zero-padded year, month and day make names of one frame size sort by date. The wildcard
        // pattern in flood_install_file must keep to this layout.
        std::snprintf(buf, sizeof buf, "%04d_%04d-%02d-%02d._fl", static_cast<int>(c.frame_size),
                      year, month, day);
    }
    return buf;
}

StatusCode flood_install_file(std::int32_t /*mode*/, std::span<char> value) {
    const std::int32_t type = g_services.detector_type();
    const SystemConfig& config = system_config();
    // "$DEFAULT" asks for a name to be chosen here. The choice is written back into value, so the
    // caller sees it even if the load then fails.
    if (STR_COMPARE_NOCASE(TextIn(value.data(), value.size()), "$DEFAULT", 8) == 0) {
        std::string name = flood_default_name(type);
        if (type != kMultiwire) {
            char pattern[32];
            std::snprintf(pattern, sizeof pattern, "%04d_????" "-??" "-??" "._fl",
                          static_cast<int>(config.frame_size));
            FixedText<80> found;
            StatusCode st = 0;
            FILE_FIND_NEWEST(calib_dir(), pattern, found.span(), st);
            // The found name ends at its first NUL, if it has one. When the search fails, the name
            // made from today's date stays and the load goes on with it.
            if (st == 0) name = std::string(text_trim(found.view().substr(0, found.view().find('\0'))));
        }
        text_set(value, name);
    }
    const FloodFileText name = with_table_ext(TextIn(value.data(), value.size()));
    FloodCorrection& flood = flood_correction();
    StatusCode status = file_name_refuse_long(name.view());
    // Returned before anything is read, so the correction in force stays as it was.
    if (status != 0) return status;

    if (type == kMultiwire) {
        CMD_SHOW_MESSAGE("Reading table ...");
        // The file is read into a local table and moved into the correction only after complete
        // success; an error halfway through cannot leave a mixture of old and new entries.
        FloodTableFile file;
        std::string detail;
        if (!size_ok(config.frame_size)) {
            detail = flood_size_mismatch(config.frame_size, 0, name.view());
            status = -1;
        } else {
            status = flood_read_table_file(name.view(), calib_dir(), config.frame_size, file, detail);
        }
        if (status != 0) {
            set_error(detail);
            CMD_SHOW_MESSAGE(" ");
            return status;
        }
        // The file holds pixel numbers, while the correction holds byte offsets scaled by the
        // frame size. The same file size must therefore be used here and stored next to the
        // entries.
        to_offsets(file.pixels, file.size, flood.entries());
        flood.size = file.size;
        flood.x_offset = file.x_offset;
        flood.y_offset = file.y_offset;
        flood.magnification = file.magnification;
    } else if (type >= 2) {
        std::int32_t side = 0;
        // The multiwire detector's table is a text: said as such, not as a
        // frame that does not read.
        if (flood_table_kind(name.view(), calib_dir()) == FloodTableKind::multiwire) {
            set_error(flood_other_kind(name.view(), calib_dir(), FloodTableKind::multiwire));
            CMD_SHOW_MESSAGE(" ");
            return -1;
        }
        // Reads through the shared frame memory instead of the flood table, so a file that fails
        // leaves the table intact. The price is that the frame held there is overwritten.
        status = read_correction_frame(name.view(), FrameHeader, frame_image_bytes(), true, side);
        if (status != 0) {
            // What the frame reader said of the file is its report.
            const std::string said = reader_detail(name.view());
            CMD_SET_ERROR("Flood correction could not be re-loaded: " +
                          std::string(text_trim(name.view())) + ". Using previous flood.");
            g_services.report(-1, " ");
            CMD_SET_ERROR(said);
            CMD_SHOW_MESSAGE(" ");
            return status;
        }
        // Only the entries and the size change for a CCD; the offsets and magnification keep their
        // earlier values.
        std::copy_n(FrameImage.begin(), uz(side) * uz(side), flood.entries().begin());
        flood.size = side;
    }
    // The name is set last, after the entries and size, so a failed load never leaves a new name
    // on an old table.
    flood.name.set(text_trim(name.view()));
    g_services.status_line();
    // value carries the chosen name in place of "$DEFAULT", so the recorded command names the file
    // that was actually loaded.
    record_load(TextIn(value.data(), value.size()));
    AUDIT_INFO("Flood > Load");
    CMD_SHOW_MESSAGE(" ");
    return 0;
}

StatusCode FLOOD_LOAD_TABLE(std::int32_t mode) {
    g_load_value.set("$DEFAULT");
    return flood_install_file(mode, g_load_value.span());
}

// ---- Configuration record --------------------------------------------------------------

StatusCode FLOOD_SAVE_CONFIG() {
    const FloodCorrection& flood = flood_correction();
    if (g_version == 0.0F)
        g_version = g_services.detector_type() == kMultiwire ? kFloodVersionMultiwire
                                                              : kFloodVersionCcd;
    std::array<FixedText<80>, 6> texts;
    // The order of these six fields is fixed: FLOOD_LOAD_CONFIG picks them out by index as name,
    // version, x offset, y offset, magnification and size.
    texts[0].set(correction_stored_name(flood.name.view(), FixedText<80>::size()));
    texts[1].set(real_text(g_version));
    texts[2].set(real_text(static_cast<float>(flood.x_offset)));
    texts[3].set(real_text(static_cast<float>(flood.y_offset)));
    texts[4].set(real_text(static_cast<float>(flood.magnification)));
    texts[5].set(real_text(static_cast<float>(flood.size)));
    StatusCode status = 0;
    CFG_WRITE_RECORD(6, std::span<const FixedText<80>>(texts), status);
    // A CCD correction is stored by name and size alone, and its entries are read again from the
    // frame file at load. Only multiwire entries follow the record.
    if (status != 0 || !same_version(g_version, kFloodVersionMultiwire)) return status;
    std::vector<char> raw(uz(kRawRecords) * kCfgRecordBytes, 0);
    for (std::size_t i = 0; i < kFloodPairEntries; ++i) {
        const auto v = static_cast<std::uint32_t>(flood.entries()[i]);
        // Bytes go out lowest first whatever the machine's own order: the offset 2052 (hex 804) is
        // stored as 4, 8, 0, 0. The loop in FLOOD_LOAD_CONFIG is the exact inverse.
        for (std::size_t b = 0; b < 4; ++b) raw[4 * i + b] = static_cast<char>((v >> (8 * b)) & 0xff);
    }
    CFG_WRITE_BLOCKS(raw, kRawRecords, status);
    return status;
}

namespace {

// Reload the CCD correction name into the table (a header of its own; the
// frame memory is not touched); on failure report, fall back to LINEAR.
StatusCode reload_ccd(FloodCorrection& flood) {
    // LINEAR has no file behind it; the table is refilled for flood.size, which the caller must
    // already have set to a valid value.
    if (is_linear(flood.name.view())) {
        fill_unity(flood.entries(), flood.size);
        return 0;
    }
    const FloodFileText name = with_table_ext(flood.name.view());
    auto header = std::make_unique<HeaderBuffer>();
    std::int32_t side = 0;
    // The frame is read straight into the correction's own entries, unlike in flood_install_file.
    // A failure can leave them half overwritten, which is why the old correction cannot be kept
    // and LINEAR has to replace it.
    const StatusCode status =
        read_correction_frame(name.view(), *header, std::as_writable_bytes(flood.entries()),
                              false, side);
    if (status == 0) {
        // The side of the frame actually read wins over the size that was stored with the name.
        flood.size = side;
        return 0;
    }
    const std::string said = reader_detail(name.view());
    CMD_SET_ERROR("Flood correction could not be re-loaded: " +
                  std::string(text_trim(flood.name.view())) + ". Using LINEAR flood.");
    g_services.report(-1, " ");
    CMD_SET_ERROR(said);
    // flood.size has not changed on this path, so the fill matches the size in the record. The
    // error status is still returned, although a usable LINEAR correction is now in force.
    fill_unity(flood.entries(), flood.size);
    flood.name.set(kLinear);
    return status;
}

}  // namespace

StatusCode FLOOD_LOAD_CONFIG() {
    std::array<FixedText<80>, 6> texts;
    std::array<float, 6> numbers{};
    StatusCode status = 0;
    CFG_READ_RECORD(6, std::span<FixedText<80>>(texts), std::span<float>(numbers), status);
    if (status != 0) return status;
    const float version = numbers[1];
    const bool multiwire = same_version(version, kFloodVersionMultiwire);
    // Nothing has been changed yet, so an unknown version leaves the present correction whole.
    if (!multiwire && !same_version(version, kFloodVersionCcd)) return kCfgParamMismatch;

    std::vector<std::int32_t> stored;
    if (multiwire) {
        // The entries are fetched before the detector check, into a local copy, so that they are
        // consumed even when the record is then passed over. They reach the correction only after
        // offsets_ok.
        std::vector<char> raw(uz(kRawRecords) * kCfgRecordBytes, 0);
        CFG_READ_BLOCKS(raw, kRawRecords, status);
        if (status != 0) return status;
        stored.resize(kFloodPairEntries);
        for (std::size_t i = 0; i < kFloodPairEntries; ++i) {
            std::uint32_t v = 0;
            for (std::size_t b = 0; b < 4; ++b)
                v |= static_cast<std::uint32_t>(static_cast<unsigned char>(raw[4 * i + b])) << (8 * b);
            stored[i] = static_cast<std::int32_t>(v);
        }
    }

    FloodCorrection& flood = flood_correction();
    if (run_mode_flags().no_detector == 0) {
        const std::int32_t type = g_services.detector_type();
        // With a detector present, the record must be of its kind; types below 1 accept both. With
        // the no_detector flag set, this check is skipped and either kind loads.
        const bool agrees = type < kMultiwire || (type == kMultiwire ? multiwire : !multiwire);
        if (!agrees) {
            CMD_SET_ERROR(" ");
            g_services.report(1051, "-- Reloading CURRENT flood correction.");
            g_version = type == kMultiwire ? kFloodVersionMultiwire : kFloodVersionCcd;
            // The multiwire table in memory is complete and simply stays. A CCD correction is read
            // again under its current name and size, not those of the record.
            if (type == kMultiwire) return 0;
            return reload_ccd(flood);
        }
    }

    const float size_number = numbers[5];
    // Clamping keeps lround in range without letting bad sizes through: the limits -1 and 1000000,
    // and the 0 used for a non-finite number, all fail size_ok.
    const std::int32_t size =
        std::isfinite(size_number) ? static_cast<std::int32_t>(std::lround(std::clamp(size_number, -1.0F, 1.0e6F))) : 0;
    // The last check before the correction changes. Offsets are tested against the record's own
    // size, as the same number can be valid for 1024 and out of range for 512.
    if (!size_ok(size) || (multiwire && !offsets_ok(stored, size))) return kCfgParamMismatch;
    g_version = multiwire ? kFloodVersionMultiwire : kFloodVersionCcd;
    flood.name.set(correction_name_read_back(texts[0].view()));
    flood.x_offset = to_int(numbers[2]);
    flood.y_offset = to_int(numbers[3]);
    flood.magnification = to_int(numbers[4]);
    flood.size = size;
    if (multiwire) {
        std::copy(stored.begin(), stored.end(), flood.entries().begin());
        return 0;
    }
    // The size just set serves LINEAR and the fallback; a frame that reads well brings its own.
    return reload_ccd(flood);
}

// ---- Collecting and building -------------------------------------------------------------

namespace {

// One flood collection through the engine (pre-clear 1, no test pattern,
// one exposure); a break pending afterwards counts as 1029.
StatusCode collect(std::int32_t mode, std::span<std::int32_t> image, HeaderOut header,
                   std::span<std::int32_t> buffer, float seconds, std::int32_t counts,
                   std::int32_t real_time, std::int32_t white, AddStartRoutine routine) {
    StatusCode status = g_services.collect(mode, image, header, buffer, seconds, counts, 1, 0,
                                           real_time, white, 0.0F, routine);
    CMD_SHOW_MESSAGE(" ");
    // A break replaces only a success; an error from the engine keeps its own status.
    if (status == 0 && BRK_PENDING() != 0) status = kInterruptedByUser;
    return status;
}

}  // namespace

void FLOOD_NO_ACTION(StatusCode& status) { status = 0; }

double flood_distance_channels(float distance_cm) {
    const FraPixelScale scale = fra_scale_of_detector(kMultiwire);
    // The scale is in pixels of a 512 frame, and 16384 / 512 = 32 channels make one such pixel. If
    // distance plus grid offset were 10 cm at 50 pixels per cm, the result would be 500 x 32 =
    // 16000 channels.
    return (static_cast<double>(distance_cm) + scale.cmtogrid) * scale.pixpercm * 16384.0 / 512.0;
}

void FLOOD_BUILD_IMAGE(std::int32_t mode, TextIn file, std::span<std::int32_t> image,
                       std::int32_t size, float /*distance*/, std::int32_t /*x_offset*/,
                       std::int32_t /*y_offset*/, std::int32_t /*magnification*/,
                       std::span<std::int32_t> table, HeaderOut header, StatusCode& status) {
    status = 0;
    CMD_SHOW_MESSAGE("Building correction image...");
    if (!size_ok(size) || table.size() < uz(size) * uz(size)) {
        set_error("Flood correction frame size outside 1..2048");
        status = -1;
        return;
    }
    // Preset to 4 bytes and read with a separate status, so a header without this item is taken as
    // already widened instead of failing the build.
    std::int32_t npixelb = 4;
    StatusCode st = 0;
    HDR_GET_NUM(header, kHdrNpixelb, std::span(&npixelb, 1), st);
    if (st == 0 && npixelb != 4) {
        FRA_EXP32(std::as_writable_bytes(image), header, scratch_buffer_bytes(), status);
        if (status != 0) return;
    }
    // The length test comes first, so flood_image_factors is not called on an image shorter than
    // the frame. Both cases give the same message.
    if (image.size() < uz(size) * uz(size) || !flood_image_factors(image, size, table)) {
        set_error("No good pixels; No image?");
        status = -1;
        return;
    }
    CMD_SHOW_MESSAGE("Saving flood correction (*._fl) ...");
    // The caller's header is borrowed for the table: its type is changed for this one save and set
    // to "FLOOD" right after, whether or not the save succeeds.
    HDR_PUT_TEXT(header, kHdrType, "FLOOD TABLE", 0, st);
    status = SAVE_FRAME(mode, "Flood Correction", std::as_writable_bytes(table), header,
                        scratch_buffer_bytes(), file, calib_dir(), 0, 0);
    HDR_PUT_TEXT(header, kHdrType, "FLOOD", 0, st);
}

StatusCode FLOOD_COLLECT_FRAME(std::int32_t mode, std::span<std::int32_t> image, HeaderOut header,
                               std::span<std::int32_t> table, float seconds, std::int32_t counts,
                               std::int32_t real_time, std::int32_t white, TextIn file,
                               std::int32_t x_offset, std::int32_t y_offset,
                               std::int32_t magnification, AddStartRoutine routine) {
    const FloodFileText raw = flood_file_name(file, "._ff");
    const FloodFileText correction = flood_file_name(file, kTableExt);
    // Checking one name covers both, since "._ff" and "._fl" are equally long.
    if (const StatusCode refused = file_name_refuse_long(correction.view()); refused != 0) return refused;
    StatusCode status =
        collect(mode, image, header, table, seconds, counts, real_time, white, routine);
    if (status != 0) return status;
    if (BRK_PENDING() == 0) {
        // A frame without a flood source (read noise about the baseline)
        // would make a table of noise: refused before anything is written.
        std::int32_t npixelb = 4;
        HDR_GET_NUM(header, kHdrNpixelb, std::span(&npixelb, 1), status);
        if (status == 0 && npixelb != 4)
            FRA_EXP32(std::as_writable_bytes(image), header, scratch_buffer_bytes(), status);
        if (status != 0) return status;
        std::array<std::int32_t, 5> nexp{};
        StatusCode nexp_status = 0;
        HDR_GET_NUM(header, kHdrNexp5, std::span<std::int32_t>(nexp), nexp_status);
        // The third of the five header values is taken as the baseline per pixel. If they cannot
        // be read, 0 is used and the full sum counts as signal.
        const std::string refusal = flood_frame_counts_refusal(
            image, system_config().frame_size, nexp_status == 0 ? nexp[2] : 0);
        if (!refusal.empty()) {
            CMD_SHOW_MESSAGE(" ");
            CMD_SET_ERROR(refusal + std::string(kCorrectionKept));
            return -1;
        }
    }
    CMD_SHOW_MESSAGE("Saving raw flood frame (*._ff) ...");
    (void)SAVE_FRAME(mode, "Flood Frame", std::as_writable_bytes(image), header,
                     scratch_buffer_bytes(), raw.view(), calib_dir(), 0, 0);
    FLOOD_BUILD_IMAGE(mode, correction.view(), image, system_config().frame_size,
                      system_config().distance_cm, x_offset, y_offset, magnification, table,
                      header, status);
    // The -1 refusals in FLOOD_BUILD_IMAGE have set their own text; other failures get the file
    // name as detail.
    if (status != 0 && status != -1) CMD_SET_ERROR(correction.view());
    CMD_SHOW_MESSAGE(" ");
    return status;
}

void FLOOD_BUILD_TABLE(TextIn file, std::span<const std::int32_t> projections,
                       std::int32_t channels, std::int32_t size, double distance,
                       std::int32_t x_offset, std::int32_t y_offset, std::int32_t magnification,
                       std::span<std::int32_t> table, StatusCode& status) {
    CMD_SHOW_MESSAGE("Building correction table...");
    if (channels != kFloodChannels || !size_ok(size) || table.size() < kFloodPairEntries) {
        set_error("Flood table of 16384 channels for frames of 1..2048 pixels only");
        status = -1;
        return;
    }
    FloodTableFile out;
    std::string detail;
    // Works out pixel numbers into a local table. They are saved first and converted to offsets in
    // table last, so a failed build or write leaves the caller's table unchanged.
    status = flood_table_pixels(projections, size, distance, x_offset, y_offset, magnification,
                                out.pixels, detail);
    if (status != 0) {
        set_error(detail);
        return;
    }
    CMD_SHOW_MESSAGE("Saving correction table...");
    out.x_offset = x_offset;
    out.y_offset = y_offset;
    out.magnification = magnification;
    out.size = size;
    std::string full;
    status = flood_write_table_file(file, calib_dir(), out, full);
    if (status != 0) {
        CMD_SET_ERROR(file);
        return;
    }
    AUDIT_FILE(full);
    to_offsets(out.pixels, size, table);
}

static std::string too_few_counts(std::int64_t needed, std::string_view where, std::int64_t seen) {
    return "Too few flood counts for the table: " + std::to_string(needed) + " needed " +
           std::string(where) + ", " + std::to_string(seen) + " seen";
}

std::string flood_counts_refusal(std::span<const std::int32_t, kFloodPairEntries> projections,
                                 std::int32_t size) {
    const std::int64_t needed = static_cast<std::int64_t>(kFloodCountsPerPixel) * size;
    const std::size_t n = uz(kFloodChannels);
    std::int64_t seen = INT64_MAX;
    for (std::size_t axis = 0; axis < 2; ++axis) {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += std::max(projections[axis * n + i], 0);
        // The poorer axis decides: sums of 9000 in X and 4000 in Y count as 4000. Negative
        // channels count as zero, and an empty string means accepted.
        seen = std::min(seen, sum);
    }
    if (seen >= needed) return {};
    return too_few_counts(needed, "in each projection", seen);
}

std::int64_t flood_count_limit_needed(std::int32_t type, std::int32_t size) {
    if (size <= 0) return 0;
    const std::int64_t side = size;
    if (type < 2) return static_cast<std::int64_t>(kFloodCountsPerPixel) * side;
    const std::int64_t frame = static_cast<std::int64_t>(kFloodCountsPerPixel) * side * side;
    // A tenth more than flood_frame_counts_refusal asks for, rounded up: 101 would give 101 + 11 =
    // 112. The multiwire figure above has no such margin.
    return frame + (frame + 9) / 10;
}

std::string flood_frame_counts_refusal(std::span<const std::int32_t> image, std::int32_t size,
                                       std::int32_t baseline) {
    const std::int64_t pixels = static_cast<std::int64_t>(size) * size;
    const std::int64_t needed = static_cast<std::int64_t>(kFloodCountsPerPixel) * pixels;
    // Guards against an image shorter than the frame; needed still refers to the full frame, so a
    // short image is judged more strictly.
    const std::int64_t n = std::min<std::int64_t>(pixels, static_cast<std::int64_t>(image.size()));
    std::int64_t sum = 0;
    for (std::int64_t i = 0; i < n; ++i) sum += image[uz(i)];
    // The baseline is taken off once per summed pixel: four pixels adding up to 460 over a
    // baseline of 100 leave 60. A sum below the baseline counts as 0, not as a negative number.
    const std::int64_t seen = std::max<std::int64_t>(sum - baseline * n, 0);
    if (seen >= needed) return {};
    return too_few_counts(needed, "in the frame above its baseline", seen);
}

StatusCode FLOOD_COLLECT_PROJECTIONS(std::int32_t mode, std::span<std::int32_t> image,
                                     HeaderOut header, std::span<std::int32_t> table,
                                     float seconds, std::int32_t counts, std::int32_t real_time,
                                     std::int32_t white, TextIn file, std::int32_t x_offset,
                                     std::int32_t y_offset, std::int32_t magnification,
                                     AddStartRoutine routine,
                                     std::span<std::int32_t, kFloodPairEntries> projections) {
    const FloodFileText pj = flood_file_name(file, "._pj");
    const FloodFileText fl = flood_file_name(file, kTableExt);
    if (const StatusCode refused = file_name_refuse_long(fl.view()); refused != 0) return refused;
    // Cleared so that counts of an earlier collection cannot add to this one or help it pass the
    // check below.
    std::fill(projections.begin(), projections.end(), 0);
    StatusCode status =
        collect(mode, image, header, projections, seconds, counts, real_time, white, routine);
    if (status != 0) return status;
    if (BRK_PENDING() == 0) {
        const std::string refusal =
            flood_counts_refusal(projections, system_config().frame_size);
        if (!refusal.empty()) {
            CMD_SHOW_MESSAGE(" ");
            CMD_SET_ERROR(refusal + std::string(kCorrectionKept));
            return -1;
        }
    }

    CMD_SHOW_MESSAGE("Writing projections ...");
    const std::size_t n = uz(kFloodChannels);
    // The end channels of both axes take their neighbour's count: 0 and 16383 for X, 16384 and
    // 32767 for Y. This comes after the count check, which sees the counts as collected, and
    // before the write, so the file and the table built below use the same numbers.
    projections[0] = projections[1];
    projections[n - 1] = projections[n - 2];
    projections[n] = projections[n + 1];
    projections[2 * n - 1] = projections[2 * n - 2];
    std::string full;
    status = flood_write_projection_file(pj.view(), calib_dir(), projections, full);
    if (status != 0) {
        CMD_SET_ERROR(pj.view());
        CMD_SHOW_MESSAGE(" ");
        return status;
    }
    AUDIT_FILE(full);
    // The projection file is already complete at this point; a break only skips the table, and the
    // file stays for a later build.
    if (BRK_PENDING() == 0) {
        FLOOD_BUILD_TABLE(fl.view(), projections, kFloodChannels, system_config().frame_size,
                          flood_distance_channels(system_config().distance_cm), x_offset,
                          y_offset, magnification, table, status);
    }
    CMD_SHOW_MESSAGE(" ");
    return status;
}

// The counts come back in channel order, X then Y, which is the layout FLOOD_BUILD_TABLE takes. In
// files from FLOOD_COLLECT_PROJECTIONS the end channels are already replaced, so that step is not
// repeated here.
StatusCode FLOOD_READ_PROJECTIONS(TextIn file, std::span<std::int32_t, kFloodPairEntries> counts) {
    FloodFileText name;
    FSPEC_DEFAULT_EXT(text_trim(file), "._pj", name.span());
    if (const StatusCode refused = file_name_refuse_long(name.view()); refused != 0) return refused;
    CMD_SHOW_MESSAGE("Reading projections ...");
    std::string detail;
    const StatusCode status = flood_read_projection_file(name.view(), calib_dir(), counts, detail);
    if (status != 0) set_error(detail);
    return status;
}

}  // namespace drav
