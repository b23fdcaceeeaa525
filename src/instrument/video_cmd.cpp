#include "instrument/video_cmd.h"

#include <array>

#include "instrument/vid_services.h"
#include "shell/cmd_support.h"
#include "ui/option_menu.h"

namespace drav {

namespace {

constexpr std::int32_t kNoVideoProgram = 1;  // nobody connected in time

enum VideoOption : std::int32_t { kExit = 1, kLive = 2, kStill = 3 };

constexpr std::array<OptionMenuRow, 3> kOptions = {{
    {"", "Exit", "Return to master menu"},
    {"/LIVE", "Live", "Place video routine into live mode"},
    {"/FREEZE", "Still", "Freeze video image"},
}};

OptionMenu& menu() {
    static OptionMenu m = option_menu_make("VIDEO", kOptions);
    return m;
}

// A video program that does not answer is named with where it was looked
// for.
StatusCode checked(StatusCode status) {
    if (status == vid_status(kNoVideoProgram)) CMD_SET_ERROR(vid_missing_text());
    return status;
}

StatusCode run_option(std::int32_t option) {
    StatusCode status = 0;
    switch (option) {
        case kLive: VID_LIVE(status); return checked(status);
        case kStill: return checked(vid_status(VID_SEND_FREEZE()));
        default: return 0;
    }
}

}  // namespace

StatusCode VIDEO_MENU(std::int32_t& /*mode*/) { return option_menu_run(menu(), run_option); }

}  // namespace drav
