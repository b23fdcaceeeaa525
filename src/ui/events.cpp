#include "ui/events.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "os/clock.h"
#include "os/wake.h"
#include "ui/brk.h"
#include "ui/ev_read.h"
#include "ui/glyphs.h"
#include "ui/keys.h"
#include "ui/menubar.h"
#include "ui/print.h"
#include "ui/remote.h"
#include "ui/shell_calls.h"
#include "ui/window_host.h"

namespace drav {

namespace {

EventRing g_ring;
// The ring holds keys typed ahead of the command line, from its read index.
bool g_typed_ahead = false;
// Up to where (a ring index) a step has looked at the held keys.
int g_held_seen = 0;
// Typed-ahead keys taken out of the ring by an emptying, for the command line.
std::vector<InputEvent> g_put_aside;
// A key stopped a loop that any key stops: the keys from g_drop_from on
// (a ring index) are dropped up to the end of the command.
bool g_stop_dropping = false;
int g_drop_from = 0;
std::int32_t g_dropped_after_stop = 0;
std::int64_t g_stop_us = 0;  // when the stopping key was read
// The run of typing the stopping key belongs to is over once no key has
// come for this long; it is not waited for longer than the most.
constexpr std::int64_t kTypingPauseUs = 500'000;
constexpr std::int64_t kTypingWaitMostUs = 5'000'000;
MouseState g_mouse;
WindowInputState g_input;

void no_poll() {}
int no_sockets(std::span<int>) { return 0; }
std::int64_t nothing_due() { return -1; }
SocketPoll g_poll = no_poll;
SocketWatch g_socket_watch = no_sockets;
WaitDue g_wait_due = nothing_due;
WaitCheck g_wait_check = no_poll;
WorkerApply g_worker_apply = no_poll;

// Events being dispatched or pumps running: the pump does not run inside one.
int g_dispatch_depth = 0;

bool g_quit_pending = false;
int g_quit_code = 0;

constexpr std::int64_t kWakeupIntervalUs = 250000;
std::int64_t g_last_wakeup_us = LLONG_MIN;

void ring_put(const InputEvent& e) {
    if (g_ring.full()) return;
    g_ring.entries[static_cast<std::size_t>(g_ring.write)] = e;
    g_ring.write = (g_ring.write + 1) % kEventRingSize;
}

// Code of a synthesised mouse move from the key-state word.
std::int32_t move_code(std::int32_t ks) {
    std::int32_t code = (ks & (kMkLeft | kMkRight | kMkMiddle | kMkShift)) ? 1 : 0;
    if (ks & kMkRight) code = 2;
    if (ks & kMkMiddle) code = 4;
    if ((ks & kMkShift) && (ks & kMkLeft)) code = 4;
    return code;
}

std::intptr_t destroy(WindowHandle window) {
    return main_window_proc(window, WindowMessage::kDestroy, 0, 0);
}

}  // namespace

EvDispatchScope::EvDispatchScope() { ++g_dispatch_depth; }
EvDispatchScope::~EvDispatchScope() { --g_dispatch_depth; }

EventRing& event_ring() { return g_ring; }
MouseState& mouse_state() { return g_mouse; }
WindowInputState& window_input_state() { return g_input; }

// ---- The window procedure ------------------------------------------------------------

std::intptr_t main_window_proc(WindowHandle window, WindowMessage message, std::intptr_t wparam,
                               std::intptr_t lparam) {
    EvDispatchScope scope;
    WindowHost& host = window_host();
    const auto w32 = static_cast<std::int32_t>(wparam);
    switch (message) {
        case WindowMessage::kPaint:
            // The framebuffer is always kept, so a paint copies it.
            v_realize_palette();
            host.paint_backing_store();
            return 0;
        case WindowMessage::kChar:
            ev_key(message, w32, lparam);
            return 0;
        case WindowMessage::kKeyDown: {
            if (w32 == kVkShift) g_input.shift = true;
            if (w32 == kVkControl) g_input.ctrl = true;
            std::int32_t code = ev_special_key_code(w32, g_input.shift, g_input.ctrl);
            if (code != 0) ev_key(message, code, lparam);
            if (g_input.ctrl) {
                if (w32 == 'C') brk_handler(0);
                if (w32 == kVkCancel) brk_handler(1);
            }
            return 1;
        }
        case WindowMessage::kKeyUp:
            if (w32 == kVkShift) g_input.shift = false;
            if (w32 == kVkControl) g_input.ctrl = false;
            return 1;
        case WindowMessage::kSysChar:
            ev_alt_key(message, w32, lparam);
            return dlg_menu_busy() ? 0 : 1;
        case WindowMessage::kSysKeyDown:
        case WindowMessage::kSysKeyUp:
            return dlg_menu_busy() ? 0 : 1;
        case WindowMessage::kCommand:
            if (lparam == 1) ev_clear_shift_ctrl();  // a menu accelerator
            if (dlg_is_menu_id(w32)) {
                ev_menu_command(w32);
                return 0;
            }
            return 1;
        case WindowMessage::kMenuSelect:
            if (!dlg_menu_busy()) dlg_menu_help(w32);
            return 1;
        case WindowMessage::kMouseMove:
            ev_mouse_move(message, wparam, lparam);
            return 0;
        case WindowMessage::kLButtonDown:
            ev_button_down(kButtonLeft, message, wparam, lparam);
            return 0;
        case WindowMessage::kRButtonDown:
            ev_button_down(kButtonRight, message, wparam, lparam);
            return 0;
        case WindowMessage::kMButtonDown:
            ev_button_down(kButtonMiddle, message, wparam, lparam);
            return 0;
        case WindowMessage::kLButtonUp:
            ev_button_up(kButtonLeft, message, wparam, lparam);
            return 0;
        case WindowMessage::kRButtonUp:
            ev_button_up(kButtonRight, message, wparam, lparam);
            return 0;
        case WindowMessage::kMButtonUp:
            ev_button_up(kButtonMiddle, message, wparam, lparam);
            return 0;
        case WindowMessage::kSysCommand:
            if (wparam == kScMaximize || wparam == kScRestore) {
                v_realize_palette();
                host.repaint();
            }
            return 1;
        case WindowMessage::kKillFocus:
            g_input.clip_saved = host.pointer_confined();
            if (g_input.clip_saved) g_input.saved_clip = host.pointer_confinement();
            host.confine_pointer({});
            return 0;
        case WindowMessage::kSetFocus:
            if (g_input.clip_saved) host.confine_pointer(g_input.saved_clip);
            return 0;
        case WindowMessage::kClose: {
            if (EV_GET_ONLINE() != 0) {
                if (!host.ask_ok_cancel(kCloseQuestion, kCloseCaption, false)) return 0;
                StatusCode status = 0;
                ev_close_controller_seam(status);
            }
            destroy(window);
            return 0;
        }
        case WindowMessage::kQueryEndSession: {
            if (EV_GET_ONLINE() == 0) return 1;
            if (!host.ask_ok_cancel(kShutdownQuestion, kCloseCaption, true)) return 0;
            StatusCode status = 0;
            ev_close_controller_seam(status);
            return 1;
        }
        case WindowMessage::kDestroy: {
            host.confine_pointer({});
            host.show_pointer(true);
            g_input.pointer_hidden = false;
            dlg_free_menus();
            V_CLOSE_DISPLAY();
            StatusCode status = 0;
            ev_close_controller_seam(status);
            ui_close_stdout_seam();
            host.destroy_window();
            g_quit_pending = true;
            g_quit_code = 0;
            return 0;
        }
        case WindowMessage::kWakeup:
            return 0;
    }
    return 1;
}

// ---- The pump ---------------------------------------------------------------------------

namespace {

// A quit message taken (the window was destroyed) ends the process.
void end_if_quit() {
    if (g_quit_pending) {
        g_quit_pending = false;
        window_host().end_process(g_quit_code);
    }
}

std::int32_t pump_messages(bool break_check) {
    if (g_dispatch_depth > 0) return 0;
    {
        EvDispatchScope scope;
        if (break_check)
            window_host().pump_for_break();
        else
            window_host().pump();
        g_poll();
        g_worker_apply();
    }
    end_if_quit();
    return 0;
}

}  // namespace

std::int32_t EV_PUMP_MESSAGES() { return pump_messages(false); }

std::int32_t ev_pump_for_break() { return pump_messages(true); }

void ev_post_wakeup() {
    window_host().post_wakeup();
    g_last_wakeup_us = clock_steady_us();
}

namespace {
// Install a routine (none: the fallback) and hand back the one it replaces.
template <typename F>
F replace_routine(F& slot, F routine, F fallback) {
    F previous = slot;
    slot = routine ? routine : fallback;
    return previous;
}
}  // namespace

SocketPoll ev_set_socket_poll(SocketPoll poll) { return replace_routine(g_poll, poll, SocketPoll(no_poll)); }

WorkerApply ev_set_worker_apply(WorkerApply apply) {
    return replace_routine(g_worker_apply, apply, WorkerApply(no_poll));
}

SocketWatch ev_set_socket_watch(SocketWatch watch) {
    return replace_routine(g_socket_watch, watch, SocketWatch(no_sockets));
}

WaitDue ev_set_wait_due(WaitDue due) { return replace_routine(g_wait_due, due, WaitDue(nothing_due)); }

void ev_wait_for_input() {
    if (g_dispatch_depth > 0) {
        clock_sleep_ms(1);
        return;
    }
    constexpr std::size_t kMostSockets = 8;
    std::array<int, kMostSockets + 1> descriptors{};
    descriptors[0] = os_wake_descriptor();
    const int sockets =
        std::clamp(g_socket_watch(std::span<int>(descriptors).subspan(1)), 0,
                   static_cast<int>(kMostSockets));
    const std::int64_t due = g_wait_due();
    const int timeout_ms = due < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(due, INT_MAX));
    {
        EvDispatchScope scope;
        window_host().wait(std::span<const int>(descriptors.data(), 1 + static_cast<std::size_t>(sockets)),
                           timeout_ms);
    }
    // Emptied after the wait: a wake that came since the caller looked
    // ended it, and the caller looks again.
    os_wake_clear();
    end_if_quit();
}

