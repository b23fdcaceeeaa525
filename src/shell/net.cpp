#include "shell/net.h"

#include "support/err.h"

namespace drav {

int NET_SEND_INT(TextIn /*tag*/, std::int32_t /*value*/) { return kNotAvailableYet; }

int NET_SEND_TEXT(TextIn /*tag*/, TextIn /*text*/) { return kNotAvailableYet; }

void NET_REGISTER_FILE(std::int32_t /*id*/, TextIn /*path*/) {}

void NET_SEND_FILE(std::int32_t /*id*/) {}

int NET_SEND_LINE(std::int32_t /*length*/, TextIn /*text*/) { return kNotAvailableYet; }

}  // namespace drav
