// Fuzz target: a configuration file of any bytes read record by record the
// way the read driver reads one (CFG_OPEN, then the load of every pair in
// file order, with its older layouts and raw runs, CFG_CLOSE), followed by
// the target list "targets.txt" (SCAN_READ_TARGETS_FILE).  The log-file
// pairs would open the log files the records name, so their records are
// read with the store's reader alone.  The flood record takes the detector
// type from the input's size (none, multiwire, CCD); its reports are dropped.
//
// The input: two bytes (little-endian) giving the length of the target list
// at the input's end, the configuration file before it.
// Console lines are dropped; every fourth input size runs at debug level 3.
// Built and run by tools/fuzz.sh (clang with libFuzzer).  When the
// environment variable DRAV_FUZZ_SEEDS names a directory, the target saves
// the built-in configuration there as a seed.
// fuzz-max-len: 400000
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "config/cfg_placeholders.h"
#include "config/cfgfile.h"
#include "config/cfgstore.h"
#include "config/system_config.h"
#include "corrections/correction_state.h"
#include "corrections/flood_table.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "frames/franame.h"
#include "fuzz_files.h"
#include "instrument/target_list.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/run_modes.h"
#include "support/iopen.h"
#include "ui/print.h"

namespace {

using namespace drav;

void reset_all() {
    cfg_store_reset();
    cfg_placeholders_reset();
    log_reset();
    cfg_read_state_reset();
    target_list_reset();
    run_mode_flags_reset();
    iopen_reset();
    system_config_reset();
    configure_form_reset();
    configure_services_reset();
    display_state_reset();
    display_service_calls_reset();
    // The colour table a configuration names is not read here.
    display_service_calls().read_lut_status = 0;
    frame_name_settings_reset();
    pending_error_text_reset();
    print_settings_reset();
    correction_state_reset();
    flood_table_reset();
    // The flood record's reports must not wait for anyone.
    flood_services().report = [](StatusCode, TextIn) {};
    flood_services().status_line = [] {};
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void make_seed() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    // The flood record of the multiwire detector (version 3.1 and its 32 raw
    // records) and of a CCD detector (-1.0, none).
    for (const std::int32_t type : {1, 2}) {
        reset_all();
        flood_services().detector_type = [type] { return type; };
        if (type == 1) flood_set_linear(1);
        StatusCode status = 0;
        CFG_SAVE_FILE("drav._sc", " ", status);
        if (status != 0) continue;
        const std::string config = read_all("drav._sc");
        std::string targets = read_all("targets.txt");
        if (targets.size() > 0xffff) targets.resize(0xffff);
        std::string seed;
        seed += static_cast<char>(targets.size() & 0xff);
        seed += static_cast<char>(targets.size() >> 8);
        seed += config + targets;
        fuzz::write_text(dir + (type == 1 ? "/multiwire._sc" : "/default._sc"), seed);
    }
    reset_all();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // The store and the target list work in the current directory.
    if (::chdir(fuzz::temp_dir().c_str()) != 0) std::abort();
    make_seed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    fuzz::debug_level_for(size);
    if (size < 2) return 0;
    const std::size_t rest = size - 2;
    const std::size_t targets = std::min<std::size_t>(rest, data[0] | (data[1] << 8));
    const std::size_t config = rest - targets;
    if (!fuzz::write_bytes("drav._sc", data + 2, config)) return 0;
    if (!fuzz::write_bytes("targets.txt", data + 2 + config, targets)) return 0;
    reset_all();
    // Both detector families, and none.
    flood_services().detector_type = [size] { return static_cast<std::int32_t>(size % 3); };

    StatusCode status = 0;
    CFG_OPEN("drav._sc", " ", "OLD", status);
    if (status != 0) {
        reset_all();
        return 0;
    }
    for (const CfgPair& pair : cfg_pairs()) {
        if (pair.row == 1 || pair.row == 2) {
            std::array<FixedText<80>, 3> texts;
            std::array<float, 3> numbers{};
            CFG_READ_RECORD(3, std::span<FixedText<80>>(texts), std::span<float>(numbers), status);
        } else {
            (void)pair.load();
        }
        if (pair.row == kCfgTargetsAfterRow) (void)SCAN_READ_TARGETS_FILE();
    }
    CFG_CLOSE(status);
    reset_all();
    return 0;
}
