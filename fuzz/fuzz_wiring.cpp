// Linked into every fuzz target: the program's wiring is bound before the
// first input, as the program binds it at start.
#include "program/wiring.h"

namespace {

struct ProgramWiring {
    ProgramWiring() { drav::program_bind(); }
};

const ProgramWiring g_program_wiring;

}  // namespace
