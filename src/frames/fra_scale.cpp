// The pixel scale and the geometry of the frame in memory.
#include "frames/fra_scale.h"

#include <cmath>
#include <string_view>

#include "settings/system_config.h"
#include "frames/detector_names.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "support/err.h"
#include "support/mth.h"
#include "support/str.h"
#include "ui/errtext.h"

namespace drav {

namespace {

// Converts between centimetres and pixels with one process-wide scale, and derives beam centre,
// distance, wavelength, matrix and detector offsets from the header in memory. The scale and the
// requested size are read when FRA_GET_GEOMETRY runs, so both must be set before it; results
// already handed out do not follow later changes. The unwarped check reads the same header but
// touches neither record.
FraPixelScale g_scale;
FraGeometryState g_geometry;

}  // namespace

// ---- Pixel scale ------------------------------------------------------------------

FraPixelScale& fra_pixel_scale() { return g_scale; }

// Exact inverse of FRA_DIST_TO_PIXELS apart from rounding: with 47.5 and 2.0, 10 cm gives (10 + 2)
// x 47.5 = 570 pixels, and 570 / 47.5 - 2 gives 10 again.
float FRA_PIXELS_TO_DIST(float pixels) { return pixels / g_scale.pixpercm - g_scale.cmtogrid; }
float FRA_DIST_TO_PIXELS(float cm) { return (cm + g_scale.cmtogrid) * g_scale.pixpercm; }
float FRA_CM_TO_PIXELS(float cm) { return cm * g_scale.pixpercm; }
float FRA_PIXELS_TO_CM(float pixels) { return pixels / g_scale.pixpercm; }

float FRA_SET_PIXEL_SCALE(float pixpercm, float cmtogrid) {
    g_scale.pixpercm = pixpercm;
    g_scale.cmtogrid = cmtogrid;
    return 0.0F;
}

float FRA_GET_PIXEL_SCALE(float& pixpercm, float& cmtogrid) {
    pixpercm = g_scale.pixpercm;
    cmtogrid = g_scale.cmtogrid;
    return g_scale.pixpercm;
}

float FRA_SET_SCALE_FROM_DETECTOR() {
    g_scale = FraPixelScale{};
    g_scale = fra_scale_of_detector(fra_detector_type_seam());
    return 0.0F;
}

// ---- Geometry ---------------------------------------------------------------------

FraGeometryState& fra_geometry_state() { return g_geometry; }

void FRA_SET_GEOMETRY_SOURCE(std::int32_t flag) { g_geometry.source = flag; }
void FRA_SET_GEOMETRY_SIZE(std::int32_t size) { g_geometry.requested = size; }

// The two values can be of different age: requested is the latest one set, size the one left by
// the last FRA_GET_GEOMETRY, or 512 before the first.
void FRA_GET_GEOMETRY_SIZE(std::int32_t& requested, std::int32_t& size) {
    requested = g_geometry.requested;
    size = g_geometry.size;
}

void FRA_GET_GEOMETRY(std::int32_t& source, float& centre_x, float& centre_y, float& distance,
                      float& wavelength, std::array<float, 9>& matrix,
                      std::array<float, 6>& detector, StatusCode& status) {
    const SystemConfig& config = system_config();
    const HeaderIn header(FrameHeader);
    detector.fill(0.0F);

    std::array<float, 2> centre{};
    // Kept apart from the later statuses because the fallback centre needs S, which is known only
    // once NCOLS has been read.
    StatusCode centre_status = 0;
    HDR_GET_NUM(header, kHdrCenter, std::span<float>(centre), centre_status);

    float dist = 0.0F;
    StatusCode s = 0;
    HDR_GET_NUM(header, kHdrDistanc, std::span<float>(&dist, 1), s);
    // Written as a negated comparison so that a NaN distance also takes the configured value.
    if (s != 0 || !(dist > 0.0F)) dist = config.distance_cm;

    std::array<float, 3> wave{};
    HDR_GET_NUM(header, kHdrWavelen3, std::span<float>(wave), s);
    const float lambda = s == 0 ? wave[0] : config.wavelength;

    std::int32_t ncols = 0;
    HDR_GET_NUM(header, kHdrNcols, std::span<std::int32_t>(&ncols, 1), s);
    const std::int32_t S = s == 0 ? ncols : config.frame_size;
    g_geometry.size = S;

    // Without a CENTER the configured centre stands in; its row counts from
    // the other edge, as a new frame's header turns it.
    if (centre_status != 0) {
        centre[0] = config.beam_x;
        // This turn and the one below cancel: with S = 512 and beam_y = 200, the row becomes 311,
        // then 200 again.
        centre[1] = static_cast<float>(S - 1) - config.beam_y;
    }
    const float row = static_cast<float>(S - 1) - centre[1];
    StatusCode map_status = 0;
    fra_map_point_seam(centre[0], row, S, centre_x, centre_y, map_status);

    wavelength = lambda;
    distance = FRA_DIST_TO_PIXELS(dist);
    if (S >= 1024) distance *= static_cast<float>(S) / 512.0F;
    source = g_geometry.source;

    HDR_GET_NUM(header, kHdrMatrix, std::span<float>(matrix), status);
    if (status != 0) return;
    // Must be taken before the transpose, which would put a column in the first three elements. It
    // is a squared length: a first row of (1, 0, 0) gives 1 and counts as no orientation matrix,
    // while (0.1, 0, 0) gives 0.01 and passes.
    const float row_length =
        matrix[0] * matrix[0] + matrix[1] * matrix[1] + matrix[2] * matrix[2];
    MTH_SQMAT_TRANSPOSE(std::span<float>(matrix), 3);
    if (std::fabs(row_length - 1.0F) <= 0.1F) {
        // No return here: the distance and centre still have to be scaled to R below.
        status = kNoOrientationMatrix;
    } else {
        StatusCode detpar_status = 0;
        HDR_GET_NUM(header, kHdrDetpar, std::span<float>(detector), detpar_status);
        detector[1] = -detector[1];
        detector[2] = FRA_CM_TO_PIXELS(detector[2]);
        if (S >= 1024) detector[2] *= static_cast<float>(S / 512);
        status = 0;
    }

    const std::int32_t R = g_geometry.requested;
    // Only the first three detector values are lengths; the angles stay as they are. The quarter
    // pixel keeps positions on pixel centres: pixel 0 becomes two pixels, 0 and 1, whose middle is
    // (0 + 0.25) x 2 = 0.5. Halving undoes it: 0.5 x 0.5 - 0.25 = 0.
    if (R == 2 * S) {
        distance *= 2.0F;
        for (int i = 0; i < 3; ++i) detector[static_cast<std::size_t>(i)] *= 2.0F;
        centre_x = (centre_x + 0.25F) * 2.0F;
        centre_y = (centre_y + 0.25F) * 2.0F;
    } else if (S == 2 * R) {
        distance *= 0.5F;
        for (int i = 0; i < 3; ++i) detector[static_cast<std::size_t>(i)] *= 0.5F;
        centre_x = centre_x * 0.5F - 0.25F;
        centre_y = centre_y * 0.5F - 0.25F;
    }
}

// ---- Unwarped check ------------------------------------------------------------------

StatusCode FRA_CHECK_UNWARPED(std::int32_t mode) {
    const HeaderIn header(FrameHeader);
    std::array<char, 80> text{};
    StatusCode status = 0;
    HDR_GET_TEXT(header, kHdrType, text, 0, status);
    if (status != 0) return status;
    // The view looks into text itself, so after the second HDR_GET_TEXT it shows the detector type
    // without being rebuilt.
    const std::string_view view(text.data(), text.size());
    if (STR_COMPARE_NOCASE(view.substr(0, 8), "UNWARPED", 8) == 0) return 0;
    HDR_GET_TEXT(header, kHdrDettype, text, 0, status);
    if (status != 0) return status;
    if (STR_COMPARE_NOCASE(view.substr(0, 7), "CCD-LDI", 7) == 0) return 0;
    if (mode > 1) return 0;
    MSG_PRESS_ENTER("Frame type is not UNWARPED", status);
    return status;
}

// ---- Tests -----------------------------------------------------------------------------

void fra_scale_reset() {
    g_scale = FraPixelScale{};
    g_geometry = FraGeometryState{};
}

}  // namespace drav
