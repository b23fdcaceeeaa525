#include "corrections/spa_services.h"

namespace drav {

void SPA_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status != 0) text_blank(text);
}

}  // namespace drav
