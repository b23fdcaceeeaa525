// Event reading: the readers through which commands wait for the user, the
// cursor stepping of the interactive tools, the pointer, and UI_INKEY.
//
// Every reader is built on ev_next_event (ui/events.h): each call pumps the
// window messages and sleeps 1 ms, and a waiting remote command arrives as
// ENTER (type 1, code -2, x = y = -1).  Events taken from the ring leave the
// caller's x and y as they were; only mouse moves report the pointer
// position.  A time-out is in seconds; 0 or less waits for ever.  The last
// argument of the readers has no effect.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/events.h"

namespace drav {

// The readers' own state: the cursor step and the repeat store of
// EV_READ_MOUSE_KEYS.
struct EventReaderState {
    std::int32_t cursor_step = 1;   // 1, 2 or 4
    std::int32_t repeat_count = 0;  // repeats still to give
    InputEvent repeat;              // the event to repeat
    bool unattended_noted = false;  // an unattended cursor wait was noted (until EV_FLUSH)
};
EventReaderState& event_reader_state();
void event_reader_reset();

// One call of ev_next_event: type 0 when nothing is waiting.
void EV_GET_EVENT(std::int32_t& type, std::int32_t& code, std::int32_t& x, std::int32_t& y,
                  std::int32_t& ignored);
// Wait for an event; type 5 when the time-out passed first (midnight
// passing during the wait is allowed for).
void EV_WAIT_EVENT(float timeout, std::int32_t& type, std::int32_t& code, std::int32_t& x,
                   std::int32_t& y, std::int32_t& ignored);
// One call of ev_next_event; a button-up becomes a key: left button -2
// (ENTER), any other -1 (ESC).
void EV_READ_KEY(std::int32_t& type, std::int32_t& code, std::int32_t& x, std::int32_t& y,
                 std::int32_t& ignored);
// Wait like EV_WAIT_EVENT; a button-up becomes ENTER (left) or ESC, and mouse
// motion becomes arrow keys: more than 8 pixels up or down gives Up (328) or
// Down (336), else more than 4 left or right gives the logical left (-5) or
// right (-6), repeated once for every further 8 (4) pixels; smaller moves are
// not returned.  Pending repeats are returned first, without waiting.
void EV_READ_MOUSE_KEYS(float timeout, std::int32_t& type, std::int32_t& code, std::int32_t& x,
                        std::int32_t& y, std::int32_t& ignored);
// Drop pending repeats.
void EV_RESET_REPEAT();
// Wait like EV_WAIT_EVENT and apply the event to the cursor x, y (in and
// out); a cursor key also moves the mouse pointer to the new position.  In
// an unattended run (ui/unattended.h) nothing is waited for: an event
// already waiting is taken, else the answer is ENTER (a left-button
// release), noted once on the standard error stream until EV_FLUSH.
void EV_KEYPAD_CURSOR(float timeout, std::int32_t& type, std::int32_t& code, std::int32_t& x,
                      std::int32_t& y, std::int32_t& ignored);
// The cursor rules with step s (only key events change anything): ENTER,
// ESC and the logical delete key become button-ups of buttons 1, 2 and 4;
// -5, -6, Up, Down move x or y by s, Ctrl+Left/Right/Up/Down and Ctrl+Page
// Up/Down by 10 s (type 2); "+" and "=" double s (at most 4), "-" halves it
// (at least 1).
void ev_apply_cursor_key(std::int32_t& type, std::int32_t& code, std::int32_t& x,
                         std::int32_t& y);
void EV_UNREAD_EVENT();
// V_FLUSH, then empty the ring and drop pending repeats.
void EV_FLUSH();
// EV_FLUSH, except that a pick of menu id pick waiting in the ring stays,
// with everything after it (ev_flush_queue_keeping_pick).  In menu mode the
// pick of the command-line entry (Ctrl+K) made while the program is busy
// starting or between commands is kept so: the command line opens once
// the program is ready, and the keys typed after the pick are its line.
void ev_flush_keeping_pick(std::int32_t pick);
// The command loop's emptying between commands: EV_FLUSH, where keys that
// no command read are typed ahead of the command line too (ui/events.h).
// What is typed ahead is given back for the line read at the prompt next,
// kept aside while a script runs on, or dropped (menu mode has no command
// line; there a pick of kept_pick stays as in ev_flush_keeping_pick).  Keys
// that came after a key that stopped a loop are dropped
// (ev_end_stop_dropping): the number of them is returned.
enum class TypedAhead { give_back, keep_aside, drop };
std::int32_t ev_flush_between_commands(TypedAhead typed, std::int32_t kept_pick = 0);

// ---- The pointer (client coordinates) ---------------------------------------------

void EV_SET_POINTER(std::int32_t x, std::int32_t y);
// flag 0 releases the pointer and makes it visible; otherwise confines it
// to x .. x+w-1, y .. y+h-1, where a width of 1 or less becomes the 11
// pixels from max(x-5, 0), and a height likewise; a hidden pointer stays
// hidden.
void EV_CLIP_POINTER(std::int32_t flag, std::int32_t x, std::int32_t y, std::int32_t w,
                     std::int32_t h);
// flag not 0 hides the pointer, 0 shows it; a to d have no effect.
void EV_SHOW_POINTER(std::int32_t flag, std::int32_t a, std::int32_t b, std::int32_t c,
                     std::int32_t d);
// The pointer position and the confining rectangle.
void EV_GET_POINTER(std::int32_t& x, std::int32_t& y, std::int32_t& cx, std::int32_t& cy,
                    std::int32_t& cw, std::int32_t& ch);

// ---- Keys -------------------------------------------------------------------------------

// Poll one key without waiting: its code translated once more, a logical ESC
// as 27; Ctrl+C (3) sets the break flag, any other key runs the break check.
// -1 when there was no key or its code is 0.
std::int32_t UI_INKEY();
// The same poll for a step that runs for a time (ev_step_key): a waiting
// remote command is no key, and a key that begins a line typed ahead is
// given once and left for the command line.  Mouse buttons give -1.
std::int32_t ev_step_inkey(StepKeys own);

}  // namespace drav
