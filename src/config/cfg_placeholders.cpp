// Stand-ins for the configuration pairs of command modules not built yet.
#include "config/cfg_placeholders.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/cfgstore.h"

namespace drav {

namespace {

using Texts = std::span<const std::string_view>;

// The kind decides what follows the text record, in save and in load alike. A kind added here
// needs a branch in both switches: without one they fall through to returning 0, with nothing
// written or read.
enum class Kind {
    plain,    // one text record
    spatial,  // 9 (or 8) texts, then ceil(16 K / 4096) raw records
};

// One row per pair, holding what save and load need to know of it; the code that runs is shared,
// so a pair differs from another only by its row.
struct Spec {
    Kind kind;
    std::int32_t n;                     // count of the present layout
    // Tried in the order given, and the first 0 ends the list, so a real count must not stand
    // after a 0. With {18, 14, 13} a record is tried as 20, 18, 14 and then 13 texts.
    std::array<std::int32_t, 3> older;  // older counts accepted, 0 = none
    // Only a view of one of the constant arrays below, which live as long as the program; a row
    // must not point at a temporary array.
    Texts defaults;                     // built-in texts (missing ones blank)
    // Characters per text in the record. Reading and writing must use the same width, or the texts
    // would be cut at the wrong places.
    std::size_t width = kCfgTextLength;
};

// ---- Built-in parameter texts of the modules ---------------------------------

constexpr std::string_view kLogfileNew[] = {"frame._lg", "Y", "N"};
constexpr std::string_view kLogfileScrnew[] = {"frame.slm", "Y", "N"};
constexpr std::string_view kPrint[] = {"$DEFAULT", "native", "16", "Y"};
constexpr std::string_view kGonioManual[] = {"14", "0.00", "0.00"};
constexpr std::string_view kGonioDrive[] = {"0.0", "0.0", "0.0"};
constexpr std::string_view kGonioLimits[] = {"100.01", "0.99", "20.01", "0.99", "0.0", "0.0"};
constexpr std::string_view kGonioSpeeds[] = {"60.", "60.", "60."};
constexpr std::string_view kGonioUpdate[] = {"0.0", "0.0", "0.0"};
// The position of a text is its parameter number in the record, so a text inserted in the middle
// would shift the meaning of those after it; the count in the pair's row must grow with the array.
constexpr std::string_view kScanSinglerun[] = {
    "",          "1",       "0.0", "0.0",     "1:00:00.00",   "0.0", "X",
    "0.0",       "",        "DRAV frame", "Unknown", "0",     "",    "NEWFRAM",
    "0",         "000",     "NEWFRAM0.000", "16", "Y",         "Y"};
// One text for a record of 51: flat_texts leaves the other 50 blank.
constexpr std::string_view kRunList[] = {"0    000       10.000    3600.00"};
constexpr std::string_view kScanMultirun[] = {"NEWFRAM", "Scan Frame", "Corundum", "0",
                                              "16",      "Y",          "Y",        "1",
                                              "9999",    "0.0",        "0.0"};
constexpr std::string_view kAdd[] = {"30", "Y", "N", "10000000", "7", "Y",
                                     "0",  "N", "",  "0.0",      "$null"};
constexpr std::string_view kClear[] = {"ALL", "0", "N", "N"};
constexpr std::string_view kCursorsBox[] = {"256", "256", "32", "32", "0.0", "N"};
constexpr std::string_view kCursorsCircle[] = {"256", "256", "64", "0.0", "N"};
constexpr std::string_view kCursorsPixel[] = {"256", "256", "N", "0.05", "N"};
constexpr std::string_view kCursorsVector[] = {"256", "256", "32", "0", "0.0", "N"};
constexpr std::string_view kCursorsConic[] = {"256", "256", "0.0", "N"};
constexpr std::string_view kContrast[] = {"0", "100", "0", "100"};
constexpr std::string_view kDisplay[] = {"$FRAME", "0", "0", "100", "256", "256",
                                         "1",      "N", "N", "N",   "N",   "N"};
constexpr std::string_view kLoad[] = {"frame_0_000", "100", "", "-n", "0.0", "N", "N"};
constexpr std::string_view kSave[] = {"frame_0_000", "New frame", "N", "0"};
constexpr std::string_view kZoom[] = {"256", "256", "2"};
constexpr std::string_view kFloodNew[] = {"15:00",      "10000000", "63", "Y", "normal._fl",
                                          "0",          "0",        "1",  "N"};
constexpr std::string_view kFloodLoad[] = {"normal._fl"};
constexpr std::string_view kFloodReprocess[] = {"normal", "zoom", "1024", "1024", "2"};
// No correction installed: identity tables of 3136 entries for 512 pixels.
constexpr std::string_view kSpatialConfig[] = {"LINEAR",   "6.000000", "256.0000",
                                               "256.0000", "12.00000", "3136.000",
                                               "",         "512.0000", "QUELTAR"};
constexpr std::string_view kSpatialNew[] = {"15:00", "150000", "100", "Y",
                                            "brass", "N",      "8.0", "N"};
constexpr std::string_view kSpatialLoad[] = {"brass._ix"};
constexpr std::string_view kSpatialUnwarp[] = {"frame_0_000", "1", "frame_u_0_000", "Y", "16"};
constexpr std::string_view kSpatialProcess[] = {"brass", "8.0", "0"};
constexpr std::string_view kLpa[] = {"$frame", "1", "$null", "26.6", "0.01", "N"};
constexpr std::string_view kCalibrate[] = {"corundum.std", "5", "", "0.05", "", "0.000",
                                           "",             "",  "0.5", "N", "0.0", "N"};
constexpr std::string_view kGraphFile[] = {"traceo.dat", "0", "N", "N"};
constexpr std::string_view kGraphVector[] = {"0", "256", "256", "32", "0", "0.0", "N"};
constexpr std::string_view kMaskCreate[] = {"1", "4096", "N", "1"};
constexpr std::string_view kMaskOctagon[] = {"0.0",    "120.0",  "0.0",    "902.0",
                                             "1023.0", "1924.0", "1023.0", "902.0"};
constexpr std::string_view kMaskRead[] = {"active.msk"};
constexpr std::string_view kMaskSave[] = {"active.msk"};
constexpr std::string_view kMaskView[] = {"$MASK"};
constexpr std::string_view kIntegratePixel[] = {"10", "10", "490", "5", "45.0", "", ""};
// The three groups are stored end to end, 8 + 8 + 6 = 22 texts, which is the present count in the
// row of this pair.
constexpr std::string_view kIntegrateConic[] = {
    "", "0.0", "30.0", "", "0.0", "360.0", "5", "0.1",   // chi mode
    "", "0.0", "30.0", "", "0.0", "360.0", "5", "0.1",   // 2-theta mode
    "", "0.0", "30.0", "", "0.0", "360.0"};              // area mode
constexpr std::string_view kIntegrateWrite[] = {"$TITLE", "file.raw", "DOZIVEVized", "Y", "1.0"};
constexpr std::string_view kPeaksLoad[] = {"DATA.RAW", "1", "0"};
constexpr std::string_view kPeaksSimulate[] = {"26.6", "26.6", "26.6", "2.0", "26.6",
                                               "1.4",  "1.6",  "26.6", "0.5", "26.6",
                                               "1.5",  "26.6", "1.4",  "1.6", "26.6"};
constexpr std::string_view kProfileNew[] = {"profile.pro", "25.00", "25.10", "26.90", "27.00"};
constexpr std::string_view kPeaksAuto[] = {"0.0", "180.0", "1.00", "0.50", "0.30", "profile.pro",
                                           "Y",   "Y",     "1",    "0.0",  "0.5"};
constexpr std::string_view kPeaksSave[] = {"data.pks", "Y"};
constexpr std::string_view kPeaksClear[] = {"0", "N", "N", "N", "N", "N"};
constexpr std::string_view kPeaksZoom[] = {"0.0", "180.0", "0.0", "100.0", "N"};
constexpr std::string_view kTransmission[] = {"GlassyCarbon.molv", "Sample_GlassyCarbon.molv",
                                              "Sample.molv", "Background.molv", "1.0"};
constexpr std::string_view kBackground[] = {"frame.smp", "frame.air", "$null",
                                            "1.0",       "1",         "$NULL"};
constexpr std::string_view kPlotsPlot[] = {"DATA.RAW", "1", "0", "0", "0", "0", "1", "1", "1"};
constexpr std::string_view kPlotsZoom[] = {"0.0", "180.0", "0.0", "100.0", "N"};
constexpr std::string_view kPlotsLeastsq[] = {"0.0", "180.0"};
constexpr std::string_view kCursorsRbox[] = {"256", "256", "32", "32", "0.0", "N"};
constexpr std::string_view kScanVeldrony[] = {"veld", "",    "1.0", "5.0",
                                              "0.2",  "1.0", "5.0", "0.2",
                                              "1.0",  "",    "background frame",
                                              "0.0",  "0.0", "1.0", "0.0", "N"};
constexpr std::string_view kScanMultitargets[] = {"NEWFRAM", "Scan Frame", "Corundum", "0",
                                                  "16",      "Y",          "Y",        "1",
                                                  "512",     "0.0",        "0.0",      "1:00",
                                                  "0",       "000",        "0"};

// ---- The pairs ---------------------------------------------------------------

enum Slot : int {
    // A slot is the index into both kSpecs and g_kept, so the order here must be the order of the
    // rows of kSpecs. kSlotCount stays last, since it gives both arrays their size.
    kSlotLogfileNew, kSlotLogfileScrnew, kSlotPrint, kSlotGonioManual,
    kSlotGonioDrive, kSlotGonioLimits, kSlotGonioSpeeds, kSlotGonioUpdate, kSlotScanSinglerun,
    kSlotRunList, kSlotScanMultirun, kSlotAdd, kSlotClear, kSlotCursorsBox, kSlotCursorsCircle,
    kSlotCursorsPixel, kSlotCursorsVector, kSlotCursorsConic, kSlotContrast, kSlotDisplay,
    kSlotLoad, kSlotSave, kSlotZoom, kSlotFloodNew, kSlotFloodLoad, kSlotFloodReprocess,
    kSlotSpatialConfig, kSlotSpatialNew, kSlotSpatialLoad, kSlotSpatialUnwarp,
    kSlotSpatialProcess, kSlotLpa, kSlotCalibrate, kSlotGraphFile, kSlotGraphVector,
    kSlotMaskCreate, kSlotMaskOctagon, kSlotMaskRead, kSlotMaskSave, kSlotMaskView,
    kSlotIntegratePixel, kSlotIntegrateConic, kSlotIntegrateWrite, kSlotPeaksLoad,
    kSlotPeaksSimulate, kSlotProfileNew, kSlotPeaksAuto, kSlotPeaksSave, kSlotPeaksClear,
    kSlotPeaksZoom, kSlotTransmission, kSlotBackground, kSlotPlotsPlot, kSlotPlotsZoom,
    kSlotPlotsLeastsq, kSlotCursorsRbox, kSlotScanVeldrony,
    kSlotScanMultitargets, kSlotCount
};

// The run list has its own width in place of kCfgTextLength; its built-in line is exactly 32
// characters long.
constexpr std::size_t kRunListWidth = 32;

// Rows go by position, not by name: a row out of place would give a pair the count and the texts
// of another. A row left out at the end still compiles, as a plain record of 0 texts.
const std::array<Spec, kSlotCount> kSpecs = {{
    {Kind::plain, 3, {}, kLogfileNew},
    {Kind::plain, 3, {}, kLogfileScrnew},
    {Kind::plain, 4, {}, kPrint},
    {Kind::plain, 3, {2}, kGonioManual},
    {Kind::plain, 3, {2, 1}, kGonioDrive},
    {Kind::plain, 6, {4, 2}, kGonioLimits},
    {Kind::plain, 3, {2, 1}, kGonioSpeeds},
    {Kind::plain, 3, {2, 1}, kGonioUpdate},
    {Kind::plain, 20, {18, 14, 13}, kScanSinglerun},
    {Kind::plain, 51, {32}, kRunList, kRunListWidth},
    {Kind::plain, 11, {10}, kScanMultirun},
    {Kind::plain, 11, {}, kAdd},
    {Kind::plain, 4, {}, kClear},
    {Kind::plain, 6, {}, kCursorsBox},
    {Kind::plain, 5, {}, kCursorsCircle},
    {Kind::plain, 5, {}, kCursorsPixel},
    {Kind::plain, 6, {}, kCursorsVector},
    {Kind::plain, 4, {}, kCursorsConic},
    {Kind::plain, 4, {}, kContrast},
    {Kind::plain, 12, {11}, kDisplay},
    {Kind::plain, 7, {}, kLoad},
    {Kind::plain, 4, {}, kSave},
    {Kind::plain, 3, {}, kZoom},
    {Kind::plain, 9, {}, kFloodNew},
    {Kind::plain, 1, {}, kFloodLoad},
    {Kind::plain, 5, {}, kFloodReprocess},
    {Kind::spatial, 9, {8}, kSpatialConfig},
    {Kind::plain, 8, {}, kSpatialNew},
    {Kind::plain, 1, {}, kSpatialLoad},
    {Kind::plain, 5, {7}, kSpatialUnwarp},
    {Kind::plain, 3, {2}, kSpatialProcess},
    {Kind::plain, 6, {}, kLpa},
    {Kind::plain, 12, {}, kCalibrate},
    {Kind::plain, 4, {}, kGraphFile},
    {Kind::plain, 7, {}, kGraphVector},
    {Kind::plain, 4, {3}, kMaskCreate},
    {Kind::plain, 8, {}, kMaskOctagon},
    {Kind::plain, 1, {}, kMaskRead},
    {Kind::plain, 1, {}, kMaskSave},
    {Kind::plain, 1, {}, kMaskView},
    {Kind::plain, 7, {6}, kIntegratePixel},
    {Kind::plain, 22, {16, 12}, kIntegrateConic},
    {Kind::plain, 5, {}, kIntegrateWrite},
    {Kind::plain, 3, {}, kPeaksLoad},
    {Kind::plain, 15, {}, kPeaksSimulate},
    {Kind::plain, 5, {}, kProfileNew},
    {Kind::plain, 11, {}, kPeaksAuto},
    {Kind::plain, 2, {}, kPeaksSave},
    {Kind::plain, 6, {}, kPeaksClear},
    {Kind::plain, 5, {}, kPeaksZoom},
    {Kind::plain, 5, {}, kTransmission},
    {Kind::plain, 6, {}, kBackground},
    {Kind::plain, 9, {}, kPlotsPlot},
    {Kind::plain, 5, {}, kPlotsZoom},
    {Kind::plain, 2, {}, kPlotsLeastsq},
    {Kind::plain, 6, {}, kCursorsRbox},
    {Kind::plain, 16, {14}, kScanVeldrony},
    {Kind::plain, 15, {}, kScanMultitargets},
}};

// ---- What the pairs keep -------------------------------------------------------

struct KeptRecord {
    // The count the record was read with, which may be an older one; save writes this count and
    // not the present one of the row.
    std::int32_t count = 0;
    std::string texts;  // count texts of the row's width
};

// What one pair's load last read. It is replaced as a whole after a successful read, so the texts
// and the raw run always come from the same file.
struct Kept {
    // Emptiness is the test save uses to choose between the record read and the built-in texts.
    // The loads here store one record each.
    std::vector<KeptRecord> records;  // empty: nothing read yet
    std::vector<char> raw;            // the raw run after the last record
};

// Shared by save, load and cfg_placeholders_reset, and indexed by Slot. There is no locking, so
// the pairs must not be run from several threads at once.
std::array<Kept, kSlotCount> g_kept;

// 56 x 56 positions, the size of each table that identity_spatial_tables makes; it must stay the
// square of kSpatialGrid and agree with the sixth text of kSpatialConfig.
constexpr std::int32_t kSpatialEntries = 3136;
// 63 x 63 positions. It is also the largest count whose raw run load_spatial will pass over.
constexpr std::int32_t kSpatialOldEntries = 3969;
constexpr int kSpatialGrid = 56;

// Asks the store for the name of its file and looks only at the status; the name itself is
// dropped.
bool store_open() {
    FixedText<256> name;
    StatusCode status = 0;
    CFG_INQUIRE(name.span(), status);
    return status == 0;
}

// Lays the texts end to end in fields of the given width, text i at i * width. Fields without a
// text stay blank, and texts beyond n are left out, so the result is always n * width characters,
// as the record writer is told.
std::string flat_texts(Texts texts, std::int32_t n, std::size_t width) {
    std::string flat(static_cast<std::size_t>(n) * width, ' ');
    for (std::size_t i = 0; i < texts.size() && i < static_cast<std::size_t>(n); ++i)
        text_set(std::span<char>(flat.data() + i * width, width), texts[i]);
    return flat;
}

// The flat string must hold n texts of the given width. A temporary may be passed, as save does,
// since it lives until the call returns.
StatusCode write_texts(std::int32_t n, std::string_view flat, std::size_t width) {
    StatusCode status = 0;
    CFG_WRITE_RECORD(n, flat, width, status);
    return status;
}

// The division drops a part of a record, so the buffer must be whole records long. Both sources,
// read_raw and identity_spatial_tables, size it that way.
StatusCode write_raw(const std::vector<char>& raw) {
    StatusCode status = 0;
    CFG_WRITE_BLOCKS(raw, static_cast<std::int32_t>(raw.size() / kCfgRecordBytes), status);
    return status;
}

// With again set, the record just tried is read a second time under another count; a plain read
// would go on to the next record and lose the place in the file.
StatusCode read_texts(bool again, std::int32_t n, std::size_t width, std::string& flat,
                      std::span<float> numbers) {
    // Sized afresh on each try, because an older count needs a shorter buffer; blanks also clear
    // what a failed try may have left.
    flat.assign(static_cast<std::size_t>(n) * width, ' ');
    StatusCode status = 0;
    if (again)
        CFG_REREAD_RECORD(n, std::span<char>(flat), width, numbers, status);
    else
        CFG_READ_RECORD(n, std::span<char>(flat), width, numbers, status);
    return status;
}

// Replaces whatever raw held. On a failing status the buffer still has its full size, so the
// callers must go by the status and not by the contents.
StatusCode read_raw(std::int32_t records, std::vector<char>& raw) {
    raw.assign(static_cast<std::size_t>(records) * kCfgRecordBytes, 0);
    StatusCode status = 0;
    CFG_READ_BLOCKS(raw, records, status);
    return status;
}

// Read the record with the present count and, after a count mismatch, with
// each older count in turn.
StatusCode read_with_older(const Spec& spec, std::string& flat, std::int32_t& count,
                           std::span<float> numbers) {
    // After a return of 0, count is the one that matched, and flat holds that many texts. After
    // another status it is merely the last one tried.
    count = spec.n;
    StatusCode status = read_texts(false, count, spec.width, flat, numbers);
    for (std::int32_t older : spec.older) {
        // Only a count mismatch is worth another try: success ends the search, and so does a
        // different error, which is returned as it is.
        if (status != kCfgParamMismatch || older == 0) break;
        count = older;
        status = read_texts(true, count, spec.width, flat, numbers);
    }
    return status;
}


// Four tables of 4-byte numbers make 16 bytes an entry, rounded up to whole records: 3136 entries
// are 50176 bytes, or 12.25 records of 4096, so 13; 3969 entries take 16. Zero or a negative count
// gives no records.
std::int32_t spatial_raw_records(std::int32_t entries) {
    return entries > 0 ? (16 * entries + kCfgRecordBytes - 1) / kCfgRecordBytes : 0;
}

// The shifts put the lowest byte first whatever the byte order of the machine: -20.0, bits
// c1a00000, is stored as 00 00 a0 c1. The caller must leave four bytes of room at offset.
void put_float_le(std::vector<char>& bytes, std::size_t offset, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xff);
}

// The identity tables of a 512-pixel correction: inverse x, inverse y,
// forward x, forward y, each 56 x 56 grid positions row after row, the x
// tables following the column, the y tables the row; grid origin -20, step
// 10.  The last record ends in filler.
std::vector<char> identity_spatial_tables() {
    // Position i stands for -20 + 10 i, so the 56 positions run from -20 to 530 and reach past
    // both edges of 512 pixels.
    constexpr float origin = -20.0f;
    constexpr float step = 10.0f;
    // 13 whole records, 53248 bytes, of which the tables fill 50176; the 3072 bytes left over stay
    // zero.
    std::vector<char> raw(static_cast<std::size_t>(spatial_raw_records(kSpatialEntries)) *
                              kCfgRecordBytes,
                          0);
    std::size_t offset = 0;
    for (int table = 0; table < 4; ++table) {
        // Tables 0 and 2 are the x tables, 1 and 3 the y tables. Inverse and forward tables are
        // equal, as the identity is its own inverse.
        const bool x_table = table % 2 == 0;
        for (int r = 0; r < kSpatialGrid; ++r)
            for (int k = 0; k < kSpatialGrid; ++k) {
                put_float_le(raw, offset, origin + static_cast<float>(x_table ? k : r) * step);
                offset += 4;
            }
    }
    return raw;
}

// ---- Save ----------------------------------------------------------------------

StatusCode save(Slot slot) {
    const Spec& spec = kSpecs[slot];
    const Kept& kept = g_kept[slot];
    // A record that was read goes back with its own count and raw run, even when the count is an
    // older one; the built-in texts are for a pair that has read nothing.
    if (!kept.records.empty()) {
        StatusCode result = 0;
        for (const KeptRecord& record : kept.records) {
            const StatusCode status = write_texts(record.count, record.texts, spec.width);
            if (result == 0) result = status;
            // Stop at the first failure, so that no raw run is written after a record that is not
            // there.
            if (status != 0) return status;
        }
        // Empty for the plain pairs, whose loads keep no raw run.
        if (result == 0 && !kept.raw.empty()) result = write_raw(kept.raw);
        return result;
    }
    switch (spec.kind) {
        case Kind::plain:
            return write_texts(spec.n, flat_texts(spec.defaults, spec.n, spec.width), spec.width);
        case Kind::spatial: {
            const StatusCode status =
                write_texts(spec.n, flat_texts(spec.defaults, spec.n, spec.width), spec.width);
            if (status != 0) return status;
            // The run must follow its record at once and have the length the record announces: the
            // sixth built-in text says 3136 entries, and the tables take the 13 records
            // load_spatial would read for that count.
            return write_raw(identity_spatial_tables());
        }
    }
    return 0;
}

// ---- Load ----------------------------------------------------------------------

StatusCode load_plain(Slot slot) {
    std::string flat;
    std::int32_t count = 0;
    // No numbers are asked for: a plain record is carried as text and its values are not checked.
    const StatusCode status = read_with_older(kSpecs[slot], flat, count, {});
    // Stored only on success, so a failed load leaves the pair with what it had before.
    if (status == 0) g_kept[slot] = Kept{{{count, flat}}, {}};
    return status;
}

// Reads the text record, takes the length of the raw run from it, then reads the run. Both are
// kept together or not at all.
StatusCode load_spatial(Slot slot) {
    const Spec& spec = kSpecs[slot];
    std::string flat;
    // Room for the nine texts of the present layout, which also covers the older one of eight.
    // Index 1 is the second text, index 5 the sixth.
    std::array<float, 9> numbers{};
    std::int32_t count = 0;
    StatusCode status = read_with_older(spec, flat, count, numbers);
    if (status != 0) return status;
    const float version = numbers[1];
    const float entries_number = numbers[5];
    // The range is tested before rounding, so that a huge value or a NaN, for which the comparison
    // is false, becomes -1 and is never converted to an integer. A text read as 3136.000 gives
    // 3136.
    const std::int32_t entries =
        std::fabs(entries_number) <= static_cast<float>(kSpatialOldEntries) + 1.0f
            ? static_cast<std::int32_t>(std::lround(entries_number))
            : -1;
    // The version bounds leave 0.05 on either side of 3.0 and 6.0, since the number comes from
    // text. For example, version 2.0 with 3969 entries is refused, but its 16 raw records are
    // still passed over.
    const bool usable = version >= 2.95f && version <= 6.05f &&
                        (entries == kSpatialEntries || entries == kSpatialOldEntries);
    std::vector<char> raw;
    if (!usable) {
        // Pass over the run the record announces, so that the records after
        // it are read in their places.
        if (entries > 0 && entries <= kSpatialOldEntries) read_raw(spatial_raw_records(entries), raw);
        // The same status whether or not the run could be passed over: the record is what was
        // refused, and what the pair kept earlier stays.
        return kCfgParamMismatch;
    }
    // The run goes to a local buffer first, so a file that ends inside it does not disturb the
    // tables kept from an earlier read.
    status = read_raw(spatial_raw_records(entries), raw);
    if (status != 0) return status;
    g_kept[slot] = Kept{{{count, flat}}, std::move(raw)};
    return 0;
}

StatusCode load(Slot slot) {
    // With no store open there is nothing to read, and that counts as success: the pair keeps what
    // it has.
    if (!store_open()) return 0;
    switch (kSpecs[slot].kind) {
        case Kind::plain:
            return load_plain(slot);
        case Kind::spatial:
            return load_spatial(slot);
    }
    return 0;
}

}  // namespace

#define DRAV_PLACEHOLDER_PAIR(SAVE, LOAD, SLOT) \
    StatusCode SAVE() { return save(SLOT); }    \
    StatusCode LOAD() { return load(SLOT); }


#undef DRAV_PLACEHOLDER_PAIR

void cfg_placeholders_reset() {
    // Records and raw run are cleared together, since save looks at the records alone to decide
    // whether anything was read.
    for (Kept& kept : g_kept) kept = Kept{};
}

}  // namespace drav
