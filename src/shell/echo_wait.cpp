#include "shell/echo_wait.h"

#include <string>

#include "platform/os/clock.h"
#include "shell/cmd_support.h"
#include "shell/slam.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/recio.h"
#include "support/str.h"
#include "ui/ev_read.h"

namespace drav {

namespace {

EchoWaitValues g_values;

constexpr std::size_t kEchoText = 80;

// The parameters are read straight from the command until the parameter
// routine takes them over: a given item replaces the remembered value.
void take_item(TextIn name, FixedText<80>& remembered) {
    FixedText<80> value;
    float number = 0.0F;
    const int given = SLAM_GET_ITEM(name, value.span(), number);
    if (given != 0) remembered = value;
}

bool to_screen(std::string_view out) {
    out = text_trim(out);
    return out.empty() || (out.size() >= 7 && STR_COMPARE_NOCASE(out.substr(0, 7), "$SCREEN", 7) == 0);
}

}  // namespace

EchoWaitValues& echo_wait_values() { return g_values; }
void echo_wait_reset() { g_values = EchoWaitValues(); }

StatusCode ECHO_CMD(std::int32_t& /*mode*/) {
    EchoWaitValues& v = g_values;
    take_item("$1", v.echo_text);
    take_item("/OUT", v.echo_out);
    {
        FixedText<80> value;
        float number = 0.0F;
        v.echo_append.set(SLAM_GET_ITEM("/APPEND", value.span(), number) != 0 ? "Y" : "N");
    }
    const bool append = text_trim(v.echo_append.view()) == "Y";

    // The further positional items, each after one blank, cut at 80.
    std::string text(text_trim(v.echo_text.view()));
    static constexpr std::string_view kItems[] = {"$2", "$3", "$4", "$5", "$6",
                                                  "$7", "$8", "$9", "$0"};
    for (std::string_view name : kItems) {
        FixedText<80> value;
        float number = 0.0F;
        if (SLAM_GET_ITEM(name, value.span(), number) == 0) break;
        text = std::string(text_trim(text));
        text += ' ';
        text += text_trim(value.view());
    }
    if (text.size() > kEchoText) text.resize(kEchoText);
    v.echo_text.set(text);

    if (to_screen(v.echo_out.view())) {
        CMD_SHOW_MESSAGE(v.echo_text.view());
        return 0;
    }
    StatusCode status = 0;
    const std::int32_t unit = IOPEN(v.echo_out.view(), "", append ? "UNKNOWN" : "NEW",
                                    append ? "APPEND" : "SEQUENTIAL", "FORMATTED", 0, 1, status);
    if (unit < 0) return status != 0 ? status : ERR_IOSTAT(kIoFileNameError);
    std::string_view line = text_trim(v.echo_text.view());
    if (line.empty()) line = " ";
    const int iostat = rio_write_line(unit, line);
    StatusCode closed = 0;
    IOPEN_CLOSE(unit, closed);
    return iostat != 0 ? ERR_IOSTAT(iostat) : closed;
}

StatusCode WAIT_CMD(std::int32_t& /*mode*/) {
    EchoWaitValues& v = g_values;
    FixedText<80> given;
    float t = 0.0F;
    const int kind = SLAM_GET_ITEM("$1", given.span(), t);
    StatusCode read = kind == 2 ? 0 : ERR_IOSTAT(64);
    if (kind == 0) {
        given = v.wait_delay;
        read = STR_TO_REAL(given.view(), t);
    }
    if (read != 0 || t < -1.0F || t > 3600.0F) {
        CMD_SET_ERROR("Delay seconds must be from -1 to 3600");
        return -1;
    }
    v.wait_delay = given;

    const std::int64_t start = clock_steady_us();
    const std::int64_t wait_us = static_cast<std::int64_t>(static_cast<double>(t) * 1e6);
    if (t <= 0.0F) CMD_SHOW_MESSAGE(kWaitForEnterText);
    while (t <= 0.0F || clock_steady_us() - start < wait_us) {
        std::int32_t type = 0;
        std::int32_t code = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t ignored = 0;
        EV_READ_KEY(type, code, x, y, ignored);
        if (type == 1 && code == -2) break;
        if (CMD_CHECK_INTERRUPT() != 0) return 0;
    }
    if (t <= 0.0F) CMD_SHOW_MESSAGE(" ");
    return 0;
}

}  // namespace drav
