// SystemConfig and the configuration form values.
#include "settings/system_config.h"

#include "settings/param_colour.h"
#include "support/str.h"

namespace drav {

namespace {

using Kind = ConfigureFieldKind;

// A float cannot hold this value exactly; it becomes 255255248, so the limit is slightly below
// full white.
constexpr float kColourMax = 255255255.0F;

// A row's position is its field number, on which the Field constants and the split into two file
// records depend, so a row cannot be moved or inserted alone. The name does not identify a field
// by itself, since "$1" stands in both field 1 and field 46. A missing row would still compile and
// leave an empty file_name entry at the end.
constexpr std::array<ConfigureField, kConfigureFields> kFields = {{
    {"$1", "Configuration filename", ")", 0.0F, 0.0F, Kind::file_name},
    {"", "General", "", 0.0F, 0.0F, Kind::header},
    {"/USER", "User name", ")", 0.0F, 0.0F, Kind::text},
    {"/SITE", "Site", ")", 0.0F, 0.0F, Kind::text},
    {"/CALIBDIR", "Calibration data directory", ")", 0.0F, 0.0F, Kind::text},
    {"/MINCPS", "Minimum^cps", "0", 0.0F, 100.0F, Kind::number},
    {"/TIMEOUT", "Timeout^sec", "10", 0.0F, 30.0F, Kind::number},
    {"", "Filename generation", "", 0.0F, 0.0F, Kind::header},
    {"/NAMECHARS", "Characters in base frame name", "28", 8.0F, 39.0F, Kind::number},
    {"/RUNCHARS", "Characters in Run #", "1", 1.0F, 4.0F, Kind::number},
    {"/RUNBASE", "Base of Run #", "36", 10.0F, 36.0F, Kind::number},
    {"/NUMCHARS", "Characters in Frame #", "3", 3.0F, 6.0F, Kind::number},
    {"/NUMBASE", "Base of Frame #", "10", 10.0F, 36.0F, Kind::number},
    {"", "Example", "", 0.0F, 0.0F, Kind::example},
    {"", "Temperature Controller", "", 0.0F, 0.0F, Kind::header},
    {"/LOWTEMP", "Low temp device ? (Y/N)", "N", 0.0F, 0.0F, Kind::yes_no},
    {"/TEMP", "Current temperature^K", "-1", -1.0F, 9999.0F, Kind::number},
    {"", "Detector", "", 0.0F, 0.0F, Kind::header},
    {"/XBEAM", "Direct beam X (unw)^pixels", "511.00", 0.0F, 2047.0F, Kind::number},
    {"/YBEAM", "Direct beam Y (unw)^pixels", "511.00", 0.0F, 2047.0F, Kind::number},
    {"/FRAMESIZE", "Framesize^pixels", "1024", 512.0F, 2048.0F, Kind::number},
    {"", "X-ray source", "", 0.0F, 0.0F, Kind::header},
    {"/TARGET", "Target material", "CU", 0.0F, 0.0F, Kind::text},
    {"/WAVELENGTH", "Wavelength", "1.54184", 0.1F, 9.999F, Kind::number},
    {"/ALPHA1", "Alpha-1", "1.54056", 0.1F, 9.999F, Kind::number},
    {"/ALPHA2", "Alpha-2", "1.54439", 0.1F, 9.999F, Kind::number},
    {"/BETA", "Beta", "1.39222", 0.1F, 9.999F, Kind::number},
    {"/UNITS", "Units", "A", 0.0F, 0.0F, Kind::units},
    {"", "Generator", "", 0.0F, 0.0F, Kind::header},
    {"", "Preferred settings", "", 0.0F, 0.0F, Kind::header},
    {"/KV", "Voltage^kV", "40", 1.0F, 999.0F, Kind::number},
    {"/MA", "Current^mA", "20", 1.0F, 999.0F, Kind::number},
    {"", "Standby settings", "", 0.0F, 0.0F, Kind::header},
    {"/STANDBYKV", "Voltage^kV", "20", 1.0F, 99.0F, Kind::number},
    {"/STANDBYMA", "Current^mA", "5", 1.0F, 99.0F, Kind::number},
    {"/STANDBYIDLE", "Idle Time^min", "30.0", 1.0F, 32767.0F, Kind::number},
    {"/STANDBYNOEXCLUD", "Don't exclude weekdays 8am-5pm", "N", 0.0F, 0.0F, Kind::yes_no},
    {"", "Optics", "", 0.0F, 0.0F, Kind::header},
    {"/MONOCHROMATOR", "Filter / monochromator", "Parallel, Graphite", 0.0F, 0.0F, Kind::text},
    {"", "Goniometer", "", 0.0F, 0.0F, Kind::header},
    {"/2THETA", "2-theta of detector^deg", "0.000", -360.0F, 360.0F, Kind::number},
    {"/OMEGA", "Omega of sample^deg", "0.000", -360.0F, 360.0F, Kind::number},
    {"/PHI", "Phi of sample^deg", "0.000", -360.0F, 360.0F, Kind::number},
    {"/CHI", "Chi of sample^deg", "0.000", -360.0F, 360.0F, Kind::number},
    {"/DISTANCE", "Sample to detector face^cm", "64", 2.5F, 200.0F, Kind::number},
    {"$1", "Color table filename", "bb.lut", 0.0F, 0.0F, Kind::file_name},
    {"/WINBG", "Window background color", "000000050", 0.0F, kColourMax, Kind::colour},
    {"/WINFG", "Window foreground color", "255255255", 0.0F, kColourMax, Kind::colour},
    {"/CURSOR", "Cursor color", "000255255", 0.0F, kColourMax, Kind::colour},
    {"/HIGHLIGHT", "Highlight color", "210000000", 0.0F, kColourMax, Kind::colour},
    {"/BORDER", "Border color", "064192200", 0.0F, kColourMax, Kind::colour},
    {"/GRAPH", "Raw graph color", "255255255", 0.0F, kColourMax, Kind::colour},
    {"/OVERLAY", "Peak overlay color", "000255000", 0.0F, kColourMax, Kind::colour},
    {"/MATCH1", "Match #1 overlay color", "000255255", 0.0F, kColourMax, Kind::colour},
}};

// Fields of the form read here.
enum Field : int { kMinCps = 6, kTimeout = 7 };

SystemConfig g_config;

// Fields count from 1 and the array from 0; a field outside 1 to 54 would read past the table.
Kind kind_of(int field) { return kFields[static_cast<std::size_t>(field - 1)].kind; }

bool begins_with_y(TextIn text) { return !text.empty() && (text[0] == 'Y' || text[0] == 'y'); }

}  // namespace

// Derives every number from its text by the kind of the field and leaves the texts alone. It must
// run again after a text changes, since the getters below read only the numbers.
void configure_read_numbers(ConfigureForm& form) {
    for (int k = 1; k <= kConfigureFields; ++k) {
        const TextIn text = form.text(k).view();
        switch (kind_of(k)) {
            case Kind::yes_no:
                // Only the first character counts: "Yes" and "y" give 1, while "N", an empty text
                // or one with a leading blank gives 0.
                form.number(k) = begins_with_y(text) ? 1.0F : 0.0F;
                break;
            case Kind::colour:
                // The slot receives the integer's bits, not its value: "000000050" read as an
                // ordinary float would be about 7e-44. Read it back with param_colour.
                form.number(k) = param_colour_slot(param_colour_value(text));
                break;
            // Headers, names and other texts come here too, and get 0 when they do not read as a
            // real number. The ranges in kFields are not applied.
            default: {
                float value = 0.0F;
                // Set again on failure, so the result does not depend on what the conversion left
                // in value.
                if (!str_real_value(text, value)) value = 0.0F;
                form.number(k) = value;
                break;
            }
        }
    }
}

// This record is separate from the form, and changing one does not change the other here. Their
// start values differ too: the distance is 12 cm here, but "64" in the form.
SystemConfig& system_config() { return g_config; }
void system_config_reset() { g_config = SystemConfig{}; }

std::span<const ConfigureField, kConfigureFields> configure_fields() { return kFields; }

namespace {

ConfigureForm built_in_form() {
    ConfigureForm form;
    for (int k = 1; k <= kConfigureFields; ++k)
        form.text(k).set(kFields[static_cast<std::size_t>(k - 1)].builtin);
    // Comes after the loop, because the numbers are computed from the texts just set.
    configure_read_numbers(form);
    return form;
}

// Made on first use, since its start values are computed.
ConfigureForm& form_record() {
    static ConfigureForm form = built_in_form();
    return form;
}

}  // namespace

ConfigureForm& configure_form() { return form_record(); }
void configure_form_reset() { form_record() = built_in_form(); }

// Gives the number last derived from the text, 10 with the built-in form. The status is 0 whatever
// the value, so a text that could not be read shows up only as 0 seconds.
StatusCode CONFIGURE_GET_TIMEOUT(float& seconds) {
    seconds = form_record().number(kTimeout);
    return 0;
}

// Works like the time-out getter; the built-in text "0" gives a rate of 0.
StatusCode CONFIGURE_GET_MIN_CPS(float& rate) {
    rate = form_record().number(kMinCps);
    return 0;
}

}  // namespace drav
