// The services of other modules that start-up, the command loop and the
// shut-down call.  They start as the program's own routines; tests replace
// the ones they watch (reports, questions, menu picks, the configuration
// files, the project database, the screen).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "support/seam.h"
#include "support/text.h"

namespace drav {

struct MainServices {
    // Reports and messages.
    std::function<void(StatusCode status, TextIn context)> report_error;  // MSG_REPORT_ERROR
    std::function<void(TextIn question, StatusCode& status)> press_enter;  // MSG_PRESS_ENTER
    // A question whose yes loses something: the time-out answers no.
    std::function<void(TextIn question, StatusCode& status)> ask_yes_no_safe;  // MSG_ASK_YES_NO_SAFE
    std::function<void(TextIn text)> show_message;                         // CMD_SHOW_MESSAGE
    std::function<void(TextIn text)> set_error;                            // CMD_SET_ERROR
    std::function<void(TextIn text)> wait_for_key;                         // CMD_WAIT_FOR_KEY
    std::function<std::int32_t()> check_interrupt;                         // CMD_CHECK_INTERRUPT
    std::function<void(TextIn title)> set_dialog_title;                    // CMD_SET_DIALOG_TITLE
    std::function<int(TextIn text)> net_send_line;                         // NET_SEND_LINE
    std::function<StatusCode(TextIn text)> audit_info;                     // AUDIT_INFO

    // Menus and the screen.
    // WINPRM_MENU_PICK
    std::function<std::int32_t(std::span<const std::int32_t> ids, std::int32_t n, std::int32_t live)>
        menu_pick;
    // WIN_VIEWPORT(8) and WINPRM_MENU_BAR from the menu table at the current
    // user level.
    std::function<void(TextOut error_text, StatusCode& status)> build_menu_bar;
    std::function<void(std::int32_t id, StatusCode& status)> win_select;   // WIN_SELECT
    std::function<void(std::int32_t mode)> set_screen_mode;                // WIN_SET_SCREEN_MODE
    std::function<std::int32_t()> screen_mode;                             // WIN_GET_SCREEN_MODE
    std::function<StatusCode(std::int32_t flag)> redraw;                   // SCR_REDRAW

    // Scripts.
    std::function<void()> slam_on_error;                                   // SLAM_ON_ERROR

    // Configuration and projects.
    std::function<void(TextIn file, TextIn dflt, StatusCode& status)> cfg_save_file;  // CFG_SAVE_FILE
    std::function<void(TextIn file, TextIn dflt, StatusCode& status)> cfg_read_file;  // CFG_READ_FILE
    std::function<StatusCode()> configure_apply;                           // CONFIGURE_APPLY
    // True when the file spec, completed with dflt, names an existing file.
    std::function<bool(TextIn file, TextIn dflt)> file_exists;
    // What keeps the file from being read as a configuration file, in words
    // ("" when nothing does, "not found" when it is not there).
    std::function<std::string(TextIn file, TextIn dflt)> cfg_file_fault;  // cfg_file_fault
    // PROJECT_SELECT(1, -1, name, entry, status)
    std::function<void(TextIn name, TextOut entry, StatusCode& status)> project_select;
    // PROJECT_SELECT(0, 0, name, entry, is_current): the operator picks
    // another project than the current one from the list.
    std::function<void(TextOut entry, StatusCode& status)> project_pick;
    std::function<StatusCode(TextIn name, TextIn entry)> proj_switch;      // PROJ_SWITCH
    std::function<void(TextOut entry, StatusCode& status)> proj_get_current;  // PROJ_GET_CURRENT
    std::function<StatusCode(std::int32_t mode)> project_new;              // PROJECT_NEW
    std::function<void()> proj_purge_orphans;                              // PROJ_PURGE_ORPHANS
};

MainServices& main_services();
// The program's own routines, bound by the program's wiring
// (program/wiring.h); main_services() starts from them.
inline Seam<MainServices()> main_services_defaults_seam{"main_services defaults"};
// The program's own routines again (tests).
void main_services_reset();

// The default of file_exists: the spec completed with dflt
// (IOPEN_TRANSLATE) names an existing entry.
bool main_file_exists(TextIn file, TextIn dflt);

}  // namespace drav
