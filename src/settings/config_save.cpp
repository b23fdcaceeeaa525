// Saving the whole configuration file from below the configuration module.
#include "settings/config_save.h"

#include "support/seam.h"

namespace drav {

namespace {

Seam<void(TextIn, TextIn, StatusCode&)> g_save{"config_save_file"};

}  // namespace

void config_save_file_bind(ConfigSaveFile routine) { g_save.bind(routine); }

void config_save_file(TextIn file, TextIn dflt, StatusCode& status) { g_save(file, dflt, status); }

}  // namespace drav
