// The pixel scale and the geometry of the frame in memory.
//
// The pixel scale is how many pixels make a centimetre on the detector,
// counted in a frame of 512 x 512 pixels (PIXPERCM), and the centimetres
// added to a sample-to-detector distance before it becomes pixels
// (CMTOGRID); the DETTYPE line of a frame header carries both.  Displaying a
// frame sets the scale from its header; collecting sets it from the detector
// type.
//
// The geometry is always that of the frame in FrameHeader, scaled to the
// frame size the caller asks for (the requested size R) from the size of
// the frame it was read from (the geometry size S): sizes in the ratio 2 or
// 1/2 are scaled, any other pair is left alone.
//
// Main thread only: the records are process-wide.
#pragma once

#include <array>
#include <cstdint>

#include "support/err.h"
#include "support/seam.h"
#include "support/text.h"

namespace drav {

// ---- Bound by the program's wiring (program/wiring.h) ----------------------------

// GC_DETECTOR_TYPE: the detector type code of the instrument, which
// FRA_SET_SCALE_FROM_DETECTOR turns into the pixel scale.
inline Seam<std::int32_t()> fra_detector_type_seam{"GC_DETECTOR_TYPE"};
// SPA_MAP_POINT: a raw position of a frame of size n -> its spatially
// corrected position (the beam centre of the geometry).
inline Seam<void(float x, float y, std::int32_t n, float& x_out, float& y_out, StatusCode& status)>
    fra_map_point_seam{"SPA_MAP_POINT"};

// ---- Pixel scale ------------------------------------------------------------------

struct FraPixelScale {
    float pixpercm = 47.5F;  // pixels per cm in a 512-pixel frame
    float cmtogrid = 2.0F;   // cm added to a distance before it becomes pixels
};
FraPixelScale& fra_pixel_scale();

// p / PIXPERCM - CMTOGRID: a distance in pixels as the sample-to-detector
// distance in cm.
float FRA_PIXELS_TO_DIST(float pixels);
// (d + CMTOGRID) x PIXPERCM.
float FRA_DIST_TO_PIXELS(float cm);
// l x PIXPERCM.
float FRA_CM_TO_PIXELS(float cm);
// p / PIXPERCM.
float FRA_PIXELS_TO_CM(float pixels);
// Set PIXPERCM and CMTOGRID; returns 0.0.
float FRA_SET_PIXEL_SCALE(float pixpercm, float cmtogrid);
// Both values; returns PIXPERCM.
float FRA_GET_PIXEL_SCALE(float& pixpercm, float& cmtogrid);
// Set both from the detector type the goniometer controller reports
// (GC_DETECTOR_TYPE); returns 0.0.
float FRA_SET_SCALE_FROM_DETECTOR();

// ---- Geometry ---------------------------------------------------------------------

struct FraGeometryState {
    std::int32_t source = 0;      // handed back by FRA_GET_GEOMETRY only
    std::int32_t requested = 512;  // R
    std::int32_t size = 512;       // S, set by each FRA_GET_GEOMETRY
};
FraGeometryState& fra_geometry_state();

void FRA_SET_GEOMETRY_SOURCE(std::int32_t flag);
void FRA_SET_GEOMETRY_SIZE(std::int32_t size);
void FRA_GET_GEOMETRY_SIZE(std::int32_t& requested, std::int32_t& size);

// The geometry of the frame in FrameHeader, scaled to R:
//  - beam centre x and y (pixels; y a row of the image in memory, S - 1 -
//    the CENTER row), through the spatial correction's map (SPA_MAP_POINT,
//    whose failure is not reported);
//  - distance in pixels: FRA_DIST_TO_PIXELS of DISTANC, times S / 512 when S
//    is 1024 or more;
//  - wavelength: the first WAVELEN value;
//  - orientation matrix: MATRIX stored column by column;
//  - detector parameters (DETPAR): x offset, -y offset, distance offset in
//    pixels (times S div 512 when S is 1024 or more), three angles.
// Missing or non-positive DISTANC, missing WAVELEN and NCOLS fall back to
// SystemConfig; a missing CENTER to the configured beam centre, whose row is
// turned the way a new frame's header turns it, so that the result is the
// configured row.  Status: 0; the header library's when MATRIX does not read
// (nothing is then scaled to R); 1040 when the first row of the matrix has a
// squared length within 0.1 of 1 (no orientation matrix: detector parameters
// zero); a missing DETPAR leaves zeros with status 0.
void FRA_GET_GEOMETRY(std::int32_t& source, float& centre_x, float& centre_y, float& distance,
                      float& wavelength, std::array<float, 9>& matrix,
                      std::array<float, 6>& detector, StatusCode& status);

// Program status of a header without an orientation matrix.
constexpr StatusCode kNoOrientationMatrix = 1040;

// ---- Unwarped check ------------------------------------------------------------------

// 0 when the frame in FrameHeader is unwarped (TYPE beginning "UNWARPED") or
// from a CCD-LDI detector (DETTYPE beginning "CCD-LDI"), both any case; a
// header failure gives its status.  Otherwise, with mode 1 or less, asks
// "Frame type is not UNWARPED" with the ENTER/ESC prompt (0 or 1029); a
// larger mode returns 0 without a message.
StatusCode FRA_CHECK_UNWARPED(std::int32_t mode);

// ---- Tests -----------------------------------------------------------------------------

// Start-up scale (47.5, 2.0), source 0, sizes 512 and 512.
void fra_scale_reset();

}  // namespace drav
