// The goniometer and detector layers over the simulated instrument: the
// wrapper rule without connection, the fixed axes, the PDC reset's failure
// text, and the simulator's faults and status texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "instrument/det_services.h"
#include "instrument/gc_services.h"
#include "os/clock.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "sim/det_lib.h"
#include "sim/gc_lib.h"
#include "sim/sim_instrument.h"
#include "ui/dialog_host.h"
#include "ui/scripted_dialog_host.h"
#include "ui/vlib.h"

namespace drav {
namespace {

class InstrumentTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        sim_instrument_reset();
        gc_services_reset();
        run_mode_flags_reset();
        system_config_reset();
    }
};

TEST_F(InstrumentTest, WithoutConnectionTheWrappersDoNothing) {
    run_mode_flags().no_goniometer = -1;
    sim_instrument().controller_open = true;
    sim_instrument().shutter = 1;
    StatusCode status = 99;
    GC_RESET(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sim_instrument().resets, 0);
    std::int32_t state = 7;
    float second = 1.0F;
    GC_SHUTTER_STATUS(state, second);
    EXPECT_EQ(state, 0);
    GC_CLOSE(status);
    EXPECT_TRUE(sim_instrument().controller_open);
    std::int32_t flag = -1;
    GC_NEEDS_UPDATE(flag);
    EXPECT_EQ(flag, 0);
    // The generator gives the current values of the configuration.
    system_config().current_kv = 30.0F;
    system_config().current_ma = 10.0F;
    float kv = 0.0F;
    float ma = 0.0F;
    status = 5;
    GC_GET_GENERATOR(kv, ma, status);
    EXPECT_EQ(kv, 30.0F);
    EXPECT_EQ(ma, 10.0F);
    EXPECT_EQ(status, 5);  // as the caller set it
}

TEST_F(InstrumentTest, QueriesAskTheLibraryWhateverTheFlag) {
    run_mode_flags().no_goniometer = -1;
    sim_instrument().positions = {10.0F, 20.0F, 30.0F, 0.0F, 1.0F, 2.0F, 0.0F, 0.0F, 12.0F};
    gc_layer_state().fixed_axes = {5.0F, 6.0F};
    GcVector angles{};
    StatusCode status = 0;
    GC_READ_ANGLES(angles, status);
    EXPECT_EQ(angles[0], 5.0F);  // 2-Theta and Omega are the fixed pair
    EXPECT_EQ(angles[1], 6.0F);
    EXPECT_EQ(angles[2], 30.0F);
    EXPECT_NE(status, 0);  // the controller is not open
    // The configuration's angles: the first two become the pair.
    GC_SET_FIXED_AXES({1.5F, 2.5F, 3.5F, 4.5F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F});
    GC_READ_ANGLES(angles, status);
    EXPECT_EQ(angles[0], 1.5F);
    EXPECT_EQ(angles[1], 2.5F);
    EXPECT_EQ(angles[2], 30.0F);
    GC_SET_AXES(19, 3);
    EXPECT_EQ(GC_GET_AXES(), 19);
    GC_SET_PORT(4, status);
    EXPECT_EQ(sim_instrument().controller_port, 4);
    APP_SET_GONIO_MODEL();
    EXPECT_EQ(GC_GONIO_MODEL(), 4);
    EXPECT_EQ(GC_DETECTOR_TYPE(), kDetectorMultiwire);
}

TEST_F(InstrumentTest, OnlineResetAndClose) {
    VirtualClock clock;  // the open waits 5 s in menu mode
    ScopedClock clock_scope(clock);
    run_mode_flags().no_goniometer = 0;
    StatusCode status = 0;
    GC_OPEN(status);
    ASSERT_EQ(status, 0);
    sim_instrument().shutter = 1;
    GC_RESET(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sim_instrument().shutter, 0);  // a reset closes the shutter
    GC_CLOSE(status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(sim_instrument().controller_open);
    GC_RESET(status);
    EXPECT_EQ(status, kFacSimController * 65536 + kGcNotOpen);
}

TEST_F(InstrumentTest, CloseOffersTheGeneratorStandbySettings) {
    run_mode_flags().no_goniometer = 0;
    run_mode_flags().command_mode = 0;
    system_config().standby_kv = 20.4F;
    system_config().standby_ma = 5.0F;
    ASSERT_EQ(V_ALLOC_PALETTE(), 0);  // the display is open
    ScriptedDialogHost dialogs;
    ScopedDialogHost scope(dialogs);
    VirtualClock clock;
    ScopedClock clock_scope(clock);
    const std::string question = "Set generator to standby settings:  20 kv   5 ma";
    for (int answer : {kDlgNo, kDlgYes}) {
        StatusCode status = 0;
        GC_OPEN(status);
        dialogs.expect_message_box(MessageBoxType::yes_no, answer, question);
        GC_CLOSE(status);
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(sim_instrument().controller_open);
        const bool yes = answer == kDlgYes;
        EXPECT_EQ(sim_instrument().kv_target, yes ? 20.4F : 40.0F);  // it ramps there
        EXPECT_EQ(system_config().current_kv, yes ? 20.4F : 40.0F);
    }
    // Once the generator has ramped to the standby settings nothing is asked
    // at the close (the open offers the user settings).
    clock.advance_us(30000000);
    StatusCode status = 0;
    dialogs.expect_message_box(MessageBoxType::yes_no, kDlgNo, "Set generator to user settings:");
    GC_OPEN(status);
    GC_CLOSE(status);
    EXPECT_EQ(dialogs.message_boxes.size(), 3U);
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(dialogs.remaining(), 0U);
    V_CLOSE_DISPLAY();
    vlib_reset();
}

TEST_F(InstrumentTest, PdcResetFailureCarriesTheLibraryText) {
    FixedText<256> text;
    StatusCode status = 0;
    ASSERT_EQ(DET_CONNECT(), 0);
    DET_RESET_PDC(text.span(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(sim_instrument().pdc_resets, 1);

    sim_instrument().detector_type = kDetectorCcd;
    DET_RESET_PDC(text.span(), status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(text.str(), "This detector has no PDC");
    std::array<std::int32_t, 5> pdc{};
    FixedText<70> short_text;
    DET_READ_PDC(pdc, short_text.span(), status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(short_text.str(), "This detector has no PDC");
}

TEST_F(InstrumentTest, FaultsOfTheSimulator) {
    sim_instrument_apply_faults("type-mismatch, detector-open controller-open bogus");
    EXPECT_NE(gcget_detector_type(), det_get_detector_type());
    EXPECT_NE(DET_CONNECT(), 0);
    StatusCode status = 0;
    GC_OPEN(status);
    EXPECT_EQ(status, kFacSimController * 65536 + kGcNoAnswer);

    char text[16];
    std::fill(std::begin(text), std::end(text), 'x');
    gcget_error_text(status, text, 16);  // cut to the buffer, no room for the end
    EXPECT_EQ(std::string(text, 16), "Goniometer contr");
    char other[8] = "keep";
    gcget_error_text(2, other, 8);  // not the library's status: untouched
    EXPECT_STREQ(other, "keep");
}

}  // namespace
}  // namespace drav
