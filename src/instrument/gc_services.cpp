#include "instrument/gc_services.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "config/system_config.h"
#include "platform/instrument/gc_lib.h"
#include "platform/instrument/tc_lib.h"
#include "shell/run_modes.h"
#include "ui/errtext.h"
#include "ui/vlib.h"

namespace drav {

namespace {

GonioSettings g_settings;
GcLayerState g_layer;

bool offline() { return run_mode_flags().no_goniometer != 0; }

// The generator question: the lead text, then kV and mA each as the nearest
// integer in three characters.
std::string generator_question(std::string_view lead, float kv, float ma) {
    char text[96];
    std::snprintf(text, sizeof text, "%.*s%3ld kv %3ld ma", static_cast<int>(lead.size()),
                  lead.data(), std::lround(static_cast<double>(kv)),
                  std::lround(static_cast<double>(ma)));
    return text;
}

}  // namespace

GonioSettings& gonio_settings() { return g_settings; }
GcLayerState& gc_layer_state() { return g_layer; }

void gc_services_reset() {
    g_settings = GonioSettings{};
    g_layer = GcLayerState{};
}

void GC_OPEN(StatusCode& status) {
    status = 0;
    gcopen(status);
}

void GC_CLOSE(StatusCode& status) {
    status = 0;
    if (offline()) return;
    SystemConfig& c = system_config();
    if (V_IS_OPEN() != 0 && run_mode_flags().command_mode == 0) {
        float kv = c.current_kv;
        float ma = c.current_ma;
        StatusCode read = 0;
        gcget_generator(kv, ma, read);
        if (read == 0 && (kv > c.standby_kv || ma > c.standby_ma)) {
            StatusCode answer = 0;
            MSG_ASK_YES_NO(generator_question("Set generator to standby settings: ", c.standby_kv,
                                              c.standby_ma),
                           answer);
            if (answer == 0) {
                c.current_kv = c.standby_kv;
                c.current_ma = c.standby_ma;
                gcset_generator(c.standby_kv, c.standby_ma, status);
            }
        }
    }
    StatusCode closed = 0;
    gcclose(closed);
    if (status == 0) status = closed;
}

void GC_RESET(StatusCode& status) {
    status = 0;
    if (offline()) return;
    std::int32_t shutter = 0;
    float second = 0.0F;
    gcshut_status(shutter, second);
    gcreset(status);
}

void GC_FLUSH() {
    if (offline()) return;
    gcflush();
}

void GC_SHUTTER_STATUS(std::int32_t& state, float& second) {
    state = 0;
    second = 0.0F;
    if (offline()) return;
    gcshut_status(state, second);
}

void GC_SET_PORT(std::int32_t port, StatusCode& status) {
    status = 0;
    gcsetport(port, status);
}

void GC_SET_GONIO_MODEL(std::int32_t code) { gcset_goniometer(code); }
std::int32_t GC_GONIO_MODEL() { return gcget_goniometer(); }
void GC_SET_AXES(std::int32_t mask, std::int32_t second) { gcsetaxes(mask, second); }
std::int32_t GC_GET_AXES() { return gcgetaxes(); }
std::int32_t GC_CONTROLLER_TYPE() { return gcget_controller_type(); }
std::int32_t GC_DETECTOR_TYPE() { return gcget_detector_type(); }
void GC_GET_FULL_LIMITS(GcVector& low, GcVector& high) { gcgetfulllimits(low, high); }

void GC_READ_ANGLES(GcVector& positions, StatusCode& status) {
    status = 0;
    gcreada(positions, status);
    positions[0] = g_layer.fixed_axes[0];
    positions[1] = g_layer.fixed_axes[1];
}

void GC_SET_FIXED_AXES(const GcVector& positions) {
    g_layer.fixed_axes[0] = positions[0];
    g_layer.fixed_axes[1] = positions[1];
}

void GC_UPDATE(const GcVector& positions, const GcVector& second, StatusCode& status) {
    status = 0;
    if (offline()) return;
    gcupdate(positions, second, status);
}

void GC_NEEDS_UPDATE(std::int32_t& flag) {
    flag = 0;
    if (offline()) return;
    gc_needupdate(flag);
}

void GC_GET_GENERATOR(float& kv, float& ma, StatusCode& status) {
    kv = system_config().current_kv;
    ma = system_config().current_ma;
    if (offline()) return;
    status = 0;
    gcget_generator(kv, ma, status);
}

void TEMP_SET_PORT(std::int32_t port, StatusCode& status) {
    status = tc_setport(port);
}

void APP_SET_GONIO_MODEL() {
    g_settings.model_code = 4;
    GC_SET_GONIO_MODEL(g_settings.model_code);
    g_settings.manual.fill(0.0F);
    g_settings.speeds[0] = g_settings.speeds[1] = g_settings.speeds[2] = g_settings.speeds[3] = 0.5F;
    g_settings.speeds[4] = 120.0F;
    g_settings.speeds[5] = 2.0F;
}

void APP_PROBE_AXES(StatusCode& status) { status = kNotAvailableYet; }

StatusCode GONIOMETER_LIMITS_APPLY() { return kNotAvailableYet; }

void GC_ERROR_TEXT(StatusCode status, TextOut text) {
    text_blank(text);
    gcget_error_text(status, text.data(), static_cast<std::int32_t>(text.size()));
    sim_text_end(text);
}

}  // namespace drav
