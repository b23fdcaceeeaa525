/*
 * Forwards the frame verbs' display requests through one table of function pointers, so this code
 * does not depend on the display layer above it. Each wrapper checks its pointer, then passes
 * arguments and result on unchanged. The pointer is read again at every call, so a rebinding takes
 * effect from the next one.
 */
#include "frames/frame_display.h"

#include "support/seam.h"

namespace drav {

namespace {

// Null pointers are constant initialisers, so even a call during another file's static
// initialisation finds null here, not garbage.
FrameDisplay g_binding;

// A template because the five pointers differ in signature; the deduced type keeps each call fully
// type-checked.
template <class Routine>
Routine bound(Routine routine, const char* name) {
    // Relies on seam_unbound not returning; otherwise the null pointer would be handed back and
    // called.
    if (routine == nullptr) seam_unbound(name);
    return routine;
}

}  // namespace

FrameDisplay& frame_display_binding() { return g_binding; }

StatusCode frame_display_show(std::int32_t flags, TextIn name, std::int32_t quadrant,
                              std::int32_t lower, std::int32_t upper, std::int32_t x,
                              std::int32_t y, std::int32_t magnification) {
    return bound(g_binding.show, "frame_display_show")(flags, name, quadrant, lower, upper, x, y,
                                         magnification);
}

StatusCode frame_display_show_with_background(std::int32_t flags, TextIn name,
                                              std::int32_t quadrant, std::int32_t lower,
                                              std::int32_t upper, std::int32_t x, std::int32_t y,
                                              std::int32_t magnification, TextIn background,
                                              TextIn operation, float offset, std::int32_t log) {
    return bound(g_binding.show_with_background, "frame_display_show_with_background")(
        flags, name, quadrant, lower, upper, x, y, magnification, background, operation, offset,
        log);
}

void frame_display_info_panel(TextIn title, TextIn name, HeaderIn header, std::int32_t quadrant,
                              std::int32_t origin_column, std::int32_t origin_row,
                              std::int32_t columns, std::int32_t rows,
                              std::int32_t magnification) {
    bound(g_binding.info_panel, "frame_display_info_panel")(title, name, header, quadrant, origin_column,
                                              origin_row, columns, rows, magnification);
}

StatusCode frame_display_set_limits(std::int32_t lower, std::int32_t upper) {
    return bound(g_binding.set_limits, "frame_display_set_limits")(lower, upper);
}

// The reference comes straight from the bound routine, so it must name an object that outlives the
// call; writing through it changes that object.
FixedText<kFrameNameChars>& frame_display_current_slot_name() {
    return bound(g_binding.current_slot_name, "frame_display_current_slot_name")();
}

}  // namespace drav
