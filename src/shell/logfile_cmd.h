// The LOGFILE verb: opens, switches and toggles the log file and the script
// recording (shell/log.h), and their configuration records.
//
// Options, in the order they are looked for (the last one present wins):
// /NEW, /ON, /OFF, /SCRNEW, /SCRON, /SCROFF, /LTOGGLE, /STOGGLE.  Without an
// option the option menu is shown until Exit.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "support/text.h"

namespace drav {

// The verb (command_mode: the word of RunModeFlags).
StatusCode LOGFILE_MENU(std::int32_t& command_mode);

// /NEW: complete the log block (CMD_GET_PARAMS) and open its file.
StatusCode LOGFILE_NEW(std::int32_t command_mode);
// /ON: logging on, the block's file opened appending when none is open.
StatusCode LOGFILE_ON();
// /OFF: logging off, the open file ended at the current position and kept
// open.  Returns 0.
StatusCode LOGFILE_OFF();
// The same three for the script recording (/SCRNEW records nothing itself,
// /SCRON and /SCROFF write nothing to the recording).
StatusCode LOGFILE_SCRNEW(std::int32_t command_mode);
StatusCode LOGFILE_SCRON();
StatusCode LOGFILE_SCROFF();

// Configuration records: file name, append ("Y"/"N"), on ("Y"/"N").  A
// record loaded with on "Y" reopens its file appending.
StatusCode LOGFILE_NEW_SAVE_DEFAULTS();
StatusCode LOGFILE_NEW_LOAD_DEFAULTS();
StatusCode LOGFILE_SCRNEW_SAVE_DEFAULTS();
StatusCode LOGFILE_SCRNEW_LOAD_DEFAULTS();

// The option menu LOGFILE shows (UI_OPTION_MENU of the menu module): the
// message-line viewport, the title, labels of 32 and help lines of 64
// characters, n options, the default option (read and updated).  Returns the
// 1-based option chosen (1 Exit) or -1 when the menu cannot be shown.
using LogfileOptionMenu = std::function<std::int32_t(
    std::int32_t viewport, TextIn title, std::span<const FixedText<32>> labels,
    std::span<const FixedText<64>> helps, std::int32_t n, std::int32_t& default_option)>;
// The menu in use: the program's option menu; tests install their own.
LogfileOptionMenu& logfile_option_menu();
void logfile_option_menu_reset();

}  // namespace drav
