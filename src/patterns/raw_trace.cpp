// The curve in memory and RAW_LIB.
#include "patterns/raw_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "settings/system_config.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "instrument/gc_services.h"
#include "instrument/temperature_settings.h"
#include "shell/app.h"
#include "support/err.h"
#include "support/lnm.h"
#include "support/mth.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/timeutil.h"

namespace drav {

namespace {

// Holds the process-wide curve and fills, completes and describes its RAW file records.
// RAW_FILL_FILE_HEADER clears the curve and writes header items from the frame or from the
// configuration and instrument. RAW_UPDATE_RANGE then turns the derived x range, axis kind and
// wavelengths into range header fields, while RAW_AXIS_KIND goes the opposite way for records read
// from a file; both end by computing the extrema. The pending angle mode is shared state beside
// the curve: RAW_SET_ANGLE_MODE stores it and the next RAW_CONVERT_ANGLES uses it up.
std::unique_ptr<RawTrace> g_trace = std::make_unique<RawTrace>();

// A pending request for the next angle conversion. The default, mode 0 with angle 0, selects the
// full vector conversion in RAW_CONVERT_ANGLES.
struct AngleMode {
    std::int32_t mode = 0;
    float angle = 0.0F;
};
AngleMode g_angle_mode;

// A four-character name prefix and the code it gives.
struct StagePrefix {
    std::string_view prefix;
    std::int32_t code;
};
// Goniometer model prefixes and the stage codes they give: this
// installation's own four-character model prefixes.
constexpr std::array<StagePrefix, 6> kStagePrefixes = {{
    {"KVEX", 16},
    {"DROM", 16},
    {"PLIZ", 16},
    {"ZORV", 17},
    {"NABU", 17},
    {"QUIL", 20},
}};

// The length test comes first so that a text shorter than the prefix fails before a comparison
// over the prefix's length: "KVE" does not match "KVEX".
bool begins_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           STR_COMPARE_NOCASE(text, prefix, static_cast<int>(prefix.size())) == 0;
}

// ---- Frame header items -----------------------------------------------------------------

bool frame_text(TextIn key, int line, std::string& out) {
    FixedText<80> text;
    StatusCode st = 0;
    HDR_GET_TEXT(FrameHeader, key, text.span(), line, st);
    // On failure out keeps its earlier value, so a caller that reuses one string must choose its
    // fallback by the returned flag, never by looking at the string.
    if (st != 0) return false;
    out = text.str();
    return true;
}

// The values are read straight into the caller's array, so callers with a default put it back
// after a failure instead of relying on what the array then holds.
bool frame_reals(TextIn key, std::span<float> values) {
    StatusCode st = 0;
    HDR_GET_NUM(FrameHeader, key, values, st);
    return st == 0;
}

// Reads through a local array so that value changes only when the item was found.
bool frame_int(TextIn key, std::int32_t& value) {
    std::array<std::int32_t, 1> v{};
    StatusCode st = 0;
    HDR_GET_NUM(FrameHeader, key, std::span<std::int32_t>(v), st);
    if (st != 0) return false;
    value = v[0];
    return true;
}

// A real rounded to the nearest integer, 9999 when it does not fit.
std::int32_t nearest(float value) { return round_int_or(value, 2.0e9, kRawUnknown); }

std::string today() {
    FixedText<10> date;
    TIME_DATE_STRING(0, 0, 0, date.span());
    return date.str().substr(0, 8);
}

std::string now() {
    FixedText<10> time;
    TIME_CLOCK_STRING(-1, 0, 0, time.span());
    return time.str().substr(0, 8);
}

std::string program_title() {
    FixedText<20> title;
    APP_TITLE(title.span());
    return title.str();
}

std::string logical(std::string_view name, std::string_view fallback) {
    FixedText<256> value;
    StatusCode st = 0;
    LNM_TRANSLATE(name, value.span(), st);
    return st == 0 ? value.str() : std::string(fallback);
}

std::string trimmed(std::string_view s) { return std::string(text_trim(s)); }

// Text into a file-header field, cut to width, the rest zero.
void put_text(RawFileHeader& h, std::size_t offset, std::size_t width, std::string_view text) {
    h.set_text(offset, width, text_trim(text));
}

// Keeps the curve's wavelengths, the file header and the range header in step. The order of w is
// average, alpha1, alpha2, beta, and the range header takes the average. The ratio is always
// written as 0.5, replacing whatever the header held. RAW_UPDATE_RANGE passes the curve's own
// array as w, so w must not be changed before it has been read.
void set_wavelengths(RawTrace& t, const std::array<float, 4>& w) {
    using namespace raw_file;
    t.wavelengths = w;
    t.file_header.set_f64(kAlphaAverage, w[0]);
    t.file_header.set_f64(kAlpha1, w[1]);
    t.file_header.set_f64(kAlpha2, w[2]);
    t.file_header.set_f64(kBeta, w[3]);
    t.file_header.set_f64(kAlphaRatio, 0.5);
    t.range_header.set_f64(raw_range::kWavelength, w[0]);
}

void fill_common_codes(RawFileHeader& h) {
    h.set_i32(raw_file::kDetectorSystem, 16);
    h.set_i32(raw_file::kReserved592, 0);
    h.set_i32(raw_file::kReserved604, 0);
}

// Each item has its own fallback or keeps its initialised value, so a frame header with missing
// items still gives a complete file header. The caller must have cleared and initialised both
// headers first.
void fill_from_frame(RawTrace& t) {
    using namespace raw_file;
    RawFileHeader& h = t.file_header;
    RawRangeHeader& r = t.range_header;
    const SystemConfig& config = system_config();
    std::string s;

    if (frame_text(kHdrCreated, 0, s)) {
        // The date is taken from characters 0 to 7 and the time from 11 to 18. Padding to 19 keeps
        // substr(11, 8) from throwing on a short text; a text of 8 characters then gives its date
        // and a blank time.
        s.resize(std::max<std::size_t>(s.size(), 19), ' ');
        put_text(h, kDate, kDateSize, s.substr(0, 8));
        put_text(h, kTime, kTimeSize, s.substr(11, 8));
    } else {
        put_text(h, kDate, kDateSize, today());
        put_text(h, kTime, kTimeSize, now());
    }
    put_text(h, kUser, kUserSize, frame_text(kHdrUser, 0, s) ? s : trimmed(config.user_name.view()));
    put_text(h, kSite, kSiteNameSize, frame_text(kHdrSite, 0, s) ? s : logical("TEKO$SITE", "Unknown"));
    put_text(h, kTitle, kTitleSize, frame_text(kHdrSample, 0, s) ? s : "Unknown");
    if (const std::string title(trimmed(hdr_get_title(FrameHeader))); !title.empty())
        put_text(h, kComment, kCommentSize, title);
    // Runs after the title was put into the comment field, because that step replaces the field
    // while this one adds to it. The two lines tried are the one numbered by the count and the
    // next; a missing or empty one is skipped.
    for (int line = hdr_title_lines(FrameHeader); line <= hdr_title_lines(FrameHeader) + 1; ++line)
        if (frame_text(kHdrTitle, line, s) && !s.empty()) RAW_APPEND_COMMENT(t, s);
    h.set_i32(kInstrument, raw_instrument_code(frame_text(kHdrProgram, 0, s) ? s : program_title()));
    h.set_i32(kStage, raw_stage_code(frame_text(kHdrModel, 0, s) ? s : ""));
    fill_common_codes(h);

    std::array<float, 1> distance{7.0F};
    if (!frame_reals(kHdrDistanc, distance)) distance[0] = 7.0F;
    // Converts centimetres to millimetres: the default 7.0 is stored as 70.0.
    h.set_f32(kDistance, distance[0] * 10.0F);
    put_text(h, kAnode, kAnodeSize, frame_text(kHdrTarget, 0, s) ? s : "?");

    std::array<float, 4> w = t.wavelengths;
    // Without the frame item the first three wavelengths come from the configuration. The fourth,
    // beta, stays the curve's own, which works because RAW_CLEAR_HEADER does not reset the
    // wavelengths.
    if (!frame_reals(kHdrWavelen, w)) w = {config.wavelength, config.alpha1, config.alpha2, t.wavelengths[3]};
    set_wavelengths(t, w);

    std::array<float, 1> cumulative{-1.0F};
    if (!frame_reals(kHdrCumulat, cumulative)) cumulative[0] = -1.0F;
    h.set_f32(kExposure, cumulative[0]);

    std::array<float, 4> angles{};
    if (!frame_reals(kHdrAngles, angles)) angles = {};
    std::int32_t axis = 0;
    std::array<float, 1> increment{};
    // Moves the scanned axis from the frame's start to its middle. The axis counts from 1 in the
    // order two-theta, omega, phi, chi: axis 2 with increment 0.3 turns an omega of -12.0 into
    // -11.85. The range test must stay ahead of the indexing, and a negative increment moves the
    // angle down.
    if (frame_int(kHdrAxis, axis) && axis >= 1 && axis <= 4 && frame_reals(kHdrIncreme, increment))
        angles[static_cast<std::size_t>(axis - 1)] += increment[0] / 2.0F;
    r.set_f64(raw_range::kTwoThetaStart, angles[0]);
    raw_set_sample_starts(r, angles[1], angles[2], angles[3]);

    std::array<float, 4> start{}, end{};
    // Both ends are needed, since the stored value is their midpoint: 10 and 14 give 12. If either
    // is missing, the four fields keep their initial values.
    if (frame_reals(kHdrAxes2, start) && frame_reals(kHdrEnding2, end)) {
        const std::array<std::size_t, 4> fields{raw_range::kXStart, raw_range::kYStart,
                                                raw_range::kZStart, raw_range::kAuxStart};
        for (std::size_t i = 0; i < 4; ++i) r.set_f64(fields[i], (start[i] + end[i]) / 2.0F);
    }

    const std::string detector = frame_text(kHdrDettype, 0, s) ? s : "Multiwire";
    // The longer prefix must be tested first, because a "CCD-PXL-2K" name also begins with
    // "CCD-PXL" and would otherwise get 18. The "Multiwire" fallback matches neither and gives
    // 9999.
    r.set_i32(raw_range::kDetectorCode, begins_nocase(detector, "CCD-PXL-2K") ? 19
                                        : begins_nocase(detector, "CCD-PXL")  ? 18
                                                                              : kRawUnknown);
    std::array<float, 1> elapsed{1.0F};
    if (!frame_reals(kHdrElapsda, elapsed)) elapsed[0] = 1.0F;
    r.set_f32(raw_range::kStepTime, elapsed[0]);
    std::int32_t rotate = 0;
    if (frame_int(kHdrRotate, rotate) && rotate != 0) r.set_f32(raw_range::kSampleRotation, -1.0F);
    std::array<float, 3> temperature{};
    if (frame_reals(kHdrLowtempTemp, temperature)) {
        r.set_f32(raw_range::kTemperature, temperature[0]);
        // The rate is divided by 60 on its way into the header, as in fill_from_config: 120 is
        // stored as 2.0.
        r.set_f32(raw_range::kTemperatureRate, temperature[1] / 60.0F);
        r.set_f32(raw_range::kTemperatureHold, temperature[2]);
    }
    for (const auto& [key, field] : {std::pair{kHdrSourcek, raw_range::kVoltage},
                                     std::pair{kHdrSourcem, raw_range::kCurrent}}) {
        std::array<float, 1> v{};
        // A missing value and one that rounds to zero both end as 9999: 0.4 gives 9999, 39.6 gives
        // 40. The configuration path differs, as it stores a rounded zero as 0.
        const std::int32_t value = frame_reals(key, v) ? nearest(v[0]) : 0;
        r.set_i32(field, value == 0 ? kRawUnknown : value);
    }
}

// Used when no frame is wanted or the frame memory is invalid. The goniometer angles are read from
// the instrument at the time of the call, so the header describes its present position.
void fill_from_config(RawTrace& t) {
    using namespace raw_file;
    RawFileHeader& h = t.file_header;
    RawRangeHeader& r = t.range_header;
    const SystemConfig& config = system_config();

    put_text(h, kDate, kDateSize, today());
    put_text(h, kTime, kTimeSize, now());
    put_text(h, kUser, kUserSize, config.user_name.view());
    put_text(h, kSite, kSiteNameSize, logical("TEKO$SITE", "Unknown"));
    put_text(h, kTitle, kTitleSize, "raw spectra");
    h.set_i32(kInstrument, raw_instrument_code(program_title()));
    h.set_i32(kStage, raw_stage_code(logical("TEKO$ADMODEL", "Unknown")));
    fill_common_codes(h);
    h.set_f32(kDistance, config.distance_cm * 10.0F);
    put_text(h, kAnode, kAnodeSize, config.target.view());
    set_wavelengths(t, {config.wavelength, config.alpha1, config.alpha2, t.wavelengths[3]});

    GcVector positions{};
    StatusCode st = 0;
    GC_READ_ANGLES(positions, st);
    // After a failed read all positions are set to zero, so that a partly filled vector cannot
    // reach the header.
    if (st != 0) positions = {};
    // Pairs with positions by index: entry i names the field that receives positions[i].
    // Reordering this list would store angles under the wrong axis.
    const std::array<std::size_t, 8> fields{raw_range::kTwoThetaStart, raw_range::kThetaStart,
                                            raw_range::kPhiStart,      raw_range::kChiStart,
                                            raw_range::kXStart,        raw_range::kYStart,
                                            raw_range::kZStart,        raw_range::kAuxStart};
    for (std::size_t i = 0; i < fields.size(); ++i) r.set_f64(fields[i], positions[i]);
    r.set_i32(raw_range::kDetectorCode, 17);

    const TemperatureSettings& temperature = temperature_settings();
    // Without a set point above zero the three temperature fields keep what raw_init_range_header
    // gave them.
    if (temperature.set_point > 0.0F) {
        r.set_f32(raw_range::kTemperature, temperature.set_point);
        r.set_f32(raw_range::kTemperatureRate, temperature.ramp_rate / 60.0F);
        r.set_f32(raw_range::kTemperatureHold, temperature.hold_time);
    }
    r.set_i32(raw_range::kVoltage, nearest(config.current_kv));
    r.set_i32(raw_range::kCurrent, nearest(config.current_ma));
}

// Minimum, maximum and the x of the first maximum of the first n values.
void extrema(const std::array<float, kRawMaxPoints>& values, std::int32_t n, float x_start,
             float x_step, float& minimum, float& maximum, float* x_of_max) {
    // With no values the outputs stay as they were, so the caller's earlier extrema survive.
    if (n <= 0) return;
    minimum = maximum = values[0];
    if (x_of_max != nullptr) *x_of_max = x_start;
    for (std::int32_t i = 1; i < n; ++i) {
        const float v = values[static_cast<std::size_t>(i)];
        // The strict comparison keeps the first of equal maxima: values 3, 7, 7 with start 10 and
        // step 0.5 give x 10.5, not 11.
        if (v > maximum) {
            maximum = v;
            if (x_of_max != nullptr) *x_of_max = x_start + static_cast<float>(i) * x_step;
        }
        if (v < minimum) minimum = v;
    }
}

void curve_extrema(RawTrace& t, std::int32_t n) { raw_curve_extrema(t, n); }

// The conversion of mode 0, with the trace words of its caller.
void convert(std::string_view name, float two_theta, float gamma, float& omega, float& phi,
             float& chi) {
    // Decided once, so that an "in" line is always followed by its "out" line even if the level
    // were to change between them.
    const bool traced = DBG_LEVEL() >= 1;
    char line[160];
    if (traced) {
        std::snprintf(line, sizeof line, "%s in: %12.5f%12.5f%12.5f%12.5f%12.5f",
                      std::string(name).c_str(), two_theta, gamma, omega, phi, chi);
        ERR_CONSOLE_LINE(line);
    }
    // The inputs are copied before omega, phi and chi are overwritten, since those references
    // carry both the old and the new angles. The work is done in double and narrowed at the end.
    const double tt = two_theta, g = gamma, om = omega, ph = phi, ch = chi;
    // u is half the difference between the diffracted and incident unit vectors, so its length is
    // the sine of theta. For two-theta 60 and gamma 90 it is (-0.25, -0.433, 0), of length 0.5.
    const double u1 = (MTH_COSD_DBL(tt) - 1.0) / 2.0;
    const double u2 = -MTH_SIND_DBL(g) * MTH_SIND_DBL(tt) / 2.0;
    const double u3 = -MTH_COSD_DBL(g) * MTH_SIND_DBL(tt) / 2.0;
    // Three rotations carry u into the sample's axes: back by omega about the third axis, then by
    // chi about the first, then by phi about the third. The order matters because rotations about
    // different axes do not commute. The result is (x3, y3, z2).
    const double x1 = u1 * MTH_COSD_DBL(om) + u2 * MTH_SIND_DBL(om);
    const double y1 = -u1 * MTH_SIND_DBL(om) + u2 * MTH_COSD_DBL(om);
    const double y2 = y1 * MTH_COSD_DBL(ch) - u3 * MTH_SIND_DBL(ch);
    const double z2 = y1 * MTH_SIND_DBL(ch) + u3 * MTH_COSD_DBL(ch);
    const double x3 = x1 * MTH_COSD_DBL(ph) - y2 * MTH_SIND_DBL(ph);
    const double y3 = x1 * MTH_SIND_DBL(ph) + y2 * MTH_COSD_DBL(ph);
    // Finds the phi and chi that describe the same direction once omega equals theta. Continuing
    // the example with omega 30 and phi and chi 0, the vector is (-0.433, -0.25, 0), which gives
    // phi 120 and chi 0. The second argument for chi is the length of the vector's x-y part and so
    // not negative, which keeps chi within -90 to 90.
    const double new_phi = MTH_ATAN2D_DBL(-x3, y3);
    const double new_chi =
        MTH_ATAN2D_DBL(z2, y3 * MTH_COSD_DBL(new_phi) - x3 * MTH_SIND_DBL(new_phi));
    omega = two_theta / 2.0F;
    phi = static_cast<float>(new_phi);
    chi = static_cast<float>(new_chi);
    if (traced) {
        std::snprintf(line, sizeof line, "%s out: %12.5f%12.5f%12.5f", std::string(name).c_str(),
                      omega, phi, chi);
        ERR_CONSOLE_LINE(line);
    }
}

// Indexed by status code minus 1, so the order is part of the meaning: code 4 is "Requested range
// not found". A new text belongs at the end.
constexpr std::array<std::string_view, 5> kRawTexts = {
    "No RAW file in memory",
    "Invalid RAW file format",
    "Existing file is not in requested RAW file format",
    "Requested range not found",
    "Incompatible RAW file headers",
};

}  // namespace

