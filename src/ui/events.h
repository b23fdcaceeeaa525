// The window procedure, the input event ring and the message pump.
//
// The window procedure never runs a command.  It repaints the window and
// turns keys, mouse buttons and menu picks into InputEvent entries of a ring
// that the readers (ui/ev_read.h) empty.  Window events are only dispatched
// when the program pumps them (EV_PUMP_MESSAGES): every input wait, every
// break check, every V_POP and V_FLUSH and the long loops do, so the window
// procedure runs nested inside whatever command is active.  The pump never
// runs inside an event being dispatched.
//
// The window itself is behind WindowHost (ui/window_host.h): the Qt window
// calls main_window_proc from its event handlers, tests inject messages
// through TestWindowHost.  Remote text (ui/remote.h) and the break flag
// (ui/brk.h) are handled beside it.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/seam.h"
#include "ui/framebuffer.h"
#include "ui/vlib.h"

namespace drav {

// ---- Events -------------------------------------------------------------------------

constexpr std::int32_t kEventNone = 0;
constexpr std::int32_t kEventKey = 1;
constexpr std::int32_t kEventMouseMove = 2;
constexpr std::int32_t kEventButtonDown = 3;
constexpr std::int32_t kEventButtonUp = 4;
constexpr std::int32_t kEventTimeout = 5;
constexpr std::int32_t kEventMenu = 7;

// Mouse buttons of button events.
constexpr std::int32_t kButtonLeft = 1;
constexpr std::int32_t kButtonRight = 2;
constexpr std::int32_t kButtonMiddle = 4;

struct InputEvent {
    std::int32_t type = 0;
    std::int32_t code = 0;
    std::int32_t x = 0;  // client pixels
    std::int32_t y = 0;
    bool operator==(const InputEvent&) const = default;
};

// 1024 entries; empty when write == read, full when write + 1 == read
// (wrapping), so it holds at most 1023 events.  An event for a full ring is
// dropped.
constexpr int kEventRingSize = 1024;
struct EventRing {
    std::array<InputEvent, kEventRingSize> entries{};
    int write = 0;
    int read = 0;

    bool empty() const { return write == read; }
    bool full() const { return (write + 1) % kEventRingSize == read; }
    int count() const { return (write - read + kEventRingSize) % kEventRingSize; }
};
EventRing& event_ring();

// Key-state word of mouse-move messages.
constexpr std::int32_t kMkLeft = 1;
constexpr std::int32_t kMkRight = 2;
constexpr std::int32_t kMkShift = 4;
constexpr std::int32_t kMkControl = 8;
constexpr std::int32_t kMkMiddle = 16;

// The mouse as the last mouse-move message left it.
struct MouseState {
    bool moved = false;
    std::int32_t key_state = 0;
    std::int32_t x = 0;  // client pixels
    std::int32_t y = 0;
};
MouseState& mouse_state();

// What the window procedure remembers between messages.
struct WindowInputState {
    bool shift = false;  // set on key-down of Shift, cleared on its key-up
    bool ctrl = false;
    bool clip_saved = false;  // a pointer confinement was saved at focus loss
    PixelRect saved_clip;
    bool pointer_hidden = false;  // EV_SHOW_POINTER
};
WindowInputState& window_input_state();

// ---- Window messages --------------------------------------------------------------

enum class WindowMessage : std::int32_t {
    kPaint,
    kChar,         // wparam: the character code 0..255
    kKeyDown,      // wparam: virtual key (ui/keys.h)
    kKeyUp,
    kSysChar,      // wparam: the character pressed with Alt
    kSysKeyDown,   // wparam: virtual key pressed with Alt
    kSysKeyUp,
    kCommand,      // wparam: menu id; lparam 1 when a menu accelerator made it
    kMenuSelect,   // wparam: menu id of the highlighted item
    kMouseMove,    // wparam: key-state word; lparam: ev_make_lparam(x, y)
    kLButtonDown,  // the button messages: wparam key-state word, lparam position
    kLButtonUp,
    kRButtonDown,
    kRButtonUp,
    kMButtonDown,
    kMButtonUp,
    kSysCommand,   // wparam: kScMaximize, kScRestore or another command
    kKillFocus,
    kSetFocus,
    kClose,
    kQueryEndSession,
    kDestroy,
    kWakeup,
};

constexpr std::intptr_t kScMaximize = 0xF030;
constexpr std::intptr_t kScRestore = 0xF120;

// Client position packed as the low and high 16 bits of a message parameter.
constexpr std::intptr_t ev_make_lparam(std::int32_t x, std::int32_t y) {
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                      static_cast<std::uint32_t>(x & 0xFFFF));
}
constexpr std::int32_t ev_lparam_x(std::intptr_t lparam) {
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(lparam) & 0xFFFF);
}
constexpr std::int32_t ev_lparam_y(std::intptr_t lparam) {
    return static_cast<std::int16_t>((static_cast<std::uint32_t>(lparam) >> 16) & 0xFFFF);
}

