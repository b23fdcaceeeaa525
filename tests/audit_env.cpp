// Linked into every test program: the program's wiring is bound before any
// test runs (tests replace what they watch afterwards), and audit records
// of tests that do not name their own directory go into the build tree,
// also when a test program is started by hand rather than through CTest
// (which sets the same variable).
#include <cstdlib>

#include "program/wiring.h"

namespace {

struct AuditDirDefault {
    AuditDirDefault() { setenv("DRAV_AUDIT_DIR", DRAV_TEST_AUDIT_DIR, 0); }
};

const AuditDirDefault g_audit_dir_default;

struct ProgramWiring {
    ProgramWiring() { drav::program_bind(); }
};

const ProgramWiring g_program_wiring;

}  // namespace
