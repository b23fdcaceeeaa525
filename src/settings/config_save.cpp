// Saving the whole configuration file from below the configuration module.
#include "settings/config_save.h"

#include <cstdio>
#include <cstdlib>

namespace drav {

namespace {

ConfigSaveFile g_save = nullptr;

}  // namespace

void config_save_file_bind(ConfigSaveFile routine) { g_save = routine; }

void config_save_file(TextIn file, TextIn dflt, StatusCode& status) {
    if (g_save == nullptr) {
        std::fputs("config_save_file: the configuration save is not bound\n", stderr);
        std::abort();
    }
    g_save(file, dflt, status);
}

}  // namespace drav
