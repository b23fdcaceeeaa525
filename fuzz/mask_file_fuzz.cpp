// Fuzz target: a mask file of any bytes read by MSK_READ_BITS and loaded by
// MSK_LOAD_FILE for a frame whose size is the one the file's header names
// (when it reads), so that the bits are taken into the mask store.  Every
// other input reads into a buffer of only 600 bytes.
//
// Console lines, status-line texts and reports are dropped; command mode, so
// that no dialog is shown.  Built and run by tools/fuzz.sh (clang with
// libFuzzer).  When the environment variable DRAV_FUZZ_SEEDS names a
// directory, the target writes a small mask file there as a seed.
// fuzz-max-len: 140000
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "corrections/mask_cmd.h"
#include "corrections/mask_file.h"
#include "corrections/mask_store.h"
#include "frames/fra_layout.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "fuzz_files.h"
#include "settings/correction_state.h"
#include "settings/run_modes.h"
#include "shell/cmd_support.h"
#include "support/iopen.h"
#include "support/scratch_buffer.h"
#include "ui/errtext.h"

namespace {

using namespace drav;

void make_seed() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    std::array<char, kMaskHeaderBytes> header{};
    const MaskFileHeader h{"seed.msk",     "12/14/26",          "10:00:00", "DRAV",
                           "f_1_001.mfrm", "12/14/26 10:00:00", 32,         16};
    msk_header_text(h, header);
    std::string data(header.data(), header.size());
    for (int i = 0; i < 64; ++i) data += static_cast<char>(i * 37);
    fuzz::write_text(dir + "/seed.msk", data);
}

void quiet_services() {
    msg_services().show_message = [](TextIn) {};
    msg_services().log_write = [](TextIn, std::int32_t) { return StatusCode{0}; };
    msg_services().net_send_text = [](TextIn, TextIn) { return 0; };
    cmd_services().status_line = [](TextIn) {};
    run_mode_flags().command_mode = 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    make_seed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    fuzz::debug_level_for(size);
    quiet_services();
    const std::string path = fuzz::temp_file("input.msk");
    if (!fuzz::write_bytes(path, data, size)) return 0;
    active_pixel_mask_reset();
    slot_mask_names_reset();
    correction_state_reset();
    pending_error_text_reset();

    std::span<std::byte> buffer = scratch_buffer_bytes();
    if (size % 2 != 0) buffer = buffer.first(600);
    std::int32_t nx = 0, ny = 0;
    MSK_READ_BITS(path, " ", buffer, nx, ny);

    // The frame: the size the header names, else 64 x 64.
    std::int32_t columns = 64, rows = 64;
    bool bad = false;
    const std::span<const char> text(reinterpret_cast<const char*>(data), size);
    if (msk_header_size(text, columns, rows, bad) != 0) columns = rows = 64;
    StatusCode status = 0;
    HDR_INIT(-1, FrameHeader, "Fuzz", status);
    fra_put_int(FrameHeader, kHdrNcols, columns);
    fra_put_int(FrameHeader, kHdrNrows, rows);
    MSK_LOAD_FILE(1, path, FrameHeader, nx, ny, buffer);
    iopen_reset();
    return 0;
}
