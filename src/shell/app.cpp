#include "shell/app.h"

namespace drav {

void APP_CLOSE_STDOUT() {}

void APP_TITLE(TextOut title) { text_set(title, "DRAV"); }

}  // namespace drav
