/*
 * Stores the port in the shared simulated state and reports success whatever its value; the text
 * routine writes nothing.
 */
#include "platform/instrument/tc_lib.h"

#include "platform/instrument/sim_instrument.h"

namespace drav {

void tc_setport(std::int32_t port, StatusCode& status) {
    sim_instrument().temperature_port = port;
    status = 0;
}

void tc_get_error_text(StatusCode /*status*/, char* /*buffer*/, std::int32_t /*length*/) {}

}  // namespace drav