RawTrace& raw_trace() { return *g_trace; }

std::string raw_trace_not_plotted(std::string_view plot_with) {
    if ((raw_trace().present & 1) == 0) return "No curve in memory";
    return "No curve plotted: " + std::string(plot_with) + " plots the curve in memory first";
}

// Assigns into the existing object, so references obtained from raw_trace() stay valid. The
// counter behind serial is not reset, so the next curve begun still gets a number not used before.
void raw_trace_reset() {
    *g_trace = RawTrace{};
    g_angle_mode = AngleMode{};
}

std::int32_t raw_stage_code(TextIn model) {
    for (const StagePrefix& p : kStagePrefixes)
        if (begins_nocase(model, p.prefix)) return p.code;
    return kRawUnknown;
}

std::int32_t raw_instrument_code(TextIn program) {
    static constexpr std::array<StagePrefix, 4> kPrograms = {{
        {"MOLV", 4}, {"ROSK", 4}, {"DRAV", 5}, {"PELK", 6}}};
    for (const StagePrefix& p : kPrograms)
        if (begins_nocase(program, p.prefix)) return p.code;
    return kRawUnknown;
}

void RAW_FILL_FILE_HEADER(bool use_frame) { RAW_FILL_FILE_HEADER(raw_trace(), use_frame); }

