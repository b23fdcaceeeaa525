// The DISPLAY verb: a frame chosen by name with its window, limits and zoom
// (/NEW, and /HKL, which does the same), the next or previous frame or run
// of the series shown last (/NEXT, /PREVIOUS, /RNEXT, /RPREVIOUS), and
// movies that keep stepping until a key or a mouse button is pressed
// (/MOVIE+, /MOVIE-, /RMOVIE+, /RMOVIE-).  A thin layer over DISPLAY_FRAME.
//
// The options are looked for on the command line in the order above (/NEW,
// /NEXT, /PREVIOUS, /MOVIE+, /MOVIE-, /HKL, /RNEXT, /RPREVIOUS, /RMOVIE+,
// /RMOVIE-); the last one present wins.  Without one the option menu is shown
// until Exit.
//
// Series of index references: the display keeps the series name itself (it
// becomes the name of every frame it loads), so a stepping option goes on
// from the reference shown last ("run.fin#5", then #6, #7 ...).  DISPLAY
// never sets the series name back to the /NEW frame name.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "shell/params.h"
#include "support/text.h"

namespace drav {

// The /NEW parameter block: twelve entries ("$1", "/QUADRANT", "/LO", "/HI",
// "/X", "/Y", "/MAG", "/AUTOINCREMENT", "/GRAPHICS_SAVE", "/ORIENTATION",
// "/VIDEO", "/OVERLAY"), the configuration record 22, followed by the three
// group headings of the form ("Window", "Level", "Region").
using DisplaySettings = ParamTable<15>;
constexpr std::int32_t kDisplayStoredValues = 12;
constexpr std::int32_t kDisplayOldStoredValues = 11;  // records without /OVERLAY

// The recently shown frames: most recent first, no two equal ignoring case.
constexpr std::size_t kDisplayRecentCount = 5;
using DisplayRecentList = std::array<FixedText<256>, kDisplayRecentCount>;

// The module's current display values (integers) and the movie counter.
struct DisplayValues {
    std::int32_t quadrant = 0;
    std::int32_t lower = 0;
    std::int32_t upper = 100;
    std::int32_t x = 256;
    std::int32_t y = 256;
    std::int32_t magnification = 1;
    std::int32_t autoincrement = 0;
    std::int32_t graphics_save = 0;
    std::int32_t orientation = 0;
    FixedText<kFileNameText> frame_name{"$FRAME"};
    std::int32_t movie_count = 0;
};

DisplaySettings& display_settings();
DisplayRecentList& display_recent_list();
DisplayValues& display_values();
// The built-in block, an empty list and the start values (tests).
void display_cmd_reset();

// The form layout of DISPLAY /NEW.
const ParamLayout& display_form_layout();

// The routines DISPLAY calls that tests replace: the display of one frame
// (DISPLAY_FRAME), the video snapshot request and the option menu (UI_OPTION_MENU: the message-line
// viewport, title, labels, help lines, n, the default option; returns the
// option, 1 = Exit, or -1 when the menu could not be shown).
struct DisplayCmdServices {
    std::function<StatusCode(std::int32_t flags, TextIn name, std::int32_t quadrant,
                             std::int32_t lower, std::int32_t upper, std::int32_t x,
                             std::int32_t y, std::int32_t magnification)>
        display_frame;
    std::function<std::int32_t(std::int32_t viewport, TextIn title,
                               std::span<const FixedText<32>> labels,
                               std::span<const FixedText<64>> helps, std::int32_t n,
                               std::int32_t& default_option)>
        option_menu;
    // DISPLAY_SET_VIDEO_SNAPSHOT: a video snapshot after the next display.
    std::function<StatusCode(std::int32_t flag)> video_snapshot;
};
DisplayCmdServices& display_cmd_services();
void display_cmd_services_reset();

// The verb (command_mode: the word of RunModeFlags).  A movie that ends at
// the end of its series (file not found, end of the index file, no previous
// frame name) counts as ended well when it came from the menu or ran in
// command mode.
StatusCode DISPLAY_MENU(std::int32_t& command_mode);

// The module's current lower and upper display values.  Returns 0.
StatusCode DISPLAY_SET_LIMITS(std::int32_t lower, std::int32_t upper);

// Configuration record 22: twelve texts; an older record of eleven is read
// too and gives /OVERLAY "N".
StatusCode DISPLAY_SAVE_DEFAULTS();
StatusCode DISPLAY_LOAD_DEFAULTS();

// The choice lists of the /NEW form.  Returns 0.
std::int32_t DISPLAY_CHOICES();

// Put a non-blank frame name at the front of the recently-shown list; an
// entry equal to it (ignoring case) is removed first.  Returns 0.
StatusCode DISPLAY_REMEMBER_NAME(TextIn name);

}  // namespace drav
