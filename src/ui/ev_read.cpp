/*
 * Reads input events for the program and recasts them: mouse actions as keys for callers that read
 * keys, keys as mouse actions for cursor tools. Events come in through ev_next_event, or
 * ev_step_key for a step, and the waiting readers repeat that call against a WaitTimer until
 * something arrives or the time-out event is made up. A shared reader state carries pending
 * repeats and the cursor step from one call to the next, so a flush also has to clear the repeats.
 * The pointer routines pass through to the window host, with the hidden flag kept in the window
 * input state.
 */
#include "ui/ev_read.h"

#include <algorithm>

#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/keys.h"
#include "ui/unattended.h"
#include "ui/viewport.h"
#include "ui/window_host.h"

namespace drav {

namespace {

// Outlives the single call: pending repeats, the cursor step and the unattended note all carry
// over to the next read.
EventReaderState g_reader;

// The time-out of one wait, measured in seconds of the day; the clock
// passing midnight moves the start back by one day, once.
class WaitTimer {
public:
    // Zero, a negative value or NaN means no limit; the clock is then not read at all.
    explicit WaitTimer(float timeout) : timeout_(timeout), t0_(timeout > 0 ? time_seconds_of_day() : 0) {}
    bool expired() {
        if (!(timeout_ > 0)) return false;
        const double t = time_seconds_of_day();
        // A 10 s wait begun at 86395 s sees t = 3 after midnight; the start becomes -5, so the
        // wait ends at t = 5. Without the shift it would run on for most of a day.
        if (t < t0_ && !wrapped_) {
            t0_ -= kMsPerDay / 1000.0;
            wrapped_ = true;
        }
        return t >= t0_ + static_cast<double>(timeout_);
    }
    bool limited() const { return timeout_ > 0; }

private:
    float timeout_;
    double t0_;
    bool wrapped_ = false;
};

// The next event, or type 5 once the timer expired.  Without a time-out
// the program sleeps between looks until something can have arrived.
void wait_event(WaitTimer& timer, std::int32_t& type, std::int32_t& code, std::int32_t& x,
                std::int32_t& y) {
    for (;;) {
        ev_next_event(type, code, x, y);
        if (type != kEventNone) return;
        // Tested only after the queue was found empty, so an event already waiting wins over a
        // time-out that has run out.
        if (timer.expired()) {
            type = kEventTimeout;
            return;
        }
        // Sleeping is left to waits without a limit, since a sleep that ends only on input could
        // outlast the time-out.
        if (!timer.limited()) ev_wait_for_input();
    }
}

bool is_cursor_move_key(std::int32_t code) {
    switch (code) {
        case kKeyLeft:
        case kKeyRight:
        case kRawUp:
        case kRawDown:
        case kRawCtrlLeft:
        case kRawCtrlRight:
        case kRawCtrlPageDown:
        case kRawCtrlPageUp:
        case kRawCtrlUp:
        case kRawCtrlDown:
            return true;
        default:
            return false;
    }
}

}  // namespace

EventReaderState& event_reader_state() { return g_reader; }
void event_reader_reset() { g_reader = EventReaderState{}; }

void EV_GET_EVENT(std::int32_t& type, std::int32_t& code, std::int32_t& x, std::int32_t& y,
                  std::int32_t&) {
    ev_next_event(type, code, x, y);
}

void EV_WAIT_EVENT(float timeout, std::int32_t& type, std::int32_t& code, std::int32_t& x,
                   std::int32_t& y, std::int32_t&) {
    WaitTimer timer(timeout);
    wait_event(timer, type, code, x, y);
}

// Does not wait: type stays kEventNone when nothing is there. The release of the left button reads
// as ENTER, that of another button as ESC.
void EV_READ_KEY(std::int32_t& type, std::int32_t& code, std::int32_t& x, std::int32_t& y,
                 std::int32_t&) {
    ev_next_event(type, code, x, y);
    if (type == kEventButtonUp) {
        code = code == kButtonLeft ? kKeyEnter : kKeyEsc;
        type = kEventKey;
    }
}

void EV_READ_MOUSE_KEYS(float timeout, std::int32_t& type, std::int32_t& code, std::int32_t& x,
                        std::int32_t& y, std::int32_t&) {
    // Repeats left from an earlier mouse move are handed out first, without looking at the queue
    // or the time-out; EV_RESET_REPEAT drops them.
    if (g_reader.repeat_count > 0) {
        --g_reader.repeat_count;
        type = g_reader.repeat.type;
        code = g_reader.repeat.code;
        x = g_reader.repeat.x;
        y = g_reader.repeat.y;
        return;
    }
    std::int32_t px = 0, py = 0;
    // The reference point is taken once per call, so small moves add up: two moves of 3 pixels to
    // the right give dx = 6 and count as a step.
    window_host().pointer_position(px, py);
    WaitTimer timer(timeout);
    for (;;) {
        wait_event(timer, type, code, x, y);
        if (type == kEventButtonUp) {
            code = code == kButtonLeft ? kKeyEnter : kKeyEsc;
            type = kEventKey;
        } else if (type == kEventMouseMove) {
            const std::int32_t dy = y - py;
            const std::int32_t dx = x - px;
            std::int32_t repeats = 0;
            // Vertical movement is tested first, so a diagonal move beyond 8 pixels in y gives
            // only up or down. One key stands for 8 pixels in y or 4 in x, and this call delivers
            // the first: 25 pixels up give 25 / 8 - 1 = 2 repeats, three keys in all.
            if (dy < -8) {
                code = kRawUp;
                repeats = (py - y) / 8 - 1;
            } else if (dy > 8) {
                code = kRawDown;
                repeats = dy / 8 - 1;
            } else if (dx < -4) {
                code = kKeyLeft;
                repeats = (px - x) / 4 - 1;
            } else if (dx > 4) {
                code = kKeyRight;
                repeats = dx / 4 - 1;
            } else {
                continue;  // too small a move: wait on
            }
            type = kEventKey;
            g_reader.repeat_count = repeats;
        }
        break;
    }
    // The repeats replay this same key and position, so they are saved only after type and code
    // have been rewritten.
    if (g_reader.repeat_count > 0) g_reader.repeat = {type, code, x, y};
}

void EV_RESET_REPEAT() { g_reader.repeat_count = 0; }

// Changes only the caller's values: keys become button releases or moves of x and y, which are not
// limited to the screen here. Events other than keys pass unchanged, as do keys without a case.
void ev_apply_cursor_key(std::int32_t& type, std::int32_t& code, std::int32_t& x,
                         std::int32_t& y) {
    if (type != kEventKey) return;
    const std::int32_t s = g_reader.cursor_step;
    auto move = [&](std::int32_t dx, std::int32_t dy) {
        x += dx;
        y += dy;
        type = kEventMouseMove;
    };
    switch (code) {
        case kKeyEnter: type = kEventButtonUp; code = kButtonLeft; break;
        case kKeyEsc: type = kEventButtonUp; code = kButtonRight; break;
        case kKeyDelete: type = kEventButtonUp; code = kButtonMiddle; break;
        case kKeyLeft: move(-s, 0); break;
        case kKeyRight: move(s, 0); break;
        case kRawUp: move(0, -s); break;
        case kRawDown: move(0, s); break;
        case kRawCtrlLeft: move(-10 * s, 0); break;
        case kRawCtrlRight: move(10 * s, 0); break;
        case kRawCtrlUp:
        case kRawCtrlPageUp: move(0, -10 * s); break;
        case kRawCtrlDown:
        case kRawCtrlPageDown: move(0, 10 * s); break;
        case '+':
        // The step doubles up to 4 and halves down to 1, and lasts for later calls. The key itself
        // still goes back to the caller as a key event.
        case '=': g_reader.cursor_step = std::min(2 * s, 4); break;
        case '-': g_reader.cursor_step = std::max(s / 2, 1); break;
        default: break;
    }
}

void EV_KEYPAD_CURSOR(float timeout, std::int32_t& type, std::int32_t& code, std::int32_t& x,
                      std::int32_t& y, std::int32_t&) {
    if (ui_unattended()) {
        // Nobody to move the cursor: what is waiting (a remote command) is
        // taken, else ENTER at once, the answer of a prompt's time-out, so
        // that the tool takes the cursor where it stands.
        ev_next_event(type, code, x, y);
        if (type == kEventNone) {
            // Noted once until the next flush, so a tool that reads in a loop does not repeat the
            // note.
            if (!g_reader.unattended_noted)
                ui_note_answer("A cursor tool waits for the mouse or a key", "ENTER");
            g_reader.unattended_noted = true;
            type = kEventKey;
            code = kKeyEnter;
        }
    } else {
        WaitTimer timer(timeout);
        wait_event(timer, type, code, x, y);
    }
    // Must be decided before ev_apply_cursor_key, which turns the key into a mouse move that looks
    // like a real one.
    const bool moves = type == kEventKey && is_cursor_move_key(code);
    ev_apply_cursor_key(type, code, x, y);
    // The window's pointer follows the computed position, so that the next move starts from there.
    if (moves) EV_SET_POINTER(x, y);
}

void EV_UNREAD_EVENT() { ev_unread_event(); }

void EV_FLUSH() { ev_flush_keeping_pick(0); }

// Clears the pending repeats along with the queue; otherwise the next EV_READ_MOUSE_KEYS would
// still answer with keys from a move made before the flush.
void ev_flush_keeping_pick(std::int32_t pick) {
    V_FLUSH();
    ev_flush_queue_keeping_pick(pick);
    EV_RESET_REPEAT();
    g_reader.unattended_noted = false;
}

std::int32_t ev_flush_between_commands(TypedAhead typed, std::int32_t kept_pick) {
    // A pick survives only when the typed keys are to be dropped; with the other choices it is
    // flushed like the rest.
    if (typed != TypedAhead::drop) kept_pick = 0;
    // A pick kept is read before anything typed after it.
    if (kept_pick == 0) ev_hold_typed_ahead();
    // The order matters: typed keys are set aside before the flush and given back only after it,
    // or the flush would take them too.
    ev_flush_keeping_pick(kept_pick);
    const std::int32_t dropped = ev_end_stop_dropping();
    if (typed == TypedAhead::give_back) ev_restore_typed_ahead();
    if (typed == TypedAhead::drop) ev_drop_typed_ahead();
    return dropped;
}

// ---- The pointer ---------------------------------------------------------------------------

void EV_SET_POINTER(std::int32_t x, std::int32_t y) { window_host().set_pointer(x, y); }

// Flag 0 frees the pointer and shows it, but leaves the hidden flag alone, so the next confinement
// hides it again if EV_SHOW_POINTER had asked for that.
void EV_CLIP_POINTER(std::int32_t flag, std::int32_t x, std::int32_t y, std::int32_t w,
                     std::int32_t h) {
    WindowHost& host = window_host();
    if (flag == 0) {
        host.confine_pointer({});
        host.show_pointer(true);
        return;
    }
    PixelRect r{x, y, w, h};
    // A width of 1 or less becomes 11 pixels around x: x = 100 gives 95 to 105. Near the edge the
    // start stops at 0, so x = 3 gives 0 to 10, which still holds the point. The height is treated
    // alike.
    if (w <= 1) {
        r.x = std::max(x - 5, 0);
        r.w = 11;
    }
    if (h <= 1) {
        r.y = std::max(y - 5, 0);
        r.h = 11;
    }
    host.confine_pointer(r);
    if (window_input_state().pointer_hidden) host.show_pointer(false);
}

// A non-zero flag hides the pointer, zero shows it. The choice is remembered for EV_CLIP_POINTER.
void EV_SHOW_POINTER(std::int32_t flag, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    window_input_state().pointer_hidden = flag != 0;
    window_host().show_pointer(flag == 0);
}

void EV_GET_POINTER(std::int32_t& x, std::int32_t& y, std::int32_t& cx, std::int32_t& cy,
                    std::int32_t& cw, std::int32_t& ch) {
    WindowHost& host = window_host();
    host.pointer_position(x, y);
    PixelRect r = host.pointer_confinement();
    cx = r.x;
    cy = r.y;
    cw = r.w;
    ch = r.h;
}

// ---- Keys ----------------------------------------------------------------------------------

namespace {

// A key as UI_INKEY gives it: translated once more, ESC as 27; Ctrl+C sets
// the break flag, any other key runs the break check.
std::int32_t inkey_code(std::int32_t code) {
    code = UI_TRANSLATE_KEY(code);
    if (code == kKeyEsc) code = 27;
    if (code == 3)
        BRK_SET(1);
    else
        BRK_PENDING();
    // A key that translates to 0 is reported like no key at all, though the break check has
    // already run for it.
    return code == 0 ? -1 : code;
}

}  // namespace

// Does not wait. An event that is not a key gives -1, and the break check is then not run.
std::int32_t UI_INKEY() {
    std::int32_t type = 0, code = 0, x = 0, y = 0, ignored = 0;
    EV_GET_EVENT(type, code, x, y, ignored);
    if (type != kEventKey) return -1;
    return inkey_code(code);
}

std::int32_t ev_step_inkey(StepKeys own) {
    const StepKey k = ev_step_key(own);
    // A key that stands for a mouse button counts as no key here, unlike in EV_READ_KEY.
    if (k.type != kEventKey || k.button) return -1;
    return inkey_code(k.code);
}

}  // namespace drav
