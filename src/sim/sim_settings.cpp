/*
 * Turns "key = value" text into the fields of a SimSettings, one line at a time. The text, file
 * and environment readers all end in sim_settings_apply_line, which cuts the comment, splits the
 * line, finds the key in kKeys and calls its setter. A setter writes its field only when the value
 * passes, and otherwise leaves in g_accepted a wording of what it takes, for the report to quote.
 * That string is shared by the setters, so lines must be applied one at a time.
 */
#include "sim/sim_settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "os/file.h"
#include "support/err.h"

namespace drav {

namespace {

// The casts matter because std::isspace is undefined for a negative char. The result is a view
// into s and lives no longer than the text behind it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) s.remove_suffix(1);
    return s;
}

// Keys, kinds and flags go through this before they are compared, so "FLUX" and "Flux" both find
// "flux".
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Takes all of s or nothing: "12abc" stops from_chars early, fails the end test and leaves out
// untouched. from_chars also reads "inf" and "nan"; isfinite must stop them here, since a NaN
// would slip through the callers' tests d < low and d > high.
bool parse_double(std::string_view s, double& out) {
    s = trim(s);
    // std::from_chars takes a minus sign but no plus sign, so "+5" would fail without this.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Blank- or comma-separated words of s.
std::vector<std::string_view> words(std::string_view s) {
    // The words are views into s, which must outlive them. A run of separators counts as one, so
    // "1, 2,,3" gives three words and a value left out shows up as a wrong count.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != ',') ++i;
        // After trailing separators start equals s.size(), and without this test an empty word
        // would be added.
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

using Setter = bool (*)(SimSettings&, std::string_view);

// The name must be in lower case, because find_key compares it with a lowered key. The setter
// returns false for a refused value and has then left a wording through refuse().
struct Key {
    std::string_view name;
    Setter set;
};

// What the setting being read accepts, as its first refusal words it ("a
// number from 0 to 1"): a bad value is reported with it.
std::string g_accepted;

// Keeps the first wording, so the innermost check, which knows the exact range, wins over the
// general form its caller offers afterwards. It returns false so that a setter can refuse and
// return in one statement.
bool refuse(std::string accepted) {
    if (g_accepted.empty()) g_accepted = std::move(accepted);
    return false;
}

// Six significant digits keep the limits short in reports: 1.0e9 reads "1e+09" and 4294967295
// reads "4.29497e+09".
std::string number_text(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", x);
    return buf;
}

std::string range_text(double low, double high) { return number_text(low) + " to " + number_text(high); }

// Both ends of the range are allowed. The test is made on the double, before the value is narrowed
// to float.
bool real_in(std::string_view v, double low, double high, float& out) {
    double d = 0.0;
    if (!parse_double(v, d) || d < low || d > high) return refuse("a number from " + range_text(low, high));
    out = static_cast<float>(d);
    return true;
}

template <typename Int>
bool int_in(std::string_view v, double low, double high, Int& out) {
    // Reading through a double lets "1e2" and "100.0" both give 100, while "1.5" fails the floor
    // test. The range passed in must fit Int, as the cast below would be undefined outside it. A
    // double holds every 32-bit whole number exactly, so the highest seed arrives unchanged.
    double d = 0.0;
    if (!parse_double(v, d) || d != std::floor(d) || d < low || d > high)
        return refuse("a whole number from " + range_text(low, high));
    out = static_cast<Int>(d);
    return true;
}

bool flag(std::string_view v, bool& out) {
    const std::string w = lower(trim(v));
    if (w == "1" || w == "yes" || w == "true" || w == "on") {
        out = true;
    } else if (w == "0" || w == "no" || w == "false" || w == "off") {
        out = false;
    } else {
        return refuse("1, yes, true, on or 0, no, false, off");
    }
    return true;
}

// The length is measured after trimming. With may_be_empty, "sample =" clears a sample set
// earlier.
bool name(std::string_view v, bool may_be_empty, std::string& out) {
    v = trim(v);
    if ((v.empty() && !may_be_empty) || v.size() > kSimNameMax)
        return refuse("a name of " + std::string(may_be_empty ? "0" : "1") + " to " + std::to_string(kSimNameMax) +
                      " characters");
    out = std::string(v);
    return true;
}

// N comes from the field, so the vectors of positions, travel and limits need 9 numbers and
// max_speeds needs 8.
template <std::size_t N>
bool values(std::string_view v, double low, double high, std::array<float, N>& out) {
    const std::vector<std::string_view> w = words(v);
    if (w.size() != N) return refuse(std::to_string(N) + " numbers from " + range_text(low, high));
    // Collected apart and copied at the end: when the sixth number is bad, the first five must not
    // already stand in the setting.
    std::array<float, N> parsed{};
    for (std::size_t i = 0; i < N; ++i)
        if (!real_in(w[i], low, high, parsed[i])) return false;
    out = parsed;
    return true;
}

// The bound for settings with no tighter range of their own; float holds it exactly.
constexpr double kBig = 1.0e9;

// Appends, so unlike other keys a later holder line adds to the earlier ones, and DRAV_SIM_HOLDER
// adds to the entries of the file.
bool holder_line(SimSettings& s, std::string_view v) {
    const std::vector<std::string_view> w = words(v);
    if (s.holder.size() >= kSimHolderMax) return refuse("no more than " + std::to_string(kSimHolderMax) + " holder lines");
    if (w.size() != 5) return refuse("X-LOW X-HIGH Y-LOW Y-HIGH SAMPLE");
    // The entry joins the list only once it is complete. A bad number or name has already left its
    // own wording in real_in or name, so the text given below is reported only when a low end lies
    // above its high end. Equal ends pass.
    SimHolderEntry e;
    if (!real_in(w[0], -kBig, kBig, e.x_low) || !real_in(w[1], -kBig, kBig, e.x_high) ||
        !real_in(w[2], -kBig, kBig, e.y_low) || !real_in(w[3], -kBig, kBig, e.y_high) ||
        e.x_low > e.x_high || e.y_low > e.y_high || !name(w[4], false, e.sample))
        return refuse("X-LOW X-HIGH Y-LOW Y-HIGH SAMPLE, each low end at most its high end");
    s.holder.push_back(std::move(e));
    return true;
}

// "NAME TRANSMISSION KIND ...": air; saxs STRENGTH RG EXPONENT; standard
// FILE STRENGTH.  A material of the same name is replaced.
bool material_line(SimSettings& s, std::string_view v) {
    // The words are split at blanks and commas, so neither the material's name nor its file name
    // can hold one. Several returns of false leave no wording, for instance for a wrong count or
    // an unknown kind; the table entry then supplies the general form.
    const std::vector<std::string_view> w = words(v);
    if (w.size() < 3) return false;
    SimMaterial m;
    // real_in lets 0 through, and a value such as 1e-60 becomes 0 when narrowed to float, so the
    // test for more than 0 is made on the stored float.
    if (!name(w[0], false, m.name) || !real_in(w[1], 0.0, 1.0, m.transmission) ||
        !(m.transmission > 0.0F))
        return false;
    m.kind = lower(w[2]);
    // The exact count for the kind is tested before w[3] and the words after it are touched: "dust
    // 0.9 saxs 50 20 4" has the six that saxs needs.
    if (m.kind == "air") {
        if (w.size() != 3) return false;
    } else if (m.kind == "saxs") {
        if (w.size() != 6 || !real_in(w[3], 0.0, kBig, m.strength) ||
            !real_in(w[4], 0.0, 1.0e5, m.rg) || !real_in(w[5], 1.0, 6.0, m.exponent))
            return false;
    } else if (m.kind == "standard") {
        if (w.size() != 5 || !name(w[3], false, m.file) || !real_in(w[4], 0.0, kBig, m.strength))
            return false;
    } else {
        return false;
    }
    // Lowered before the search, so that "AgBeh" replaces the built-in "agbeh" and does not stand
    // beside it.
    m.name = lower(m.name);
    for (SimMaterial& known : s.materials) {
        if (known.name == m.name) {
            // The entry is replaced whole and keeps its place: fields the new line does not give
            // take the SimMaterial defaults, not the old values.
            known = std::move(m);
            return true;
        }
    }
    // Reached only for a new name, so entries of a full list can still be replaced.
    if (s.materials.size() >= kSimMaterialMax) return false;
    s.materials.push_back(std::move(m));
    return true;
}

bool detector_kind(std::string_view v, std::int32_t& out) {
    std::int32_t t = 0;
    // int_in bounds the value to -1 to 9 and the second test takes out 3 to 7.
    if (!int_in(v, -1, 9, t) || (t > 2 && t != 8 && t != 9)) {
        // For 12, int_in has already worded "a whole number from -1 to 9", which refuse() would
        // keep. Clearing it lets the exact list be reported.
        g_accepted.clear();
        return refuse("-1, 0, 1, 2, 8 or 9");
    }
    out = t;
    return true;
}

// clang-format off
const Key kKeys[] = {
    {"seed", [](SimSettings& s, std::string_view v) { return int_in(v, 0, 4294967295.0, s.seed); }},
    {"noise", [](SimSettings& s, std::string_view v) { return flag(v, s.noise); }},
    {"threads", [](SimSettings& s, std::string_view v) { return int_in(v, 0, 256, s.threads); }},
    {"time_scale", [](SimSettings& s, std::string_view v) { return real_in(v, 0.001, 10000.0, s.time_scale); }},
    {"detector_type", [](SimSettings& s, std::string_view v) { return detector_kind(v, s.detector_type); }},
    {"controller_type", [](SimSettings& s, std::string_view v) { return int_in(v, 1, 2, s.controller_type); }},
    {"controller_detector_type", [](SimSettings& s, std::string_view v) {
        // The flag is set only after the value was accepted, and the assignment yields the true
        // that the setter returns. A refused value leaves the flag as it was.
        return detector_kind(v, s.controller_detector_type) && (s.controller_detector_type_set = true);
    }},
    {"tube_target", [](SimSettings& s, std::string_view v) { return name(v, false, s.tube_target); }},
    {"flux", [](SimSettings& s, std::string_view v) { return real_in(v, 0.0, 1.0e12, s.flux); }},
    {"dead_time", [](SimSettings& s, std::string_view v) { return real_in(v, 0.0, 1.0, s.dead_time); }},
    {"gain", [](SimSettings& s, std::string_view v) { return real_in(v, 1.0e-6, 1.0e6, s.gain); }},
    {"wire_modulation", [](SimSettings& s, std::string_view v) { return real_in(v, 0.0, 0.99, s.wire_modulation); }},
    {"wire_distortion", [](SimSettings& s, std::string_view v) { return real_in(v, -100.0, 100.0, s.wire_distortion); }},
    {"read_noise", [](SimSettings& s, std::string_view v) { return real_in(v, 0.0, 1.0e6, s.read_noise); }},
    {"beam_stop", [](SimSettings& s, std::string_view v) { return real_in(v, 0.0, 1024.0, s.beam_stop); }},
    {"gain_variation", [](SimSettings& s, std::string_view v) { return real_in(v, 0.0, 0.5, s.gain_variation); }},
    {"centre_x", [](SimSettings& s, std::string_view v) { return real_in(v, -kBig, kBig, s.centre_x); }},
    {"centre_y", [](SimSettings& s, std::string_view v) { return real_in(v, -kBig, kBig, s.centre_y); }},
    {"distance_offset", [](SimSettings& s, std::string_view v) { return real_in(v, -100.0, 100.0, s.distance_offset); }},
    {"swing_offset", [](SimSettings& s, std::string_view v) { return real_in(v, -180.0, 180.0, s.swing_offset); }},
    {"kv_powerup", [](SimSettings& s, std::string_view v) { return real_in(v, 0.0, 1000.0, s.kv_powerup); }},
    {"ma_powerup", [](SimSettings& s, std::string_view v) { return real_in(v, 0.0, 1000.0, s.ma_powerup); }},
    {"kv_ramp", [](SimSettings& s, std::string_view v) { return real_in(v, 1.0e-3, 1.0e6, s.kv_ramp); }},
    {"ma_ramp", [](SimSettings& s, std::string_view v) { return real_in(v, 1.0e-3, 1.0e6, s.ma_ramp); }},
    {"kv_max", [](SimSettings& s, std::string_view v) { return real_in(v, 0.0, 1000.0, s.kv_max); }},
    {"ma_max", [](SimSettings& s, std::string_view v) { return real_in(v, 0.0, 1000.0, s.ma_max); }},
    {"power_max", [](SimSettings& s, std::string_view v) { return real_in(v, 0.0, 1.0e6, s.power_max); }},
    {"axes", [](SimSettings& s, std::string_view v) { return int_in(v, 0, 255, s.axes); }},
    {"manual_axes", [](SimSettings& s, std::string_view v) { return int_in(v, 0, 255, s.manual_axes); }},
    {"positions", [](SimSettings& s, std::string_view v) { return values(v, -kBig, kBig, s.positions); }},
    {"travel_low", [](SimSettings& s, std::string_view v) { return values(v, -kBig, kBig, s.travel_low); }},
    {"travel_high", [](SimSettings& s, std::string_view v) { return values(v, -kBig, kBig, s.travel_high); }},
    {"limits_low", [](SimSettings& s, std::string_view v) { return values(v, -kBig, kBig, s.limits_low); }},
    {"limits_high", [](SimSettings& s, std::string_view v) { return values(v, -kBig, kBig, s.limits_high); }},
    {"max_speeds", [](SimSettings& s, std::string_view v) { return values(v, 1.0e-6, kBig, s.max_speeds); }},
    {"needs_update", [](SimSettings& s, std::string_view v) { return flag(v, s.needs_update); }},
    {"distance_readable", [](SimSettings& s, std::string_view v) { return flag(v, s.distance_readable); }},
    {"distance_motorized", [](SimSettings& s, std::string_view v) { return flag(v, s.distance_motorized); }},
    {"holder", holder_line},
    {"carbon_angle", [](SimSettings& s, std::string_view v) { return real_in(v, -360.0, 360.0, s.carbon_angle); }},
    {"sample", [](SimSettings& s, std::string_view v) { return name(v, true, s.sample); }},
    {"attachment", [](SimSettings& s, std::string_view v) {
        const std::string w = lower(trim(v));
        if (w != "none" && w != "flood" && w != "plate") return refuse("none, flood or plate");
        // The lowered word is stored, so "Flood" is kept as "flood".
        s.attachment = w;
        return true;
    }},
    {"standard_file", [](SimSettings& s, std::string_view v) { return name(v, false, s.standard_file); }},
    {"material", [](SimSettings& s, std::string_view v) {
        // refuse() fills in this form only when material_line left no wording of its own; a
        // transmission of 2 is still reported as "a number from 0 to 1".
        return material_line(s, v) ||
               refuse("NAME TRANSMISSION followed by air, saxs STRENGTH RG EXPONENT or standard FILE STRENGTH");
    }},
    {"temp_port", [](SimSettings& s, std::string_view v) { return int_in(v, 0, 255, s.temp_port); }},
    {"temp_low", [](SimSettings& s, std::string_view v) { return real_in(v, -273.15, 5000.0, s.temp_low); }},
    {"temp_high", [](SimSettings& s, std::string_view v) { return real_in(v, -273.15, 5000.0, s.temp_high); }},
    {"temp_ramp_settable", [](SimSettings& s, std::string_view v) { return flag(v, s.temp_ramp_settable); }},
    {"temp_noise", [](SimSettings& s, std::string_view v) { return real_in(v, 0.0, 100.0, s.temp_noise); }},
};
// clang-format on

const Key* find_key(std::string_view key) {
    // The first match wins, so a second entry of the same name would never be reached.
    const std::string k = lower(key);
    for (const Key& entry : kKeys)
        if (entry.name == k) return &entry;
    return nullptr;
}

void say(const SimReport& report, std::string_view where, const std::string& what) {
    // Without a report routine the readers stay silent; calling an empty std::function would
    // throw.
    if (report) report("Simulator settings, " + std::string(where) + ": " + what);
}

}  // namespace

// The values follow the member order of SimMaterial, so reordering that struct means changing this
// table. The names are in lower case because material_line compares lowered names.
std::vector<SimMaterial> sim_builtin_materials() {
    return {
        {"air", 1.0F, "air", 0.0F, 0.0F, 4.0F, ""},
        {"empty", 1.0F, "air", 0.0F, 0.0F, 4.0F, ""},
        {"agbeh", 0.8F, "standard", 20.0F, 0.0F, 4.0F, "agbeh.std"},
        {"corundum", 0.6F, "standard", 20.0F, 0.0F, 4.0F, "corundum.std"},
        {"carbon", 0.5F, "saxs", 30.0F, 12.0F, 4.0F, ""},
        {"polymer", 0.7F, "saxs", 200.0F, 25.0F, 4.0F, ""},
    };
}

bool sim_settings_apply_line(SimSettings& s, std::string_view line, std::string_view where,
                             const SimReport& report) {
    // The comment is cut first, so no value can hold a "#", not even one from an environment
    // variable.
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) return true;
    // Only the first "=" splits the line: "sample = a=b" sets the sample "a=b".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        say(report, where, "no \"=\" in \"" + std::string(line) + "\", line ignored");
        return false;
    }
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    const Key* entry = find_key(key);
    if (entry == nullptr) {
        say(report, where, "unknown key \"" + std::string(key) + "\" ignored");
        return false;
    }
    // A bad value leaves the setting as it was: the setters write only a
    // value that passed every check.
    g_accepted.clear();
    // Without the clearing just above, a wording left by an earlier bad line would survive
    // refuse() and be quoted for this one.
    if (!entry->set(s, value)) {
        say(report, where,
            "bad value \"" + std::string(value) + "\" for " + std::string(entry->name) +
                (g_accepted.empty() ? std::string() : " (it takes " + g_accepted + ")") + ", kept the value before");
        return false;
    }
    return true;
}

