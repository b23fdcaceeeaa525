// Settings of the simulated world: lines, the file, the variables, and the
// shipped default.sim, which must hold exactly the built-in values.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "os/clock.h"
#include "sim/sim_instrument.h"
#include "sim/sim_settings.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "drav_source_dir.h"

namespace drav {
namespace {

struct Collected {
    std::vector<std::string> lines;
    SimReport report() {
        return [this](std::string_view line) { lines.emplace_back(line); };
    }
};

TEST(SimSettings, LinesAndTheirReports) {
    struct Case {
        const char* line;
        bool good;
        const char* report;  // part of the one report, when not good
    };
    const Case cases[] = {
        {"kv_powerup = 35   # comment", true, ""},
        {"  # only a comment", true, ""},
        {"", true, ""},
        {"KV_MAX=55", true, ""},
        {"voltage = 30", false, "unknown key \"voltage\" ignored"},
        {"kv_powerup 35", false, "no \"=\""},
        {"kv_powerup = 35x", false, "bad value \"35x\" for kv_powerup (it takes a number from 0 to 1000), kept the value before"},
        // Every refusal names what the setting takes.
        {"controller_detector_type = 3", false,
         "bad value \"3\" for controller_detector_type (it takes -1, 0, 1, 2, 8 or 9), kept the value before"},
        {"controller_detector_type = abc", false, "(it takes -1, 0, 1, 2, 8 or 9)"},
        {"threads = 2.5", false, "(it takes a whole number from 0 to 256)"},
        {"noise = maybe", false, "(it takes 1, yes, true, on or 0, no, false, off)"},
        {"attachment = lamp", false, "(it takes none, flood or plate)"},
        {"positions = 1 2 3", false, "(it takes 9 numbers from -1e+09 to 1e+09)"},
        {"holder = 10 9 0 1 agbeh", false, "(it takes X-LOW X-HIGH Y-LOW Y-HIGH SAMPLE, each low end at most its high end)"},
        {"material = latex 0.9 glass", false, "(it takes NAME TRANSMISSION followed by air, saxs STRENGTH RG EXPONENT or standard FILE STRENGTH)"},
        {"kv_powerup = nan", false, "bad value"},
        {"kv_powerup =", false, "bad value"},
        {"threads = 2.5", false, "bad value"},
        {"detector_type = 5", false, "bad value"},
        {"positions = 1 2 3", false, "bad value"},
        {"noise = maybe", false, "bad value"},
        {"attachment = lamp", false, "bad value"},
        {"holder = 10 9 0 1 agbeh", false, "bad value"},  // low above high
        {"material = latex 0.9 saxs 50 300 4", true, ""},
        {"material = film 0.95 air", true, ""},
        {"material = lab6 0.5 standard lab6.std 10", true, ""},
        {"material = latex 0 saxs 50 300 4", false, "bad value"},    // nothing through
        {"material = latex 1.2 saxs 50 300 4", false, "bad value"},
        {"material = latex 0.9 saxs 50 300", false, "bad value"},    // no exponent
        {"material = latex 0.9 saxs 50 300 9", false, "bad value"},  // exponent beyond 6
        {"material = latex 0.9 glass", false, "bad value"},
        {"material = film 0.95 air 3", false, "bad value"},
        {"gain_variation = 0.6", false, "bad value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SimSettings s;
        Collected got;
        EXPECT_EQ(sim_settings_apply_line(s, c.line, "test", got.report()), c.good);
        if (c.good) {
            EXPECT_TRUE(got.lines.empty());
        } else {
            ASSERT_EQ(got.lines.size(), 1U);
            EXPECT_NE(got.lines[0].find(c.report), std::string::npos) << got.lines[0];
            EXPECT_EQ(got.lines[0].rfind("Simulator settings, test: ", 0), 0U);
            EXPECT_EQ(s.kv_powerup, 40.0F);  // the value before is kept
        }
    }
}

TEST(SimSettings, MaterialsReplaceTheirNamesakesUpToTheLimit) {
    SimSettings s;
    Collected got;
    const std::size_t builtin = s.materials.size();
    sim_settings_apply_text(s, "material = Carbon 0.4 saxs 10 15 3.5\n", "test", got.report());
    EXPECT_TRUE(got.lines.empty());
    ASSERT_EQ(s.materials.size(), builtin);
    const auto carbon = std::find_if(s.materials.begin(), s.materials.end(),
                                     [](const SimMaterial& m) { return m.name == "carbon"; });
    ASSERT_NE(carbon, s.materials.end());
    EXPECT_EQ(carbon->transmission, 0.4F);
    EXPECT_EQ(carbon->exponent, 3.5F);
    std::string many;
    for (std::size_t i = 0; i < kSimMaterialMax; ++i)
        many += "material = m" + std::to_string(i) + " 0.5 air\n";
    sim_settings_apply_text(s, many, "test", got.report());
    EXPECT_EQ(s.materials.size(), kSimMaterialMax);
    EXPECT_EQ(got.lines.size(), builtin);  // the ones beyond the limit
}

// Every example beside default.sim reads without a report.
TEST(SimSettings, ShippedExamplesRead) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DRAV_SOURCE_DIR "/data/sim")) {
        if (entry.path().extension() != ".sim") continue;
        SCOPED_TRACE(entry.path().string());
        SimSettings s;
        Collected got;
        sim_settings_apply_file(s, entry.path().string(), got.report());
        EXPECT_TRUE(got.lines.empty()) << got.lines.front();
        ++files;
    }
    EXPECT_GE(files, 4);
}