// The questions asked while online.
inline constexpr std::string_view kCloseQuestion = "Data collection may be running: Close program?";
inline constexpr std::string_view kShutdownQuestion =
    "Data collection may be running: Continue shutdown?";
inline constexpr std::string_view kCloseCaption = "Closing Halvex QOR Application";

// The window procedure.  Returns 1 when the host's default handling is to
// follow, else 0; for kQueryEndSession 1 allows the end of the session and 0
// refuses it.
std::intptr_t main_window_proc(WindowHandle window, WindowMessage message, std::intptr_t wparam,
                               std::intptr_t lparam);

// ---- The pump -------------------------------------------------------------------------

// Take and process every waiting window event, then poll the sockets.  Does
// nothing when called from inside an event being dispatched.  A quit message
// (the window was destroyed) ends the process with its exit code.  Returns 0.
std::int32_t EV_PUMP_MESSAGES();
// The same for a break check (the host's pump_for_break).
std::int32_t ev_pump_for_break();
// While one lives the pump does nothing, as while a window message is
// dispatched: for code the toolkit runs from inside its own delivery of an
// event (a dialog's callbacks), so that what it draws takes in no further
// events before that one is delivered whole (a button's release handled
// inside its press loses the click).
class EvDispatchScope {
public:
    EvDispatchScope();
    ~EvDispatchScope();
    EvDispatchScope(const EvDispatchScope&) = delete;
    EvDispatchScope& operator=(const EvDispatchScope&) = delete;
};
// Post the wake-up message (it has no handler; its arrival wakes modal loops).
// The event reader posts one when 250 ms have passed since the last.
void ev_post_wakeup();

// Called by every pump after the window events: the remote link polls its
// sockets here and hands what it receives to ev_remote_text (ui/remote.h).
// nullptr restores the default, which does nothing.
using SocketPoll = void (*)();
SocketPoll ev_set_socket_poll(SocketPoll poll);
// Called by every pump after the socket poll: the radial-integration
// listener's messages are applied here on the main thread.  nullptr restores
// the default, which does nothing.
using WorkerApply = void (*)();
WorkerApply ev_set_worker_apply(WorkerApply apply);
// The descriptors a wait for input also wakes on (the remote link's
// sockets): the hook writes them into out and returns how many it wrote.
// nullptr restores the default, which has none.
using SocketWatch = int (*)(std::span<int> out);
SocketWatch ev_set_socket_watch(SocketWatch watch);
// Milliseconds on the program's clock until the wait check (below) is next
// due, or -1 when it has nothing pending: a wait for input ends then.
// nullptr restores the default, -1.
using WaitDue = std::int64_t (*)();
WaitDue ev_set_wait_due(WaitDue due);
// Called by the event reader (ev_next_event) at every turn of an input wait,
// outside event dispatch: the generator standby timer is checked here.
// nullptr restores the default, which does nothing.
using WaitCheck = void (*)();
WaitCheck ev_set_wait_check(WaitCheck check);

// ---- Waiting for input --------------------------------------------------------------

// Sleep until something can have arrived: a window event (handled as by the
// pump), a watched socket readable, ev_wake called or the wait check due.
// It takes nothing in: the caller pumps and looks again.  Inside an event
// being dispatched (where the window cannot be waited on) it sleeps 1 ms.
void ev_wait_for_input();
// End the wait for input now or, when none is running, the next one at
// once.  For other threads that hand the main thread work (a queued line, a
// listener's message) and for signal handlers that set a flag it reads;
// safe from both.
void ev_wake();

// ---- Reading and writing the ring ---------------------------------------------

// The basic non-waiting reader: pumps, posts the wake-up message when 250 ms
// have passed since the last one, sleeps 1 ms; then a waiting remote command
// (type 1, code -2, x = y = -1), else the oldest ring entry (x and y left as
// the caller had them; key codes translated through the key bindings and
// offered to the print key), else a mouse move made from the mouse state
// (only when the ring is empty), else type 0.
void ev_next_event(std::int32_t& type, std::int32_t& code, std::int32_t& x, std::int32_t& y);
// Unless the ring is full, read the entry read last once more (a mouse move
// also sets the mouse-moved flag again).
void ev_unread_event();
// The same for a key typed where a wait ended (the next command begun): it
// and the keys after it are typed ahead of the command line (below).
void ev_unread_typed_ahead();
// Empty the ring and clear the mouse-moved flag.  Keys typed ahead of the
// command line are not dropped: they are put aside until the command loop
// gives them back (ev_restore_typed_ahead).
void ev_flush_queue();
// ev_flush_queue, except that the first pick of menu id pick waiting in the
// ring stays, with every entry after it, for the next read; with pick 0
// (or no such pick) it is ev_flush_queue.
void ev_flush_queue_keeping_pick(std::int32_t pick);

// ---- Keys typed ahead of the command line ------------------------------------------
//
// A key typed while a command runs that the command does not act on is the
// start of the next command line: it and every key after it are kept, in
// the ring while the command runs (the ring "holds" them: a step reads no
// further keys from there), aside from the ring when a reader empties it,
// and given back to the ring when the command loop next reads a line at
// the prompt.

