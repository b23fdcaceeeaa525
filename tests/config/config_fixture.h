// Test helpers of the configuration tests: a fixture that starts every test
// from the start-up state in a directory of its own, and readers of the
// records of a configuration file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/cfgfile.h"
#include "settings/cfgstore.h"
#include "config/project_cmd.h"
#include "config/project_form.h"
#include "settings/project_info.h"
#include "config/configure_apply.h"
#include "settings/correction_state.h"
#include "corrections/flood_table.h"
#include "corrections/spa_lib.h"
#include "corrections/spatial_cmd.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "frames/franame.h"
#include "instrument/gc_services.h"
#include "instrument/gonio_manual.h"
#include "instrument/gonio_menu.h"
#include "instrument/run_list.h"
#include "instrument/scan_cmd.h"
#include "instrument/target_list.h"
#include "integration/calibrate_cmd.h"
#include "shell/log.h"
#include "shell/cmd_support.h"
#include "settings/run_modes.h"
#include "support/iopen.h"
#include "support/test_files.h"

namespace drav::testing {

constexpr std::size_t kRecord = 4096;

// The store, the stand-in pairs, the read driver, the target list, the
// configuration values and the run modes as at start-up, the current
// directory a fresh temporary one.  The colour table reads as if it were
// there, so that a read configuration reports no failure of its own.
class ConfigTest : public ::testing::Test {
protected:
    ConfigTest() { reset_all(); }
    ~ConfigTest() override { reset_all(); }

    static void reset_all() {
        cfg_store_reset();
        calibrate_reset();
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
        display_service_calls().read_lut_status = 0;
        frame_name_settings_reset();
        pending_error_text_reset();
        correction_state_reset();
        flood_table_reset();
        spa_tables_reset();
        spatial_cmd_reset();
        // The multiwire detector: the flood record has its raw run.
        flood_services().detector_type = [] { return 1; };
        project_form_reset();
        project_cmd_reset();
        project_info_reset();
        scan_forms_reset();
        run_list_reset();
        gc_services_reset();
        gonio_menu_reset();
        gonio_manual_reset();
    }

    // The full path of a file of the test directory, as a file spec.
    std::string spec(const std::string& name) const { return dir / name; }

    TempDir dir;

private:
    CwdGuard cwd_{dir.path()};
};

// The signed 16-bit count at the start of record k of a file's bytes.
inline int record_count(const std::string& bytes, std::size_t k) {
    const auto lo = static_cast<unsigned char>(bytes[k * kRecord]);
    const auto hi = static_cast<unsigned char>(bytes[k * kRecord + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

// Text i (from 1) of record k, width characters, trailing blanks removed.
inline std::string record_text(const std::string& bytes, std::size_t k, std::size_t i,
                               std::size_t width = 80) {
    std::string t = bytes.substr(k * kRecord + 2 + (i - 1) * width, width);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// The little-endian float at byte offset of a file's bytes.
inline float float_at(const std::string& bytes, std::size_t offset) {
    std::uint32_t bits = 0;
    for (int b = 3; b >= 0; --b)
        bits = (bits << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(b)]);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace drav::testing
