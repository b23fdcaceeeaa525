// The break flag: the process-wide interrupt flag.
//
// Set by Ctrl+C and Ctrl+Break in the main window (brk_handler), by SIGINT
// from the terminal once BRK_INSTALL_HANDLER ran, and by a remote ABORT;
// read by the break checks (BRK_PENDING) of the long loops and cleared by the
// command loop.  The signal handler only stores 1 into the flag; everything
// else runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace drav {

struct EventRing;

struct BreakFlag {
    std::atomic<std::int32_t> value{0};
    bool handler_installed = false;  // the SIGINT handler
    bool term_handler_installed = false;  // the handlers of the ending signals
    // The signal that set the flag to end the run, not only the line
    // (SIGTERM, SIGHUP, SIGQUIT); 0 when none did.
    std::atomic<std::int32_t> terminate{0};
    // ESC is a break key as well (a script runs): an ESC or Ctrl+C key that
    // no reader took is a break also when a flush of the ring drops it.
    bool escape_breaks = false;
    // How many times the user stopped something (a key or the break flag
    // ended a drive, which keeps its own status and words): what the user
    // stopped is never taken for a refusal of what was typed.
    std::uint32_t user_stops = 0;
};
static_assert(std::atomic<std::int32_t>::is_always_lock_free);

BreakFlag& break_flag();

// Install the SIGINT handler unless it is installed, and clear the flag.
void BRK_INSTALL_HANDLER();
// Remove the handlers when they are installed (the previous dispositions
// return).
void BRK_REMOVE_HANDLER();
// In a run that nobody watches, each signal that would end the process
// without a word ends the run saying so and where: SIGTERM, SIGHUP and
// SIGQUIT are breaks that end the run (they set the flag and `terminate`
// to the signal, and the command loop ends the run); a second one of the
// same signal ends the process at once (the system's own action).  SIGPIPE
// and SIGXFSZ are ignored, so that a write to a reader that went away or
// past the file-size limit fails as the writer reports it, in words.
void brk_install_term_handler();
// The signals brk_install_term_handler takes as ending the run.
inline constexpr int kBrkEndingSignals[] = {15 /*SIGTERM*/, 1 /*SIGHUP*/, 3 /*SIGQUIT*/};
// Flag := value (0 clears it).
void BRK_SET(std::int32_t value);
// Pump the window messages, then return the flag.
std::int32_t BRK_PENDING();

// The break check where ESC is a break key as well (between the lines of a
// running script, a collection without the live display): pump the window
// messages; an ESC (or Ctrl+C) key waiting in the event ring empties the
// ring and sets the flag.  Returns the flag.
std::int32_t brk_script_pending();

// While on (a script runs), a flush of the event ring that drops an ESC or
// Ctrl+C key sets the flag (brk_flush_dropping): a key pressed while the
// script runs stops it whichever pump took it in.
void brk_set_escape_breaks(bool on);
// Called by the flush of the event ring with the entries it drops.
void brk_flush_dropping(const EventRing& ring);
// A step that has no use for ESC read one (code as UI_TRANSLATE_KEY gives
// it): while a script runs, ESC is its break key there too, so the flag is
// set.  Returns the flag.
std::int32_t brk_unused_escape(std::int32_t code);

// The break check of a long read (a file of any number of lines, as a curve
// of many ranges or a peak report of many data sets): the reader tells it
// the bytes it read; once every kBrkReadBytes of them it pumps the window
// messages, where ESC or Ctrl+C set the flag (brk_script_pending), and
// says whether the flag is set: then the read stops (kInterruptedByUser).
// A file shorter than that is never checked.
constexpr std::uint64_t kBrkReadBytes = std::uint64_t{1} << 20;
class BrkLongRead {
public:
    bool broken(std::uint64_t bytes);

private:
    std::uint64_t unchecked_ = 0;
};

// Ctrl+C (kind 0) and Ctrl+Break (kind 1): a beep of 500 Hz for 30 ms and
// flag := 1; returns true (handled).  Any other kind: false.
bool brk_handler(std::int32_t kind);

// A key or the break flag stopped what runs (counted in user_stops).
void brk_note_user_stop();

// Remove the handler and clear the flag (for tests).
void brk_reset();

}  // namespace drav