void ev_wake() { os_wake(); }

WaitCheck ev_set_wait_check(WaitCheck check) {
    WaitCheck previous = g_wait_check;
    g_wait_check = check ? check : no_poll;
    return previous;
}

// ---- The ring -----------------------------------------------------------------------------

namespace {

int ring_next(int i) { return (i + 1) % kEventRingSize; }

// How far index i lies after the read index.
int ring_distance(int i) { return (i - g_ring.read + kEventRingSize) % kEventRingSize; }

// What a reader does before it looks: pump, the wait check, the wake-up
// message every 250 ms, 1 ms of sleep.
void reader_turn() {
    EV_PUMP_MESSAGES();
    if (g_dispatch_depth == 0) g_wait_check();
    if (g_last_wakeup_us == LLONG_MIN || clock_steady_us() - g_last_wakeup_us >= kWakeupIntervalUs)
        ev_post_wakeup();
    clock_sleep_ms(1);
}

// Take the oldest ring entry.
InputEvent take_entry() {
    const InputEvent e = g_ring.entries[static_cast<std::size_t>(g_ring.read)];
    g_ring.read = ring_next(g_ring.read);
    if (g_ring.empty()) g_typed_ahead = false;  // what was kept has been read
    return e;
}

// A key that types a character at the command line.
bool types_a_character(std::int32_t raw) { return glyph_typed(raw); }

// ESC or Ctrl+C: at the command line they give up what was typed.
bool gives_up(std::int32_t raw) {
    const std::int32_t code = UI_TRANSLATE_KEY(raw);
    return code == kKeyEsc || raw == 3;
}

void hold_from_read(int seen) {
    g_typed_ahead = true;
    g_held_seen = seen;
}

int ring_previous(int i) { return (i + kEventRingSize - 1) % kEventRingSize; }

// The held key at ring index i, an ENTER, ends a line that holds
// characters: none of ESC, Ctrl+C or ENTER comes between it and the last
// character typed before it.
bool ends_a_typed_line(int i) {
    while (i != g_ring.read) {
        i = ring_previous(i);
        const InputEvent& e = g_ring.entries[static_cast<std::size_t>(i)];
        if (e.type != kEventKey) continue;
        if (gives_up(e.code) || UI_TRANSLATE_KEY(e.code) == kKeyEnter) return false;
        if (types_a_character(e.code)) return true;
    }
    return false;
}

// Take the entry at ring index i out of the ring; those after it move up.
void take_out(int i) {
    for (int k = i; ring_next(k) != g_ring.write; k = ring_next(k))
        g_ring.entries[static_cast<std::size_t>(k)] = g_ring.entries[static_cast<std::size_t>(ring_next(k))];
    g_ring.write = ring_previous(g_ring.write);
    if (g_ring.empty()) g_typed_ahead = false;
}

// The held keys a step has not looked at yet: the ENTER that ends a line
// typed ahead is that line's (it stays, and the step goes on); an ENTER on
// a line of its own is the step's and is taken; an ESC or Ctrl+C is taken
// with everything before it.
StepKey held_key() {
    const int count = g_ring.count();
    int i = ring_distance(g_held_seen) <= count ? g_held_seen : g_ring.read;
    for (; i != g_ring.write; i = ring_next(i)) {
        const InputEvent& e = g_ring.entries[static_cast<std::size_t>(i)];
        if (e.type != kEventKey) continue;
        if (gives_up(e.code)) {
            const std::int32_t code = UI_TRANSLATE_KEY(e.code);
            g_ring.read = ring_next(i);
            g_held_seen = g_ring.read;
            if (g_ring.empty()) g_typed_ahead = false;
            return {kEventKey, code, false, false};
        }
        if (UI_TRANSLATE_KEY(e.code) == kKeyEnter && !ends_a_typed_line(i)) {
            take_out(i);
            g_held_seen = i;
            return {kEventKey, kKeyEnter, false, false};
        }
    }
    g_held_seen = g_ring.write;
    return {};
}

// Put the keys of the ring aside for the command line; those before an ESC
// or Ctrl+C among them are given up with it.
void put_aside_ring() {
    for (int i = g_ring.read; i != g_ring.write; i = ring_next(i)) {
        const InputEvent& e = g_ring.entries[static_cast<std::size_t>(i)];
        if (e.type != kEventKey) continue;
        if (gives_up(e.code)) {
            g_put_aside.clear();
            continue;
        }
        if (g_put_aside.size() < static_cast<std::size_t>(kEventRingSize - 1)) g_put_aside.push_back(e);
    }
}

// Drop the ring's entries from index i on; the keys among them are counted
// as dropped after a stop.
void drop_from(int i) {
    for (int k = i; k != g_ring.write; k = ring_next(k))
        if (g_ring.entries[static_cast<std::size_t>(k)].type == kEventKey) ++g_dropped_after_stop;
    g_ring.write = i;
    if (g_ring.empty()) g_typed_ahead = false;
}

// Drop what came after a stopping key: from where the dropping began, or
// the whole ring once its reading has passed there.
void drop_after_stop() {
    if (!g_stop_dropping) return;
    drop_from(ring_distance(g_drop_from) <= g_ring.count() ? g_drop_from : g_ring.read);
}

bool stops_a_loop(const InputEvent& e, bool buttons) {
    return e.type == kEventKey || (buttons && e.type == kEventButtonUp);
}

// The entry at ring index i stopped a loop: it is used up, with every entry
// after it.
void stop_at(int i) {
    const InputEvent e = g_ring.entries[static_cast<std::size_t>(i)];
    if (e.type == kEventKey && e.code == 3) BRK_SET(1);
    drop_from(ring_next(i));
    g_ring.write = i;
    if (g_ring.empty()) g_typed_ahead = false;
    g_stop_dropping = true;
    g_drop_from = i;
    g_stop_us = clock_steady_us();
}

}  // namespace

