// A screen with its areas, a test window host on a virtual clock, a scripted
// dialog host and recording doubles of the services the prompts call: what
// the tests of the console editor, the prompts and the error reports need.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shell/cmd_support.h"
#include "settings/run_modes.h"
#include "support/console_sink.h"
#include "support/test_env.h"
#include "ui/console.h"
#include "ui/errtext.h"
#include "ui/glyphs.h"
#include "ui/msgbox.h"
#include "ui/screen_areas.h"
#include "ui/scripted_dialog_host.h"
#include "ui/test_host.h"
#include "ui/unattended.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav::testing_support {

// Glyphs that carry their character: row 0 holds the code's bits in columns
// 0-7 and a mark in column 8; a blank has no ink.
class CodeGlyphs : public GlyphProvider {
public:
    void glyph(unsigned char c, int, bool, std::span<std::uint8_t> mask) override {
        if (c == ' ') return;
        for (int b = 0; b < 8; ++b) mask[static_cast<std::size_t>(b)] = (c >> b) & 1;
        mask[8] = 1;
    }
};

class OperatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"TEKO$BIGFONT", "TEKO_BIGFONT", "TEKO$NOSTORE", "TEKO_NOSTORE",
                                 "TEKO$DBGLEVEL", "TEKO_DBGLEVEL"})
            env_.unset(name);
        reset_records();
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        v_install_glyph_provider(std::make_shared<CodeGlyphs>());
        StatusCode status = -1;
        WIN_CREATE_ALL(status);
        ASSERT_EQ(status, 0);
        install_doubles();
    }
    void TearDown() override { reset_records(); }

    static void reset_records() {
        vlib_reset();
        screen_areas_reset();
        run_mode_flags_reset();
        pending_error_text_reset();
        msg_services_reset();
        cmd_services_reset();
        line_editor_reset();
        console_state_reset();
        colour_chooser_reset();
        console_reset_sink();
        ui_set_unattended(false);
    }

    // Services that record their calls.
    void install_doubles() {
        MsgServices& s = msg_services();
        s.show_message = [this](TextIn text) { shown_messages.emplace_back(text_trim(text)); };
        // The break check's own status line: recorded, kept off the screen.
        cmd_services().status_line = [this](TextIn text) {
            shown_messages.emplace_back(text_trim(text));
        };
        s.log_write = [this](TextIn text, std::int32_t with_date) {
            log_lines.emplace_back(text_trim(text));
            log_dated.push_back(with_date);
            return 0;
        };
        s.net_send_text = [this](TextIn tag, TextIn text) {
            sent.emplace_back(std::string(tag), std::string(text_trim(text)));
            return 0;
        };
        s.get_min_cps = [this](float& rate) {
            rate = min_cps;
            return 0;
        };
        s.get_timeout = [this](float& seconds) {
            seconds = timeout_s;
            return 0;
        };
    }

    void set_command_mode(bool on) { run_mode_flags().command_mode = on ? 1 : 0; }

    // The characters drawn on row `row` of area id from its left edge: each
    // cell of the current font decoded from the glyph code in its top row;
    // ' ' for a cell without the mark.
    std::string area_text(std::int32_t id, std::int32_t x0 = 0, std::int32_t y0 = 0,
                          std::int32_t cells = -1) {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        StatusCode status = 0;
        WIN_AREA_RECT(id, x, y, w, h, status);
        const GlyphCell cell = display_device().fonts[0];
        const int n = cells >= 0 ? cells : (w - x0) / cell.width;
        std::string s;
        const Framebuffer& fb = display_device().surface;
        for (int k = 0; k < n; ++k) {
            const int cx = x + x0 + k * cell.width;
            const int cy = y + y0;
            const std::uint8_t paper = fb.at(cx, cy + 1);  // the glyphs ink row 0 only
            if (fb.at(cx + 8, cy) == paper) {
                s += ' ';
                continue;
            }
            const std::uint8_t ink = fb.at(cx + 8, cy);
            int code = 0;
            for (int b = 0; b < 8; ++b)
                if (fb.at(cx + b, cy) == ink) code |= 1 << b;
            s += static_cast<char>(code);
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    std::int64_t elapsed_ms(std::int64_t since_us) {
        return (env.clock.steady_us() - since_us) / 1000;
    }

    ScopedTestHost env;
    TestWindowHost& host = env.host;
    ScriptedDialogHost dialogs;
    ScopedDialogHost dialog_scope{dialogs};

    std::vector<std::string> shown_messages;
    std::vector<std::string> log_lines;
    std::vector<std::int32_t> log_dated;
    std::vector<std::pair<std::string, std::string>> sent;
    float min_cps = 0.0F;
    float timeout_s = 10.0F;

private:
    testing::EnvGuard env_;
};

}  // namespace drav::testing_support
