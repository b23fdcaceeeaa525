/*
 * Finds the Unix socket address of a companion channel, preferring a translated logical name to
 * the private socket directory, and holds the adjustable exchange limits.
 */
#include "instrument/companion_link.h"

#include <string>

#include "os/oserror.h"
#include "support/lnm.h"

namespace drav {

namespace {

ExchangeLimits make_limits() {
    ExchangeLimits l;
    l.connect_ms = 1000;
    l.send_ms = 1000;
    l.reply_ms = kCompanionReplyWaitMs;
    return l;
}

ExchangeLimits g_limits = make_limits();

}  // namespace

StatusCode companion_channel_address(TextIn logical, std::string_view pipe_name,
                                     ServiceAddress& out) {
    FixedText<256> value;
    // Preset nonzero, so the fallback applies unless the translation reports 0.
    StatusCode status = -1;
    LNM_TRANSLATE(logical, value.span(), status);
    std::string text;
    if (status == 0) {
        text = std::string(text_trim(value.view()));
    } else {
        std::string dir;
        if (StatusCode s = os_private_socket_dir(dir); s != 0) return s;
        text = "unix:" + dir + "/" + std::string(pipe_name);
    }
    ServiceAddress address;
    if (StatusCode s = os_parse_service_address(text, address); s != 0) return s;
    // A logical name may give another transport, which is refused; out is written only after this
    // check, so a failure leaves it unchanged.
    if (address.transport != ServiceTransport::kUnix) return kWinInvalidParameter;
    out = address;
    return 0;
}

// Changes made through this reference last until companion_limits_reset.
ExchangeLimits& companion_limits() { return g_limits; }

void companion_limits_reset() { g_limits = make_limits(); }

}  // namespace drav
