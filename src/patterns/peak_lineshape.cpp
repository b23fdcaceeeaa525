/*
 * Builds a lineshape for any two-theta by walking through a profile file and blending neighbouring
 * profiles. PEAKS_INSTRUMENT_PROFILE calls walk, which fetches profiles through load_upper and
 * read_profile and blends them into the lower half of the caller's buffer; the support is then
 * scanned from the result. The walk position lives in g_state but the points live in the buffer,
 * so the two must stay paired from call to call. The file name and the curve step are used only
 * when a profile is loaded, so after changing either, ask for two-theta 0 first.
 */
#include "patterns/peak_lineshape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "patterns/peak_model.h"
#include "patterns/profile_file.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"

namespace drav {
namespace {

PeakLineshapeState g_state;

constexpr std::size_t kPoints = kPeakLineshapePoints;

// The profiles kept while a PeakProfileHold is alive.
struct HeldProfile {
    // Holds the values as PROFILE_READ gave them, before load_upper mirrors and scales its own
    // copy, so one entry serves both signs of two-theta and any curve step.
    std::string file;
    std::int32_t number = 0;
    std::array<float, kPoints> points{};
    float first = 0, last = 0, step = 0, peak = 0, fwhm = 0, shift = 0;
    std::int32_t count = 0;
};
std::int32_t g_holds = 0;
std::vector<HeldProfile> g_held;

// PROFILE_READ of the values load_upper uses, from the held store when it
// has them.
StatusCode read_profile(TextIn file, std::int32_t number, std::span<float, kPoints> upper, float& first,
                        float& last, float& step, std::int32_t& count, float& peak, float& fwhm, float& shift) {
    // Names are compared as text, so another spelling of the same path is read from disk again.
    if (g_holds > 0)
        for (const HeldProfile& h : g_held)
            if (h.number == number && h.file == file) {
                std::copy(h.points.begin(), h.points.end(), upper.begin());
                first = h.first, last = h.last, step = h.step, count = h.count;
                peak = h.peak, fwhm = h.fwhm, shift = h.shift;
                return 0;
            }
    float time = 0;
    std::array<float, 4> wavelengths{};
    FixedText<32> title;
    const StatusCode rc = PROFILE_READ(file, number, upper, first, last, step, wavelengths, time,
                                       title.span(), count, peak, fwhm, shift);
    // A failed read is not kept, so the next request tries the file again.
    if (rc == 0 && g_holds > 0) {
        // The values are matched to members by position: reordering the floats in HeldProfile
        // would swap them without a compile error.
        HeldProfile h{std::string(file), number, {}, first, last, step, peak, fwhm, shift, count};
        std::copy(upper.begin(), upper.end(), h.points.begin());
        g_held.push_back(std::move(h));
    }
    return rc;
}

// Read profile number into the buffer's upper half, mirrored for negative
// two-theta, scaled to the curve's step, and make it the upper profile.
StatusCode load_upper(TextIn file, std::int32_t number, bool mirror,
                      std::span<float, kPeakLineshapeBuffer> buffer) {
    PeakLineshapeState& st = g_state;
    const std::span<float, kPoints> upper = buffer.subspan<kPoints, kPoints>();
    float first = 0, last = 0, step = 0, peak = 0, fwhm = 0, shift = 0;
    std::int32_t count = 0;
    const StatusCode rc = read_profile(file, number, upper, first, last, step, count, peak, fwhm, shift);
    if (rc != 0) return rc;
    // The lineshape holds 256 points and is scaled by 1 / step.
    const double points = step > 0.0F ? (static_cast<double>(last) - first) / step + 1.0 : 0.0;
    // Rounding absorbs float error in the limits: first -1.27, last 1.28 and step 0.01 give 2.55 /
    // 0.01 + 1 = 256. The negated test also rejects a step that is not a number.
    if (!(step > 0.0F) || std::lround(points) != kPeakLineshapePoints) {
        CMD_SET_ERROR(kProfileLayout.invalid_text);
        return kProfileInvalid;
    }
    if (mirror) {
        // About point 128: value k takes value 256 - k, value 256 becomes 0.
        std::reverse(upper.begin(), upper.begin() + (kPoints - 1));
        upper[kPoints - 1] = 0.0F;
    }
    const float scale = raw_trace().x_step / step;
    for (float& v : upper) v *= scale;
    st.count = count;
    st.number = number;
    st.t1 = mirror ? -peak : peak;
    st.upper_fwhm = fwhm;
    st.upper_shift = shift;
    st.step = step;
    return 0;
}

// Walk to two-theta t, from the state left by the call before.
StatusCode walk(float t, TextIn file, std::span<float, kPeakLineshapeBuffer> buffer) {
    PeakLineshapeState& st = g_state;
    const std::span<float, kPoints> lineshape = buffer.first<kPoints>();
    const std::span<float, kPoints> upper = buffer.subspan<kPoints, kPoints>();
    const bool negative = t < 0.0F;
    auto take_upper = [&] {
        std::copy(upper.begin(), upper.end(), lineshape.begin());
        st.fwhm = st.upper_fwhm;
        st.shift = st.upper_shift;
    };
    // A lineshape from below zero is built of mirrored profiles and cannot be blended with
    // unmirrored ones, so crossing zero starts again.
    if (st.t0 < 0.0F && t > 0.0F) st.t0 = 0.0F;
    // Below the two-theta of the lineshape the blend would extrapolate: walk
    // again from the start.
    if (st.t0 != 0.0F && t < st.t0) st.t0 = 0.0F;
    // The profile count is known only after a read, so a negative walk reads profile 1 first and
    // then the last one. Both halves then hold the same profile, so a blend before the first
    // profile's two-theta returns that profile.
    if (st.t0 == 0.0F) {
        StatusCode rc = load_upper(file, 1, negative, buffer);
        if (rc == 0 && negative && st.count > 1) rc = load_upper(file, st.count, true, buffer);
        if (rc != 0) return rc;
        take_upper();
    }
    while (st.t1 != kPeakNoProfileAbove) {
        if (st.t1 <= t) {
            take_upper();
            st.t0 = st.t1;
            // Mirrored two-thetas rise as the profile number falls, so the negative walk ends at
            // profile 1 and the positive one at the last.
            const bool none = negative ? st.number < 2 : st.number >= st.count;
            if (none) {
                st.t1 = kPeakNoProfileAbove;
                break;
            }
            if (const StatusCode rc = load_upper(file, st.number + (negative ? -1 : 1), negative, buffer);
                rc != 0)
                return rc;
        } else {
            // The blend starts from the lineshape at t0, not from a stored lower profile, and
            // stays linear. With profiles at 20 and 40, asking for 25 and then 30 gives f = 0.25
            // and then 1/3, so the upper weight is 0.25 * 2/3 + 1/3 = 0.5.
            const float f = (t - st.t0) / (st.t1 - st.t0);
            for (std::size_t k = 0; k < kPoints; ++k)
                lineshape[k] = (1.0F - f) * lineshape[k] + f * upper[k];
            st.fwhm = (1.0F - f) * st.fwhm + f * st.upper_fwhm;
            st.shift = (1.0F - f) * st.shift + f * st.upper_shift;
            break;
        }
    }
    st.t0 = t;
    return 0;
}

}  // namespace

PeakLineshapeState& peak_lineshape_state() { return g_state; }

PeakProfileHold::PeakProfileHold() { ++g_holds; }
PeakProfileHold::~PeakProfileHold() {
    if (--g_holds == 0) g_held.clear();
}

// Profiles kept by a PeakProfileHold stay in the store.
void peak_lineshape_reset() { g_state = PeakLineshapeState{}; }

StatusCode PEAKS_INSTRUMENT_PROFILE(float t, TextIn file, float& profile_step, float& fwhm,
                                    float& shift, std::span<float, kPeakLineshapeBuffer> buffer,
                                    std::int32_t& first, std::int32_t& last) {
    PeakLineshapeState& st = g_state;
    // The output arguments are left as they were.
    if (t == 0.0F) {
        st.t0 = 0.0F;
        return 0;
    }
    if (const StatusCode rc = walk(t, file, buffer); rc != 0) {
        // The upper half may hold part of a profile: load again next time.
        st.t0 = 0.0F;
        return rc;
    }
    profile_step = st.step;
    fwhm = st.fwhm;
    shift = st.shift;
    first = 1;
    // Scanning outward from the centre stops at the nearest gap, so positive values beyond it are
    // left out. Values <= 0 at points 100 and 160, with positive ones between, give first = 101
    // and last = 159.
    for (std::int32_t k = kPeakLineshapeCentre; k >= 1; --k)
        if (buffer[static_cast<std::size_t>(k - 1)] <= 0.0F) {
            first = k + 1;
            break;
        }
    last = kPeakLineshapePoints;
    for (std::int32_t k = kPeakLineshapeCentre + 1; k <= kPeakLineshapePoints; ++k)
        if (buffer[static_cast<std::size_t>(k - 1)] <= 0.0F) {
            last = k - 1;
            break;
        }
    return 0;
}

}  // namespace drav
