// A window host without a window, for tests: window messages are injected
// and delivered to main_window_proc at the next pump, the pointer is a
// position and a rectangle, questions take scripted answers, and a paint
// copies the framebuffer through the realised colour table into `shown`.
//
// ScopedTestHost installs one together with a virtual clock, so that waits
// and time-outs run in virtual time; injected messages may be due at a
// later virtual time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/clock.h"
#include "ui/events.h"
#include "ui/window_host.h"

namespace drav {

class TestWindowHost : public WindowHost {
public:
    // ---- Injection (delivered at the first pump at or after the due time) ----
    // Run action inside the pump once delay_ms of steady time have passed
    // from now (0: at the next pump).  Actions run in the order they fall due.
    void schedule(std::int64_t delay_ms, std::function<void()> action);
    void post(WindowMessage message, std::intptr_t wparam = 0, std::intptr_t lparam = 0,
              std::int64_t delay_ms = 0);

    // A key as the window reports it: key-down, the character (when not 0),
    // key-up.
    void key(int vk, int character = 0, std::int64_t delay_ms = 0);
    // Characters alone (one character message each).
    void type(std::string_view text, std::int64_t delay_ms = 0);
    void key_down(int vk, std::int64_t delay_ms = 0);
    void key_up(int vk, std::int64_t delay_ms = 0);
    // Alt with a character.
    void alt_key(int character, std::int64_t delay_ms = 0);
    // The pointer moves to x, y with the key-state word (kMk...).
    void mouse_move(std::int32_t x, std::int32_t y, std::int32_t key_state = 0,
                    std::int64_t delay_ms = 0);
    // Button 1, 2 or 4 pressed or released at x, y.
    void button_down(std::int32_t button, std::int32_t x, std::int32_t y,
                     std::int64_t delay_ms = 0);
    void button_up(std::int32_t button, std::int32_t x, std::int32_t y, std::int64_t delay_ms = 0);
    void click(std::int32_t button, std::int32_t x, std::int32_t y, std::int64_t delay_ms = 0);
    void menu_command(std::int32_t id, bool accelerator = false, std::int64_t delay_ms = 0);
    void close(std::int64_t delay_ms = 0);
    // Text received from the remote client on a connection.
    void remote(std::string_view text, std::int32_t connection = 1, std::int64_t delay_ms = 0);

    // Messages still waiting (not yet due or not yet pumped).
    std::size_t waiting() const { return queue_.size(); }

    // ---- What the event layer did --------------------------------------------
    int pumps = 0;
    int waits = 0;  // waits for input (each a 1 ms sleep on the clock)
    int wakeups = 0;
    int paints = 0;
    int repaints = 0;
    std::vector<std::pair<int, int>> beeps;  // frequency, duration
    struct Question {
        std::string question;
        std::string caption;
        bool system_modal = false;
    };
    std::vector<Question> questions;
    std::deque<bool> answers;  // answers to the next questions; OK when empty
    bool destroyed = false;
    std::optional<int> exit_code;  // set when the process was to end
    std::vector<std::uint32_t> shown;  // the last paint: 0xRRGGBB per pixel
    std::int32_t shown_width = 0;
    std::int32_t shown_height = 0;

    // The pointer.
    std::int32_t pointer_x = 0;
    std::int32_t pointer_y = 0;
    PixelRect confinement;  // empty: free
    PixelRect screen{0, 0, 1280, 1024};  // the confinement when free
    bool pointer_visible = true;
    int set_pointer_calls = 0;

    // ---- WindowHost -----------------------------------------------------------
    void pump() override;
    void post_wakeup() override { ++wakeups; }
    void wait(std::span<const int>, int) override {
        ++waits;
        clock_sleep_ms(1);
    }
    void end_process(int code) override { exit_code = code; }
    void paint_backing_store() override;
    void repaint() override;
    void pointer_position(std::int32_t& x, std::int32_t& y) override;
    void set_pointer(std::int32_t x, std::int32_t y) override;
    void confine_pointer(PixelRect rect) override;
    PixelRect pointer_confinement() override;
    bool pointer_confined() override { return !confinement.empty(); }
    void show_pointer(bool visible) override { pointer_visible = visible; }
    bool ask_ok_cancel(TextIn question, TextIn caption, bool system_modal) override;
    void destroy_window() override { destroyed = true; }
    void beep(int frequency_hz, int duration_ms) override {
        beeps.emplace_back(frequency_hz, duration_ms);
    }

private:
    struct Pending {
        std::int64_t due_us;
        std::uint64_t order;
        std::function<void()> action;
    };
    std::vector<Pending> queue_;
    std::uint64_t next_order_ = 0;

    void deliver(WindowMessage message, std::intptr_t wparam, std::intptr_t lparam);
    void clamp(std::int32_t& x, std::int32_t& y) const;
};

// What the command line reads next once the command loop has emptied the
// input between commands (ev_flush_between_commands): the keys, ENTER as
// CR, up to the first other event.
std::string test_command_line_keys();

// Installs a TestWindowHost and a virtual clock (at epoch_us) and clears
// every input record; on destruction the input records are cleared again and
// the previous host and clock return.
class ScopedTestHost {
public:
    explicit ScopedTestHost(std::int64_t epoch_us = 0);
    ~ScopedTestHost();
    ScopedTestHost(const ScopedTestHost&) = delete;
    ScopedTestHost& operator=(const ScopedTestHost&) = delete;

    TestWindowHost host;
    VirtualClock clock;

private:
    ScopedClock clock_scope_;
    WindowHost* previous_host_;
};

}  // namespace drav
