#include "shell/main_services.h"

#include <array>
#include <cstdint>

#include "config/cfgfile.h"
#include "config/proj_services.h"
#include "config/configure_apply.h"
#include "platform/os/fs.h"
#include "shell/app.h"
#include "shell/audit.h"
#include "shell/cmd_support.h"
#include "shell/menu_table.h"
#include "shell/net.h"
#include "shell/slam_script.h"
#include "support/iopen.h"
#include "ui/errtext.h"
#include "ui/menubar.h"
#include "ui/screen_areas.h"

namespace drav {

namespace {

// The scratch area the menu-bar builder copies the labels and help lines
// into.
std::array<std::uint8_t, 65536>& menu_scratch() {
    static std::array<std::uint8_t, 65536> scratch{};
    return scratch;
}

void build_menu_bar(TextOut error_text, StatusCode& status) {
    std::int32_t viewport = 0;
    WIN_VIEWPORT(8, viewport, status);
    MenuTable& m = menu_table();
    WINPRM_MENU_BAR(viewport, m.labels, m.ids, kMenuEntries, m.help, menu_scratch(), 0,
                    APP_GET_USER_LEVEL(), error_text, status);
}

void project_select(TextIn name, TextOut entry, StatusCode& status) {
    FixedText<128> lookup(name);
    std::int32_t is_current = 0;
    status = PROJECT_SELECT(1, -1, lookup.span(), entry, is_current);
}

MainServices program_services() {
    MainServices s;
    s.report_error = MSG_REPORT_ERROR;
    s.press_enter = MSG_PRESS_ENTER;
    s.show_message = CMD_SHOW_MESSAGE;
    s.set_error = CMD_SET_ERROR;
    s.wait_for_key = CMD_WAIT_FOR_KEY;
    s.check_interrupt = CMD_CHECK_INTERRUPT;
    s.set_dialog_title = CMD_SET_DIALOG_TITLE;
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
    s.project_select = project_select;
    s.proj_switch = PROJ_SWITCH;
    s.proj_get_current = PROJ_GET_CURRENT;
    s.project_new = PROJECT_NEW;
    s.proj_purge_orphans = [] { PROJ_PURGE_ORPHANS(); };
    return s;
}

MainServices& storage() {
    static MainServices s = program_services();
    return s;
}

}  // namespace

MainServices& main_services() { return storage(); }

void main_services_reset() { storage() = program_services(); }

bool main_file_exists(TextIn file, TextIn dflt) {
    FixedText<256> full;
    IOPEN_TRANSLATE(file, dflt, full.span());
    return os_entry_exists(full.view());
}

}  // namespace drav
