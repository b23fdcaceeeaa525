/*
 * Holds the one service table, filled from the defaults seam on first use, so the wiring must bind
 * that seam before anything asks for a service.
 */
#include "shell/main_services.h"

#include <array>
#include <cstdint>

#include "os/fs.h"
#include "support/iopen.h"

namespace drav {

namespace {

MainServices& storage() {
    static MainServices s = main_services_defaults_seam();
    return s;
}

}  // namespace

MainServices& main_services() { return storage(); }

void main_services_reset() { storage() = main_services_defaults_seam(); }

bool main_file_exists(TextIn file, TextIn dflt) {
    FixedText<256> full;
    IOPEN_TRANSLATE(file, dflt, full.span());
    return os_entry_exists(full.view());
}

}  // namespace drav