void sim_settings_apply_text(SimSettings& s, std::string_view text, std::string_view where,
                             const SimReport& report) {
    std::size_t line_number = 0;
    std::size_t pos = 0;
    // A final newline starts no further line, since pos then equals text.size(). Blank and
    // overlong lines are counted too, which keeps the reported numbers true to the text.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Dropped before the length test, so the "\r" of a CRLF ending does not count towards the
        // limit.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++line_number;
        const std::string place = std::string(where) + " line " + std::to_string(line_number);
        if (line.size() > kSimSettingsLineMax) {
            say(report, place,
                "longer than " + std::to_string(kSimSettingsLineMax) + " characters, ignored");
        } else {
            sim_settings_apply_line(s, line, place, report);
        }
        pos = end + 1;
    }
}

// The result tells only whether the file was opened; lines refused inside it are reported and
// still give true.
bool sim_settings_apply_file(SimSettings& s, const std::string& path, const SimReport& report) {
    bool refused = false;
    std::FILE* f = os_open_read_text_stream(path, refused);
    if (f == nullptr) {
        if (report) report("Simulator settings, file " + err_open_failure_said(path, refused, errno) + ", defaults kept");
        return false;
    }
    // Read line by line, keeping at most one character beyond the limit of a
    // line, so that a file of any size or line length is read in bounded space.
    std::size_t line_number = 0;
    std::string line;
    bool too_long = false;
    bool at_end = false;
    const std::string where = "file " + path;
    while (!at_end) {
        // Kept as an int so that EOF stays distinct from every byte value.
        const int c = std::fgetc(f);
        at_end = c == EOF;
        if (!at_end && c != '\n') {
            // With the limit of 256, up to 257 characters are stored. The last may be the "\r" of
            // a CRLF ending, which is removed below and leaves an acceptable 256; a 258th
            // character sets too_long.
            if (line.size() <= kSimSettingsLineMax) {
                line.push_back(static_cast<char>(c));
            } else {
                too_long = true;
            }
            continue;
        }
        // A last line without a newline is still applied. Only when nothing was collected since
        // the previous newline is there no line left to count.
        if (at_end && line.empty() && !too_long) break;
        ++line_number;
        if (!line.empty() && line.back() == '\r' && !too_long) line.pop_back();
        const std::string place = where + " line " + std::to_string(line_number);
        if (too_long || line.size() > kSimSettingsLineMax) {
            say(report, place,
                "longer than " + std::to_string(kSimSettingsLineMax) + " characters, ignored");
        } else {
            sim_settings_apply_line(s, line, place, report);
        }
        line.clear();
        too_long = false;
    }
    std::fclose(f);
    return true;
}