// The order is fixed: clearing comes first, initialising sets the defaults, and the fill
// overwrites those it has values for. The presence flag is 0 afterwards, so the producer must set
// it before RAW_UPDATE_RANGE, which otherwise stops early.
void RAW_FILL_FILE_HEADER(RawTrace& trace, bool use_frame) {
    RAW_CLEAR_HEADER(trace);
    raw_init_file_header(trace.file_header);
    raw_init_range_header(trace.range_header);
    if (use_frame && frame_memory().frame_invalid == 0) {
        fill_from_frame(trace);
    } else {
        fill_from_config(trace);
    }
}

void RAW_UPDATE_RANGE() { RAW_UPDATE_RANGE(raw_trace()); }

void RAW_UPDATE_RANGE(RawTrace& t) {
    using namespace raw_range;
    RawRangeHeader& r = t.range_header;
    ++t.revision;
    // Done before the presence test, so any earlier integration record is switched off even
    // without a curve. This is why RAW_SET_INTEGRATION_RECORD has to come later.
    r.set_i32(kSupplementLength, 0);
    if ((t.present & 1) == 0) return;

    std::int32_t points = 0;
    const double span = static_cast<double>(t.x_end) - t.x_start;
    // A zero step or a quotient that is not finite leaves the count at 0, so neither reaches the
    // conversion to an integer.
    if (t.x_step != 0.0F && std::isfinite(span / t.x_step)) {
        // Both ends are points, hence the added 1: 10 to 20 in steps of 0.02 gives 501. Rounding
        // absorbs the error of the single-precision step. An end that lies against the step's
        // direction gives a count clamped to 0, and clamping before the cast avoids an integer
        // overflow.
        const double n = std::nearbyint(span / t.x_step) + 1.0;
        points = static_cast<std::int32_t>(std::clamp(n, 0.0, static_cast<double>(kRawMaxPoints)));
    }
    r.set_i32(kPointCount, points);
    std::int32_t scan_type = 0;
    // The scan type also decides which header field holds the x start, so both are written
    // together. An axis kind without a scan type leaves both untouched.
    if (raw_scan_type_of_kind(t.axis_kind, scan_type)) {
        r.set_i32(kScanType, scan_type);
        r.set_f64(raw_x_start_offset(scan_type), t.x_start);
    }
    r.set_f64(kStep, t.x_step);
    set_wavelengths(t, t.wavelengths);
    curve_extrema(t, points);
}

