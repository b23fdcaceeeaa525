// The two CONFIGURE form pages as the parameter routine shows them: the
// layout of every field, the page's parameter block, and the state that
// lasts for the run (the protection of the service fields, the limits
// raised on a multiwire detector).  Shared by the command and the field
// routines.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/configure_apply.h"
#include "shell/params.h"

namespace drav {

constexpr int kGeneralFirst = 2;   // page "General": fields 2-21
constexpr int kGeneralCount = 20;
constexpr int kSourceFirst = 22;   // page "X-ray source": fields 22-45
constexpr int kSourceCount = 24;
constexpr int kPageMax = 24;

struct ConfigurePages {
    // The block of the page being shown; entry i is form field first + i.
    ParamTable<kPageMax> table;
    int first = 0;  // the page's first form field; 0 while no page is shown
    int count = 0;
    // Per form field (element k - 1): the style code with the read-only flag
    // once protection is decided, and the limits.
    std::array<std::int32_t, kConfigureFields> styles{};
    std::array<float, kConfigureFields> minima{};
    std::array<float, kConfigureFields> maxima{};
    bool protection_decided = false;
};
ConfigurePages& configure_pages();

// Limits of the wavelengths (fields 24-27) in the page's block: those of the
// form values, divided by 10 when nm is true.
void configure_wavelength_limits(ConfigurePages& pages, bool nm);

// The example frame name of the rules in force: a base name of as many "x"
// as its length (at most 40), the run "1234" and the frame number "000000"
// cut to their lengths.
void configure_example_name(TextOut example);

// Fields 11 and 13 (the bases of the run and frame numbers) take 10 or 36
// alone: the text refusing any other value of form field k, empty when the
// field is no base or the value is one of the two.
std::string configure_base_refusal(int k, float value);

// The frame sizes the General page's list offers: 512 and 1024, and 2048
// unless the detector is the multiwire type.
std::vector<std::int32_t> configure_frame_sizes();

// A value typed on the command line for form field k whose form entry
// takes only values of a set (the list's frame sizes, the units A or nm,
// the bases 10 or 36): the text refusing it, empty when it is one of them
// or the field has no such set.  numeric: the value was typed as a number.
std::string configure_typed_refusal(int k, TextIn typed, bool numeric, float number);

}  // namespace drav
