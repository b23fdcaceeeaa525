// Settings of the simulated instrument: what the world is made of (its
// detector and controller kinds, tube, counting, true geometry, axes, sample
// holder and temperature stage).  The world knows only these and what the
// library calls hand it; it never reads the program's own records.
//
// Sources, each overriding the one before: the built-in defaults below, the
// "key = value" file named by DRAV_SIM_SETTINGS ("#" starts a comment), then
// the environment variables DRAV_SIM_<KEY> (the key in capitals).  A line
// longer than kSimSettingsLineMax characters, an unknown key or a bad value is
// reported once (on the console, through the report routine) and the value
// before it is kept.  data/sim/default.sim lists every key with its default.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace drav {

constexpr std::size_t kSimSettingsLineMax = 256;
constexpr std::size_t kSimHolderMax = 64;  // lines of the sample-holder map
constexpr std::size_t kSimNameMax = 64;    // sample, target, attachment and file names
constexpr std::size_t kSimMaterialMax = 64;  // materials, built-in ones included

// Nine values: the eight axes 2-Theta, Omega, Phi, Chi, X, Y, Z, Aux, then the
// sample-to-detector distance in cm.
using SimVector = std::array<float, 9>;
// Eight values, one per axis.
using SimAxisValues = std::array<float, 8>;

// One line of the sample-holder map: the sample held at stage positions X in
// [x_low, x_high] and Y in [y_low, y_high] (mm).
struct SimHolderEntry {
    float x_low = 0.0F;
    float x_high = 0.0F;
    float y_low = 0.0F;
    float y_high = 0.0F;
    std::string sample;
};

// What a sample (or the glassy carbon of the reference wheel) is made of:
// its transmission and what it scatters.  Kinds: "air" nothing beyond the
// air, "saxs" a small-angle curve (strength: forward intensity relative to
// the air's; rg: radius of gyration in A; exponent: of the power-law tail),
// "standard" the powder rings of a *.std file in SYSDATA: (strength: the
// rings' integrated intensity relative to the air's forward intensity).
struct SimMaterial {
    std::string name;
    float transmission = 1.0F;
    std::string kind = "air";
    float strength = 0.0F;
    float rg = 0.0F;
    float exponent = 4.0F;
    std::string file;
};

// The built-in materials: "air" (also "empty"), "agbeh" and "corundum"
// (standards), "carbon" (the glassy carbon of the reference wheel), "polymer"
// (a small-angle sample).  A "material" line of the same name replaces one.
std::vector<SimMaterial> sim_builtin_materials();

struct SimSettings {
    // ---- The world as a whole ----
    std::uint32_t seed = 1;          // of every random source
    bool noise = true;               // counting noise (off: expected counts rounded)
    std::int32_t threads = 0;        // of the frame kernels; 0 = every core
    float time_scale = 1.0F;         // above 1 the running program's clock runs faster

    // ---- Kinds ----
    std::int32_t detector_type = 1;             // 1 multiwire with PDC; 2, 8, 9 CCD kinds
    std::int32_t controller_type = 1;           // 2: no axis set and no axis probe
    std::int32_t controller_detector_type = 0;  // the controller's detector type
    bool controller_detector_type_set = false;  // else the detector's type

    // ---- Tube and counting ----
    std::string tube_target = "Cu";
    float flux = 1.0e6F;         // events per second over the detector at 40 kV, 20 mA
    float dead_time = 1.0e-6F;   // seconds, the whole detector
    float gain = 1.0F;           // counts per photon
    float wire_modulation = 0.1F;  // relative depth of the multiwire's wire pattern
    float wire_distortion = 0.5F;  // pixels of pin-cushion distortion at the frame edge
    float read_noise = 5.0F;     // counts (r.m.s.) of a CCD read-out
    float beam_stop = 10.0F;     // radius in pixels of a 1024 frame; 0: no stop, no arm
    float gain_variation = 0.05F;  // relative amplitude of a CCD's smooth gain map

