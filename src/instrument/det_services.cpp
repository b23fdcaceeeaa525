/*
 * Passes the program's calls on to the detector library and turns its failures into a status and a
 * text. It also holds the one table of screen, key and read-out services that the collections call
 * through, filled with the program's own routines until a caller replaces an entry. The PDC calls
 * share one pattern: blank the text, call the library, then let library_failure fetch the message.
 * The software flood correction checks its buffers here and leaves the arithmetic to
 * image_scale_by_table.
 */
#include "instrument/det_services.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "display/display_frame.h"
#include "display/img_draw.h"
#include "instrument/det_live.h"
#include "shell/cmd_support.h"
#include "sim/det_lib.h"
#include "support/err.h"
#include "support/str.h"
#include "ui/ev_read.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

void show_message(TextIn text) { CMD_SHOW_MESSAGE(text); }

// Written with single blanks because it is compared with the output of words_of.
constexpr std::string_view kPdcManualText = "Can't set up PDC. It's set to MANUAL.";

// The words of a text, each run of blanks as one: a library may write two
// blanks after a full stop.
std::string words_of(std::string_view text) {
    std::string out;
    for (const char c : text_trim(text)) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out.push_back(c);
    }
    return out;
}

bool size_good(std::int32_t size) { return size >= 1 && size <= 2048; }

std::size_t pixel_count(std::int32_t size) {
    return static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
}

// The field is cleared first, so a shorter text leaves nothing of the last.
void default_panel_line(std::int32_t y, TextIn text) {
    StatusCode status = 0;
    readout_panel_begin(false, status);
    if (status == 0)
        PANEL_FIELD(0, y, text.substr(0, std::min<std::size_t>(text.size(), kDetPanelField)),
                    kDetPanelField);
    V_POP();
}

void default_draw_image(std::span<const std::int32_t> image, std::int32_t size,
                        std::int32_t white) {
    // Cut to what the image holds, so the byte view below never reaches past its end.
    const std::size_t n = std::min(image.size(), pixel_count(size));
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(image.data()),
                                              n * sizeof(std::int32_t));
    float magnification = 1.0F;
    IMG_DRAW_FRAME(bytes, size, size, 4, 0, 0, size, size, 0, white, magnification,
                   CMD_CHECK_INTERRUPT);
}

DetLayerServices default_services() {
    DetLayerServices s;
    s.panel_clear = READOUT_PANEL_CLEAR;
    s.panel_line = default_panel_line;
    s.get_status = det_get_status;
    s.read_image = [](std::span<std::int32_t> image, std::int32_t size) {
        return det_read_frameimagebuffer(image, size);
    };
    s.draw_image = default_draw_image;
    // The live display's keys; what else is typed stays for the command
    // line, and a remote command waits for the command reader.
    s.inkey = [] { return ev_step_inkey(live_display_key); };
    s.no_palette = [] { return V_NO_PALETTE(); };
    s.live_counts = display_info_panel_counts;
    return s;
}

DetLayerServices g_services = default_services();

// The library's text of a failed call into text; -1 when it has one.
void library_failure(StatusCode& status, TextOut text) {
    if (status == 0) return;
    // The library's status is needed to look up the text, so it is replaced by -1 only afterwards;
    // with a blank text the caller keeps the library's own code.
    det_get_error_text(status, text.data(), static_cast<std::int32_t>(text.size()));
    sim_text_end(text);
    if (STR_LEN_NONBLANK({text.data(), text.size()}) > 0) status = -1;
}

}  // namespace

// Callers get the table itself, not a copy, so an entry they assign is used by the next call
// through it.
DetLayerServices& det_layer_services() { return g_services; }
// Assigns over the same object: all replaced entries go back to the defaults, and references
// already handed out stay valid.
void det_layer_services_reset() { g_services = default_services(); }

StatusCode DET_CONNECT() {
    const StatusCode status = det_open();
    // The message routine is registered only once the library has opened.
    if (status == 0) det_callbacks(show_message);
    return status;
}

std::int32_t DET_TYPE() { return det_get_detector_type(); }

StatusCode DET_BUSY() {
    std::int32_t overflow = 0, counts = 0, on_time = 0, flags = 0;
    float elapsed = 0.0F;
    // Asks the library directly, so a replaced get_status service has no effect here; the counts
    // it returns are dropped.
    return det_get_status(overflow, counts, on_time, flags, elapsed);
}

void DET_RESET_PDC(TextOut text, StatusCode& status) {
    // Blanked first, because library_failure leaves the text alone on success.
    text_blank(text);
    status = det_pdc_reset();
    library_failure(status, text);
}

void DET_READ_PDC(std::array<std::int32_t, 5>& values, TextOut text, StatusCode& status) {
    text_blank(text);
    status = det_pdc_status(values);
    library_failure(status, text);
}

void DET_SETUP_PDC(std::int32_t x_source, std::int32_t y_source, std::int32_t bias, TextOut text,
                   StatusCode& status) {
    text_blank(text);
    status = det_pdc_setup(x_source, y_source, bias);
    library_failure(status, text);
    // Only -1 says that the library gave a text to compare. Runs of blanks are joined first, so
    // two blanks after "PDC." still match and give -2.
    if (status == -1 && words_of(TextIn(text.data(), text.size())) == kPdcManualText) status = -2;
}

void det_soft_flood(std::span<std::int32_t> image, std::int32_t size,
                    std::span<const std::int32_t> table, std::int32_t scale, StatusCode& status) {
    status = 0;
    // Having no table is not an error: the image stays as it is and status is 0.
    if (table.empty() || scale <= 0) return;
    // The size must be tested on its own: -1 times -1 in size_t is 1, which the two buffer checks
    // could pass.
    if (!size_good(size) || image.size() < pixel_count(size) || table.size() < pixel_count(size)) {
        status = ERR_STATUS(kDetCodeBadSize, kDetFacility);
        return;
    }
    image_scale_by_table(image, table, pixel_count(size), scale);
}

}  // namespace drav
