/*
 * Fills the service tables through which start-up, the message texts and the screen reach the
 * program's own routines. Most slots take a routine as it stands; small adapters cover the cases
 * where the slot's form differs, by supplying fixed arguments or turning an output argument into a
 * return value. Each table is built afresh and returned by value, so changing one copy leaves the
 * next one and the other tables as they were, even where two tables name the same routine. The
 * last two functions give the redraw its view of the frame header and the loaded trace.
 */
#include "program/services.h"

#include <array>
#include <cstdint>

#include "config/cfgfile.h"
#include "config/configure_colors.h"
#include "config/proj_services.h"
#include "config/configure_apply.h"
#include "settings/system_config.h"
#include "display/display_services.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "instrument/gc_services.h"
#include "patterns/plots_cmd.h"
#include "patterns/raw_trace.h"
#include "shell/app.h"
#include "shell/audit.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/menu_table.h"
#include "shell/net.h"
#include "shell/slam_script.h"
#include "ui/errtext.h"
#include "ui/menubar.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"

namespace drav {

namespace {

// The scratch area the menu-bar builder copies the labels and help lines
// into.
std::array<std::uint8_t, 65536>& menu_scratch() {
    // Static, so the 64 KB stay off the stack and live as long as the program. Each build of the
    // menu bar writes into this same area.
    static std::array<std::uint8_t, 65536> scratch{};
    return scratch;
}

// The menu table and the user level are read at the time of the call, so a change to either
// reaches the bar when it is built again.
void build_menu_bar(TextOut error_text, StatusCode& status) {
    std::int32_t viewport = 0;
    WIN_VIEWPORT(8, viewport, status);
    MenuTable& m = menu_table();
    WINPRM_MENU_BAR(viewport, m.labels, m.ids, kMenuEntries, m.help, menu_scratch(), 0,
                    APP_GET_USER_LEVEL(), error_text, status);
}

// The name is copied first because PROJECT_SELECT takes a writable span; the caller's text stays
// as it was. Whether the entry is the current project is not handed on.
void project_select(TextIn name, TextOut entry, StatusCode& status) {
    FixedText<128> lookup(name);
    std::int32_t is_current = 0;
    status = PROJECT_SELECT(1, -1, lookup.span(), entry, is_current);
}

// Unlike project_select this passes no name: the local buffer starts empty, and what comes back in
// it is dropped. The caller gets the entry and the status.
void project_pick(TextOut entry, StatusCode& status) {
    FixedText<128> name;
    std::int32_t is_current = 0;
    status = PROJECT_SELECT(0, 0, name.span(), entry, is_current);
}

}  // namespace

MainServices main_services_defaults() {
    MainServices s;
    s.report_error = MSG_REPORT_ERROR;
    s.press_enter = MSG_PRESS_ENTER;
    s.ask_yes_no_safe = MSG_ASK_YES_NO_SAFE;
    s.show_message = CMD_SHOW_MESSAGE;
    s.set_error = CMD_SET_ERROR;
    s.wait_for_key = CMD_WAIT_FOR_KEY;
    s.check_interrupt = CMD_CHECK_INTERRUPT;
    s.set_dialog_title = CMD_SET_DIALOG_TITLE;
    // The length sent is that of the trimmed text, while the text itself goes on with its padding.
    // The receiver has to go by the length.
    s.net_send_line = [](TextIn text) {
        return NET_SEND_LINE(static_cast<std::int32_t>(text_trim(text).size()), text);
    };
    s.audit_info = AUDIT_INFO;
    s.menu_pick = WINPRM_MENU_PICK;
    s.build_menu_bar = build_menu_bar;
    s.win_select = [](std::int32_t id, StatusCode& status) { WIN_SELECT(id, status); };
    s.set_screen_mode = WIN_SET_SCREEN_MODE;
    s.screen_mode = [] {
        std::int32_t mode = 0;
        WIN_GET_SCREEN_MODE(mode);
        return mode;
    };
    s.redraw = SCR_REDRAW;
    s.slam_on_error = SLAM_ON_ERROR;
    s.cfg_save_file = CFG_SAVE_FILE;
    s.cfg_read_file = CFG_READ_FILE;
    s.configure_apply = CONFIGURE_APPLY;
    s.file_exists = main_file_exists;
    s.cfg_file_fault = cfg_file_fault;
    s.project_select = project_select;
    s.project_pick = project_pick;
    s.proj_switch = PROJ_SWITCH;
    s.proj_get_current = PROJ_GET_CURRENT;
    s.project_new = PROJECT_NEW;
    s.proj_purge_orphans = [] { PROJ_PURGE_ORPHANS(); };
    return s;
}

MsgServices msg_services_defaults() {
    MsgServices s;
    s.app_title = APP_TITLE;
    s.get_timeout = CONFIGURE_GET_TIMEOUT;
    s.get_min_cps = CONFIGURE_GET_MIN_CPS;
    s.check_interrupt = CMD_CHECK_INTERRUPT;
    s.show_message = CMD_SHOW_MESSAGE;
    s.log_write = LOG_WRITE;
    s.net_send_text = NET_SEND_TEXT;
    return s;
}

ScreenServices screen_services_defaults() {
    ScreenServices s;
    s.clear_screen_data = CLEAR_SCREEN_DATA;
    s.apply_colours = CONFIGURE_APPLY_COLORS;
    s.display_frame = DISPLAY_FRAME;
    s.display_frame_with_background = DISPLAY_FRAME_WITH_BACKGROUND;
    s.log_scale_on = DISPLAY_LOG_SCALE_ON;
    s.draw_colour_bar = IMG_DRAW_COLOR_BAR;
    s.trace_load_file = TRACE_LOAD_FILE;
    s.trace_draw_header = TRACE_DRAW_HEADER;
    s.trace_draw_axes = TRACE_DRAW_AXES;
    s.redraw_plots_curve = PLOTS_REDRAW;
    s.panel_status_line = PANEL_STATUS_LINE;
    s.panel_positions_flags = PANEL_POSITIONS_FLAGS;
    s.panel_shutter = PANEL_SHUTTER;
    s.shutter_status = GC_SHUTTER_STATUS;
    s.show_message = CMD_SHOW_MESSAGE;
    return s;
}

// The status is not handed on. The count starts at 0, so 0 is what the caller sees when
// HDR_GET_NUM stores nothing.
std::int32_t screen_frame_columns() {
    std::array<std::int32_t, 1> n{0};
    StatusCode status = 0;
    HDR_GET_NUM(FrameHeader, kHdrNcols, n, status);
    return n[0];
}

ScreenTrace screen_trace() {
    const RawTrace& trace = raw_trace();
    return {trace.present, trace.plot_window, trace.plot_limits};
}

}  // namespace drav
