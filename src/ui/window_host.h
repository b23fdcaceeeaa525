// What the window procedure needs of a real window.
//
// The event layer (ui/events.h) is written against this interface, so that
// it runs and is tested without a display.  The Qt main window implements it
// in qt; tests use TestWindowHost (ui/test_host.h).  Without an
// installed host the layer uses a headless one: no window events, the pointer
// at 0, 0, questions answered with OK.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "support/text.h"
#include "ui/framebuffer.h"

namespace drav {

class WindowHost {
public:
    virtual ~WindowHost() = default;

    // ---- The message pump --------------------------------------------------
    // Take every waiting window event and hand it to main_window_proc.
    // Called by EV_PUMP_MESSAGES only, never from inside an event being
    // dispatched.
    virtual void pump() = 0;
    // The pump of a break check.  Long loops check every few rows, far
    // more often than a key can come; a host whose pump is costly may skip
    // the checks that follow its last pump closely.
    virtual void pump_for_break() { pump(); }
    // Post the wake-up message, so that a modal loop waiting for a message
    // sees one.
    virtual void post_wakeup() = 0;
    // Sleep until a window event arrives (it is handled as by pump), one
    // of descriptors is readable or timeout_ms passed (negative: no limit).
    // Called by ev_wait_for_input only, never from inside an event being
    // dispatched.  Without a window: a wait on the descriptors alone.
    virtual void wait(std::span<const int> descriptors, int timeout_ms);
    // End the process with the exit code (the quit message was taken).
    virtual void end_process(int exit_code) = 0;

    // ---- Painting -----------------------------------------------------------
    // Inside a paint: copy the framebuffer into the window through the
    // realised colour table (v_framebuffer, v_shown_palette).
    virtual void paint_backing_store() = 0;
    // Ask for a repaint of the whole client area soon.
    virtual void repaint() = 0;

    // ---- The pointer (client coordinates) -----------------------------------
    virtual void pointer_position(std::int32_t& x, std::int32_t& y) = 0;
    virtual void set_pointer(std::int32_t x, std::int32_t y) = 0;
    // Keep the pointer inside rect (non-empty); an empty rect releases it.
    virtual void confine_pointer(PixelRect rect) = 0;
    // The confining rectangle; the whole screen when the pointer is free.
    virtual PixelRect pointer_confinement() = 0;
    virtual bool pointer_confined() = 0;
    virtual void show_pointer(bool visible) = 0;

    // ---- The window ------------------------------------------------------------
    // Ask question with caption, buttons OK and Cancel and a stop icon
    // (system-modal when asked to); true for OK.
    virtual bool ask_ok_cancel(TextIn question, TextIn caption, bool system_modal) = 0;
    // Remove the native window (after main_window_proc handled the destroy).
    virtual void destroy_window() = 0;
    virtual void beep(int frequency_hz, int duration_ms) = 0;
};

// The installed host (the headless one when none is installed).
WindowHost& window_host();
// Install host (nullptr: the headless host); returns the host installed
// before (nullptr when that was the headless one).  The caller keeps the
// host alive while it is installed.  Installing also links the drawing
// layer's pump (V_POP, V_FLUSH) to EV_PUMP_MESSAGES.
WindowHost* window_host_install(WindowHost* host);

}  // namespace drav
