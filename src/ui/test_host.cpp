/*
 * Feeds scripted input to the window procedure and records what the event layer asks of its host.
 * Injected input goes through schedule, which queues an action with a due time, and it reaches
 * main_window_proc or the remote text entry when pump runs the actions that are due. Pointer,
 * question and paint calls act at once on plain members that a test can read or set.
 * ScopedTestHost ties a host to a virtual clock for its lifetime, and test_command_line_keys reads
 * back the keys left over for the command line.
 */
#include "ui/test_host.h"

#include <algorithm>

#include "ui/ev_read.h"
#include "ui/keys.h"
#include "ui/remote.h"
#include "ui/vlib.h"

namespace drav {

// ---- Injection ------------------------------------------------------------------------

void TestWindowHost::schedule(std::int64_t delay_ms, std::function<void()> action) {
    // The due time is fixed from the clock at the call: at 2000 us, a delay of 5 ms falls due at
    // 7000 us. A negative delay counts as 0.
    queue_.push_back({clock_steady_us() + std::max<std::int64_t>(delay_ms, 0) * 1000,
                      next_order_++, std::move(action)});
}

void TestWindowHost::deliver(WindowMessage message, std::intptr_t wparam, std::intptr_t lparam) {
    // The window handle is asked for at delivery, not when the message was posted.
    main_window_proc(V_GET_HWND(), message, wparam, lparam);
}

void TestWindowHost::post(WindowMessage message, std::intptr_t wparam, std::intptr_t lparam,
                          std::int64_t delay_ms) {
    schedule(delay_ms, [this, message, wparam, lparam] { deliver(message, wparam, lparam); });
}

// The rising order numbers keep the three messages in sequence when they share a due time. The
// character is cut to its low byte, so 0x141 arrives as 0x41.
void TestWindowHost::key(int vk, int character, std::int64_t delay_ms) {
    post(WindowMessage::kKeyDown, vk, 0, delay_ms);
    if (character != 0) post(WindowMessage::kChar, character & 0xFF, 0, delay_ms);
    post(WindowMessage::kKeyUp, vk, 0, delay_ms);
}

void TestWindowHost::type(std::string_view text, std::int64_t delay_ms) {
    // Where char is signed, the cast makes a byte such as 0xE9 arrive as 233 and not as a negative
    // number.
    for (char c : text) post(WindowMessage::kChar, static_cast<unsigned char>(c), 0, delay_ms);
}

void TestWindowHost::key_down(int vk, std::int64_t delay_ms) {
    post(WindowMessage::kKeyDown, vk, 0, delay_ms);
}

void TestWindowHost::key_up(int vk, std::int64_t delay_ms) {
    post(WindowMessage::kKeyUp, vk, 0, delay_ms);
}

void TestWindowHost::alt_key(int character, std::int64_t delay_ms) {
    post(WindowMessage::kSysChar, character, 0, delay_ms);
}

void TestWindowHost::mouse_move(std::int32_t x, std::int32_t y, std::int32_t key_state,
                                std::int64_t delay_ms) {
    // The clamp runs inside the action, so the confinement in force at delivery counts. The
    // pointer is moved before the message goes out, so a handler that calls pointer_position
    // already gets the new place.
    schedule(delay_ms, [this, x, y, key_state] {
        std::int32_t cx = x, cy = y;
        clamp(cx, cy);
        pointer_x = cx;
        pointer_y = cy;
        deliver(WindowMessage::kMouseMove, key_state, ev_make_lparam(cx, cy));
    });
}

void TestWindowHost::button_down(std::int32_t button, std::int32_t x, std::int32_t y,
                                 std::int64_t delay_ms) {
    // Any value other than left and right is sent as the middle button. The coordinates go out
    // unclamped, and pointer_x and pointer_y do not follow them.
    WindowMessage m = button == kButtonLeft    ? WindowMessage::kLButtonDown
                      : button == kButtonRight ? WindowMessage::kRButtonDown
                                               : WindowMessage::kMButtonDown;
    post(m, 0, ev_make_lparam(x, y), delay_ms);
}

void TestWindowHost::button_up(std::int32_t button, std::int32_t x, std::int32_t y,
                               std::int64_t delay_ms) {
    WindowMessage m = button == kButtonLeft    ? WindowMessage::kLButtonUp
                      : button == kButtonRight ? WindowMessage::kRButtonUp
                                               : WindowMessage::kMButtonUp;
    post(m, 0, ev_make_lparam(x, y), delay_ms);
}

void TestWindowHost::click(std::int32_t button, std::int32_t x, std::int32_t y,
                           std::int64_t delay_ms) {
    button_down(button, x, y, delay_ms);
    button_up(button, x, y, delay_ms);
}

void TestWindowHost::menu_command(std::int32_t id, bool accelerator, std::int64_t delay_ms) {
    post(WindowMessage::kCommand, id, accelerator ? 1 : 0, delay_ms);
}

void TestWindowHost::close(std::int64_t delay_ms) { post(WindowMessage::kClose, 0, 0, delay_ms); }

void TestWindowHost::remote(std::string_view text, std::int32_t connection,
                            std::int64_t delay_ms) {
    // The text is copied into the action because the caller's view need not last until the pump.
    schedule(delay_ms, [text = std::string(text), connection] {
        ev_remote_text(connection, std::string_view(text));
    });
}

// ---- WindowHost ----------------------------------------------------------------------

void TestWindowHost::pump() {
    ++pumps;
    // Read once, so an action that moves the clock on does not make later entries due within this
    // pump.
    const std::int64_t now = clock_steady_us();
    // Everything due now, including what the actions post for now.
    for (;;) {
        auto due = std::min_element(queue_.begin(), queue_.end(),
                                    [](const Pending& a, const Pending& b) {
                                        return a.due_us != b.due_us ? a.due_us < b.due_us
                                                                    : a.order < b.order;
                                    });
        if (due == queue_.end() || due->due_us > now) break;
        // The entry leaves the queue before its action runs: the action may schedule more, which
        // can reallocate queue_ and invalidate due.
        std::function<void()> action = std::move(due->action);
        queue_.erase(due);
        action();
    }
}

void TestWindowHost::paint_backing_store() {
    ++paints;
    FramebufferView fb = v_framebuffer();
    auto table = v_shown_palette();
    shown_width = fb.width;
    shown_height = fb.height;
    shown.assign(static_cast<std::size_t>(fb.width) * static_cast<std::size_t>(fb.height), 0);
    for (std::int32_t y = 0; y < fb.height; ++y) {
        for (std::int32_t x = 0; x < fb.width; ++x) {
            // Source rows are stride apart while shown is packed: with width 640 and stride 656,
            // row 2 is read from index 1312 and written from index 1280.
            std::uint8_t v = fb.pixels[static_cast<std::size_t>(y) * fb.stride + x];
            shown[static_cast<std::size_t>(y) * fb.width + x] = table[v];
        }
    }
}

void TestWindowHost::repaint() {
    ++repaints;
    post(WindowMessage::kPaint);
}

void TestWindowHost::clamp(std::int32_t& x, std::int32_t& y) const {
    if (confinement.empty()) return;
    // The far edge is exclusive: x = 10 with w = 5 allows 10 to 14.
    x = std::clamp(x, confinement.x, confinement.x + confinement.w - 1);
    y = std::clamp(y, confinement.y, confinement.y + confinement.h - 1);
}

void TestWindowHost::pointer_position(std::int32_t& x, std::int32_t& y) {
    x = pointer_x;
    y = pointer_y;
}

void TestWindowHost::set_pointer(std::int32_t x, std::int32_t y) {
    ++set_pointer_calls;
    clamp(x, y);
    pointer_x = x;
    pointer_y = y;
}

void TestWindowHost::confine_pointer(PixelRect rect) {
    // Any empty rectangle is stored as the default one, and a pointer outside a new rectangle is
    // pulled in at once, without a mouse message.
    confinement = rect.empty() ? PixelRect{} : rect;
    clamp(pointer_x, pointer_y);
}

PixelRect TestWindowHost::pointer_confinement() {
    return confinement.empty() ? screen : confinement;
}

bool TestWindowHost::ask_ok_cancel(TextIn question, TextIn caption, bool system_modal) {
    // The question is recorded before an answer is chosen, so it is kept even when no scripted
    // answer remains.
    questions.push_back({std::string(question), std::string(caption), system_modal});
    if (answers.empty()) return true;
    bool ok = answers.front();
    answers.pop_front();
    return ok;
}

// ---- ScopedTestHost ----------------------------------------------------------------

ScopedTestHost::ScopedTestHost(std::int64_t epoch_us)
    : clock(epoch_us), clock_scope_(clock), previous_host_(window_host_install(&host)) {
    ui_input_reset();
}

ScopedTestHost::~ScopedTestHost() {
    // Input is cleared while this host is still installed. The members go after the body, in
    // reverse order, so clock_scope_ ends before the clock it refers to.
    ui_input_reset();
    window_host_install(previous_host_);
}

std::string test_command_line_keys() {
    ev_flush_between_commands(TypedAhead::give_back);
    std::string keys;
    std::int32_t type = 0, code = 0, x = 0, y = 0, ignored = 0;
    // The event that ends the loop has already been fetched and is not put back.
    for (EV_GET_EVENT(type, code, x, y, ignored); type == kEventKey; EV_GET_EVENT(type, code, x, y, ignored))
        keys += code == kKeyEnter ? '\r' : static_cast<char>(code);
    return keys;
}

}  // namespace drav
