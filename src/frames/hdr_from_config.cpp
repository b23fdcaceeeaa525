// The default header of a new frame.
#include "frames/hdr_from_config.h"

#include <array>
#include <span>
#include <string_view>

#include "config/project_info.h"
#include "config/system_config.h"
#include "corrections/correction_state.h"
#include "frames/detector_names.h"
#include "frames/fra_scale.h"
#include "frames/hdr_catalogue.h"
#include "instrument/gc_services.h"
#include "instrument/temperature_settings.h"
#include "shell/app.h"
#include "support/str.h"

namespace drav {

namespace {

void put_text(HeaderOut header, TextIn key, TextIn text, StatusCode& status) {
    HDR_PUT_TEXT(header, key, text, 0, status);
}

// The length of the span is the number of values handed over: one for DISTANC, two for CENTER,
// four for WAVELEN.
void put_reals(HeaderOut header, TextIn key, std::span<const float> values, StatusCode& status) {
    HDR_PUT_NUM(header, key, values, status);
}

// HDR_PUT_NUM takes a span, so the by-value parameter is passed as a one-element span that is
// valid only during the call.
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

// Builds the header in layers: defaults first, then the configuration, the corrections, the
// detector, the temperature and the project. A later write to an item replaces the earlier one.
// status is handed to each call and is not tested in between, so one item's failure does not end
// the sequence here.
void HDR_INIT_FROM_CONFIG(std::int32_t unit, HeaderOut header, TextIn title, StatusCode& status) {
    const SystemConfig& config = system_config();
    const FloodCorrection& flood = flood_correction();
    const ProjectInfo& project = project_info();

    // Has to come first: it writes every item, so run any later it would put defaults back over
    // the values set below.
    HDR_INIT(unit, header, title, status);

    put_text(header, kHdrUser, config.user_name, status);
    put_text(header, kHdrSite, config.site, status);
    put_text(header, kHdrTarget, config.target, status);
    put_reals(header, kHdrSourcek, std::array{config.current_kv}, status);
    put_reals(header, kHdrSourcem, std::array{config.current_ma}, status);
    put_text(header, kHdrFilter, config.monochromator, status);

    put_text(header, kHdrCorrect, flood.name, status);
    put_text(header, kHdrWarpfil, spatial_correction().name, status);

    // Only the first character counts: "Yes" and "y" give 1, anything else, a blank included,
    // gives 0.
    const char flag = config.low_temperature[0];
    put_int(header, kHdrLowtemp, flag == 'Y' || flag == 'y' ? 1 : 0, status);

    // The configured beam row is counted from the opposite edge to the header's, so it is
    // mirrored: with frame_size 1024 and beam_y 500 the row stored is 1023 - 500 = 523.
    put_reals(header, kHdrCenter,
              std::array{config.beam_x, static_cast<float>(config.frame_size - 1) - config.beam_y},
              status);
    put_reals(header, kHdrDistanc, std::array{config.distance_cm}, status);
    put_reals(header, kHdrWavelen,
              std::array{config.wavelength, config.alpha1, config.alpha2, config.beta}, status);

    put_text(header, kHdrLut, config.colour_table, status);
    FixedText<20> program;
    APP_TITLE(program);
    put_text(header, kHdrProgram, program, status);

    // A frame smaller than 1024, such as 512, keeps the NROWS and NCOLS that HDR_INIT gave it.
    if (config.frame_size >= 1024) {
        put_int(header, kHdrNrows, config.frame_size, status);
        put_int(header, kHdrNcols, config.frame_size, status);
    }

    HDR_PUT_NUM(header, kHdrOctmask, std::span<const std::int32_t>(active_octagon().limits),
                status);
    put_reals(header, kHdrZoom,
              std::array{static_cast<float>(flood.x_offset), static_cast<float>(flood.y_offset),
                         static_cast<float>(flood.magnification)},
              status);

    // The multiwire detector first; other detectors rewrite the line.  The
    // values are the pixel scale the frame is collected with.
    const std::array<float, 5> ccdparm{0.0F, 0.0F, 0.0F, 17.0F, 0.0F};
    const DetectorTypeRow& multiwire = detector_type_row(1);
    put_detector(header, multiwire.dettype, multiwire.scale, status);
    put_reals(header, kHdrCcdparm, ccdparm, status);
    // Looks for the fitted detector among the types that have their own text. A type outside that
    // list leaves the multiwire line standing, so DETTYPE is filled either way. CCDPARM is not
    // rewritten here.
    for (const std::int32_t type : kDetectorTypesWithOwnText) {
        if (GC_DETECTOR_TYPE() != type) continue;
        const DetectorTypeRow& row = detector_type_row(type);
        put_detector(header, row.dettype, row.scale, status);
    }

    const TemperatureSettings& temperature = temperature_settings();
    // Without a positive set point nothing is appended, and the LOWTEMP line holds just the 0 or 1
    // written above.
    if (temperature.set_point > 0.0F)
        put_reals(header, kHdrLowtempTemp,
                  std::array{temperature.set_point, temperature.ramp_rate, temperature.hold_time},
                  status);

    put_text(header, kHdrSample, project.crystal_name, status);
    HDR_PUT_TEXT(header, kHdrTitle, project.title, 1, status);
    put_text(header, kHdrChem, project.chemical_formula, status);
    put_text(header, kHdrMorph, project.morphology, status);
    put_text(header, kHdrCcolor, project.colour, status);
    put_text(header, kHdrDnsmet, project.density_method, status);

    // CSIZE packs four values into one text, largest dimension first and density last, for example
    // "0.3|0.2|0.1|1.35". The bar is appended before each piece whether or not that piece has
    // text, so the position of a value tells which one it is.
    FixedText<80> size(project.maximum_dimension);
    for (const auto* piece : {&project.intermediate_dimension, &project.minimum_dimension,
                              &project.measured_density}) {
        STR_APPEND("|", size);
        STR_APPEND(*piece, size);
    }
    put_text(header, kHdrCsize, size, status);
}

}  // namespace drav
