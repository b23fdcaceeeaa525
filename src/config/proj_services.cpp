#include "config/proj_services.h"

namespace drav {

void PROJ_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status != 0) text_blank(text);
}

}  // namespace drav
