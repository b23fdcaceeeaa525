// Linked into every benchmark program: the program's wiring is bound before
// any benchmark runs, as the main program and the test programs do.
#include "program/wiring.h"

namespace {

struct ProgramWiring {
    ProgramWiring() { drav::program_bind(); }
};

const ProgramWiring g_program_wiring;

}  // namespace
