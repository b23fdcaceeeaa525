// The project lines of the status panel.
#include <array>
#include <string>

#include "config/project_name.h"
#include "support/fspec.h"
#include "support/str.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr std::int32_t kProjectArea = 9;
constexpr int kValueWidth = 11;

// label + the value fitted into 11 characters and right-justified.
std::string project_line(std::string_view label, TextIn value) {
    FixedText<kValueWidth> fitted;
    // Blanks are trimmed first, so a value of blanks only counts as empty and gets the default
    // text.
    const std::string text(text_trim(value.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(value)))));
    if (text.empty()) {
        // Two blanks and nine characters fill the width of 11, so no padding is added below.
        fitted.set("  (Default)");
    } else {
        STR_FIT_ELLIPSIS(text, fitted.span(), kValueWidth, 0);
    }
    const std::string shown = fitted.str();
    // The subtraction is unsigned and relies on the fitted text never exceeding kValueWidth.
    // "AB12" gets seven blanks in front, which with an 8-character label makes 19.
    return std::string(label) + std::string(kValueWidth - shown.size(), ' ') + shown;
}

}  // namespace

std::array<std::string, 3> project_panel_lines() {
    FixedText<80> name;
    CRYST_GET_PROJNAME(name.span());
    const TextIn work = project_info().working_directory.view();
    FixedText<80> device;
    FixedText<80> directory;
    // The same working directory is split twice, once for its device and once for its directory
    // part.
    FSPEC_EXTRACT(work, "A::B:", device.span());
    FSPEC_EXTRACT(work, "A/B", directory.span());
    return {project_line("Project ", name.view()), project_line("WorkDev ", device.view()),
            project_line("WorkDir ", directory.view())};
}

void CRYST_SHOW_PROJECT(std::int32_t /*flag*/) {
    const std::array<std::string, 3> lines = project_panel_lines();
    // The push comes before the area is selected and the pop runs on both paths, so the two stay
    // balanced when the selection fails.
    V_PUSH();
    StatusCode status = 0;
    WIN_SELECT(kProjectArea, status);
    if (status == 0) {
        V_SET_DRAW_MODE(0);
        V_SET_COLOR(V_COLOR_WINFG());
        V_SET_BACKGROUND(V_COLOR_WINBG());
        V_CLEAR(0, 0, 9999, 9999);
        std::int32_t w = 0;
        std::int32_t h = 0;
        std::int32_t d = 0;
        // The height of "M" is the line step: at 16, the lines start at 0, 16 and 32.
        V_TEXT_EXTENT("M", w, h, d);
        for (std::size_t k = 0; k < lines.size(); ++k)
            V_TEXT(0, static_cast<std::int32_t>(k) * h, lines[k], -1, 1);
    }
    V_POP();
}

}  // namespace drav