void RAW_SET_SOURCE_TEXT(TextIn text) { RAW_SET_SOURCE_TEXT(raw_trace(), text); }

void RAW_SET_SOURCE_TEXT(RawTrace& t, TextIn text) {
    // Returns before put_text, which would otherwise replace the present source with zero bytes.
    if (text_trim(text).empty()) return;
    put_text(t.file_header, raw_file::kSource, raw_file::kSourceSize, text);
}

void RAW_SET_INTEGRATION_RECORD(float limit1, float limit2, float limit3, float limit4,
                                std::int32_t method, const std::array<float, 4>& extra) {
    RAW_SET_INTEGRATION_RECORD(raw_trace(), limit1, limit2, limit3, limit4, method, extra);
}

void RAW_SET_INTEGRATION_RECORD(RawTrace& t, float limit1, float limit2, float limit3,
                                float limit4, std::int32_t method,
                                const std::array<float, 4>& extra) {
    using namespace raw_supp;
    RawSupplementRecord& s = t.supplement;
    // Cleared first so that nothing of an earlier integration stays in bytes that are not set
    // below.
    s.clear();
    s.set_i32(kType, kRecordType);
    s.set_i32(kLength, static_cast<std::int32_t>(RawSupplementRecord::kSize));
    s.set_f32(kLimit1, limit1);
    s.set_f32(kLimit2, limit2);
    s.set_f32(kLimit3, limit3);
    s.set_f32(kLimit4, limit4);
    s.set_i32(kMethod, method);
    const std::string title = program_title();
    // Cut to one less than the field, so that at least one zero byte ends the name.
    s.set_text(kProgram, kProgramSize, std::string_view(title).substr(0, std::min<std::size_t>(title.size(), kProgramSize - 1)));
    for (std::size_t i = 0; i < 4; ++i) s.set_f32(kExtra + 4 * i, extra[i]);
    // The length in the range header announces the record, so it is set together with the record's
    // contents.
    t.range_header.set_i32(raw_range::kSupplementLength,
                           static_cast<std::int32_t>(RawSupplementRecord::kSize));
}

