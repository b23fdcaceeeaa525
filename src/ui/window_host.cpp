/*
 * Holds the one pointer to the installed window host and falls back to a built-in host when it is
 * null, so window_host() has an object to return in either case.
 */
#include "ui/window_host.h"

#include <cstdlib>

#include "os/wake.h"
#include "ui/events.h"
#include "ui/message_pump.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// No window: nothing arrives, the pointer stays where it is put.
class HeadlessHost : public WindowHost {
public:
    void pump() override {}
    void post_wakeup() override {}
    // std::exit does not return; it runs the exit handlers and the destructors of static objects.
    void end_process(int exit_code) override { std::exit(exit_code); }
    void paint_backing_store() override {}
    void repaint() override {}
    void pointer_position(std::int32_t& x, std::int32_t& y) override {
        x = x_;
        y = y_;
    }
    void set_pointer(std::int32_t x, std::int32_t y) override {
        x_ = x;
        y_ = y;
    }
    void confine_pointer(PixelRect rect) override { clip_ = rect; }
    PixelRect pointer_confinement() override {
        if (!clip_.empty()) return clip_;
        const DisplayDevice& d = display_device();
        // The screen seen in client coordinates: with the window at 100, 50 its corner lies at
        // -100, -50.
        return {-d.window_x, -d.window_y, V_SCREEN_WIDTH(), V_SCREEN_HEIGHT()};
    }
    bool pointer_confined() override { return !clip_.empty(); }
    void show_pointer(bool) override {}
    bool ask_ok_cancel(TextIn, TextIn, bool) override { return true; }
    void destroy_window() override {}
    void beep(int, int) override {}

private:
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    PixelRect clip_;
};

HeadlessHost g_headless;
WindowHost* g_host = nullptr;

}  // namespace

void WindowHost::wait(std::span<const int> descriptors, int timeout_ms) {
    os_wait_readable(descriptors, timeout_ms);
}

WindowHost& window_host() { return g_host ? *g_host : g_headless; }

WindowHost* window_host_install(WindowHost* host) {
    WindowHost* previous = g_host;
    g_host = host;
    // The same two functions are linked whichever host is given, and also when nullptr brings back
    // the headless one.
    v_set_message_pump(ev_post_wakeup, EV_PUMP_MESSAGES);
    return previous;
}

}  // namespace drav
