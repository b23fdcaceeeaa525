/*
 * Builds the outgoing messages of the remote link and writes each with one blocking send. The
 * status line goes out on the control connection, while tagged values and the file notice go out
 * on the data connection. Each send first checks NET_IS_CONNECTED and then passes through send_on,
 * which hands failures to net_send_failed. A file notice takes two steps: the path is registered
 * under an id, then sent once for that same id.
 */
#include "shell/net.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "os/path.h"
#include "os/self.h"
#include "shell/net_link.h"
#include "support/iopen.h"
#include "ui/remote.h"

namespace drav {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Send on a connection of the link: the bytes sent, or -1 (the link is
// taken down where net_send_failed says).
int send_on(SocketHandle socket, const std::string& message) {
    if (socket == kNoSocket) return -1;
    if (StatusCode s = os_socket_send(socket, message, net_send_wait_ms()); s != 0) {
        net_send_failed(socket, s);
        return -1;
    }
    return static_cast<int>(message.size());
}

// "T", the two tag characters (blank when the field is shorter), a blank.
std::string tag_head(TextIn tag) {
    // Both tag places start as blanks and are overwritten from the field, so the head is always
    // four characters: "AB" gives "TAB " and "A" gives "TA  ".
    std::string head = "T  ";
    for (std::size_t i = 0; i < 2 && i < tag.size(); ++i) head[i + 1] = tag[i];
    return head + ' ';
}

int send_tagged(TextIn tag, std::string_view value) {
    if (NET_IS_CONNECTED() == 0) return 0;
    std::string message = tag_head(tag);
    message.append(value);
    message.append(kCrLf);
    return send_on(net_link().data, message);
}

}  // namespace

std::int32_t NET_IS_CONNECTED() {
    return (EV_GET_ONLINE() != 0 && net_link().connected != 0) ? 1 : 0;
}

int NET_SEND_LINE(std::int32_t length, TextIn text) {
    if (NET_IS_CONNECTED() == 0) return 0;
    // A negative length counts as 0, and a length beyond the text is cut to it. With nothing left,
    // CR LF alone still goes out and 2 is returned.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(std::max(length, 0)));
    std::string_view line = text_trim(text.substr(0, n));
    line = line.substr(0, kNetLineMax);
    std::string message(line);
    message.append(kCrLf);
    return send_on(net_link().control, message);
}

int NET_SEND_TEXT(TextIn tag, TextIn text) {
    return send_tagged(tag, text_trim(text).substr(0, kNetTextMax));
}

int NET_SEND_INT(TextIn tag, std::int32_t value) { return send_tagged(tag, std::to_string(value)); }

int NET_SEND_REAL(TextIn tag, float value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return send_tagged(tag, std::string_view(buffer, static_cast<std::size_t>(std::max(n, 0))));
}

void NET_REGISTER_FILE(std::int32_t id, TextIn path) {
    const std::string_view name = text_trim(path);
    if (name.empty()) return;
    std::string spec;
    detail::iopen_full_name(name, "", spec);
    OsPath os_path;
    // An early return here leaves an earlier registration in place.
    if (os_path_from_spec(spec, os_path) != 0 || os_path.kind != OsPathKind::file) return;
    std::string full = os_full_path(os_path.path);
    if (full.empty() || full.size() > kNetPathMax) return;
    NetLink& link = net_link();
    link.file_id = id;
    link.file_path = std::move(full);
}

int NET_SEND_FILE(std::int32_t id) {
    NetLink& link = net_link();
    if (NET_IS_CONNECTED() == 0 || link.file_path.empty() || id != link.file_id) return 0;
    std::string message = "F " + link.file_path;
    message.append(kCrLf);
    // Used up before the send, so a failed notice is not repeated; the message already holds its
    // own copy of the path.
    link.file_id = -1;
    link.file_path.clear();
    return send_on(link.data, message);
}

}  // namespace drav