bool ev_stop_key(bool buttons) {
    reader_turn();
    if (ev_holding_typed_ahead()) {
        // Only keys no step has looked at: those before are a line typed ahead.
        int i = ring_distance(g_held_seen) <= g_ring.count() ? g_held_seen : g_ring.read;
        for (; i != g_ring.write; i = ring_next(i)) {
            if (!stops_a_loop(g_ring.entries[static_cast<std::size_t>(i)], buttons)) continue;
            stop_at(i);
            return true;
        }
        g_held_seen = g_ring.write;
        return false;
    }
    while (!g_ring.empty()) {
        if (stops_a_loop(g_ring.entries[static_cast<std::size_t>(g_ring.read)], buttons)) {
            stop_at(g_ring.read);
            return true;
        }
        (void)take_entry();
    }
    return false;
}

std::int32_t ev_end_stop_dropping() {
    if (g_stop_dropping) {
        // A line typed while the loop ran is dropped whole, not cut where
        // the prompt happened to return: the prompt waits until the typing
        // that the stopping key began has paused.
        const std::int64_t start = clock_steady_us();
        std::int64_t last = g_stop_us;
        for (;;) {
            EV_PUMP_MESSAGES();
            const std::int32_t before = g_dropped_after_stop;
            drop_after_stop();
            const std::int64_t now = clock_steady_us();
            if (g_dropped_after_stop != before) last = now;
            if (now - last >= kTypingPauseUs || now - start >= kTypingWaitMostUs ||
                EV_REMOTE_PENDING() != 0)
                break;
            clock_sleep_ms(10);
        }
    }
    g_stop_dropping = false;
    return std::exchange(g_dropped_after_stop, 0);
}

