/*
 * Answers the POSTER command with a fixed status, ignoring its mode.
 */
#include "patterns/graph_links.h"

namespace drav {

StatusCode POSTER_MENU(std::int32_t) { return kNotAvailableYet; }

}  // namespace drav
