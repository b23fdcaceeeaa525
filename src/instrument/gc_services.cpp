#include "instrument/gc_services.h"

#include "config/system_config.h"
#include "platform/instrument/gc_lib.h"
#include "platform/instrument/tc_lib.h"
#include "shell/run_modes.h"

namespace drav {

namespace {

GonioSettings g_settings;
GcLayerState g_layer;

bool offline() { return run_mode_flags().no_goniometer != 0; }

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
    gcclose(status);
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
    status = 0;
    tc_setport(port, status);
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

}  // namespace drav
