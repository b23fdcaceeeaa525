// What the screen calls of the shell that stands above it: the status line
// and the break check of the command support, the log file and the script
// recording, the parameter routine's typed form, the current command's
// qualifiers, the standard output, and the remote-control link.  Each is a
// seam (support/seam.h) that the program's wiring (program/wiring.h) binds
// to the shell's routine of the same name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "support/err.h"
#include "support/seam.h"
#include "support/text.h"
#include "ui/param_block.h"
#include "ui/vlib.h"

namespace drav {

// CMD_SHOW_MESSAGE: a text on the status line (and to the remote client).
inline Seam<void(TextIn text)> ui_show_message_seam{"CMD_SHOW_MESSAGE"};
// CMD_SHOW_NOTICE: a notice of a command that succeeded (status line,
// log), left on the status line when the command ends.
inline Seam<void(TextIn text)> ui_show_notice_seam{"CMD_SHOW_NOTICE"};
// CMD_CHECK_INTERRUPT: 1 when a break is pending.
inline Seam<std::int32_t()> ui_check_interrupt_seam{"CMD_CHECK_INTERRUPT"};

// LOG_ACTIVE, LOG_WRITE and LOG_SCRIPT_IS_ON of the log file.
inline Seam<bool()> ui_log_active_seam{"LOG_ACTIVE"};
inline Seam<StatusCode(TextIn text, std::int32_t with_date)> ui_log_write_seam{"LOG_WRITE"};
inline Seam<bool()> ui_log_script_is_on_seam{"LOG_SCRIPT_IS_ON"};
// cmd_record_command_whole: the command rebuilt from a parameter block,
// written to the script recording.
inline Seam<void(TextIn verb, std::int32_t n, std::span<const FixedText<16>> names,
                 std::span<const FixedText<80>> values, std::span<const std::string> whole,
                 std::span<const std::int32_t> flags)>
    ui_record_command_seam{"cmd_record_command_whole"};
// CMD_GET_PARAMS_FORM: the parameter routine with a typed form.
inline Seam<void(std::int32_t command_mode, ParamBlock& block, const ParamLayout& layout,
                 std::int32_t form_width, std::int32_t (*choice_list)(), StatusCode& status)>
    ui_params_form_seam{"CMD_GET_PARAMS_FORM"};
// SLAM_GET_ITEM: a qualifier of the current command.
inline Seam<int(TextIn name, TextOut value, float& number)> ui_command_item_seam{"SLAM_GET_ITEM"};

// APP_CLOSE_STDOUT: the standard output closed when the window closes.
inline Seam<void()> ui_close_stdout_seam{"APP_CLOSE_STDOUT"};

// The remote-control link: NET_SEND_INT, NET_SEND_LINE, and net_connect,
// which connects it once the main window is made.
inline Seam<int(TextIn tag, std::int32_t value)> ui_net_send_int_seam{"NET_SEND_INT"};
inline Seam<int(std::int32_t length, TextIn text)> ui_net_send_line_seam{"NET_SEND_LINE"};
inline Seam<StatusCode(WindowHandle main_window)> ui_net_connect_seam{"net_connect"};

}  // namespace drav
