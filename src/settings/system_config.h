// The applied configuration of the instrument (SystemConfig) and the
// configuration form values from which it is made.
//
// SystemConfig holds names, directories, geometry, X-ray source, generator
// settings, colours and frame size, and is read directly by every
// subsystem.  Its values come from the 54 form values of the CONFIGURE
// module: 54 texts of 80 characters with their numbers, kept in the
// configuration file as two records (texts 1-45, then texts 46-54).
// CONFIGURE_APPLY (config/configure_apply.h) turns the form values into
// SystemConfig and hands the settings to the other modules.
//
// A colour field keeps in its number slot the colour RRRGGGBBB as a 32-bit
// integer in the same 32 bits (param_colour, settings/param_colour.h),
// since a single-precision real cannot hold every nine-digit colour.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "support/text.h"

namespace drav {

// Colours are RRRGGGBBB integers: red x 1000000 + green x 1000 + blue.
// Texts are blank-padded; reals are single precision.  The values are those
// before the first configuration is applied.
struct SystemConfig {
    FixedText<80> config_file_name{"drav._sc"};
    FixedText<32> user_name{"UNKNOWN"};
    FixedText<80> site{"UNKNOWN"};
    FixedText<80> frames_directory{"DRAV$FRAMES:"};  // a logical name, set by start-up
    FixedText<80> calibration_directory{"DRAV$CALIB:"};
    float distance_cm = 12.0F;        // sample to detector
    FixedText<4> low_temperature{"N"};  // low-temperature device answer
    FixedText<80> target{"CU"};       // target material
    float wavelength = 1.54184F;      // mean wavelength, angstrom
    float current_kv = 40.0F;         // the generator as last set or read
    float current_ma = 20.0F;
    FixedText<80> monochromator{"Parallel,graphite"};  // filter or monochromator
    FixedText<80> colour_table;       // colour-table file name
    std::int32_t winfg_colour = 0;    // window foreground
    std::int32_t winbg_colour = 0;    // window background
    std::int32_t cursor_colour = 0;
    std::int32_t highlight_colour = 0;
    std::int32_t border_colour = 0;
    float beam_x = 512.0F;            // beam centre, pixels
    float beam_y = 511.0F;            // counted from the other edge
    std::int32_t frame_size = 1024;   // pixels
    std::int32_t graph_colour = 0;    // "/GRAPH": raw graph
    std::int32_t overlay_colour = 0;  // "/OVERLAY": peak overlay
    std::int32_t match1_colour = 0;   // "/MATCH1": match #1 overlay
    float alpha1 = 0.0F;              // wavelengths, angstrom
    float alpha2 = 0.0F;
    float beta = 0.0F;
    float standby_kv = 0.0F;
    float standby_ma = 0.0F;
    float preferred_kv = 0.0F;        // operating settings
    float preferred_ma = 0.0F;
    std::int32_t idle_seconds = 0;    // generator idle time before standby
    bool exclude_working_hours = false;
};

SystemConfig& system_config();
// The values before the first configuration (tests).
void system_config_reset();

// ---- The configuration form values ----------------------------------------------

constexpr int kConfigureFields = 54;
constexpr int kConfigureFirstCount = 45;      // texts of the first record
constexpr int kConfigureSecondCount = 9;      // texts of the second record (46-54)
constexpr int kConfigureOldFirstCount = 43;   // older first record (no fields 36, 37)
constexpr int kConfigureOldSingleCount = 35;  // oldest layout: one record of 35 texts

enum class ConfigureFieldKind : std::int8_t {
    file_name,
    header,   // a group title or sub-title of the form; holds no value
    text,
    number,
    example,  // the example frame name, shown only
    yes_no,
    units,    // "A" or "nm"
    colour,   // nine digits RRRGGGBBB
};

struct ConfigureField {
    std::string_view name;     // "$1" or the qualifier; blank for headers
    std::string_view label;
    std::string_view builtin;  // the built-in text
    float minimum;             // range of a number entered in the form
    float maximum;
    ConfigureFieldKind kind;
};

// The 54 fields in order: field k is element k - 1.
std::span<const ConfigureField, kConfigureFields> configure_fields();

// The texts and numbers of the 54 fields.  The text ")" at the start of
// fields 1, 3, 4 and 5 means "not set": the SystemConfig value is taken
// instead.
struct ConfigureForm {
    std::array<FixedText<80>, kConfigureFields> texts;
    std::array<float, kConfigureFields> numbers{};
    // The calibration directory used for this run in place of field 5's when
    // applying found that no directory (blank: field 5's is used).  Field 5,
    // and so the settings saved, go on naming the one refused.
    FixedText<80> calibration_stand_in;

    // Field k, 1 to 54.
    FixedText<80>& text(int k) { return texts[static_cast<std::size_t>(k - 1)]; }
    float& number(int k) { return numbers[static_cast<std::size_t>(k - 1)]; }
    const FixedText<80>& text(int k) const { return texts[static_cast<std::size_t>(k - 1)]; }
    float number(int k) const { return numbers[static_cast<std::size_t>(k - 1)]; }
};

ConfigureForm& configure_form();
// The built-in texts, with their numbers as applying reads them (tests).
void configure_form_reset();

// The numbers as applying reads them from the texts: the real value of the
// text, else 0.0; the yes/no fields 1.0 for a text beginning with Y; the
// colour fields the colour integer.
void configure_read_numbers(ConfigureForm& form);

// The prompt time-out in seconds of key waits and prompts in command mode:
// number 7 ("/TIMEOUT") as it stands.  Returns 0.
StatusCode CONFIGURE_GET_TIMEOUT(float& seconds);
// The minimum count rate in counts per second below which a collected frame
// counts as taken without X-rays: number 6 ("/MINCPS") as it stands.
// Returns 0.
StatusCode CONFIGURE_GET_MIN_CPS(float& rate);

}  // namespace drav
