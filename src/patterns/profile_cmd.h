// PROFILE (reached as PEAKS /PROFILE): measured lineshapes cut out of the
// plotted curve and kept in a profile calibration file.  /NEW and /ADD let
// the user place two background windows on the plot (four vertical lines)
// and store the background-subtracted, normalised peak; /DELETE removes a
// profile.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "shell/params.h"
#include "support/text.h"

namespace drav {

// The /NEW and /ADD form (configuration record 49) and the /DELETE form.
using ProfileNewParams = ParamTable<5>;
using ProfileDeleteParams = ParamTable<2>;
ProfileNewParams& profile_new_params();
ProfileDeleteParams& profile_delete_params();
void profile_cmd_reset();

constexpr std::string_view kProfileSelectMessage =
    "1,2,3,4=Select line; M=Move all lines; ENTER,L button=Process; ESC,O buttons=Quit";
constexpr std::string_view kProfileMoveMessage =
    "Move w/mouse; ENTER,L button=Quit; ESC,Other button=Restore";

StatusCode PROFILE_MENU(std::int32_t command_mode);
// option "/NEW" or "/ADD".
StatusCode PROFILE_NEW(std::int32_t command_mode, TextIn option);
StatusCode PROFILE_DELETE(std::int32_t command_mode);

// The windows on the plotted curve (interactive unless the flag is 0), then
// the extraction into file.  1025 without a plotted curve, 1029 when the
// user quits; the windows used are returned in low and high.
StatusCode PROFILE_PLACE_BACKGROUND(std::int32_t command_mode, std::int32_t interactive,
                                    TextIn file, std::array<float, 2>& low,
                                    std::array<float, 2>& high, std::int32_t add);
// Extract the lineshape of the curve in memory between the windows and store
// it (PROFILE_INSERT; add != 0 extends the file).  Nothing is stored on a
// failure.
StatusCode PROFPROC(std::int32_t command_mode, TextIn file, const std::array<float, 2>& low,
                    const std::array<float, 2>& high, float& fwhm, std::int32_t add);

StatusCode PROFILE_NEW_SAVE_DEFAULTS();
StatusCode PROFILE_NEW_LOAD_DEFAULTS();

}  // namespace drav
