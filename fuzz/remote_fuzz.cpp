// Fuzz target: text of the remote-control client as the link receives it
// (ev_remote_text), cut into receives of changing sizes on two connections,
// and the queued command lines taken again (EV_NEXT_REMOTE_COMMAND).
//
// The input's first byte chooses how the rest is cut; a receive of no bytes
// (a disconnect) comes now and then.  The second byte chooses which send to
// the client fails (0: none): as on the real link, a failed send takes the
// link down, which forgets the connection being read, and every later send
// goes nowhere.
// Console lines are dropped; every fourth input size runs at debug level 3.
// Built and run by tools/fuzz.sh (clang with libFuzzer).
// fuzz-max-len: 8192
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/text.h"
#include "fuzz_files.h"
#include "instrument/scan_pause.h"
#include "ui/brk.h"
#include "ui/remote.h"

namespace {

using namespace drav;

// The sends to the client: the one numbered g_fail_at fails.
unsigned g_sends = 0;
unsigned g_fail_at = 0;
bool g_link_down = false;
std::int32_t g_reading = 0;  // the connection whose receive is being taken

int send_once() {
    if (g_link_down) return 0;
    if (++g_sends != g_fail_at) return 1;
    g_link_down = true;
    ev_remote_disconnect(g_reading);
    return -1;
}

int int_send(TextIn /*tag*/, std::int32_t /*value*/) { return send_once(); }

int line_send(std::int32_t length, TextIn text) {
    // The text is read through, so that a bad view shows.
    volatile unsigned sum = 0;
    for (std::size_t i = 0; i < text.size() && i < static_cast<std::size_t>(length < 0 ? 0 : length); ++i)
        sum = sum + static_cast<unsigned char>(text[i]);
    return send_once();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    fuzz::debug_level_for(size);
    if (size < 2) return 0;
    remote_reset();
    ev_set_remote_int_sender(int_send);
    ev_set_remote_line_sender(line_send);
    EV_SET_ONLINE(1);
    g_sends = 0;
    g_fail_at = data[1];
    g_link_down = false;

    const unsigned cut = data[0];
    const std::vector<char> text(data + 2, data + size);
    std::size_t at = 0;
    unsigned step = 0;
    while (at < text.size()) {
        const std::size_t n = 1 + (cut * 7u + step * 13u) % 300;
        const std::size_t take = n < text.size() - at ? n : text.size() - at;
        // Each receive in a buffer of its own, so that a read past it shows.
        const std::vector<char> receive(text.begin() + static_cast<std::ptrdiff_t>(at),
                                        text.begin() + static_cast<std::ptrdiff_t>(at + take));
        const std::int32_t connection = static_cast<std::int32_t>((cut >> (step % 8)) & 1);
        g_reading = connection;
        ev_remote_text(connection, std::string_view(receive.data(), receive.size()));
        if ((cut + step) % 17 == 0) ev_remote_text(connection, {});
        at += take;
        ++step;
    }
    std::vector<char> line(511, '#');
    for (int i = 0; i < 5000 && EV_REMOTE_PENDING() != 0; ++i) {
        StatusCode status = 0;
        EV_NEXT_REMOTE_COMMAND(status, line);
    }
    ev_take_remote_notes();
    remote_reset();
    brk_reset();
    pause_state_reset();
    return 0;
}
