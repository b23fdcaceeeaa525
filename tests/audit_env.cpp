// Linked into every test program: audit records of tests that do not name
// their own directory go into the build tree, also when a test program is
// started by hand rather than through CTest (which sets the same variable).
// The display's routines for LOAD and SAVE are bound as the program binds
// them at start.
#include <cstdlib>

#include "display/display_services.h"

namespace {

struct AuditDirDefault {
    AuditDirDefault() { setenv("DRAV_AUDIT_DIR", DRAV_TEST_AUDIT_DIR, 0); }
};

const AuditDirDefault g_audit_dir_default;

struct FrameDisplayBound {
    FrameDisplayBound() { drav::display_bind_frame_display(); }
};

const FrameDisplayBound g_frame_display_bound;

}  // namespace
