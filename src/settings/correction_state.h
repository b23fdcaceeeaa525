// The installed detector corrections, as far as the shell and the status
// line use them: the names of the flood and spatial corrections, and the
// look-up tables of the multiwire detector's flood correction.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include <string>

#include "support/fspec.h"
#include "support/huge_buffer.h"
#include "support/text.h"

namespace drav {

// Entries of each of the two multiwire look-up tables.
constexpr std::size_t kFloodTableEntries = 16384;
// Entries of the flood table: room for a 2048 x 2048 CCD correction.
constexpr std::size_t kFloodTableSize = 2048 * 2048;
using FloodTable = std::array<std::int32_t, kFloodTableSize>;

// The installed flood-field correction (corrections/flood_table.h installs,
// stores and builds it).  The table is allocated once with the record and
// never reallocated: the detector library keeps its address during a
// collection.  Multiwire: entries 0..16383 the X table (4 x column),
// 16384..32767 the Y table (4 x size x row), byte offsets into the 32-bit
// frame image.  CCD: size x size factors, row-major, 1024 = 1.0, 0 discard.
struct FloodCorrection {
    FileNameText name{"LINEAR"};  // the installed flood correction, whole; "LINEAR" none
    // First raw X and Y channel and raw-channel magnification (multiwire);
    // new frame headers copy them into ZOOM.
    std::int32_t x_offset = 0;
    std::int32_t y_offset = 0;
    std::int32_t magnification = 1;
    std::int32_t size = 1024;  // frame size (rows = columns) the table is for
    const ZeroedPtr<FloodTable> table = make_zeroed<FloodTable>();

    std::span<std::int32_t, kFloodTableSize> entries() { return *table; }
    std::span<const std::int32_t, kFloodTableSize> entries() const { return *table; }
};

// The installed spatial correction's description (the tables themselves are
// SpatialCorrectionTables, corrections/spa_lib.h).
struct SpatialCorrection {
    FileNameText name{"LINEAR"};  // spot index file (or base name) of the tables; "LINEAR" none
    FileNameText flood_name;      // flood correction in force when the tables were made
    float beam_x = 256.0F;         // beam centre when made (pixels)
    float beam_y = 256.0F;
    float distance = 12.0F;        // sample-to-detector distance when made (cm)
    std::int32_t frame_size = 1024;
    float version = 6.0F;          // spot-file version the correction stems from
    FixedText<16> detector{"QUELTAR"};  // "QUELTAR", "KVB", "ZOLT", "CCD" or from a spot file
};

// The octagonal active area of the detector: two sets of eight limits
// (pixels), each in the order of the header item OCTMASK: xmin, (x+y)min,
// ymin, (x-y)max, xmax, (x+y)max, ymax, (y-x)max.
struct ActiveOctagon {
    // The edit octagon: edited by MASK /OCTAGON, kept in the configuration,
    // copied by new frame headers and written to OCTMASK by mask creation
    // and mask loading.
    std::array<std::int32_t, 8> limits{0, 120, 0, 902, 1023, 1924, 1023, 902};
    // The test octagon: the strict limits of the usable-pixel test, loaded
    // from the frame's OCTMASK by the integrations.  All 0: nothing usable.
    std::array<std::int32_t, 8> test{};
    // The octagon MASK /OCTAGON last wrote into the frame's OCTMASK (valid
    // when frame_edit is set): a frame still holding it keeps it when the
    // integrations load its "$NULL" mask.
    std::array<std::int32_t, 8> frame_edit{};
    bool frame_edited = false;
};

// The whole-frame octagon of an n x n frame: (0, 0, 0, n-1, n-1, 2n-2, n-1,
// n-1), usable pixels 1 to n-2 in both directions.
std::array<std::int32_t, 8> whole_frame_octagon(std::int32_t n);

// A correction's name as a stored field of width characters holds it (a
// configuration record 80, the header items CORRECT and WARPFIL
// kCorrectionHeaderText): whole when it fits, else shortened as names are
// shown.  The whole name of a shortened one is remembered for the session,
// so that correction_name_read_back finds it again.
constexpr std::size_t kCorrectionHeaderText = 70;
std::string correction_stored_name(TextIn name, std::size_t width);
// The name a stored field stands for: the whole name this session stored
// shortened as that text, else the text itself (a name shortened in an
// earlier session is opened as it stands, and a failure names it).
std::string correction_name_read_back(TextIn stored);

FloodCorrection& flood_correction();
// The refusal of a flood table made for frames of another size than the
// configured one: "CONFIGURE frame size N doesn't match flood table size M
// of FILE" ("(the linear table)" for LINEAR; table_size 0: a size no table
// has, said as such).
std::string flood_size_mismatch(std::int32_t frame_size, std::int32_t table_size, std::string_view file);
// The same for the installed flood correction.
std::string flood_size_mismatch(std::int32_t frame_size);
ActiveOctagon& active_octagon();
SpatialCorrection& spatial_correction();
// No corrections installed, the default octagon (tests).
void correction_state_reset();
// The spatial correction's description back to its start values.
void spatial_correction_reset();

// The linear map of the multiwire tables for frames of n x n pixels (n held
// to 512..2048, so that every offset lies inside FrameImage): position i
// maps to column k = i * n / 16384 (integer arithmetic), X entry 4k and Y
// entry 4kn, the byte offsets of a 32-bit pixel.  The size becomes n.
void flood_set_linear_tables(FloodCorrection& flood, std::int32_t n);

}  // namespace drav
