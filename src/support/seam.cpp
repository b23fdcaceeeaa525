/*
 * Reports the seam's name on stderr, then aborts, so control never returns to the caller.
 */
#include "support/seam.h"

#include <cstdio>
#include <cstdlib>

namespace drav {

void seam_unbound(const char* name) {
    std::fprintf(stderr, "seam %s used before it was bound\n", name != nullptr ? name : "(unnamed)");
    std::fflush(stderr);
    std::abort();
}

}  // namespace drav
