/*
 * Sends requests to the radial-integration program, one exchange per call. Each RAD_ function lays
 * its arguments out as reals, extra value and text and passes them to send, which builds the
 * message, runs rad_transact and turns the result into a status. No state is kept between calls.
 */
#include "instrument/rad_services.h"

#include "instrument/companion_link.h"

namespace drav {

namespace {

constexpr std::string_view kRequestPipe = "halvex_pipe_drav_to_radio_1.0";

// Send a request; with check_abort a reply code other than 0 is an abort.
StatusCode send(std::int32_t code, std::initializer_list<float> reals, std::int32_t extra,
                std::string_view text, bool check_abort = false) {
    RadMessage request{};
    // A message that cannot be built gives result 2 and no exchange takes place.
    if (!rad_message(code, reals, extra, text, request)) return rad_status(2);
    RadMessage reply{};
    const std::int32_t r = rad_transact(request, reply);
    // The reply's code is looked at only after a completed exchange, so a link failure is reported
    // as such and not as an abort.
    if (r == 0 && check_abort && rad_code(reply) != 0) return kRadUserAbort;
    return rad_status(r);
}

}  // namespace

std::int32_t rad_transact(const RadMessage& request, RadMessage& reply) {
    ServiceAddress address;
    // A channel address that cannot be found shares result 2 with a failed socket.
    if (companion_channel_address(kRequestPipeLogical, kRequestPipe, address) != 0) return 2;
    switch (os_seqpacket_exchange(address, request, reply, companion_limits())) {
        case ExchangeOutcome::kReplied: return 0;
        case ExchangeOutcome::kNoPeer: return 1;
        case ExchangeOutcome::kSocketFailed: return 2;
        case ExchangeOutcome::kWaitFailed: return 3;
        case ExchangeOutcome::kNoReply: return 4;
        case ExchangeOutcome::kBadReply: return 5;
    }
    // Reached only by a value outside the enumerators; it counts as a bad reply.
    return 5;
}

StatusCode RAD_PING() { return send(kRadPing, {}, 0, ""); }

StatusCode RAD_SEND_GRID(float x_begin, float x_end, float x_step, float y_begin, float y_end,
                         float y_step) {
    return send(kRadGrid, {x_begin, x_end, x_step, y_begin, y_end, y_step}, 0, "");
}

StatusCode RAD_SEND_POINT(float x, float y, std::int32_t counts) {
    // The counts travel in the integer field, which keeps large values exact where a
    // single-precision real would round them.
    return send(kRadPoint, {x, y}, counts, "", true);
}

StatusCode RAD_SEND_END(std::string_view result_file) {
    return send(kRadEnd, {}, 0, result_file, true);
}

StatusCode RAD_SEND_TARGET_START(float x, float y) { return send(kRadTargetStart, {x, y}, 0, ""); }

StatusCode RAD_SEND_TARGET_END() { return send(kRadTargetEnd, {}, 0, ""); }

StatusCode RAD_SEND_SETTINGS(float seconds, float kv, float ma, float distance, float centre_x,
                             float centre_y, std::int32_t frame_size) {
    // Six reals are the most a message holds, so the frame size goes in the extra value.
    return send(kRadSettings, {seconds, kv, ma, distance, centre_x, centre_y}, frame_size, "");
}

StatusCode RAD_SEND_FILENAME(std::string_view text, float background_x, float background_y,
                             float kv, float ma, float background_seconds) {
    return send(kRadFilename, {background_x, background_y, kv, ma, background_seconds}, 0, text);
}

}  // namespace drav
