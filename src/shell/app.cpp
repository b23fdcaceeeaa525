#include "shell/app.h"

namespace drav {

void APP_CLOSE_STDOUT() {}

}  // namespace drav