void toR8(float two_theta, float gamma, float& omega, float& phi, float& chi) {
    convert("toR8", two_theta, gamma, omega, phi, chi);
}

void toK7200(float two_theta, float gamma, float& omega, float& phi, float& chi) {
    convert("toK7200", two_theta, gamma, omega, phi, chi);
}

// Each call replaces the pending mode, so an invalid mode or a zero angle also cancels a request
// made earlier.
void RAW_SET_ANGLE_MODE(float angle, std::int32_t mode) {
    g_angle_mode = (angle != 0.0F && (mode == 1 || mode == 2)) ? AngleMode{mode, angle} : AngleMode{};
}

void raw_set_sample_starts(RawRangeHeader& r, float omega, float phi, float chi) {
    r.set_f64(raw_range::kThetaStart, omega);
    r.set_f64(raw_range::kPhiStart, phi);
    r.set_f64(raw_range::kChiStart, chi);
}

void RAW_CONVERT_ANGLES(float two_theta, float gamma, float& omega, float& phi, float& chi) {
    const AngleMode m = g_angle_mode;
    // Reset before any branch, so the early return of mode 1 also uses up the request and a later
    // conversion cannot inherit it.
    g_angle_mode = AngleMode{};
    if (m.mode == 1) {
        omega = two_theta / 2.0F;
        // Uses the new omega, which must therefore be set first, and reads phi before it is
        // zeroed. With two-theta 40, phi 50, chi 0 and angle 10, omega is 20, chi is 30 + 5 = 35
        // and phi becomes 0.
        if (chi == 0.0F) {
            chi = (phi - omega) + m.angle / 2.0F;
            phi = 0.0F;
        } else {
            // The side of the detector decides the formula. With omega 20 and angle 10, gamma 90
            // gives 180 - 20 - 5 = 155, while gamma 270 gives 20 - 5 = 15. Gamma of exactly 0 or
            // 180 takes the second form.
            chi = (gamma > 0.0F && gamma < 180.0F) ? 180.0F - omega - m.angle / 2.0F
                                                   : omega - m.angle / 2.0F;
            phi = 360.0F - phi;
        }
        return;
    }
    // Mode 2 sets only omega here and keeps the given phi and chi; mode 0 recomputes all three.
    // Both then go through the final change of phi and chi.
    if (m.mode == 2) {
        omega = two_theta / 2.0F;
    } else {
        toR8(two_theta, gamma, omega, phi, chi);
    }
    // Phi is reversed and chi is measured from 90: phi 120 and chi 0 become 240 and 90. Nothing is
    // wrapped, so phi 0 becomes 360.
    phi = 360.0F - phi;
    chi = 90.0F - chi;
}

