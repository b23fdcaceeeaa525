// Fuzz target: a peak report of any bytes read into the peak table
// (PEAKS_READ_REPORT), with or without a curve in memory.  The table must
// stay within its bounds: at most 100 peaks and 50 regions, every region's
// ends in order; with a curve its points on the curve with the first not
// after the last, without one no points; the target aborts when it does
// not.
//
// The input: the first byte is the data set number (signed), the second
// chooses the curve (even: a curve of 200 points from 10 degrees by 0.05;
// odd: none); the file follows.  Built and run by tools/fuzz.sh (clang with
// libFuzzer).  When the environment variable DRAV_FUZZ_SEEDS names a
// directory, the target writes a report of two data sets there as seeds.
// fuzz-max-len: 20000
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_files.h"
#include "patterns/peak_table.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"

namespace {

using namespace drav;

constexpr std::int32_t kPoints = 200;

void make_curve() {
    raw_trace_reset();
    RawTrace& t = raw_trace();
    for (std::int32_t i = 0; i < kPoints; ++i) t.intensities[static_cast<std::size_t>(i)] = 100.0F;
    t.x_start = 10.0F;
    t.x_step = 0.05F;
    t.x_end = 10.0F + 0.05F * (kPoints - 1);
    t.axis_kind = kRawKindTwoTheta;
    t.present = -1;
    RAW_UPDATE_RANGE(t);
}

void make_seeds(const std::string& dir) {
    make_curve();
    peak_table_reset();
    PeakTable& p = peak_table();
    p.peak_count = 7;
    for (std::size_t i = 0; i < 7; ++i) {
        p.two_theta[i] = 11.0F + static_cast<float>(i);
        p.d_spacing[i] = 8.0F - static_cast<float>(i);
        p.intensity[i] = 100.0F * static_cast<float>(i + 1);
        p.fwhm[i] = 0.1F;
        p.h[i] = static_cast<std::int16_t>(i);
    }
    p.region_count = 2;
    p.left_two_theta = {10.5F, 14.0F};
    p.right_two_theta = {13.0F, 18.0F};
    const std::string file = fuzz::temp_file("seed.pks");
    if (PEAKS_WRITE_REPORT(file, 0) != 0 || PEAKS_WRITE_REPORT(file, 1) != 0) return;
    std::string bytes;
    StatusCode st = 0;
    bytes = peak_report_data_set("seed.pks", st);
    bytes += bytes;
    for (const char n : {'\x01', '\x02'}) {
        const std::string input = std::string(1, n) + '\x00' + bytes;
        fuzz::write_bytes(dir + "/two_sets_" + std::to_string(n) + ".pks", input.data(),
                          input.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::quiet_console();
    if (const std::string dir = fuzz::seed_dir(); !dir.empty()) make_seeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    fuzz::quiet_console();
    pending_error_text_reset();
    peak_table_reset();
    const bool curve = (data[1] & 1) == 0;
    if (curve)
        make_curve();
    else
        raw_trace_reset();
    const std::string file = fuzz::temp_file("input.pks");
    if (!fuzz::write_bytes(file, data + 2, size - 2)) return 0;
    float start = 0, end = 0, step = 0;
    (void)PEAKS_READ_REPORT(file, static_cast<std::int8_t>(data[0]), start, end, step);

    const PeakTable& t = peak_table();
    if (t.peak_count < 0 || t.peak_count > kPeakMax) std::abort();
    if (t.region_count < 0 || t.region_count > kRegionMax) std::abort();
    for (std::size_t r = 0; r < static_cast<std::size_t>(t.region_count); ++r) {
        if (!(t.left_two_theta[r] <= t.right_two_theta[r])) std::abort();
        if (!curve) {
            if (t.first_point[r] != 0 || t.last_point[r] != 0) std::abort();
            continue;
        }
        if (t.first_point[r] < 1 || t.last_point[r] > kPoints) std::abort();
        if (t.first_point[r] > t.last_point[r]) std::abort();
    }
    return 0;
}
