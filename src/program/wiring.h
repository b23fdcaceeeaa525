// The program's wiring: every seam by which a lower folder reaches a higher
// one (support/seam.h) bound to the program's own routine.  The main
// program binds them before anything else runs; the test programs bind
// them as they start (tests/audit_env.cpp), and tests replace what they
// watch afterwards.  Binding again is harmless.
#pragma once

namespace drav {

void program_bind();

}  // namespace drav