void RAW_APPEND_COMMENT(TextIn text) { RAW_APPEND_COMMENT(raw_trace(), text); }

void RAW_APPEND_COMMENT(RawTrace& t, TextIn text) {
    using namespace raw_file;
    const std::string_view add = text_trim(text);
    if (add.empty()) return;
    std::string comment = trimmed(t.file_header.text(kComment, kCommentSize));
    if (comment.empty()) {
        comment = add;
    } else {
        // Joins the texts as sentences: "First" and "second" become "First. second", and no second
        // full stop follows one already there. The size tests skip the separators once the field
        // is full; the final set_text cuts what does not fit.
        if (comment.size() < kCommentSize && comment.back() != '.') comment += '.';
        if (comment.size() < kCommentSize) comment += ' ';
        comment += add;
    }
    t.file_header.set_text(kComment, kCommentSize, comment);
}

StatusCode RAW_CLEAR_HEADER() { return RAW_CLEAR_HEADER(raw_trace()); }

StatusCode RAW_CLEAR_HEADER(RawTrace& t) {
    // One counter serves every RawTrace object, so curves held in different objects also get
    // different serials. The first curve begun gets 1, which leaves 0 for an object never cleared.
    static std::uint64_t curves_begun = 0;
    ++t.revision;
    t.serial = ++curves_begun;
    t.present = 0;
    t.file_header.clear();
    t.range_header.clear();
    t.supplement.clear();
    t.intensities.fill(0.0F);
    t.y_min = t.y_max = 0.0F;
    t.companion_present = 0;
    t.companion.fill(0.0F);
    t.companion_min = t.companion_max = 0.0F;
    return 0;
}