TEST(SimSettings, ValuesOfEachKind) {
    SimSettings s;
    Collected got;
    sim_settings_apply_text(s,
                            "seed = 7\nnoise = off\ntime_scale = 20\r\n"
                            "controller_detector_type = 8\n"
                            "positions = 0, 0, 0, 0, 1.5, 2.5, 0, 0, 20\n"
                            "holder = 9 11 9 11 agbeh\nholder = 0 5 0 5 carbon\n"
                            "sample =\nattachment = FLOOD\ntemp_ramp_settable = no\n",
                            "text", got.report());
    EXPECT_TRUE(got.lines.empty());
    EXPECT_EQ(s.seed, 7U);
    EXPECT_FALSE(s.noise);
    EXPECT_EQ(s.time_scale, 20.0F);
    EXPECT_TRUE(s.controller_detector_type_set);
    EXPECT_EQ(s.controller_detector_type, 8);
    EXPECT_EQ(s.positions[kAxisX], 1.5F);
    EXPECT_EQ(s.positions[kAxisDistance], 20.0F);
    ASSERT_EQ(s.holder.size(), 2U);
    EXPECT_EQ(s.holder[1].sample, "carbon");
    EXPECT_EQ(s.holder[0].x_high, 11.0F);
    EXPECT_EQ(s.attachment, "flood");
    EXPECT_FALSE(s.temp_ramp_settable);

    // The world takes them: the controller's own detector type and the stage.
    sim_instrument_configure(s);
    EXPECT_EQ(sim_instrument().controller_detector_type, 8);
    EXPECT_EQ(sim_instrument().detector_type, 1);
    EXPECT_EQ(sim_instrument().positions[kAxisY], 2.5F);
    sim_instrument_reset();
}

TEST(SimSettings, FileWithALongLineAndBadEntries) {
    testing::TempDir dir;
    const std::string long_line = "sample = " + std::string(300, 'a');
    dir.write("world.sim", "# world\nkv_powerup = 30\n" + long_line +
                               "\nbogus = 1\nma_powerup = lots\nma_max = 80");  // no final line end
    SimSettings s;
    Collected got;
    sim_settings_apply_file(s, dir / "world.sim", got.report());
    ASSERT_EQ(got.lines.size(), 3U);
    EXPECT_NE(got.lines[0].find("line 3: longer than 256 characters, ignored"), std::string::npos);
    EXPECT_NE(got.lines[1].find("line 4: unknown key \"bogus\""), std::string::npos);
    EXPECT_NE(got.lines[2].find("line 5: bad value \"lots\""), std::string::npos);
    EXPECT_EQ(s.kv_powerup, 30.0F);
    EXPECT_EQ(s.ma_powerup, 20.0F);
    EXPECT_EQ(s.ma_max, 80.0F);
    EXPECT_EQ(s.sample, "");

    got.lines.clear();
    sim_settings_apply_file(s, dir / "missing.sim", got.report());
    ASSERT_EQ(got.lines.size(), 1U);
    EXPECT_NE(got.lines[0].find("missing.sim: not found, defaults kept"), std::string::npos);
}

TEST(SimSettings, VariablesOverrideTheFile) {
    const std::map<std::string, std::string> vars = {
        {"DRAV_SIM_KV_POWERUP", "45"},
        {"DRAV_SIM_TEMP_PORT", "3"},
        {"DRAV_SIM_SEED", "-1"},  // bad: reported, kept
    };
    SimSettings s;
    s.kv_powerup = 30.0F;
    Collected got;
    sim_settings_apply_environment(
        s,
        [&](const char* name) -> const char* {
            const auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        },
        got.report());
    EXPECT_EQ(s.kv_powerup, 45.0F);
    EXPECT_EQ(s.temp_port, 3);
    EXPECT_EQ(s.seed, 1U);
    ASSERT_EQ(got.lines.size(), 1U);
    EXPECT_NE(got.lines[0].find("variable DRAV_SIM_SEED"), std::string::npos);
}

TEST(SimSettings, EnvironmentMakesTheWorld) {
    testing::TempDir dir;
    dir.write("w.sim", "kv_powerup = 30\ntemp_port = 2\n");
    testing::EnvGuard env;
    env.set("DRAV_SIM_SETTINGS", dir / "w.sim");
    env.set("DRAV_SIM_TEMP_PORT", "4");
    const SimSettings s = sim_settings_from_environment();
    EXPECT_EQ(s.kv_powerup, 30.0F);
    EXPECT_EQ(s.temp_port, 4);
}

