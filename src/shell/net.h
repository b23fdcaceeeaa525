// Remote-control link: what is sent to the connected instrument service.
//
// Messages are 8-bit text ending in CR LF:
//
//   status line     control   the text without trailing blanks (at most 253
//                             characters)
//   tagged text     data      "T", the two tag characters, a blank, the text
//                             without trailing blanks (at most 514 characters)
//   tagged integer  data      "T", tag, blank, "%d"
//   tagged real     data      "T", tag, blank, "%g" of the single-precision value
//   file notice     data      "F ", the full path
//
// Nothing is sent while the link is down (NET_IS_CONNECTED 0).  A failed send
// on the control connection takes the link down for the rest of the run;
// failures on the data connection are ignored.  Sends block until written.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

constexpr std::size_t kNetLineMax = 253;  // status line text
constexpr std::size_t kNetTextMax = 514;  // tagged text

// 1 when the program is online (EV_GET_ONLINE) and the link is connected.
std::int32_t NET_IS_CONNECTED();

// The first length characters of text (at most 253, trailing blanks
// removed) and CR LF on the control connection.  Returns the bytes sent, -1
// when the send failed (the link is then down), 0 when the link is down.
int NET_SEND_LINE(std::int32_t length, TextIn text);

// Tagged messages on the data connection (tag: the first two characters of
// a 2-character field).  Return the bytes sent, -1 on a failed send or when
// there is no data connection, 0 when the link is down.
int NET_SEND_TEXT(TextIn tag, TextIn text);
int NET_SEND_INT(TextIn tag, std::int32_t value);
int NET_SEND_REAL(TextIn tag, float value);

// Remember the full path of path (trailing blanks removed, logical names
// translated, made absolute against the current directory) under id, for
// the file notice after the file is written.  Nothing is registered when no
// full path can be formed or it is longer than 259 characters.
void NET_REGISTER_FILE(std::int32_t id, TextIn path);

// When the link is up and id is the registered one: the file notice with the
// registered path; the registration is then used up (id -1).  Returns the
// bytes sent, -1 on a failed send, 0 when nothing was sent.
int NET_SEND_FILE(std::int32_t id);

}  // namespace drav
