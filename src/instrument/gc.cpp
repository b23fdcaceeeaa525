/*
 * Answers a close request with kNotAvailableYet and touches no controller.
 */
#include "instrument/gc.h"

namespace drav {

void GC_CLOSE(StatusCode& status) { status = kNotAvailableYet; }

}  // namespace drav
