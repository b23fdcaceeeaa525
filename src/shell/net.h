// Remote-control link: values sent to the connected client.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

// Send a tagged integer (two-character tag) when the link is up; returns the
// send result.  Placeholder until the link is built: kNotAvailableYet.
int NET_SEND_INT(TextIn tag, std::int32_t value);

// Send a tagged text (two-character tag) when the link is up; returns the
// send result.  Placeholder until the link is built: kNotAvailableYet.
int NET_SEND_TEXT(TextIn tag, TextIn text);

// Remember the full path of a file under an id, for a later NET_SEND_FILE.
// Placeholder until the link is built: remembers nothing.
void NET_REGISTER_FILE(std::int32_t id, TextIn path);

// When the link is up and the id is the registered one: send "F ", the full
// path and CR LF, and forget the id.  Placeholder: sends nothing.
void NET_SEND_FILE(std::int32_t id);

// Send the first length characters of text and CR LF on the control
// connection when the link is up; returns the send result, 0 when not up.
// Placeholder until the link is built: kNotAvailableYet.
int NET_SEND_LINE(std::int32_t length, TextIn text);

}  // namespace drav