void sim_settings_apply_environment(SimSettings& s,
                                    const std::function<const char*(const char*)>& getenv_fn,
                                    const SimReport& report) {
    // Variables are looked up by key, so a misspelt DRAV_SIM_ name goes unreported, and they apply
    // in table order.
    for (const Key& entry : kKeys) {
        std::string variable = "DRAV_SIM_";
        for (char c : entry.name)
            variable.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        const char* value = getenv_fn(variable.c_str());
        // An unset variable changes nothing, but one set to nothing is applied as "key=": that
        // clears sample and is refused by the number settings.
        if (value == nullptr) continue;
        const std::string_view v(value);
        // Only the value is measured here; the key and "=" put before it do not count.
        if (v.size() > kSimSettingsLineMax) {
            say(report, "variable " + variable,
                "longer than " + std::to_string(kSimSettingsLineMax) + " characters, ignored");
            continue;
        }
        sim_settings_apply_line(s, std::string(entry.name) + "=" + std::string(v),
                                "variable " + variable, report);
    }
}

// The views point at string literals, so they stay valid as long as the program runs.
std::vector<std::string_view> sim_settings_keys() {
    std::vector<std::string_view> out;
    for (const Key& entry : kKeys) out.push_back(entry.name);
    return out;
}

}  // namespace drav
