/*
 * Connects the lower folders to the routines above them by storing function pointers in seams, so
 * that a lower folder can call upwards without including the higher folder's headers. Error texts
 * are bound by module, the service tables through functions that build them, and the rest one
 * routine to one seam. A seam has to be bound before the code behind it is used, so program_bind
 * belongs ahead of the other start-up steps. A new seam needs its line here.
 */
#include "program/wiring.h"

#include "config/cfgfile.h"
#include "config/configure_colors.h"
#include "config/proj_file.h"
#include "corrections/flood_apply.h"
#include "corrections/spa_lib.h"
#include "display/display_calls.h"
#include "display/display_services.h"
#include "frames/fra_status.h"
#include "frames/fra_scale.h"
#include "frames/franame.h"
#include "frames/hdr.h"
#include "instrument/gc_services.h"
#include "instrument/instrument_texts.h"
#include "instrument/scan_pause.h"
#include "instrument/temperature_settings.h"
#include "instrument/vid_services.h"
#include "integration/active_area.h"
#include "patterns/raw_trace.h"
#include "program/at_codes.h"
#include "program/services.h"
#include "program/subsystem_reads.h"
#include "program/verb_table.h"
#include "settings/config_save.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "shell/command_loop.h"
#include "shell/dispatch.h"
#include "shell/log.h"
#include "shell/main_services.h"
#include "shell/net.h"
#include "shell/net_link.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "ui/colour_pick.h"
#include "ui/errtext.h"
#include "ui/events.h"
#include "ui/screen_areas.h"
#include "ui/shell_calls.h"

namespace drav {

void program_bind() {
    // The error-text chain: its order is MSG_ERROR_TEXT's (ui/errtext.h).
    msg_bind_error_text(ErrorTextModule::kGc, GC_ERROR_TEXT);
    // The enum value names the slot and the routine supplies the wording for that module's codes,
    // so the two halves of a line must belong together; a mix-up compiles, since the routines
    // share one signature.
    msg_bind_error_text(ErrorTextModule::kFra, FRA_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kHdr, HDR_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kSpa, SPA_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kDet, DET_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kRaw, RAW_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kProj, PROJ_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kRad, RAD_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kTemp, TEMP_ERROR_TEXT);
    msg_bind_error_text(ErrorTextModule::kVid, VID_ERROR_TEXT);

    // What is bound here and in the next two lines is the function that builds a table, not a
    // finished table.
    msg_services_defaults_seam.bind(msg_services_defaults);
    main_services_defaults_seam.bind(main_services_defaults);
    screen_services_defaults_seam.bind(screen_services_defaults);
    screen_frame_columns_seam.bind(screen_frame_columns);
    screen_trace_seam.bind(screen_trace);

    // The dispatch gets its rows through this call, which keeps shell/dispatch.h free of the
    // headers of the command folders.
    dispatch_table_seam.bind(program_verb_table);
    dispatch_scan_accepting_seam.bind(SCAN_ACCEPTING_TARGETS);

    cmd_header_code_seam.bind(program_header_code);
    displayed_frame_parts_seam.bind(program_displayed_frame_parts);
    cmd_read_angles_seam.bind(program_read_angles);
    cmd_get_distance_seam.bind(GC_GET_DISTANCE);
    cmd_pick_colour_seam.bind(CONFIGURE_PICK_COLOR);
    cmd_frame_old_names_seam.bind(FRA_OLD_NAMES);
    cmd_next_frame_name_seam.bind(FRA_NEXT_NAME);

    command_loop_reset_controller_seam.bind(GC_RESET);
    command_loop_standby_seam.bind(command_loop_standby);
    ev_close_controller_seam.bind(GC_CLOSE);
    // Bound to the adapter, not to SCAN_SET_PAUSE itself: the user interface speaks in RemotePause
    // values, which the adapter turns into the scan's own constants.
    remote_set_pause_seam.bind(remote_set_pause);
    remote_pause_reset_seam.bind(pause_state_reset);
    spawn_curve_seam.bind(spawn_curve);
    spawn_write_curve_seam.bind(spawn_write_curve);

    // What the screen calls of the shell (ui/shell_calls.h).
    ui_show_message_seam.bind(CMD_SHOW_MESSAGE);
    // Several of these shell routines also sit in the service tables. Replacing a seam here does
    // not change the table's entry, nor the other way round.
    ui_show_notice_seam.bind(CMD_SHOW_NOTICE);
    ui_check_interrupt_seam.bind(CMD_CHECK_INTERRUPT);
    ui_log_active_seam.bind(LOG_ACTIVE);
    ui_log_write_seam.bind(LOG_WRITE);
    ui_log_script_is_on_seam.bind(LOG_SCRIPT_IS_ON);
    ui_record_command_seam.bind(cmd_record_command_whole);
    ui_params_form_seam.bind(CMD_GET_PARAMS_FORM);
    ui_command_item_seam.bind(SLAM_GET_ITEM);
    ui_close_stdout_seam.bind(APP_CLOSE_STDOUT);
    ui_net_send_int_seam.bind(NET_SEND_INT);
    ui_net_send_line_seam.bind(NET_SEND_LINE);
    ui_net_connect_seam.bind(net_connect);

    // What the frame display, its cursors and the frame geometry call of
    // the corrections, the instrument and the integrations
    // (display/display_calls.h, frames/fra_scale.h).
    display_map_point_seam.bind(SPA_MAP_DISPLAY_POINT);
    display_flood_apply_seam.bind(FLOOD_APPLY_FRAME);
    display_video_save_seam.bind(VID_SAVE_IMAGE);
    display_load_filter_area_seam.bind(integrate_load_filter_area);
    display_pixel_active_seam.bind(INTEGRATE_PIXEL_ACTIVE);
    fra_detector_type_seam.bind(GC_DETECTOR_TYPE);
    // Separate from the display's mapping seam above, which is bound to SPA_MAP_DISPLAY_POINT; the
    // two are not interchangeable.
    fra_map_point_seam.bind(SPA_MAP_POINT);

    // The same routine as the cfg_save_file entry of the main services, here for the settings
    // folder.
    config_save_file_bind(&CFG_SAVE_FILE);
    display_bind_frame_display();
}

}  // namespace drav
