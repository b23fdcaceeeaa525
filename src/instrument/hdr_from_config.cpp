// The default header of a new frame.
#include "instrument/hdr_from_config.h"

#include <array>
#include <span>
#include <string_view>

#include "settings/project_info.h"
#include "settings/system_config.h"
#include "settings/correction_state.h"
#include "corrections/flood_build.h"
#include "corrections/flood_files.h"
#include "frames/detector_names.h"
#include "frames/fra_scale.h"
#include "frames/hdr_catalogue.h"
#include "instrument/gc_services.h"
#include "instrument/temperature_settings.h"
#include "shell/app.h"
#include "support/str.h"

namespace drav {

namespace {

// Serves both as the value compared with GC_DETECTOR_TYPE() and as the key of detector_type_row,
// so it must fit both.
constexpr std::int32_t kMultiwireType = 1;

// Writes at line index 0 of the key; the project title needs a later line and so calls
// HDR_PUT_TEXT directly.
void put_text(HeaderOut header, TextIn key, TextIn text, StatusCode& status) {
    HDR_PUT_TEXT(header, key, text, 0, status);
}

// The span only views the caller's values. Callers pass temporary arrays, which live until the end
// of the calling statement and no longer.
void put_reals(HeaderOut header, TextIn key, std::span<const float> values, StatusCode& status) {
    HDR_PUT_NUM(header, key, values, status);
}

void put_int(HeaderOut header, TextIn key, std::int32_t value, StatusCode& status) {
    HDR_PUT_NUM(header, key, std::span<const std::int32_t>(&value, 1), status);
}

// The DETTYPE line: the detector's name, then its CMTOGRID and PIXPERCM.
void put_detector(HeaderOut header, TextIn name, const FraPixelScale& scale, StatusCode& status) {
    put_text(header, kHdrDettype, name, status);
    put_reals(header, kHdrDettypeCmtogrid, std::array{scale.cmtogrid}, status);
    put_reals(header, kHdrDettypePixpercm, std::array{scale.pixpercm}, status);
}

}  // namespace

// HDR_INIT comes first and the configured values are then put over the header it set up. The one
// status goes through every call and is not tested in between, so a failed put does not stop the
// later ones. The settings are only read; adjusted values are kept in locals.
void HDR_INIT_FROM_CONFIG(std::int32_t unit, HeaderOut header, TextIn title, StatusCode& status) {
    const SystemConfig& config = system_config();
    const FloodCorrection& flood = flood_correction();
    const ProjectInfo& project = project_info();

    HDR_INIT(unit, header, title, status);

    put_text(header, kHdrUser, config.user_name, status);
    put_text(header, kHdrSite, config.site, status);
    put_text(header, kHdrTarget, config.target, status);
    put_reals(header, kHdrSourcek, std::array{config.current_kv}, status);
    put_reals(header, kHdrSourcem, std::array{config.current_ma}, status);
    put_text(header, kHdrFilter, config.monochromator, status);

    put_text(header, kHdrCorrect, correction_stored_name(flood.name, kCorrectionHeaderText), status);
    put_text(header, kHdrWarpfil,
             correction_stored_name(spatial_correction().name, kCorrectionHeaderText), status);

    // Only the first character counts: "Yes" and "y" give 1, anything else, a blank included,
    // gives 0.
    const char flag = config.low_temperature[0];
    put_int(header, kHdrLowtemp, flag == 'Y' || flag == 'y' ? 1 : 0, status);

    // A multiwire table whose window is not the whole detector maps it into
    // the frame at another scale: the centre and the pixel scale describe
    // the frame collected through it.
    float beam_x = config.beam_x;
    float beam_y = config.beam_y;
    float zoom = 1.0F;
    // Magnification 1 with both offsets 0 is the whole detector, so the beam centre stays as
    // configured and zoom stays 1.0.
    const bool windowed = GC_DETECTOR_TYPE() == kMultiwireType &&
                          (flood.magnification != 1 || flood.x_offset != 0 || flood.y_offset != 0);
    if (windowed) {
        // The last argument differs between the two axes, so wx and wy are not interchangeable
        // even with equal offsets.
        const FloodWindow wx = flood_window(kFloodChannels, flood.x_offset, flood.magnification, false);
        const FloodWindow wy = flood_window(kFloodChannels, flood.y_offset, flood.magnification, true);
        beam_x = static_cast<float>(flood_window_place(beam_x, config.frame_size, kFloodChannels, wx));
        beam_y = static_cast<float>(flood_window_place(beam_y, config.frame_size, kFloodChannels, wy));
        // The casts come before the division to keep the fraction. A window half as wide as
        // kFloodChannels gives zoom 2.0; the x width stands for both axes.
        zoom = static_cast<float>(kFloodChannels) / static_cast<float>(wx.width);
    }
    // The y coordinate is counted from the opposite edge, after any window mapping: with
    // frame_size 512, a beam_y of 200 is written as 311.
    put_reals(header, kHdrCenter,
              std::array{beam_x, static_cast<float>(config.frame_size - 1) - beam_y}, status);
    put_reals(header, kHdrDistanc, std::array{config.distance_cm}, status);
    put_reals(header, kHdrWavelen,
              std::array{config.wavelength, config.alpha1, config.alpha2, config.beta}, status);

    put_text(header, kHdrLut, config.colour_table, status);
    FixedText<20> program;
    APP_TITLE(program);
    put_text(header, kHdrProgram, program, status);

    // Smaller frames leave both keys as HDR_INIT set them. Frames are square, so one size serves
    // rows and columns.
    if (config.frame_size >= 1024) {
        put_int(header, kHdrNrows, config.frame_size, status);
        put_int(header, kHdrNcols, config.frame_size, status);
    }

    HDR_PUT_NUM(header, kHdrOctmask, std::span<const std::int32_t>(active_octagon().limits),
                status);
    // Written for every detector type, windowed or not, in the order x offset, y offset,
    // magnification.
    put_reals(header, kHdrZoom,
              std::array{static_cast<float>(flood.x_offset), static_cast<float>(flood.y_offset),
                         static_cast<float>(flood.magnification)},
              status);

    // The multiwire detector first; other detectors rewrite the line.  The
    // values are the pixel scale the frame is collected with.
    const std::array<float, 5> ccdparm{0.0F, 0.0F, 0.0F, 17.0F, 0.0F};
    const DetectorTypeRow& multiwire = detector_type_row(kMultiwireType);
    // A copy, so that scaling by zoom leaves the shared table row unchanged. Only pixpercm is
    // scaled: zoom 2.0 doubles it, while cmtogrid stays.
    FraPixelScale multiwire_scale = multiwire.scale;
    multiwire_scale.pixpercm *= zoom;
    put_detector(header, multiwire.dettype, multiwire_scale, status);
    put_reals(header, kHdrCcdparm, ccdparm, status);
    // Must run after the multiwire put, because it overwrites the same three keys with the row's
    // unscaled values. A type not in this list keeps the multiwire text; CCDPARM is not rewritten
    // for any type.
    for (const std::int32_t type : kDetectorTypesWithOwnText) {
        if (GC_DETECTOR_TYPE() != type) continue;
        const DetectorTypeRow& row = detector_type_row(type);
        put_detector(header, row.dettype, row.scale, status);
    }

    const TemperatureSettings& temperature = temperature_settings();
    // A set point of zero or below writes nothing here. This test is independent of the
    // low-temperature flag put earlier.
    if (temperature.set_point > 0.0F)
        put_reals(header, kHdrLowtempTemp,
                  std::array{temperature.set_point, temperature.ramp_rate, temperature.hold_time},
                  status);

    put_text(header, kHdrSample, project.crystal_name, status);
    // The project's title on the line after the frame's title (line 1 unless
    // the title goes on over further lines).
    if (const int after = hdr_title_lines(header); after < 8)
        HDR_PUT_TEXT(header, kHdrTitle, project.title, after, status);
    put_text(header, kHdrChem, project.chemical_formula, status);
    put_text(header, kHdrMorph, project.morphology, status);
    put_text(header, kHdrCcolor, project.colour, status);
    put_text(header, kHdrDnsmet, project.density_method, status);

    // Builds maximum, intermediate and minimum dimension, then density, in that fixed order.
    FixedText<80> size(project.maximum_dimension);
    for (const auto* piece : {&project.intermediate_dimension, &project.minimum_dimension,
                              &project.measured_density}) {
        // The separator is added even before an empty piece, so three are always appended and each
        // value keeps its place.
        STR_APPEND("|", size);
        STR_APPEND(*piece, size);
    }
    put_text(header, kHdrCsize, size, status);
}

}  // namespace drav
