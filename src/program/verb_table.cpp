// The program's verb list: the table the verb dispatch (shell/dispatch.h)
// walks, in its comparison order.
#include "program/verb_table.h"

#include <array>

#include "config/configure_cmd.h"
#include "config/project_cmd.h"
#include "corrections/flood_cmd.h"
#include "corrections/frame_corrections.h"
#include "corrections/mask_cmd.h"
#include "corrections/spatial_cmd.h"
#include "display/clear_cmd.h"
#include "display/contrast_cmd.h"
#include "display/cursors_cmd.h"
#include "integration/graph_cmd.h"
#include "display/zoom_cmd.h"
#include "display/smooth_cmd.h"
#include "display/surface_cmd.h"
#include "display/display_cmd.h"
#include "frames/frame_cmds.h"
#include "instrument/gonio_manual.h"
#include "instrument/gonio_menu.h"
#include "instrument/add_cmd.h"
#include "instrument/detector_cmd.h"
#include "instrument/ratemeter_cmd.h"
#include "instrument/scan_cmd.h"
#include "instrument/scan_pause.h"
#include "instrument/video_cmd.h"
#include "integration/calibrate_cmd.h"
#include "integration/integrate_menu.h"
#include "patterns/peaks_cmd.h"
#include "patterns/plots_cmd.h"
#include "shell/echo_wait.h"
#include "shell/help_about.h"
#include "shell/logfile_cmd.h"
#include "shell/system_spawn.h"
#include "shell/user_tasks.h"
#include "ui/print.h"

namespace drav {

namespace {

// Fills the handler column of the rows whose action is not kHandler: EXIT, QUIT, MENUMODE, REDRAW
// and LEVEL. Every kHandler row names a real function, and a new one must do so too, as a null
// pointer there would leave nothing to call. The columns are positional: a row that sets a late
// one has to spell out those before it, which is why SCAN, GRAPH, PEAKS and PLOTS write false,
// false where their neighbours stop after the handler. The first 18 rows, EXIT to LEVEL, set the
// fourth column to true; a new row belongs in the group whose value it shares.
constexpr VerbHandler kNone = nullptr;

// The verb list, in its comparison order.
constexpr std::array<DispatchRow, 44> kTable = {{
    {"EXIT", VerbAction::kExit, kNone, true},
    {"QUIT", VerbAction::kQuit, kNone, true},
    {"ECHO", VerbAction::kHandler, ECHO_CMD, true},
    {"WAIT", VerbAction::kHandler, WAIT_CMD, true},
    {"VIDEO", VerbAction::kHandler, VIDEO_MENU, true},
    {"RATEMETER", VerbAction::kHandler, RATEMETER_COMMAND, true},
    {"HELP", VerbAction::kHandler, HELP_CMD, true},
    {"ABOUT", VerbAction::kHandler, ABOUT_CMD, true},
    {"USER", VerbAction::kHandler, USER_CMD, true},
    {"PROJECT", VerbAction::kHandler, PROJECT_MENU, true, false, -1, VerbAfter::kLogMarks},
    {"LOGFILE", VerbAction::kHandler, LOGFILE_MENU, true, false, -1, VerbAfter::kLogMarks},
    {"MENUMODE", VerbAction::kMenuMode, kNone, true},
    {"PRINT", VerbAction::kHandler, PRINT_CMD, true, false, -1, VerbAfter::kNone, true},
    {"SYSTEM", VerbAction::kHandler, SYSTEM_CMD, true},
    {"SPAWN", VerbAction::kHandler, SPAWN_CMD, true},
    {"CONFIGURE", VerbAction::kHandler, CONFIGURE_MENU, true},
    {"REDRAW", VerbAction::kRedraw, kNone, true},
    {"LEVEL", VerbAction::kLevel, kNone, true, true},
    // After the switch to image mode.
    {"FRAME_INFO", VerbAction::kHandler, FRAME_INFO_CMD},
    {"DETECTOR", VerbAction::kHandler, DETECTOR_MENU},
    {"GONIOMETER", VerbAction::kHandler, GONIOMETER_MENU},
    {"SCAN", VerbAction::kHandler, SCAN_MENU, false, false, -1, VerbAfter::kScanMark},
    {"ADD", VerbAction::kHandler, DETECTOR_ADD},
    {"SHUTTER", VerbAction::kHandler, GONIOMETER_SHUTTER},
    {"CLEAR", VerbAction::kHandler, CLEAR_CMD},
    {"CONTRAST", VerbAction::kHandler, CONTRAST_CMD},
    {"CURSORS", VerbAction::kHandler, CURSORS_MENU},
    {"DISPLAY", VerbAction::kHandler, DISPLAY_MENU},
    {"LOAD", VerbAction::kHandler, LOAD_CMD},
    {"SAVE", VerbAction::kHandler, SAVE_CMD},
    {"ZOOM", VerbAction::kHandler, ZOOM_CMD},
    {"FLOOD", VerbAction::kHandler, FLOOD_MENU},
    {"SPATIAL", VerbAction::kHandler, SPATIAL_MENU},
    {"LPA", VerbAction::kHandler, LPA_CMD},
    {"CALIBRATE", VerbAction::kHandler, CALIBRATE_CMD},
    {"GRAPH", VerbAction::kHandler, GRAPH_MENU, false, false, -1, VerbAfter::kNone, false, true},
    {"MASK", VerbAction::kHandler, MASK_MENU},
    {"INTEGRATE", VerbAction::kHandler, INTEGRATE_MENU},
    {"SMOOTH", VerbAction::kHandler, SMOOTH_MENU},
    {"PEAKS", VerbAction::kHandler, PEAKS_MENU, false, false, 1},
    {"TRANSMISSION", VerbAction::kHandler, TRANSMISSION_CMD},
    {"BACKGROUND", VerbAction::kHandler, BACKGROUND_CMD},
    {"PLOTS", VerbAction::kHandler, PLOTS_MENU, false, false, 2},
    {"SURFACE", VerbAction::kHandler, SURFACE_CMD},
}};

}  // namespace

// The span points straight at the constant table, which lives as long as the program, so callers
// may keep it and need not copy the rows. Its length is the array's declared 44, not a count of
// the rows written. When a verb is added, that number has to grow with it: one row too many does
// not compile, while a number left too high compiles and puts an empty row at the end of the span.
// The order of the span is the order of the rows, so moving a row changes which verb is compared
// first.
std::span<const DispatchRow> program_verb_table() { return kTable; }

}  // namespace drav
