#include "ui/viewport.h"

#include <algorithm>

#include "ui/vlib.h"

namespace drav {

namespace {
ViewportCurrent g_current;

std::int32_t saturate(long long v) {
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

ViewportCurrent& viewport_current() { return g_current; }
void viewport_current_reset() { g_current = ViewportCurrent{}; }

void v_set_current_viewport(std::int32_t number, PixelRect rect) {
    g_current.number = number;
    g_current.rect = number == 0 ? PixelRect{} : rect;
}

void V_TO_WINDOW(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t& X,
                 std::int32_t& Y, std::int32_t& W, std::int32_t& H) {
    long long ox = 0, oy = 0;
    if (g_current.number != 0) {
        ox = g_current.rect.x;
        oy = g_current.rect.y;
    }
    X = saturate(x + ox);
    Y = saturate(y + oy);
    W = w;
    H = h;
}

void V_CLIP_TO_VIEWPORT(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                        std::int32_t& X, std::int32_t& Y, std::int32_t& W, std::int32_t& H) {
    PixelRect v = g_current.rect;
    if (g_current.number == 0) v = {0, 0, V_SCREEN_WIDTH(), V_SCREEN_HEIGHT()};
    const long long right = static_cast<long long>(v.x) + v.w - 1;
    const long long bottom = static_cast<long long>(v.y) + v.h - 1;
    const long long x0 = static_cast<long long>(x) + v.x;
    const long long y0 = static_cast<long long>(y) + v.y;
    W = saturate(std::max<long long>(0, std::min<long long>(w, right - x0 + 1)));
    H = saturate(std::max<long long>(0, std::min<long long>(h, bottom - y0 + 1)));
    X = saturate(std::max<long long>(v.x, std::min(x0, right)));
    Y = saturate(std::max<long long>(v.y, std::min(y0, bottom)));
}

std::int32_t v_mark_closed() {
    g_current.window_not_created = true;
    return 0;
}

}  // namespace drav
