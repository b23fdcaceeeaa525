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

// Send the first length characters of text and CR LF on the control
// connection when the link is up; returns the send result, 0 when not up.
// Placeholder until the link is built: kNotAvailableYet.
int NET_SEND_LINE(std::int32_t length, TextIn text);

}  // namespace drav