// What the settings file and the variables refused is kept for start-up to
// say, each with its file (or variable) and line; the values before stay.
TEST(SimSettings, RefusedLinesAreKeptForStartUp) {
    testing::TempDir dir;
    dir.write("w.sim", "flux = abc\nnoise = nan\nunknown_key = 7\ndetector_type = 77\nkv_powerup = 30\n");
    testing::EnvGuard env;
    env.set("DRAV_SIM_SETTINGS", dir / "w.sim");
    env.set("DRAV_SIM_GAIN", "0");
    const SimSettings defaults;
    const SimSettings s = sim_settings_from_environment();
    EXPECT_EQ(s.flux, defaults.flux);
    EXPECT_EQ(s.noise, defaults.noise);
    EXPECT_EQ(s.detector_type, defaults.detector_type);
    EXPECT_EQ(s.gain, defaults.gain);
    EXPECT_EQ(s.kv_powerup, 30.0F);
    const std::string file = "Simulator settings, file " + (dir / "w.sim");
    EXPECT_EQ(sim_settings_problems(),
              (std::vector<std::string>{file + " line 1: bad value \"abc\" for flux (it takes a number from 0 to 1e+12), kept the value before",
                                        file + " line 2: bad value \"nan\" for noise (it takes 1, yes, true, on or 0, no, false, off), kept the value before",
                                        file + " line 3: unknown key \"unknown_key\" ignored",
                                        file + " line 4: bad value \"77\" for detector_type (it takes -1, 0, 1, 2, 8 or 9), kept the value before",
                                        "Simulator settings, variable DRAV_SIM_GAIN: bad value \"0\" for gain (it takes a number "
                                        "from 1e-06 to 1e+06), kept the value before"}));
    EXPECT_TRUE(sim_settings_file_failure().empty());
    // Many refused lines: the first twenty, and how many more.
    std::string many;
    for (int k = 0; k < 25; ++k) many += "flux = x\n";
    dir.write("w.sim", many);
    env.unset("DRAV_SIM_GAIN");
    sim_settings_from_environment();
    const std::vector<std::string> said = sim_settings_problems();
    ASSERT_EQ(said.size(), 21U);
    EXPECT_NE(said[19].find("line 20:"), std::string::npos);
    EXPECT_EQ(said[20], "Simulator settings: 5 more lines refused (the program's standard output holds them)");
}

TEST(SimSettings, ShippedDefaultsAreTheBuiltInOnes) {
    SimSettings s;
    // Move every value away first, so that the file must set each key.
    s.kv_powerup = s.ma_powerup = s.flux = -1.0F;
    s.time_scale = 99.0F;
    s.positions.fill(-1.0F);
    s.travel_high.fill(-1.0F);
    s.limits_high.fill(-1.0F);
    s.max_speeds.fill(-1.0F);
    s.temp_noise = 1.0F;
    s.attachment = "plate";
    Collected got;
    sim_settings_apply_file(s, std::string(DRAV_SOURCE_DIR) + "/data/sim/default.sim",
                            got.report());
    EXPECT_TRUE(got.lines.empty()) << got.lines.front();
    const SimSettings d;
    EXPECT_EQ(s.kv_powerup, d.kv_powerup);
    EXPECT_EQ(s.ma_powerup, d.ma_powerup);
    EXPECT_EQ(s.flux, d.flux);
    EXPECT_EQ(s.time_scale, d.time_scale);
    EXPECT_EQ(s.positions, d.positions);
    EXPECT_EQ(s.travel_low, d.travel_low);
    EXPECT_EQ(s.travel_high, d.travel_high);
    EXPECT_EQ(s.limits_high, d.limits_high);
    EXPECT_EQ(s.max_speeds, d.max_speeds);
    EXPECT_EQ(s.temp_noise, d.temp_noise);
    EXPECT_EQ(s.attachment, d.attachment);
    EXPECT_EQ(s.dead_time, d.dead_time);
    EXPECT_EQ(s.axes, d.axes);
    EXPECT_EQ(s.manual_axes, d.manual_axes);
    EXPECT_EQ(s.standard_file, d.standard_file);
    EXPECT_FALSE(s.controller_detector_type_set);
    // Every key is named in the file.
    const std::string text = [] {
        std::FILE* f = std::fopen(DRAV_SOURCE_DIR "/data/sim/default.sim", "rb");
        std::string t;
        for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) t.push_back(static_cast<char>(c));
        std::fclose(f);
        return t;
    }();
    for (std::string_view key : sim_settings_keys())
        EXPECT_NE(text.find(std::string(key) + " ="), std::string::npos) << key;
}

// time_scale above 1 installs a faster clock; 1 leaves the clock alone.
TEST(SimSettings, TimeScaleInstallsAScaledClock) {
    for (float scale : {1.0F, 20.0F}) {
        SimSettings s;
        s.time_scale = scale;
        sim_instrument_configure(s);
        sim_install_time_scale();
        auto* scaled = dynamic_cast<ScaledClock*>(&current_clock());
        if (scale > 1.0F) {
            ASSERT_NE(scaled, nullptr);
            EXPECT_EQ(scaled->scale(), 20.0);
        } else {
            EXPECT_EQ(scaled, nullptr);
        }
        clock_reset();
    }
    sim_instrument_reset();
}

}  // namespace
}  // namespace drav