bool raw_x_in_pixels(std::int32_t axis_kind) {
    return axis_kind == kRawKindStrip || axis_kind == kRawKindRows || axis_kind == kRawKindColumns;
}

std::string_view raw_x_unit(std::int32_t axis_kind) {
    return raw_x_in_pixels(axis_kind) ? "Pixels" : "Degrees";
}

RawXLimits raw_x_limits(const RawTrace& t) {
    if (!raw_x_in_pixels(t.axis_kind)) return RawXLimits{};
    // Sorted first, because a negative step puts x_start above x_end. An x range of -2.5 to 300
    // gives the limits -3 and 16384.
    const float first = std::min(t.x_start, t.x_end), last = std::max(t.x_start, t.x_end);
    return RawXLimits{std::min(0.0F, std::floor(first)),
                      std::max(static_cast<float>(kRawMaxPoints), std::ceil(last))};
}

void RAW_AXIS_KIND() { RAW_AXIS_KIND(raw_trace()); }

// The inverse of RAW_UPDATE_RANGE: here the headers are the source and the derived values are
// overwritten.
void RAW_AXIS_KIND(RawTrace& t) {
    using namespace raw_range;
    const RawRangeHeader& r = t.range_header;
    ++t.revision;
    const std::int32_t points = r.i32(kPointCount);
    // A positive point count is what makes the records a curve; -1 has the lowest bit set, which
    // the presence tests look at. A count of zero leaves the flag as it was.
    if (points > 0) t.present = -1;
    if ((t.present & 1) == 0) return;
    const std::int32_t scan_type = r.i32(kScanType);
    t.axis_kind = raw_kind_of_scan_type(scan_type);
    t.x_start = static_cast<float>(r.f64(raw_x_start_offset(scan_type)));
    t.x_step = static_cast<float>(r.f64(kStep));
    // There is one step fewer than there are points: start 10, step 0.02 and 501 points end at 20.
    t.x_end = t.x_start + static_cast<float>(points - 1) * t.x_step;
    const RawFileHeader& h = t.file_header;
    t.wavelengths = {static_cast<float>(h.f64(raw_file::kAlphaAverage)),
                     static_cast<float>(h.f64(raw_file::kAlpha1)),
                     static_cast<float>(h.f64(raw_file::kAlpha2)),
                     static_cast<float>(h.f64(raw_file::kBeta))};
    curve_extrema(t, points);
}