void ev_next_event(std::int32_t& type, std::int32_t& code, std::int32_t& x, std::int32_t& y) {
    reader_turn();

    type = kEventNone;
    code = 0;
    if (EV_REMOTE_PENDING() != 0) {
        type = kEventKey;
        code = kKeyEnter;
        x = -1;
        y = -1;
        return;
    }
    if (!g_ring.empty()) {
        const InputEvent e = take_entry();
        type = e.type;
        code = e.code;
        if (type == kEventKey) {
            code = UI_TRANSLATE_KEY(code);
            (void)PRINT_QUICK(type, code, x, y, 0);
        }
        return;
    }
    if (g_mouse.moved) {
        type = kEventMouseMove;
        code = move_code(g_mouse.key_state);
        x = g_mouse.x;
        y = g_mouse.y;
        g_mouse.moved = false;
        // Just before the read index, so that ev_unread_event returns to it.
        const int before = (g_ring.read + kEventRingSize - 1) % kEventRingSize;
        g_ring.entries[static_cast<std::size_t>(before)] = {type, code, x, y};
    }
}

StepKey ev_step_key(StepKeys own) {
    reader_turn();
    if (ev_holding_typed_ahead()) return held_key();
    while (!g_ring.empty()) {
        const InputEvent& head = g_ring.entries[static_cast<std::size_t>(g_ring.read)];
        if (head.type == kEventKey) {
            std::int32_t code = UI_TRANSLATE_KEY(head.code);
            if (types_a_character(head.code) && !(own != nullptr && own(code))) {
                hold_from_read(ring_next(g_ring.read));
                return {kEventKey, code, true, false};
            }
            const InputEvent e = take_entry();
            std::int32_t type = kEventKey;
            std::int32_t x = e.x;
            std::int32_t y = e.y;
            (void)PRINT_QUICK(type, code, x, y, 0);
            return {kEventKey, code, false, false};
        }
        const InputEvent e = take_entry();
        if (e.type == kEventButtonUp)
            return {kEventKey, e.code == kButtonLeft ? kKeyEnter : kKeyEsc, false, true};
    }
    return {};
}

