#include "ui/menubar.h"

#include <algorithm>

#include "support/err.h"
#include "ui/ev_read.h"

namespace drav {

bool dlg_is_menu_id(std::int32_t) { return false; }
bool dlg_menu_busy() { return false; }
void dlg_menu_help(std::int32_t) {}
void dlg_free_menus() {}

void WINPRM_MENU_BAR(std::int32_t /*viewport*/, std::span<const FixedText<40>> /*labels*/,
                     std::span<const std::int32_t> /*ids*/, std::int32_t /*n*/,
                     std::span<const FixedText<80>> /*help*/, std::span<std::uint8_t> /*scratch*/,
                     std::int32_t /*show_greyed*/, std::int32_t /*user_level*/, TextOut error_text,
                     StatusCode& status) {
    text_blank(error_text);
    status = kNotAvailableYet;
}

std::int32_t WINPRM_MENU_PICK(std::span<const std::int32_t> ids, std::int32_t n,
                              std::int32_t /*live*/) {
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(n, 0)), ids.size());
    for (;;) {
        std::int32_t type = 0, code = 0, x = 0, y = 0, ignored = 0;
        EV_WAIT_EVENT(0.0F, type, code, x, y, ignored);
        if (type == kEventMenu) {
            for (std::size_t i = 0; i < count; ++i)
                if (ids[i] == code) return static_cast<std::int32_t>(i + 1);
            return 0;
        }
        if (type == kEventKey && code == -2 && x == -1 && y == -1) return -1;
    }
}

}  // namespace drav
