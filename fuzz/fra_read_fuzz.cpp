// Fuzz target: a frame file of any bytes opened, read and widened the way the
// display loads a frame (FRA_OPEN, FRA_READ_IMAGE, FRA_CLOSE, FRA_EXP32).
//
// Built and run by tools/fuzz.sh (clang with libFuzzer).  When the
// environment variable DRAV_FUZZ_SEEDS names a directory, the target first
// writes a few well-formed frames of both layouts there as seeds.
// Old-layout seeds are 512 x 512 pixels of one or two bytes:
// fuzz-max-len: 600000
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frames/fra_layout.h"
#include "frames/fra_read.h"
#include "frames/fra_write.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "fuzz_files.h"

namespace {

using namespace drav;

std::vector<std::byte>& scratch() {
    static std::vector<std::byte> s(8454144);
    return s;
}

// The frame file every input is written to.
const std::string& frame_path() {
    static const std::string path = fuzz::temp_file("frame.mfrm");
    return path;
}

// ---- Seeds ---------------------------------------------------------------------------------

HeaderBuffer seed_header(int rows, int cols, int npixelb) {
    HeaderBuffer h;
    StatusCode st = 0;
    HDR_INIT(-1, h, "Seed frame", st);
    fra_put_int(h, kHdrNrows, rows);
    fra_put_int(h, kHdrNcols, cols);
    fra_put_int(h, kHdrNpixelb, npixelb);
    return h;
}

void write_seed(const std::string& path, int rows, int cols, int old, std::int32_t base,
                std::int32_t spot, std::string_view stored_name = {}) {
    HeaderBuffer h = seed_header(rows, cols, 4);
    StatusCode named = 0;
    if (!stored_name.empty()) HDR_PUT_TEXT(h, kHdrFilenam, stored_name, 0, named);
    std::vector<std::int32_t> counts(static_cast<std::size_t>(rows) * cols, base);
    for (std::size_t i = 0; i < counts.size(); i += 37) counts[i] = spot + static_cast<std::int32_t>(i);
    HeaderBuffer fresh;
    StatusCode st = 0;
    const std::int32_t handle = FRA_OPEN(path, " ", "NEW", fresh, st);
    if (st != 0) return;
    FRA_WRITE(handle, std::as_writable_bytes(std::span(counts)), h, scratch(), old, st);
    FRA_CLOSE(handle, st);
}

// A native file of 4-byte pixels in big-endian order.
void write_wide_seed(const std::string& path) {
    HeaderBuffer h = seed_header(8, 8, 4);
    fra_put_int(h, kHdrWordord, 1);
    std::string f(h.data(), h.size());
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t v = static_cast<std::uint32_t>(i * 100000);
        for (int k = 3; k >= 0; --k) f += static_cast<char>(v >> (8 * k));
    }
    f.resize((f.size() + 511) / 512 * 512, '\0');
    fuzz::write_bytes(path, f.data(), f.size());
}

void make_seeds(const std::string& dir) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec) || !std::filesystem::is_empty(dir, ec)) return;
    write_seed(dir + "/bytes.mfrm", 16, 16, 0, 10, 300);
    write_seed(dir + "/words.mfrm", 24, 20, 0, 300, 70000);
    write_seed(dir + "/scaled.mfrm", 16, 16, 0, 70000, 100000);
    write_seed(dir + "/old_bytes.frm", 512, 512, 1, 3, 400);
    write_seed(dir + "/old_words.frm", 512, 512, 1, 300, 70000);
    // An old frame whose stored name has more digits after "." than a
    // frame number holds.
    write_seed(dir + "/old_long_number.frm", 512, 512, 1, 3, 400, "a.99999999999999");
    write_wide_seed(dir + "/wide.mfrm");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    if (const char* dir = std::getenv("DRAV_FUZZ_SEEDS"); dir != nullptr && *dir != '\0')
        make_seeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = frame_path();
    if (!fuzz::write_bytes(path, data, size)) return 0;
    static HeaderBuffer header;
    header.fill(' ');
    StatusCode status = 0;
    const std::int32_t handle = FRA_OPEN(path, " ", "OLD", header, status);
    if (status != 0) return 0;
    std::int32_t image_size = 0;
    StatusCode read_status = 0;
    FRA_READ_IMAGE(handle, frame_image_bytes(), header, image_size, read_status);
    FRA_CLOSE(handle, status);
    if (read_status == 0) FRA_EXP32(frame_image_bytes(), header, scratch(), status);
    return 0;
}
