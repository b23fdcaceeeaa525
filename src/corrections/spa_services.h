// The services of the spatial correction library that other subsystems use
// (SPA_MAP_POINT, SPA_MAP_DISPLAY_POINT, SPA_ERROR_TEXT, the detector codes):
// the library itself.
#pragma once

#include "corrections/spa_lib.h"