void ev_unread_event() {
    if (g_ring.full()) return;
    g_ring.read = (g_ring.read + kEventRingSize - 1) % kEventRingSize;
    if (g_ring.entries[static_cast<std::size_t>(g_ring.read)].type == kEventMouseMove)
        g_mouse.moved = true;
}

void ev_unread_typed_ahead() {
    ev_unread_event();
    hold_from_read(ring_next(g_ring.read));
}

void ev_flush_queue() {
    brk_flush_dropping(g_ring);
    drop_after_stop();
    if (ev_holding_typed_ahead()) put_aside_ring();
    g_typed_ahead = false;
    g_ring.read = g_ring.write;
    g_mouse.moved = false;
}

void ev_flush_queue_keeping_pick(std::int32_t pick) {
    int at = g_ring.write;
    for (int i = g_ring.read; pick != 0 && i != g_ring.write; i = ring_next(i)) {
        const InputEvent& e = g_ring.entries[static_cast<std::size_t>(i)];
        if (e.type == kEventMenu && e.code == pick) {
            at = i;
            break;
        }
    }
    std::vector<InputEvent> kept;
    for (int i = at; i != g_ring.write; i = ring_next(i))
        kept.push_back(g_ring.entries[static_cast<std::size_t>(i)]);
    g_ring.write = at;
    ev_flush_queue();
    for (const InputEvent& e : kept) ring_put(e);
}

