// TRANSMISSION: a sample's transmission from the count rates of glassy-carbon
// frames, shown in the read-out window and written to the log.
#include <array>
#include <cstdio>
#include <string>

#include "corrections/frame_corrections.h"
#include "corrections/frame_corrections_util.h"
#include "frames/frame_image.h"
#include "frames/fra_read.h"
#include "frames/hdr_catalogue.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// Status for a "$FRAME" request while the frame memory is marked invalid, as it is once CLEAR has
// erased the data.
constexpr StatusCode kNoFrameInMemory = 1025;
// Indexed by method - 1, so a method is 1 or 2 here; the text serves both the refusal and the log.
// For method 1, Isc 800 and Ic 1000 give 0.8. For method 2, Tc 0.5, Isc 450, Ic 550 and both other
// rates 100 give (900 - 100) / (1100 - 100) = 0.8.
constexpr std::string_view kMethodText[] = {"Ts = Isc/Ic", "Ts = (Isc/Tc-Is) / (Ic/Tc-Ip)"};

// NCOUNTS / ELAPSDA of a frame's header ("$FRAME": the frame in memory).
StatusCode frame_rate(TextIn name, double& rate) {
    // Zeroed before anything can fail, so a caller never sees an old rate beside an error status.
    rate = 0.0;
    HeaderBuffer header;
    StatusCode status = 0;
    // The frame in memory has its header there already, so no file is opened for it.
    if (corr::is_name(name, "$FRAME")) {
        if (frame_memory().frame_invalid != 0) return kNoFrameInMemory;
        header = FrameHeader;
    } else {
        // Just the header is wanted: the frame is closed at once, before the counts are looked at,
        // so the later refusals leave nothing open.
        const std::int32_t handle = corr::open_frame(name, " ", header, status);
        if (status != 0) return status;
        FRA_CLOSE(handle, status);
        if (status != 0) return status;
    }
    std::int32_t counts = 0;
    HDR_GET_NUM(header, kHdrNcounts, std::span<std::int32_t>(&counts, 1), status);
    if (status != 0) return status;
    // A frame of no counts measured no rate: the transmission it would give
    // (0, negative or the other frames' alone) is no measurement.
    if (counts <= 0) {
        const std::string_view given = text_trim(name);
        return corr::refuse((corr::is_name(name, "$FRAME") ? std::string("The frame in memory")
                                                          : "Frame " + std::string(given)) +
                            " holds no counts (NCOUNTS " + std::to_string(counts) + ")");
    }
    float t = 0.0F;
    // The time is divided by only after exposure_time has succeeded. The counts are widened to
    // double first, because a float cannot hold each count above 16777216 exactly: 50000 counts in
    // a time of 20 give 2500.
    if ((status = corr::exposure_time(header, name, t)) != 0) return status;
    rate = static_cast<double>(counts) / t;
    return 0;
}

// The values must come in the order of the labels, since value k is written beside label k at k
// line heights down.
void show_panel(const std::array<double, 6>& values) {
    static constexpr std::array<std::string_view, 6> kLabels = {
        "Isc     ", "Ic      ", "Is      ", "Ia      ", "Tc      ", "Ts      "};
    StatusCode status = 0;
    const std::int32_t line = readout_panel_begin(true, status);
    if (status == 0) {
        for (std::size_t k = 0; k < kLabels.size(); ++k)
            READOUT_REAL(kLabels[k], static_cast<float>(values[k]), 0,
                         static_cast<std::int32_t>(k) * line);
    }
    V_POP();
}

// Fw.d: right-justified, w asterisks when it does not fit.
std::string fixed_field(double value, int width, int decimals) {
    char text[64];
    // The width is a minimum, and the return value is the full length needed even when the text is
    // cut. So 0.8514 in width 10 with 3 decimals gives 0.851 after five blanks, while 1234567
    // needs 11 characters and becomes ten asterisks.
    const int n = std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
    if (n < 0 || n > width) return std::string(static_cast<std::size_t>(width), '*');
    return text;
}

}  // namespace

// Builds the end of the notice for frames that were named but play no part. The conditions mirror
// the choice of method 1 in TRANSMISSION_COMPUTE and must change with it; the result is empty when
// neither frame was named or when method 2 used both.
std::string transmission_unused(TextIn sample, TextIn background, float tc) {
    const bool no_sample = corr::is_name(sample, "$NULL"), no_background = corr::is_name(background, "$NULL");
    if (no_sample && no_background) return {};
    const std::string s(text_trim(sample)), b(text_trim(background));
    if (no_background) return "without a background-only frame; sample-only " + s + " not used";
    if (no_sample) return "without a sample-only frame; background-only " + b + " not used";
    if (tc <= 0.0F) return "without a transmission of GC; " + s + " and " + b + " not used";
    return {};
}

