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
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "config/cfgfile.h"
#include "config/configure_apply.h"
#include "corrections/flood_table.h"
#include "corrections/spa_lib.h"
#include "corrections/spatial_cmd.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "frames/franame.h"
#include "fuzz_files.h"
#include "instrument/target_list.h"
#include "settings/cfgstore.h"
#include "settings/correction_state.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/iopen.h"
#include "ui/print.h"

namespace {

using namespace drav;

void reset_all() {
    cfg_store_reset();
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
    spa_tables_reset();
    spatial_cmd_reset();
    // Nor the corrupt spatial table's report.
    spatial_services().wait_for_key = [](TextIn) {};
    spatial_services().console = [](TextIn) {};
}

// The configuration with its spatial record (9 texts, 3136 entries, 13 raw
// records) replaced by one of 8 texts with 3969 entries (16 raw records of
// identity grids for 512 pixels); unchanged when the record is not found.
std::string with_old_spatial_record(const std::string& config) {
    constexpr std::size_t kRecord = 4096;
    for (std::size_t k = 0; (k + 1) * kRecord <= config.size(); ++k) {
        const std::string record = config.substr(k * kRecord, kRecord);
        if (record[0] != 9 || record[1] != 0 || record.compare(2 + 5 * 80, 8, "3136.000") != 0)
            continue;
        std::string texts(kRecord, '\0');
        texts[0] = 8;
        const char* values[8] = {"brass._ix", "5.0", "256", "256", "12", "3969", "LINEAR", "512"};
        for (std::size_t i = 0; i < 8; ++i) {
            std::string v(values[i]);
            v.resize(80, ' ');
            texts.replace(2 + i * 80, 80, v);
        }
        std::string raw(16 * kRecord, '\0');
        for (std::size_t t = 0; t < 4; ++t)
            for (std::size_t r = 0; r < 63; ++r)
                for (std::size_t c = 0; c < 63; ++c) {
                    const float v = -20.0F + 10.0F * static_cast<float>(t % 2 == 0 ? c : r);
                    std::memcpy(&raw[4 * (t * 3969 + r * 63 + c)], &v, 4);
                }
        return config.substr(0, k * kRecord) + texts + raw + config.substr((k + 14) * kRecord);
    }
    return config;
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
        if (type == 1) {
            const std::string old = with_old_spatial_record(config);
            std::string old_seed = seed.substr(0, 2) + old + targets;
            fuzz::write_text(dir + "/spatial_old._sc", old_seed);
        }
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
