#include "instrument/video_cmd.h"

#include <array>

#include "instrument/vid_services.h"
#include "ui/option_menu.h"

namespace drav {

namespace {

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

StatusCode run_option(std::int32_t option) {
    StatusCode status = 0;
    switch (option) {
        case kLive: VID_LIVE(status); return status;
        case kStill: return vid_status(VID_SEND_FREEZE());
        default: return 0;
    }
}

}  // namespace

StatusCode VIDEO_MENU(std::int32_t& /*mode*/) { return option_menu_run(menu(), run_option); }

}  // namespace drav