StatusCode TRANSMISSION_COMPUTE(TextIn carbon_background, TextIn carbon_sample, TextIn sample,
                                TextIn background, float tc, float& ts, std::int32_t& method) {
    // The panel shows this run's result or nothing: an earlier run's values
    // do not stay beside this run's refusal.
    READOUT_PANEL_CLEAR();
    // In method 1 the last two are never measured, and the panel shows them as 0.
    double isc = 0.0, ic = 0.0, is = 0.0, ia = 0.0;
    // Isc comes from the second argument and Ic from the first, the reverse of the parameter
    // order.
    StatusCode status = frame_rate(carbon_sample, isc);
    if (status != 0) return status;
    if ((status = frame_rate(carbon_background, ic)) != 0) return status;
    // The fuller formula needs both extra frames and a positive tc; if one is lacking, the plain
    // ratio is used.
    method = (corr::is_name(sample, "$NULL") || corr::is_name(background, "$NULL") || tc <= 0.0F)
                 ? 1
                 : 2;
    if (method == 2) {
        // These frames are read for method 2 alone, so an unreadable sample named without a
        // background does not stop the plain ratio.
        if ((status = frame_rate(sample, is)) != 0) return status;
        if ((status = frame_rate(background, ia)) != 0) return status;
    }
    double value = 0.0;
    if (transmission_value(isc, ic, is, ia, tc, method, value) != 0)
        return corr::refuse(std::string(kMethodText[method - 1]) + ": the denominator is 0");
    // Written on success only: after a refusal the caller's ts is as it was.
    ts = static_cast<float>(value);
    show_panel({isc, ic, is, ia, tc, value});
    return 0;
}

StatusCode TRANSMISSION_CMD(std::int32_t& command_mode) {
    TransmissionParams& s = transmission_params();
    CMD_FRAME_PATTERN("*.mfrm");
    ParamBlock block = s.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    // The first four parameters are the frame names, in the argument order of
    // TRANSMISSION_COMPUTE; the fifth is the number tc.
    for (std::size_t i = 0; i < 4; ++i) STR_LEFT_JUSTIFY(s.values[i].span());
    const auto name = [&s](std::size_t i) { return std::string(text_trim(param_text(s, i))); };
    float ts = 0.0F;
    std::int32_t method = 1;
    status = TRANSMISSION_COMPUTE(name(0), name(1), name(2), name(3), s.numbers[4], ts, method);
    if (status != 0) return status;
    // Recorded only after the computation has succeeded, so a refused run adds no command to the
    // script.
    if (LOG_SCRIPT_IS_ON())
        cmd_record_command_whole("TRANSMISSION", 5, s.names, s.values, s.whole, s.flags);
    if (LOG_ACTIVE()) {
        FixedText<11> date;
        FixedText<13> time;
        TIME_DATE_STRING(0, 0, 0, date.span());
        TIME_CLOCK_STRING(-1, 0, 0, time.span());
        LOG_WRITE("!>", 0);
        LOG_WRITE("!> TRANSMISSION Statistics:  " + std::string(text_trim(date.view())) + " " +
                      std::string(text_trim(time.view())),
                  0);
        LOG_WRITE("!> Method:             " + std::string(kMethodText[method - 1]), 0);
        LOG_WRITE("!> Transmission Unk:   " + fixed_field(ts, 10, 3), 0);
    }
    // A frame given that the method leaves out is said, with why: the result
    // is not the one the frames named would give.
    if (const std::string unused = transmission_unused(name(2), name(3), s.numbers[4]); !unused.empty())
        CMD_SHOW_NOTICE("TRANSMISSION: Ts = Isc/Ic " + unused);
    // A transmission that cannot be is kept, but never silently.
    if (!(ts > 0.0F && ts <= kTransmissionMax)) {
        // The test above is a negated range, so a NaN, which fails every comparison, is warned
        // about too.
        char text[96];
        std::snprintf(text, sizeof text, "Warning: transmission Ts = %.3f is outside 0 < Ts <= %.2f",
                      static_cast<double>(ts), static_cast<double>(kTransmissionMax));
        if (LOG_ACTIVE()) LOG_WRITE(std::string("!> ") + text, 0);
        frame_correction_services().warn(text);
    }
    // A value outside the range still returns success; the warning is its only mark.
    return 0;
}

}  // namespace drav
