/*
 * Runs one integration option. The option number comes from the command's qualifier or, when there
 * is none, from a replaceable chooser function, and one switch turns it into a call of the
 * matching command. A curve option that returns 0 can lead straight on to INTEGRATE_WRITE. The
 * number is the only link between the enum, the table of menu rows and the switch, so the three
 * have to stay in step.
 */
#include "integration/integrate_menu.h"

#include "ui/unattended.h"

#include <array>
#include <span>
#include <vector>

#include "display/display_services.h"
#include "integration/integrate_conic.h"
#include "integration/integrate_pixel.h"
#include "integration/integrate_rectangle.h"
#include "patterns/curve_write.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/lnm.h"
#include "ui/option_menu.h"
#include "ui/screen_areas.h"
#include "ui/unattended.h"
#include "ui/viewport.h"

namespace drav {

namespace {

// Numbered from 1 in the order of the kOptions rows, which leaves 0 to mean that no qualifier was
// given. kRectangle has to stay last, because it is hidden by cutting the table after 7 rows.
enum Option : std::int32_t { kExit = 1, kChi, kTwoTheta, kArea, kPixel, kWrite, kClear, kRectangle };

constexpr std::array<OptionMenuRow, 8> kOptions{{
    {"", "Exit", "Return to master menu"},
    {"/CHI", "Chi", "Perform chi integration in conic region -> F(2T)"},
    {"/2THETA", "2Theta", "Perform 2theta integration in conic region -> F(chi)"},
    {"/AREA", "Area", "Perform area integration in conic region - > integer"},
    {"/PIXEL", "Pixel", "Perform pixel integration in rectangular region"},
    {"/WRITE", "Write", "Write integration results to disk file(s)"},
    {"/CLEAR", "Clear", "Clear graph on top of image"},
    {"/RECTANGLE", "Rectangle", "Perform rectangle integration for detector testing"},
}};

StatusCode run_option(std::int32_t option, std::int32_t mode) {
    switch (option) {
        case kChi: return INTEGRATE_CONIC(mode, "Chi ");
        case kTwoTheta: return INTEGRATE_CONIC(mode, "2th ");
        case kArea: return INTEGRATE_CONIC(mode, "Area");
        case kPixel: return INTEGRATE_PIXEL(mode);
        case kWrite: return INTEGRATE_WRITE(mode);
        case kClear:
            // A refused command returns before the script line is written, so it leaves no trace
            // in the script.
            if (const StatusCode refused = cmd_takes_no_parameter("INTEGRATE /CLEAR"); refused != 0)
                return refused;
            if (cmd_services().script_is_on()) (void)cmd_services().script_write("INTEGRATE /CLEAR");
            // The image stays; only the graphics over it go.
            return CLEAR_SCREEN_DATA(mode, "screen", 0, 1, 0);
        case kRectangle: return INTEGRATE_RECTANGLE(mode);
        default: return 0;
    }
}

std::int32_t show_menu(OptionMenu& menu, std::int32_t viewport) {
    std::vector<std::uint8_t> scratch(4096);
    return option_menu_choose(menu, viewport, scratch);
}

IntegrateMenuChoice g_choice = show_menu;

}  // namespace

bool integrate_service_defined() {
    FixedText<80> value;
    StatusCode status = 0;
    LNM_TRANSLATE("TEKO$SERVICE", value.span(), status);
    return status == 0 && !text_trim(value.view()).empty();
}

IntegrateMenuChoice& integrate_menu_choice() { return g_choice; }
void integrate_menu_choice_reset() { g_choice = show_menu; }

StatusCode INTEGRATE_MENU(std::int32_t& mode) {
    // Without the service name the menu is built from the first 7 rows, which end at /CLEAR.
    const std::size_t count = integrate_service_defined() ? 8 : 7;
    OptionMenu menu = option_menu_make("INTEGRATE", std::span<const OptionMenuRow>(kOptions).first(count));
    std::int32_t option = option_menu_qualifier(menu);
    // Kept apart because option is overwritten by the menu's answer, while the step to /WRITE
    // still depends on where the choice came from.
    const bool shown = option == 0;
    if (shown && ui_unattended()) return option_menu_unanswered(menu.title, menu.qualifiers);
    if (shown) {
        StatusCode status = 0;
        WIN_SELECT(kWinModulePanel, status);
        std::int32_t viewport = 0;
        WIN_VIEWPORT(kWinMessageLine, viewport, status);
        option = g_choice(menu, viewport);
        // Exit is 1, so Exit and a lower answer both leave with success and run nothing.
        if (option <= kExit) return 0;
    }
    const StatusCode status = run_option(option, mode);
    const bool curve = option == kChi || option == kTwoTheta || option == kPixel;
    // With a nonzero mode, "/CHI" as a qualifier stops here, while Chi picked from the menu goes
    // on to write. Area is left out because it yields a total and no curve. The interrupt test
    // stands last, so it is made only when a write would follow.
    if (curve && status == 0 && (shown || mode == 0) && CMD_CHECK_INTERRUPT() == 0)
        return INTEGRATE_WRITE(mode);
    return status;
}

}  // namespace drav
