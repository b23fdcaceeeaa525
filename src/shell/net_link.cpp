#include "shell/net_link.h"

namespace drav {

StatusCode net_connect(WindowHandle) { return kNotAvailableYet; }

}  // namespace drav
