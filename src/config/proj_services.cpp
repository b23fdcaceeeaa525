#include "config/proj_services.h"

#include "support/err.h"

namespace drav {

void PROJ_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status != 0) text_blank(text);
}

StatusCode PROJECT_SELECT(std::int32_t, std::int32_t, TextOut, TextOut, std::int32_t&) {
    return kNotAvailableYet;
}

void PROJ_GET_CURRENT(TextOut /*spec*/, StatusCode& status) { status = kNotAvailableYet; }

StatusCode PROJ_SWITCH(TextIn, TextIn) { return kNotAvailableYet; }

StatusCode PROJECT_NEW(std::int32_t) { return kNotAvailableYet; }

StatusCode PROJ_PURGE_ORPHANS() { return kNotAvailableYet; }

}  // namespace drav