void RAW_SET_TITLE(TextIn text) { RAW_SET_TITLE(raw_trace(), text); }

void RAW_SET_TITLE(RawTrace& t, TextIn text) {
    // At most 59 characters of its ASCII form, so that a zero byte ends it.
    t.file_header.zero(raw_file::kTitle, raw_file::kTitleSize);
    put_text(t.file_header, raw_file::kTitle, raw_file::kTitleSize - 1, text);
}

void RAW_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status == 0) return;
    int code = 0;
    int facility = 0;
    ERR_DECODE(status, 0, code, facility);
    if (facility != kFacRaw) {
        text_blank(text);
        return;
    }
    if (code >= 1 && code <= static_cast<int>(kRawTexts.size())) {
        text_set(text, kRawTexts[static_cast<std::size_t>(code - 1)]);
        return;
    }
    char buf[40];
    // The longest possible result, 15 characters of text and an 11-character negative number, fits
    // the buffer, so n is the true length of the text.
    const int n = std::snprintf(buf, sizeof buf, "RAW_LIB error #%10d", code);
    text_set(text, std::string_view(buf, static_cast<std::size_t>(n)));
}

void raw_curve_extrema(RawTrace& t, std::int32_t n) {
    // Keeps the scan inside both arrays, which have the same size. At 0 the earlier minimum,
    // maximum and x of the maximum remain.
    n = std::clamp(n, 0, kRawMaxPoints);
    extrema(t.intensities, n, t.x_start, t.x_step, t.y_min, t.y_max, &t.x_of_max);
    if ((t.companion_present & 1) != 0)
        extrema(t.companion, n, t.x_start, t.x_step, t.companion_min, t.companion_max, nullptr);
}

}  // namespace drav