// The ring holds keys typed ahead of the command line.
bool ev_holding_typed_ahead();
// Between commands: a printable key left in the ring, which no command
// read, is typed ahead too (it and every key after it).
void ev_hold_typed_ahead();
// Give the keys put aside back to the ring, before anything in it, for the
// command line to read; they stay typed ahead until read.
void ev_restore_typed_ahead();
// Put text aside as keys typed ahead of the command line (a line that gave
// way to a remote command before it was entered), before the keys that
// come after it.
void ev_put_aside_typed(std::string_view text);
// Forget the keys typed ahead that were put aside (the command loop calls it
// after EV_FLUSH, which empties the ring).
void ev_drop_typed_ahead();

// ---- Keys read while a step runs for a time ----------------------------------------
//
// A step that runs for a time (a drive, a generator ramp, WAIT, a
// collection) looks at the keys between its turns with ev_step_key, which
// never waits (it pumps and sleeps 1 ms as ev_next_event does):
// - A waiting remote command is not input of a step: it stays queued for
//   the command reader, and no step ends or stops because of it.
// - ENTER, ESC, Ctrl+C and the step's own keys are taken from the ring;
//   so are other keys that type nothing (function and cursor keys) and
//   mouse buttons (a button-up is read as ENTER for the left button, ESC
//   for the others, as EV_READ_KEY does).
// - A printable key that is not the step's own begins a line typed ahead
//   of the command line: it is reported once (typed_ahead), left in the
//   ring with every key after it, and held from then on.  Among the held
//   keys the ENTER that ends a line typed is that line's: it stays, and the
//   step goes on (a line typed while a step runs runs after it); an ENTER
//   on a line of its own (pressed again after the line) is the step's and
//   is taken; an ESC or Ctrl+C gives up what was typed before it, as at the
//   command line, and is taken.

// The step's own keys besides ENTER, ESC and Ctrl+C, as UI_TRANSLATE_KEY
// gives their codes; nullptr: none.
using StepKeys = bool (*)(std::int32_t code);
struct StepKey {
    std::int32_t type = kEventNone;  // kEventKey when there was a key
    std::int32_t code = 0;           // as UI_TRANSLATE_KEY gives it
    bool typed_ahead = false;        // a key of a line typed ahead, left in the ring
    bool button = false;             // a mouse button read as ENTER or ESC
};
StepKey ev_step_key(StepKeys own);
// ---- Keys read by a loop that any key stops -------------------------------------------
//
// A loop that any key stops (a drive, a homing, a movie) reads with
// ev_stop_key, which never waits (it pumps and sleeps 1 ms as
// ev_step_key does).  The first key (with buttons also a released mouse
// button) that no step has looked at stops the loop and is used up: it
// never becomes text.  Keys typed ahead before it stay whole for the
// command line.  Every key after it, up to the end of the command, is
// dropped (an emptying of the ring drops them rather than put them
// aside); ev_end_stop_dropping, between commands, drops on until the
// typing has paused for half a second (a line typed while the loop ran is
// dropped whole, never cut where the prompt returned; at most 5 s, and
// not once a remote command waits), ends the dropping and says how many
// keys were dropped.  A waiting remote command is no key.  Ctrl+C as the
// stopping key sets the break flag too.
bool ev_stop_key(bool buttons);
// Drop the keys that came after a stopping key, up to a pause in the
// typing, end the dropping and give the number of keys dropped since the
// stop (0: none, or no stop).
std::int32_t ev_end_stop_dropping();

// Forget the remembered Shift and Ctrl states.
void ev_clear_shift_ctrl();

// The ring writers of the window procedure.  A key entry carries the pointer
// position at that moment, a button entry the message's position, a menu
// entry 0, 0; a mouse move writes no entry but sets the mouse state.
void ev_key(WindowMessage message, std::int32_t code, std::intptr_t lparam);
void ev_alt_key(WindowMessage message, std::int32_t character, std::intptr_t lparam);
void ev_button_down(std::int32_t button, WindowMessage message, std::intptr_t wparam,
                    std::intptr_t lparam);
void ev_button_up(std::int32_t button, WindowMessage message, std::intptr_t wparam,
                  std::intptr_t lparam);
void ev_mouse_move(WindowMessage message, std::intptr_t wparam, std::intptr_t lparam);
void ev_menu_command(std::int32_t id);

// ---- Tests ----------------------------------------------------------------------------

// Empty ring, mouse and window state, no quit pending, the default socket
// poll.
void events_reset();
// events_reset and every other input record: remote queue and online flag,
// break flag (handler removed), key bindings, the readers' state.
void ui_input_reset();

// The goniometer controller closed when the window closes, the session ends
// or the window is destroyed (GC_CLOSE), bound by the program's wiring
// (program/wiring.h).
inline Seam<void(StatusCode& status)> ev_close_controller_seam{"GC_CLOSE"};

}  // namespace drav