bool ev_holding_typed_ahead() { return g_typed_ahead && !g_ring.empty(); }

void ev_hold_typed_ahead() {
    if (ev_holding_typed_ahead()) return;
    for (int i = g_ring.read; i != g_ring.write; i = ring_next(i)) {
        const InputEvent& e = g_ring.entries[static_cast<std::size_t>(i)];
        if (e.type != kEventKey || !types_a_character(e.code)) continue;
        g_ring.read = i;
        hold_from_read(g_ring.write);
        return;
    }
}

void ev_restore_typed_ahead() {
    if (g_put_aside.empty()) return;
    const auto room = static_cast<std::size_t>(kEventRingSize - 1 - g_ring.count());
    const std::size_t n = std::min(g_put_aside.size(), room);
    g_ring.read = (g_ring.read + kEventRingSize - static_cast<int>(n)) % kEventRingSize;
    for (std::size_t k = 0; k < n; ++k)
        g_ring.entries[static_cast<std::size_t>((g_ring.read + static_cast<int>(k)) % kEventRingSize)] =
            g_put_aside[k];
    g_put_aside.clear();
    hold_from_read(g_ring.write);
}

void ev_put_aside_typed(std::string_view text) {
    for (char c : text)
        if (g_put_aside.size() < static_cast<std::size_t>(kEventRingSize - 1))
            g_put_aside.push_back({kEventKey, static_cast<unsigned char>(c), 0, 0});
}

void ev_drop_typed_ahead() {
    g_typed_ahead = false;
    g_put_aside.clear();
}

void ev_clear_shift_ctrl() {
    g_input.shift = false;
    g_input.ctrl = false;
}

void ev_key(WindowMessage, std::int32_t code, std::intptr_t) {
    std::int32_t x = 0, y = 0;
    window_host().pointer_position(x, y);
    ring_put({kEventKey, code, x, y});
}

void ev_alt_key(WindowMessage message, std::int32_t character, std::intptr_t lparam) {
    std::int32_t code = ev_alt_key_code(character);
    if (code != 0) ev_key(message, code, lparam);
}

void ev_button_down(std::int32_t button, WindowMessage, std::intptr_t, std::intptr_t lparam) {
    ring_put({kEventButtonDown, button, ev_lparam_x(lparam), ev_lparam_y(lparam)});
}

void ev_button_up(std::int32_t button, WindowMessage, std::intptr_t, std::intptr_t lparam) {
    ring_put({kEventButtonUp, button, ev_lparam_x(lparam), ev_lparam_y(lparam)});
}

void ev_mouse_move(WindowMessage, std::intptr_t wparam, std::intptr_t lparam) {
    g_mouse.moved = true;
    g_mouse.key_state = static_cast<std::int32_t>(wparam);
    g_mouse.x = ev_lparam_x(lparam);
    g_mouse.y = ev_lparam_y(lparam);
}

void ev_menu_command(std::int32_t id) { ring_put({kEventMenu, id, 0, 0}); }

// ---- Tests ---------------------------------------------------------------------------------

void events_reset() {
    g_ring = EventRing{};
    g_mouse = MouseState{};
    g_input = WindowInputState{};
    g_poll = no_poll;
    g_socket_watch = no_sockets;
    g_wait_due = nothing_due;
    g_wait_check = no_poll;
    g_worker_apply = no_poll;
    g_quit_pending = false;
    g_quit_code = 0;
    g_last_wakeup_us = LLONG_MIN;
    g_typed_ahead = false;
    g_held_seen = 0;
    g_put_aside.clear();
    g_stop_dropping = false;
    g_drop_from = 0;
    g_dropped_after_stop = 0;
    g_stop_us = 0;
}

void ui_input_reset() {
    events_reset();
    remote_reset();
    brk_reset();
    key_bindings_reset();
    event_reader_reset();
    remote_pause_reset_seam();
}

}  // namespace drav
