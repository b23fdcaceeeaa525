// The verb dispatch: the one place where a command's verb reaches its
// handler.
//
// The verb (as the grammar spells it, blank-padded) is compared with the
// verb list in its fixed order as a whole text; the first equal row is
// taken.  The general verbs (EXIT to the LEVEL verbs) come first; when none
// of them matched, the screen is switched to image mode (except for PEAKS
// and PLOTS, which switch to their own screens, and GRAPH, whose POSTER
// annotates whatever the screen shows and whose other options switch
// themselves) and the comparison goes on.
// A verb that matches no row does nothing (status 0).
//
// A few verbs change the shell itself and are handled here: EXIT, QUIT,
// MENUMODE and LEVEL1 to LEVEL3; REDRAW redraws the screen.  PRINT on a plot
// screen prints with threshold 1 and without greyscale; PROJECT, LOGFILE
// and SCAN renew the check marks of their menu entries and the menu bar.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "support/seam.h"
#include "support/text.h"

namespace drav {

// handler(command-mode word): the word may be changed (a handler that
// queues a command line sets it to 1).
using VerbHandler = StatusCode (*)(std::int32_t& mode);

enum class VerbAction : std::uint8_t {
    kHandler,   // call the row's handler
    kExit,
    kQuit,
    kMenuMode,
    kLevel,     // LEVEL1, LEVEL2; any other verb beginning with LEVEL is level 3
    kRedraw,    // SCR_REDRAW(0)
};

enum class VerbAfter : std::uint8_t {
    kNone,
    kLogMarks,   // PROJECT, LOGFILE: marks of LOGFILE /LTOGGLE and /STOGGLE, menu bar
    kScanMark,   // SCAN: mark of SCAN /ACCEPTTARGETS, menu bar
};

struct DispatchRow {
    std::string_view verb;
    VerbAction action = VerbAction::kHandler;
    VerbHandler handler = nullptr;
    bool general = false;          // compared before the switch to image mode
    bool prefix = false;           // matches every verb beginning with `verb`
    std::int32_t screen = -1;      // screen mode set before the handler (PEAKS 1, PLOTS 2)
    VerbAfter after = VerbAfter::kNone;
    bool print = false;            // the PRINT settings step on plot screens
    bool keep_screen = false;      // no switch to image mode: the handler decides (GRAPH)
};

// The program's verb list (the table bound to dispatch_table_seam).
std::span<const DispatchRow> dispatch_table();

// Bound by the program's wiring (program/wiring.h): the verb list, and
// whether SCAN accepts targets (the mark of SCAN /ACCEPTTARGETS).
inline Seam<std::span<const DispatchRow>()> dispatch_table_seam{"dispatch_table"};
inline Seam<bool()> dispatch_scan_accepting_seam{"SCAN_ACCEPTING_TARGETS"};

// Does the row take the verb (blank-padded, as the grammar spells it)?
bool dispatch_row_matches(const DispatchRow& row, TextIn verb);

struct DispatchResult {
    StatusCode status = 0;
    bool end = false;   // EXIT or QUIT confirmed: the shut-down follows
};

// Dispatch verb with the command-mode word (in and out) through table.
DispatchResult dispatch_verb(TextIn verb, std::int32_t& mode, std::span<const DispatchRow> table);

// The questions of EXIT and QUIT.
inline constexpr std::string_view kSaveQuestion = "Save current configuration:  Are you sure ?  ";
inline constexpr std::string_view kExitQuestion = "EXIT:  Are you sure?  ";
// Asked in the window when EXIT could not save the configuration, after
// the failure in words ("Configuration file ... cannot be saved: disk
// full."); nobody's answer (the time-out) keeps the program running.
inline constexpr std::string_view kQuitUnsavedQuestion = "Quit without saving?  ";
inline constexpr std::string_view kQuitQuestion = "QUIT:  Are you sure?  ";

}  // namespace drav
