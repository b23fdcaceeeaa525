// Colours in the parameter blocks and the configuration.
//
// A colour is the decimal integer R x 1000000 + G x 1000 + B (each component
// 0 to 255), written as nine digits RRRGGGBBB ("064192200" is R 64, G 192,
// B 200).  In a parameter block a colour field holds that text, and in its
// number slot the colour as a 32-bit integer in the slot's 32 bits.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "support/text.h"

namespace drav {

// The colour integer kept in a number slot, and the slot that keeps one.
inline std::int32_t param_colour(float slot) { return std::bit_cast<std::int32_t>(slot); }
inline float param_colour_slot(std::int32_t colour) { return std::bit_cast<float>(colour); }

// The colour a text RRRGGGBBB gives: the text read as a decimal integer
// (STR_TO_INT_RADIX, radix 10).
std::int32_t param_colour_value(TextIn text);
// The nine digits RRRGGGBBB of a colour's components.
std::string param_colour_digits(std::int32_t red, std::int32_t green, std::int32_t blue);

// red = colour div 1000000, green = (colour - red x 1000000) div 1000, blue =
// the remainder.
void CONFIGURE_SPLIT_RGB(std::int32_t colour, std::int32_t& red, std::int32_t& green,
                         std::int32_t& blue);

}  // namespace drav