    // ---- True geometry (pixels of a 1024 frame, rows counted as the
    // configuration counts them) ----
    float centre_x = 512.0F;
    float centre_y = 511.0F;
    float distance_offset = 0.0F;  // cm added to the stage's distance
    float swing_offset = 0.0F;     // degrees added to the 2-Theta axis

    // ---- Generator ----
    float kv_powerup = 40.0F;
    float ma_powerup = 20.0F;
    float kv_ramp = 2.0F;     // kV per second
    float ma_ramp = 2.0F;     // mA per second
    float kv_max = 60.0F;
    float ma_max = 100.0F;
    float power_max = 2000.0F;  // watts (kV x mA) the tube takes

    // ---- Axes ----
    std::int32_t axes = 179;       // axes the world has: bit k - 1 for axis k
    std::int32_t manual_axes = 3;  // of those, set by hand: 2-Theta and Omega
    SimVector positions{0.0F, 0.0F, 0.0F, 0.0F, 10.0F, 10.0F, 0.0F, 0.0F, 12.0F};
    SimVector travel_low{-10.0F, -180.0F, -360.0F, -90.0F, 0.0F, 0.0F, -10.0F, -180.0F, 5.0F};
    SimVector travel_high{110.0F, 180.0F, 360.0F, 90.0F, 100.0F, 50.0F, 10.0F, 180.0F, 150.0F};
    SimVector limits_low{};   // software limits at power-up; equal pairs set none
    SimVector limits_high{};
    // Per minute: mm for X, Y and Z, degrees for the others.
    SimAxisValues max_speeds{300.0F, 300.0F, 720.0F, 300.0F, 600.0F, 600.0F, 300.0F, 3600.0F};
    bool needs_update = false;     // the positions must be updated or homed first

    // ---- Distance stage ----
    bool distance_readable = true;   // the controller can read its distance
    bool distance_motorized = false;

    // ---- Sample holder ----
    std::vector<SimHolderEntry> holder;   // empty: air everywhere
    float carbon_angle = 90.0F;           // wheel angle that puts the glassy carbon in the beam
    std::string sample;                   // not empty: this sample wherever the stage stands
    std::string attachment = "none";      // "none", "flood" or "plate"
    std::string standard_file = "agbeh.std";  // the rings of the sample "standard"
    std::vector<SimMaterial> materials = sim_builtin_materials();

    // ---- Temperature stage ----
    std::int32_t temp_port = 1;
    float temp_low = -150.0F;          // degrees C
    float temp_high = 300.0F;
    bool temp_ramp_settable = true;
    float temp_noise = 0.0F;           // degrees C (r.m.s.) on each reading
    float temp_start = 22.0F;          // room temperature
    float temp_fastest = 100.0F;       // degrees per minute of ramp rate 0
};

// Receives each report (one line of text) of the settings readers.
using SimReport = std::function<void(std::string_view line)>;

// Apply one "key = value" line (comments and blank lines are skipped).  where
// names the source in reports ("file x line n").  Returns false when the line
// was reported and ignored.
bool sim_settings_apply_line(SimSettings& s, std::string_view line, std::string_view where,
                             const SimReport& report);
// Apply every line of text (lines of any length are cut and reported).
void sim_settings_apply_text(SimSettings& s, std::string_view text, std::string_view where,
                             const SimReport& report);
// Apply the file at path.  A file that cannot be opened, or that is no
// regular file (a pipe or a device, refused without waiting), is reported
// with its name and the cause, and false returned.
bool sim_settings_apply_file(SimSettings& s, const std::string& path, const SimReport& report);
// Apply DRAV_SIM_<KEY> variables through getenv (a parameter so that tests
// can hand their own table).
void sim_settings_apply_environment(SimSettings& s,
                                    const std::function<const char*(const char*)>& getenv_fn,
                                    const SimReport& report);
// The keys in table order (for the environment and for tests).
std::vector<std::string_view> sim_settings_keys();

}  // namespace drav
