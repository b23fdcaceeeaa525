/*
 * Models the detector: it turns the instrument's state into an expected event rate and a
 * normalised picture of where events land, then draws counts from the two. sim_detector_start
 * resets the shared collection record and rebuilds the cached scene if its key changed.
 * sim_detector_advance then only adds up expected events and elapsed time, applying the time and
 * count limits. sim_detector_catch_up does the costly part, drawing into the image what has been
 * expected since the last draw. The scene stays as it was at the start, while tube and shutter are
 * read again at each advance.
 */
#include "sim/sim_detector.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>
#include <thread>
#include <utility>

#include "frames/detector_names.h"
#include "sim/sim_random.h"
#include "sim/sim_rows.h"
#include "sim/sim_scene.h"
#include "sim/sim_standard.h"
#include "support/err.h"

namespace drav {

namespace {

// Tube targets: K edge (the lowest voltage that excites the line) and the
// energy of the K-alpha line, keV, and its mean wavelength, A.
struct Target {
    std::string_view name;
    double k_edge;
    double k_alpha;
    double lambda;
};
constexpr Target kTargets[] = {
    {"Cu", 8.98, 8.05, 1.54184},  {"Cr", 5.99, 5.41, 2.29100},   {"Fe", 7.11, 6.40, 1.93736},
    {"Co", 7.71, 6.93, 1.79026},  {"Mo", 20.0, 17.48, 0.71073}, {"Ag", 25.51, 22.16, 0.56087},
};
constexpr double kFloodSourceEnergy = 5.9;  // keV of the flood attachment
constexpr double kFluxKv = 40.0;            // the flux setting holds at these
constexpr double kFluxMa = 20.0;

// The comparison ignores case. An unknown name gives the first entry, copper, so callers get a
// valid reference into the static table and need no check.
const Target& target_of(std::string_view name) {
    for (const Target& t : kTargets) {
        // Equal lengths must be settled first, because the loop below indexes both names with one
        // counter.
        if (t.name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(name[i])) ==
                               std::tolower(static_cast<unsigned char>(t.name[i]));
        if (same) return t;
    }
    return kTargets[0];
}

bool is_multiwire(const SimInstrument& s) { return s.detector_type == kDetectorMultiwire; }

// The flood source (alone or through the plate) stands at the sample.
bool source_attached(const SimInstrument& s) { return s.settings.attachment != "none"; }

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 can have.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// ---- What the beam meets ------------------------------------------------------------------

// The sample at the stage's physical position: the fixed sample, else the
// holder's entry there, else air.
std::string sample_in_beam(const SimInstrument& s) {
    if (!s.settings.sample.empty()) return lower(s.settings.sample);
    const float x = s.positions[kAxisX];
    const float y = s.positions[kAxisY];
    // Bounds are inclusive and the first match wins, so a position on the border of two adjoining
    // entries belongs to the one listed earlier.
    for (const SimHolderEntry& e : s.settings.holder)
        if (x >= e.x_low && x <= e.x_high && y >= e.y_low && y <= e.y_high) return lower(e.sample);
    return "air";
}

// The tolerance is half a degree either way, ends included: a carbon angle of 45 counts as in the
// beam from 44.5 to 45.5.
bool carbon_in_beam(const SimInstrument& s) {
    return std::fabs(s.positions[kAxisAux] - s.settings.carbon_angle) <= 0.5F;
}

// The material of a name ("standard" is the standard file's), or none.
const SimMaterial* material_of(const SimSettings& settings, const std::string& name,
                               SimMaterial& standard) {
    // The configured materials are searched first, so one of them named "standard" takes
    // precedence over the built-in entry below. The comparison is exact, case included.
    for (const SimMaterial& m : settings.materials)
        if (m.name == name) return &m;
    // The built-in entry is written into the caller's object and the result points at it, so that
    // object must live as long as the pointer is used.
    if (name == "standard") {
        standard = SimMaterial{"standard", 0.8F, "standard", 20.0F, 0.0F, 4.0F,
                               settings.standard_file};
        return &standard;
    }
    return nullptr;
}

void console(const std::string& line) { ERR_CONSOLE_LINE(line); }

// What a material adds to the scene as the sample (or as the carbon).
void apply_material(const SimMaterial& m, double lambda, SimSaxs& curve,
                    std::vector<SimRing>* rings, double& transmission) {
    // The transmission is taken for every kind, so a material that is neither "saxs" nor
    // "standard" merely absorbs. Without a rings pointer, as for the carbon, a standard adds no
    // rings either.
    transmission = m.transmission;
    if (m.kind == "saxs") curve = SimSaxs{m.strength, m.rg, m.exponent};
    if (m.kind == "standard" && rings != nullptr) {
        const std::vector<SimStandardLine> lines =
            sim_read_standard(sim_standard_path(m.file), [](std::string_view line) {
                console("Simulator: " + std::string(line));
            });
        *rings = sim_rings_of_standard(lines, lambda, m.strength);
    }
}

// Tube output relative to the flux setting's: mA x (kV - E_K)^1.6.
double tube_factor(const SimInstrument& s) {
    const double edge = target_of(s.settings.tube_target).k_edge;
    // At or below the edge the line is not excited. Returning here also keeps std::pow from a
    // negative base, which would give NaN with this fractional exponent.
    if (s.kv <= edge || s.ma <= 0.0F) return 0.0;
    // With copper the reference is 20 x 31.02^1.6, so 40 kV and 20 mA give a factor of 1, and 40
    // kV and 40 mA give 2.
    const double reference = kFluxMa * std::pow(std::max(kFluxKv - edge, 1.0), 1.6);
    return s.ma * std::pow(s.kv - edge, 1.6) / reference;
}

double shutter_factor(const SimInstrument& s) {
    // The shutter word is 0 closed, 1 open, 3 open with the attenuator in.
    if (s.shutter == 0) return 0.0;
    return s.shutter == 3 ? kSimAttenuation : 1.0;
}

// ---- Wire modulation ------------------------------------------------------------------

// Raw position (0..1 across the frame) of the true position u (0..1): more
// channels per unit length between the wires than on them.
double wire_position(double u, double m) {
    // The slope of this mapping is 1 + m cos(w u), so it rises steadily, and can be inverted, only
    // while m stays below 1. multiwire_shares limits m to 0.9 for that reason.
    const double w = 2.0 * 3.141592653589793 * kSimWirePeriods;
    return u + m / w * std::sin(w * u);
}

// Inverts wire_position by Newton's method, starting from the raw position itself. The two ends
// are returned directly, so the channel range maps onto exactly 0 to 1.
double true_position(double c, double m) {
    if (c <= 0.0) return 0.0;
    if (c >= 1.0) return 1.0;
    const double w = 2.0 * 3.141592653589793 * kSimWirePeriods;
    double u = c;
    // The step limit bounds the work should the iteration keep jumping in the last digits. With m
    // at most 0.9 the slope d is at least 0.1, so the division holds; with m 0 the first step
    // already returns.
    for (int i = 0; i < 50; ++i) {
        const double f = wire_position(u, m) - c;
        const double d = 1.0 + m * std::cos(w * u);
        const double next = std::clamp(u - f / d, 0.0, 1.0);
        if (std::fabs(next - u) < 1e-15) return next;
        u = next;
    }
    return u;
}

// One axis of the multiwire: where the events of each true index (one index
// when the axis reads energy) go in table offsets, and which true indices
// feed each raw channel.
struct Weighted {
    // A table offset in AxisMap::to_offset, but a true index in AxisMap::from_index.
    std::int64_t at;
    double weight;
};
// The same weights seen from both sides: to_offset spreads the scene into the frame through the
// position table, while from_index builds the raw channel projections and does not involve the
// table.
struct AxisMap {
    bool energy = false;
    std::vector<std::vector<Weighted>> to_offset;    // per true index
    std::vector<std::vector<Weighted>> from_index;   // per channel: (true index, weight)
};

// Merges with the last entry only. Channels are visited in rising order and neighbours often share
// a table offset, so this keeps the lists short; equal offsets further apart stay separate and
// still add up to the same sum.
void add_weight(std::vector<Weighted>& list, std::int64_t at, double weight) {
    if (!list.empty() && list.back().at == at) {
        list.back().weight += weight;
        return;
    }
    list.push_back({at, weight});
}

AxisMap axis_map(std::span<const std::int32_t> table, std::int32_t size, bool energy, double m) {
    AxisMap map;
    map.energy = energy;
    map.from_index.resize(kSimChannels);
    if (energy) {
        // The pulse-height peak, the same for every position.
        map.to_offset.resize(1);
        const double centre = kSimChannels / 2.0;
        const double sigma = kSimChannels / 16.0;
        // A Gaussian cut at four sigma. As sigma is a sixteenth of the channels, the peak fills
        // the range from one quarter to three quarters of them. Dividing by the sum makes the
        // weights total 1, so no events are gained or lost here.
        std::vector<double> w(kSimChannels);
        double sum = 0.0;
        for (std::int32_t ch = 0; ch < kSimChannels; ++ch) {
            const double z = (ch + 0.5 - centre) / sigma;
            w[ch] = std::fabs(z) < 4.0 ? std::exp(-0.5 * z * z) : 0.0;
            sum += w[ch];
        }
        for (std::int32_t ch = 0; ch < kSimChannels; ++ch) {
            if (w[ch] <= 0.0) continue;
            add_weight(map.to_offset[0], table[ch], w[ch] / sum);
            map.from_index[ch].push_back({0, w[ch] / sum});
        }
        return map;
    }
    map.to_offset.resize(size);
    for (std::int32_t ch = 0; ch < kSimChannels; ++ch) {
        // The channel's two raw edges are taken back to true positions in pixels, and the overlap
        // with each pixel becomes the weight. With m 0 and four channels per pixel, channel 5
        // covers 1.25 to 1.50 and so takes a quarter of pixel 1.
        const double a = true_position(static_cast<double>(ch) / kSimChannels, m) * size;
        const double b = true_position(static_cast<double>(ch + 1) / kSimChannels, m) * size;
        // A channel may straddle several pixels. The bound on t keeps the last channel, whose
        // upper edge is exactly size, inside the lists.
        for (auto t = static_cast<std::int64_t>(a); static_cast<double>(t) < b && t < size; ++t) {
            const double overlap = std::min(b, t + 1.0) - std::max(a, static_cast<double>(t));
            if (overlap <= 0.0) continue;
            add_weight(map.to_offset[t], table[ch], overlap);
            map.from_index[ch].push_back({t, overlap});
        }
    }
    return map;
}

// The shape along one axis (true indices of the map): sums of the other axis.
std::vector<double> axis_sums(const std::vector<double>& shape, std::int32_t size, bool along_x) {
    std::vector<double> sums(size, 0.0);
    for (std::int32_t y = 0; y < size; ++y)
        for (std::int32_t x = 0; x < size; ++x)
            sums[along_x ? x : y] += shape[static_cast<std::size_t>(y) * size + x];
    return sums;
}

// The multiwire's expected share per pixel and per raw channel.
void multiwire_shares(const SimInstrument& s, const std::vector<double>& shape, std::int32_t size,
                      SimScene& c) {
    // Without loaded tables a linear one stands in. It has to be a named local, since the span
    // below only views it and is used by both axis maps.
    const std::vector<std::int32_t> linear = s.tables.empty() ? sim_linear_tables(size)
                                                              : std::vector<std::int32_t>{};
    const std::span<const std::int32_t> tables = s.tables.empty() ? linear : s.tables;
    const double m = std::clamp(static_cast<double>(s.settings.wire_modulation), 0.0, 0.9);
    // The first kSimChannels entries of the table serve X and the next as many Y. Bit 0 of an
    // axis's source word makes that axis read energy instead of position.
    const AxisMap mx = axis_map(tables.subspan(0, kSimChannels), size, (s.pdc[0] & 1) != 0, m);
    const AxisMap my =
        axis_map(tables.subspan(kSimChannels, kSimChannels), size, (s.pdc[1] & 1) != 0, m);

    // The shape over the true indices of the two maps (an energy axis folds
    // its direction into one index).
    const std::int32_t nx = mx.energy ? 1 : size;
    const std::int32_t ny = my.energy ? 1 : size;
    std::vector<double> folding;
    if (mx.energy || my.energy) {
        folding.assign(static_cast<std::size_t>(nx) * ny, 0.0);
        for (std::int32_t y = 0; y < size; ++y)
            for (std::int32_t x = 0; x < size; ++x)
                folding[static_cast<std::size_t>(my.energy ? 0 : y) * nx + (mx.energy ? 0 : x)] +=
                    shape[static_cast<std::size_t>(y) * size + x];
    }
    // folding stays empty when both axes read position, and the shape is then used directly,
    // without a copy.
    const std::vector<double>& folded = folding.empty() ? shape : folding;

    const auto pixels = static_cast<std::int64_t>(size) * size;
    c.frame_share.assign(static_cast<std::size_t>(pixels), 0.0);
    double kept = 0.0;
    for (std::int32_t ty = 0; ty < ny; ++ty) {
        for (std::int32_t tx = 0; tx < nx; ++tx) {
            const double share = folded[static_cast<std::size_t>(ty) * nx + tx];
            if (share <= 0.0) continue;
            for (const Weighted& wy : my.to_offset[ty]) {
                for (const Weighted& wx : mx.to_offset[tx]) {
                    // Table entries are byte offsets at 4 bytes a pixel, and the X and Y parts
                    // simply add. In a 512 frame, pixel (3, 2) has 12 + 4096 = 4108, and 4108 / 4
                    // = 1027 = 2 x 512 + 3.
                    const std::int64_t offset = wx.at + wy.at;
                    if (offset < 0 || offset / 4 >= pixels) continue;  // outside: lost
                    const double v = share * wx.weight * wy.weight;
                    c.frame_share[static_cast<std::size_t>(offset / 4)] += v;
                    kept += v;
                }
            }
        }
    }
    // The fraction of counted events that reach the frame. Tables that send events outside it
    // lower this, and sim_detector_start uses it to judge the count limit.
    c.kept = kept;

    // X channels come first, then Y. An energy axis has the single index 0, whose sum is the whole
    // of the normalised shape, hence 1.0. Events that the table sends outside the frame still
    // count here.
    c.channel_share.assign(2 * static_cast<std::size_t>(kSimChannels), 0.0);
    const std::vector<double> sx = mx.energy ? std::vector<double>{1.0} : axis_sums(shape, size, true);
    const std::vector<double> sy =
        my.energy ? std::vector<double>{1.0} : axis_sums(shape, size, false);
    for (std::int32_t ch = 0; ch < kSimChannels; ++ch) {
        for (const Weighted& w : mx.from_index[ch]) c.channel_share[ch] += sx[w.at] * w.weight;
        for (const Weighted& w : my.from_index[ch])
            c.channel_share[kSimChannels + ch] += sy[w.at] * w.weight;
    }
}

// ---- Kernels --------------------------------------------------------------------------

std::int32_t thread_count(const SimInstrument& s, std::int32_t rows) {
    return sim_thread_count(s.settings.threads, rows);
}

using Tally = SimTally;

template <typename Part>
Tally over_rows(std::int32_t threads, std::int32_t rows, const Part& part) {
    return sim_over_rows(threads, rows, part);
}

// Random streams of one collection's draws.
enum Purpose : std::uint64_t { kFrame = 0, kChannels = 1, kRateSum = 2 };

// Four numbers are set aside per draw, so the purposes never share a stream: stream 5 gives 20, 21
// and 22, and stream 6 begins at 24.
std::uint64_t stream_of(const SimCollection& c, Purpose purpose) { return c.stream * 4 + purpose; }

// Counts of one pixel or channel of expected share for the expected events
// from `from` to `to`.
std::int64_t draw_count(SimRandom& random, bool noise, double share, double from, double to) {
    // Written as a negation so that NaN also gives no counts.
    if (!(share > 0.0)) return 0;
    if (noise) return random.poisson(share * (to - from));
    // Differences of rounded totals keep repeated draws from drifting. If share times expected
    // grows 0, 0.4, 0.8, 1.2, the draws are 0, 1 and 0, together the rounded total 1; rounding
    // each step of 0.4 would never count anything.
    return std::llround(share * to) - std::llround(share * from);
}

std::int32_t saturated(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

// A CCD pixel's value of photons, with the read noise when asked.
std::int64_t ccd_value(const SimSettings& settings, SimRandom& random, std::int64_t photons,
                       bool read_noise) {
    auto v = static_cast<std::int64_t>(std::llround(settings.gain * static_cast<double>(photons)));
    // The noise can make the value negative; the callers clip at 0.
    if (read_noise) v += std::llround(settings.read_noise * random.gaussian());
    return v;
}

// Add the increments from expected_drawn to expected to the library image
// (and the flood's projections); the final ones carry the read noise.
void draw_increments(SimInstrument& s, bool final_draw) {
    SimCollection& c = s.collection;
    const double from = c.expected_drawn;
    const double to = c.expected;
    const bool noise = s.settings.noise;
    // Read noise belongs to the read-out and is therefore added once, in the final draw. Adding it
    // at every catch-up would make the image noisier the more often it is looked at.
    const bool read_noise = final_draw && c.ccd && noise && s.settings.read_noise > 0.0F;
    const std::uint64_t seed = s.settings.seed;
    const std::int32_t size = c.size;
    if (c.kind == SimCollectionKind::kRatemeter) {
        // A ratemeter collection draws nothing while it runs; the final call draws the whole
        // expectation from 0 at once.
        if (!final_draw) return;
        if (!c.ccd) {
            SimRandom random(seed, stream_of(c, kRateSum), 0);
            // One draw for the whole detector is enough here, since only the total is wanted; kept
            // leaves out the events that miss the frame.
            c.counts = draw_count(random, noise, s.scene.kept, 0.0, to);
        } else {
            // The sum of one read-out, the image left as it is.
            const Tally t = over_rows(thread_count(s, size), size, [&](std::int32_t b, std::int32_t e) {
                Tally tally;
                for (std::int64_t p = static_cast<std::int64_t>(b) * size;
                     p < static_cast<std::int64_t>(e) * size; ++p) {
                    SimRandom random(seed, stream_of(c, kRateSum), static_cast<std::uint64_t>(p));
                    const std::int64_t k =
                        draw_count(random, noise, s.scene.frame_share[p], 0.0, to);
                    tally.sum += std::max<std::int64_t>(0, ccd_value(s.settings, random, k, noise));
                }
                return tally;
            });
            c.counts = t.sum;
        }
        c.expected_drawn = to;
        return;
    }
    std::int32_t* image = s.image.data();
    const double* share = s.scene.frame_share.data();
    const SimSettings& settings = s.settings;
    const bool ccd = c.ccd;
    const SimCollection& cc = c;
    // Each pixel gets its own generator from this base and its index, so the result does not
    // depend on how the rows are divided among threads.
    const std::uint64_t base = SimRandom::base_of(seed, stream_of(cc, kFrame));
    const Tally t = over_rows(thread_count(s, size), size, [&](std::int32_t b, std::int32_t e) {
        Tally tally;
        for (std::int64_t p = static_cast<std::int64_t>(b) * size;
             p < static_cast<std::int64_t>(e) * size; ++p) {
            SimRandom random = SimRandom::at(base, static_cast<std::uint64_t>(p));
            const std::int64_t k = draw_count(random, noise, share[p], from, to);
            std::int64_t v = image[p];
            if (ccd) {
                v += ccd_value(settings, random, k, read_noise);
                // Clipped only when the noise goes in, after it has been added to what the pixel
                // already held. read_noise_counts relies on this clipping.
                if (read_noise) v = std::max<std::int64_t>(v, 0);
            } else {
                v += k;
            }
            image[p] = saturated(v);
            // Events are summed before the gain is applied, unlike the ratemeter's CCD sum above,
            // which adds read-out values.
            tally.sum += k;
            if (image[p] > kSimOverflowLevel) ++tally.overflow;
        }
        return tally;
    });
    c.counts += t.sum;
    // Replaced, not added to: each pass looks at every pixel, so the tally is already the full
    // number above the level.
    c.overflow = t.overflow;
    // The channel shares are empty for a CCD, which has no projections. With noise on, the
    // projections are drawn independently of the image, so their totals need not agree with it
    // exactly.
    if (c.kind == SimCollectionKind::kFlood && !s.scene.channel_share.empty()) {
        s.projections.resize(2 * static_cast<std::size_t>(kSimChannels), 0);
        for (std::size_t ch = 0; ch < s.projections.size(); ++ch) {
            SimRandom random(seed, stream_of(c, kChannels), ch);
            s.projections[ch] += draw_count(random, noise, s.scene.channel_share[ch], from, to);
        }
    }
    c.expected_drawn = to;
    // The next draw needs fresh random numbers; with the same stream every pixel would repeat its
    // previous pattern.
    ++c.stream;
}

// Expected counts the read noise (r.m.s. sigma, clipped at 0) adds to the
// pixels of the image: E[max(0, v + n)] - v for each value v before the
// collection. Photons collected meanwhile only lower it, so a count limit
// that allows for it is never passed.
double read_noise_counts(std::span<const std::int32_t> image, double sigma) {
    if (!(sigma > 0.0)) return 0.0;
    constexpr double kInvSqrt2Pi = 0.3989422804014327;
    double sum = 0.0;
    for (const std::int32_t v : image) {
        // So far above zero the noise practically never reaches the clipping, and the pixel adds
        // nothing worth computing.
        if (v > 8.0 * sigma) continue;
        const double z = v / sigma;
        // The first term is the gain from the noise's spread, the second takes off v times the
        // chance of falling below 0. A pixel at 0 with sigma 5 adds 5 x 0.399, about 2 counts.
        sum += sigma * kInvSqrt2Pi * std::exp(-0.5 * z * z) - v * 0.5 * std::erfc(z / std::sqrt(2.0));
    }
    return sum;
}

}  // namespace

// ---- Rates and the scene -----------------------------------------------------------------

SimRates sim_detector_rates(const SimInstrument& s) {
    // Without X-rays, or with the multiwire's high voltage off, the function returns before the
    // background is added. Otherwise even a closed shutter leaves the background rate.
    if (s.no_xrays) return {};
    const bool multiwire = is_multiwire(s);
    if (multiwire && s.pdc[3] == 0) return {};  // high voltage off
    // The flood source needs neither the tube nor the shutter.
    double xrays = s.settings.flux * (s.scene.valid ? s.scene.strength : 1.0);
    if (!source_attached(s)) xrays *= tube_factor(s) * shutter_factor(s);
    if (multiwire) {
        const double energy = source_attached(s)
                                  ? kFloodSourceEnergy
                                  : target_of(s.settings.tube_target).k_alpha;
        const bool high_bias = s.pdc[2] != 0;
        // High bias suits energies below kSimLowEnergy and low bias those above; a mismatch in
        // either direction halves the rate.
        if (high_bias != (energy < kSimLowEnergy)) xrays *= 0.5;  // pulses below threshold
    }
    SimRates r;
    r.true_rate = xrays + kSimBackgroundRate;
    const double tau = multiwire ? std::max(0.0, static_cast<double>(s.settings.dead_time)) : 0.0;
    // The counter is blind for tau after each counted event. A true rate of 100000 with a dead
    // time of 0.000002 gives 100000 / 1.2, about 83333. A CCD has tau 0 and counts everything.
    r.counted = r.true_rate / (1.0 + r.true_rate * tau);
    return r;
}

SimSceneSetup sim_scene_setup(const SimInstrument& s, std::int32_t size) {
    const SimSettings& settings = s.settings;
    const FraPixelScale scale = fra_scale_of_detector(s.detector_type);
    // The pixel scale is held for a 512 frame and grows with the frame size.
    const double per_cm = scale.pixpercm * size / 512.0;
    // The lower bound of 0.1 cm keeps a stage position or offset near or below zero from breaking
    // the division by d for the plate.
    const double d = std::max(0.1, static_cast<double>(s.positions[kAxisDistance]) +
                                       settings.distance_offset);
    SimSceneSetup setup;
    setup.size = size;
    setup.round_area = is_multiwire(s);
    setup.distance = (d + scale.cmtogrid) * per_cm;
    setup.swing = static_cast<double>(s.positions[0]) + settings.swing_offset;
    setup.lambda = target_of(settings.tube_target).lambda;
    // These settings are given in pixels of a 1024 frame: a centre of 512 becomes 256 in a 512
    // frame.
    setup.centre_x = settings.centre_x * size / 1024.0;
    setup.centre_y = settings.centre_y * size / 1024.0;
    setup.distortion = settings.wire_distortion * size / 1024.0;
    setup.gain_variation = is_multiwire(s) ? 0.0 : settings.gain_variation;
    // Both source attachments return early, so beam stop, sample and carbon keep their defaults
    // and have no influence.
    if (settings.attachment == "flood") {
        setup.source = SimSource::kFlood;
        return setup;
    }
    if (settings.attachment == "plate") {
        setup.source = SimSource::kPlate;
        // The source casts the plate's shadow onto the grid enlarged by (d + cmtogrid) / d: with d
        // 10 and cmtogrid 1 the spacing grows by 1.1.
        setup.plate_spacing =
            (scale.cmtogrid / d + 1.0) * sim_plate_pitch_cm(s.detector_type) * per_cm;
        return setup;
    }
    setup.beam_stop = settings.beam_stop * size / 1024.0;
    SimMaterial standard;
    const std::string name = sample_in_beam(s);
    if (const SimMaterial* m = material_of(settings, name, standard); m != nullptr) {
        apply_material(*m, setup.lambda, setup.sample, &setup.rings, setup.t_sample);
    } else {
        console("Simulator: sample \"" + name + "\" is no known material, taken as air");
    }
    if (carbon_in_beam(s)) {
        setup.carbon = true;
        if (const SimMaterial* m = material_of(settings, "carbon", standard); m != nullptr)
            apply_material(*m, setup.lambda, setup.carbon_curve, nullptr, setup.t_carbon);
    }
    return setup;
}

std::vector<double> sim_scene_shape(const SimInstrument& s, std::int32_t size) {
    return sim_scene_expected(sim_scene_setup(s, size), s.settings.threads);
}

// Builds the table in the layout multiwire_shares reads: byte offsets along a row for X, then byte
// offsets of whole rows for Y.
std::vector<std::int32_t> sim_linear_tables(std::int32_t size) {
    const std::int32_t q = kSimChannels / std::max(size, 512);
    std::vector<std::int32_t> t(2 * static_cast<std::size_t>(kSimChannels));
    for (std::int32_t i = 0; i < kSimChannels; ++i) {
        // q channels share one pixel. With q 4, channels 4 to 7 hold 4 in the X half and 4 x size,
        // the start of row 1, in the Y half.
        t[i] = 4 * (i / q);
        t[kSimChannels + i] = 4 * size * (i / q);
    }
    return t;
}

// Rebuilds the scene only when the key differs, as computing the shape is the expensive step.
// Settings left out of the key, such as the beam centre, start no rebuild by themselves while
// valid is set.
void sim_scene_update(SimInstrument& s, std::int32_t size) {
    SimSceneKey key;
    key.size = size;
    key.detector_type = s.detector_type;
    key.attachment = s.settings.attachment;
    // Under a source attachment the sample and carbon play no part, so they are left out of the
    // key and moving the stage to another sample does not force a rebuild.
    if (!source_attached(s)) {
        key.sample = sample_in_beam(s);
        key.carbon = carbon_in_beam(s);
    }
    key.target = s.settings.tube_target;
    key.distance = s.positions[kAxisDistance];
    key.swing = s.positions[0];
    if (is_multiwire(s)) {
        key.x_source = s.pdc[0];
        key.y_source = s.pdc[1];
        key.tables = s.tables;
    }
    SimScene& scene = s.scene;
    if (scene.valid && scene.key == key) return;
    scene.valid = true;
    scene.key = std::move(key);
    std::vector<double> shape = sim_scene_shape(s, size);
    double strength = 0.0;
    for (const double v : shape) strength += v;
    // The sum before normalising goes into the rate, while the shares only say how events are
    // distributed. A shape of all zeros is left undivided.
    scene.strength = strength;
    if (strength > 0.0)
        for (double& v : shape) v /= strength;
    if (is_multiwire(s)) {
        multiwire_shares(s, shape, size, scene);
    } else {
        // With a CCD every event lands on its own pixel, so nothing is lost and kept is 1.
        scene.frame_share = std::move(shape);
        scene.channel_share.clear();
        scene.kept = 1.0;
    }
}

// ---- Collections ----------------------------------------------------------------------

void sim_detector_start(SimInstrument& s, SimCollectionKind kind, double count_limit,
                        double seconds, std::int32_t size) {
    SimCollection& c = s.collection;
    c = SimCollection{};
    c.kind = kind;
    c.running = true;
    c.settled = false;
    c.size = size;
    c.count_limit = count_limit;
    c.seconds = std::max(0.0, seconds);
    c.ccd = !is_multiwire(s);
    // The shift leaves 2^24 draw numbers to each collection before it would run into those of the
    // next.
    c.stream = ++s.collections << 24;  // then one more per draw
    // Must come before per_event is set, which for the multiwire is the kept share of this scene.
    sim_scene_update(s, size);
    // What the count limit counts: the events the multiwire keeps, or the
    // CCD's counts as the image holds them (gain, and the read noise).
    c.per_event = c.ccd ? std::max(0.0, static_cast<double>(s.settings.gain)) : s.scene.kept;
    // Worked out from the image as it stands before the collection. The ratemeter is left out
    // because it does not write to the image.
    if (c.ccd && kind != SimCollectionKind::kRatemeter && s.settings.noise &&
        s.image.size() >= static_cast<std::size_t>(size) * static_cast<std::size_t>(size))
        c.noise_counts = read_noise_counts(
            std::span<const std::int32_t>(s.image.data(),
                                          static_cast<std::size_t>(size) * static_cast<std::size_t>(size)),
            s.settings.read_noise);
    if (kind == SimCollectionKind::kFlood) s.projections.assign(2 * static_cast<std::size_t>(kSimChannels), 0);
    // A collection of no length ends at once but is still unsettled, so the next catch-up makes
    // its final draw.
    if (c.seconds <= 0.0) c.running = false;
}

void sim_detector_advance(SimInstrument& s, double dt) {
    SimCollection& c = s.collection;
    if (c.kind == SimCollectionKind::kNone) return;
    // After the end, time only adds to waited, which thus holds the time since the collection
    // stopped.
    if (!c.running) {
        c.waited += dt;
        return;
    }
    // The rates are taken as constant over dt, so time up to a change of shutter or generator has
    // to be advanced before that change is made.
    const SimRates r = sim_detector_rates(s);
    double step = std::min(dt, c.seconds - c.elapsed);
    bool ends = dt >= c.seconds - c.elapsed;
    const double reported = r.counted * c.per_event;
    // With no rate, the limit can still be met by the read noise alone, and the collection then
    // ends at once. Otherwise a collection without rate runs to its time limit.
    if (c.count_limit > 0.0 && (reported > 0.0 || c.noise_counts >= c.count_limit)) {
        const double so_far = c.expected * c.per_event + c.noise_counts;
        // With a limit of 10000, 4000 so far and 2000 a second, 3 seconds are needed. If dt is 5
        // and the time allows, the collection ends after 3 and the other 2 go to waited.
        const double need = reported > 0.0 ? (c.count_limit - so_far) / reported : 0.0;
        if (need <= step) {
            // need is negative when the limit has already been passed; time must not run
            // backwards.
            step = std::max(need, 0.0);
            ends = true;
        }
    }
    c.expected += r.counted * std::max(step, 0.0);
    // When the time limit ends the collection, elapsed is set to exactly seconds, so no rounding
    // error from adding many steps remains.
    c.elapsed = ends && step == c.seconds - c.elapsed ? c.seconds : c.elapsed + std::max(step, 0.0);
    if (ends) {
        c.running = false;
        c.waited = dt - step;
    }
}

void sim_detector_catch_up(SimInstrument& s) {
    SimCollection& c = s.collection;
    // settled makes the final draw happen once; repeating it would add the read noise again.
    if (c.kind == SimCollectionKind::kNone || c.settled) return;
    if (c.running) {
        draw_increments(s, false);
        return;
    }
    draw_increments(s, true);
    c.settled = true;
}

}  // namespace drav
