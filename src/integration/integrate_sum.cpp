#include "integration/integrate_sum.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <bit>
#include <cstdio>
#include <utility>
#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corrections/mask_cmd.h"
#include "corrections/spa_services.h"
#include "frames/conic_geometry.h"
#include "display/display_frame.h"
#include "display/display_state.h"
#include "frames/detgeo.h"
#include "frames/fra_pixels.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "frames/frame_baseline.h"
#include "frames/integrate_geometry.h"
#include "integration/active_area.h"
#include "integration/walks.h"
#include "patterns/raw_records.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "support/lnm.h"
#include "support/mth.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/worker_pool.h"
#include "ui/errtext.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr std::int32_t kMaxPoints = 16384;
constexpr std::int32_t kQuestionAfter = 10;

struct Point {
    std::int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Conic {
    std::int32_t kind = -1, h = 0, k = 0, a = 0, b = 0;
    bool operator==(const Conic&) const = default;
};

struct Line {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct ConicHash {
    std::size_t operator()(const Conic& c) const {
        std::uint64_t h = static_cast<std::uint32_t>(c.kind);
        for (const std::int32_t v : {c.h, c.k, c.a, c.b}) h = h * 0x9E3779B97F4A7C15ULL + static_cast<std::uint32_t>(v);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// Keys to values with open addressing: the few thousand walks and spans of
// a curve are kept and looked up with no allocation a key.  As a map's
// emplace, adding a key held keeps its first value.
template <typename Key, typename Value, typename Hash>
class KeyTable {
public:
    void reserve(std::size_t n) {
        if (n * 2 > slots_.size()) grow(n * 2);
    }
    const Value* find(const Key& key) const {
        if (used_ == 0) return nullptr;
        for (std::size_t i = slot_of(key);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.full) return nullptr;
            if (s.key == key) return &s.value;
        }
    }
    bool contains(const Key& key) const { return find(key) != nullptr; }
    // Empty, its room kept.
    void clear() {
        if (used_ == 0) return;
        for (Slot& s : slots_) s.full = false;
        used_ = 0;
    }
    void emplace(const Key& key, const Value& value) {
        if ((used_ + 1) * 2 > slots_.size()) grow(std::max<std::size_t>(16, slots_.size() * 2));
        for (std::size_t i = slot_of(key);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (!s.full) {
                s = Slot{key, value, true};
                ++used_;
                return;
            }
            if (s.key == key) return;
        }
    }
    std::size_t size() const { return used_; }

private:
    struct Slot {
        Key key{};
        Value value{};
        bool full = false;
    };
    std::size_t slot_of(const Key& key) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(Hash()(key)) * 0x9E3779B97F4A7C15ULL) >> shift_);
    }
    void grow(std::size_t n) {
        std::size_t capacity = 16;
        int bits = 4;
        while (capacity < n) {
            capacity *= 2;
            ++bits;
        }
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        shift_ = 64 - bits;
        used_ = 0;
        for (const Slot& s : old)
            if (s.full) emplace(s.key, s.value);
    }
    std::vector<Slot> slots_;
    std::size_t mask_ = 0, used_ = 0;
    int shift_ = 60;
};

// The walks of a curve's conics, by conic.  A walk of a conic of kind 0 to
// 4 depends on the conic, the region and the frame alone, so one made ahead
// of its point (on another thread) is the value the point would make.
using ConicWalkValues = KeyTable<Conic, float, ConicHash>;
using ConicWalkList = std::vector<std::pair<Conic, float>>;

// The end of a conic's 2-theta span searched from t in direction dir, which
// depends on these alone: one found ahead is the one the point would find.
struct SpanSearch {
    Conic conic;
    std::int32_t dir = 0;
    double t = 0.0;
    bool operator==(const SpanSearch& o) const {
        return conic == o.conic && dir == o.dir && std::bit_cast<std::uint64_t>(t) == std::bit_cast<std::uint64_t>(o.t);
    }
};
struct SpanSearchHash {
    std::size_t operator()(const SpanSearch& s) const {
        const std::uint64_t h = ConicHash()(s.conic) * 0x9E3779B97F4A7C15ULL +
                                std::bit_cast<std::uint64_t>(s.t) + static_cast<std::uint32_t>(s.dir);
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
};

// What the walks ahead found, for the curve's own pass, and what one run of
// them found.
struct ConicWalksKnown {
    ConicWalkValues walks;
    KeyTable<SpanSearch, double, SpanSearchHash> spans;
};
struct ConicWalksMade {
    ConicWalkList walks;
    std::vector<std::pair<SpanSearch, double>> spans;
};

Line chi_line(const ConicRegion& r, float chi) {
    Line l;
    INTEGRATE_CHI_LINE(l.x2, l.y2, l.x1, l.y1, chi, r.swing, r.nrows, r.x0, r.y0, r.centre,
                       r.distance);
    return l;
}

Point meet(Conic c, const Line& l) {
    Point p;
    INTEGRATE_LINE_CONIC_POINT(p.x, p.y, c.kind, c.h, c.k, c.a, c.b, l.x1, l.y1, l.x2, l.y2);
    return p;
}

Conic conic_of(float two_theta) {
    Conic c;
    CONIC_FROM_TWO_THETA(two_theta, c.kind, c.h, c.k, c.a, c.b);
    return c;
}

// The tiles of the chi-mode walks, kept from one integration to the next
// for their memory.
WalkTiles& shared_tiles() {
    static WalkTiles tiles;
    return tiles;
}

// The walk frame over the region's image, with the overflow index built
// once for the whole integration.
struct FrameView {
    OverflowIndex index;
    WalkFrame frame;
    // tiled: also lay the frame out for the walks (worth it when they cover
    // much of it, as the conic walks of chi mode do).  In mode 3 the walks
    // read the kept angles of angle, when given.
    FrameView(const ConicRegion& r, std::optional<WalkAngle> angle, bool tiled = false,
              std::int32_t threads = 0) {
        frame.image = fra_image_set(r.image, r.nrows, r.ncols, r.npixelb, r.noverfl);
        index = OverflowIndex(frame.image.table, r.noverfl);
        frame.image.index = &index;
        frame.nrows = r.nrows;
        frame.ncols = r.ncols;
        frame.scale = r.linear[0];
        frame.offset = r.linear[1];
        if (tiled && shared_tiles().make(frame.image, frame.nrows, frame.ncols, threads))
            frame.tiles = &shared_tiles();
        if (r.mode == 3 && angle)
            (*angle == WalkAngle::kChi ? frame.chi : frame.two_theta) = &walk_angles_for(*angle, r.nrows, r.ncols);
    }
    FrameView(const FrameView&) = delete;
    FrameView& operator=(const FrameView&) = delete;
};

// Where the walk of a chi-mode point goes: the conic's meeting points with
// the two chi lines and, for an ellipse or circle, the angles about its
// centre between them; or the one pixel where both meet.
struct ChiArc {
    Point p1, p2;
    bool pixel = false;
    float lo = 0.0F, hi = 0.0F;
};

ChiArc chi_arc(const ConicRegion& r, const Conic& conic, const Line& begin, const Line& end) {
    ChiArc arc;
    const Point& p1 = arc.p1 = meet(conic, begin);
    const Point& p2 = arc.p2 = meet(conic, end);
    const float span = r.chi_end - r.chi_begin;
    arc.pixel = p1 == p2 && span < 180.0F;
    if (arc.pixel) return arc;
    float& lo = arc.lo;
    float& hi = arc.hi;
    if (conic.kind == 1 || conic.kind == 2) {
        lo = MTH_ATAN2D(static_cast<float>(-(static_cast<double>(p1.y) - conic.k)),
                        static_cast<float>(static_cast<double>(p1.x) - conic.h));
        hi = MTH_ATAN2D(static_cast<float>(-(static_cast<double>(p2.y) - conic.k)),
                        static_cast<float>(static_cast<double>(p2.x) - conic.h));
        if (r.swing > 90.0F) std::swap(lo, hi);
        if (lo > hi)
            hi += 360.0F;
        else if (p1 == p2 && span > 180.0F)
            hi += 360.0F;
        if (hi > 360.0F) {
            lo -= 360.0F;
            hi -= 360.0F;
        }
        lo -= 0.0001F;
        hi += 0.0001F;
    }
    return arc;
}

// The value of one chi-mode point: the walk along the conic between its
// meeting points with the two chi lines.
float chi_point(const ConicRegion& r, const Conic& conic, const Line& begin, const Line& end,
                const WalkFrame& frame, float previous) {
    const ChiArc arc = chi_arc(r, conic, begin, end);
    if (arc.pixel) return INTEGRATE_WALK_LINE_CHI(arc.p1.x, arc.p1.y, arc.p1.x, arc.p1.y, frame, 0);
    return integrate_walk_conic(conic.kind, conic.h, conic.k, conic.a, conic.b, arc.lo, arc.hi, arc.p1.x,
                                arc.p1.y, arc.p2.x, arc.p2.y, frame, r.mode, previous);
}

// The walks of whole-pixel conics along a chi-mode curve.  Each conic of
// CONIC_FROM_TWO_THETA has whole-pixel centre and semi-axes, so it is the
// conic of every 2-theta of a span; its walk stands for the middle of that
// span.  A point between the middles of two neighbouring conics takes their
// walks weighted by its distance to each middle (for a circle, by its
// fractional radius), so a ring lands where its angle puts it rather than on
// the whole pixel nearest to it.  A circle's centre between pixels is
// weighted the same way between the whole-pixel centres around it.  Open
// conics, and a point whose walks meet no usable pixel, keep the walk of
// the point's own conic.
class ConicWalks {
public:
    ConicWalks(const ConicRegion& r, const Line& begin, const Line& end, const WalkFrame& frame)
        : r_(r), begin_(begin), end_(end), frame_(frame) {}

    // Walks and spans found ahead are taken from known; those found here
    // are added to made.  Either may be none.
    void share(const ConicWalksKnown* known, ConicWalksMade* made) {
        known_ = known;
        made_ = made;
    }

    float value(float two_theta) {
        const double t = two_theta;
        const Conic own = at(t, nullptr);
        if (own.kind == kConicEllipse) return across(t, nullptr);
        if (own.kind != kConicCircle) return walk(own);
        const ConicGeometry& g = conic_geometry();
        const double x0 = std::floor(static_cast<double>(g.centre_x));
        const double y0 = std::floor(static_cast<double>(g.centre_y));
        const double fx = g.centre_x - x0, fy = g.centre_y - y0;
        if (made_ != nullptr) walk_centres(t, x0, y0, fx, fy);
        double sum = 0.0;
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                const double w = (i != 0 ? fx : 1.0 - fx) * (j != 0 ? fy : 1.0 - fy);
                if (w == 0.0) continue;
                const Centre c{conic_nint(x0 + i), conic_nint(y0 + j)};
                const float v = across(t, &c);
                if (v == -1.0F) return walk(own);
                sum += w * v;
            }
        }
        return static_cast<float>(sum);
    }

private:
    struct Centre {
        std::int32_t h = 0, k = 0;
    };
    struct Stop {
        Conic conic;
        double lo = 0.0, hi = 0.0;  // the 2-theta span of the conic
        bool walked = false;
        float value = 0.0F;
    };

    // Ahead of the curve, the walks of a circle about the whole-pixel
    // centres around its centre (x0, y0) + (fx, fy), for the point's conic
    // and the neighbour it is weighted with: the walks of each conic about
    // the centres taken together.
    void walk_centres(double t, double x0, double y0, double fx, double fy) {
        std::array<Centre, 4> centres;
        std::size_t n = 0;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                if ((i != 0 ? fx : 1.0 - fx) * (j != 0 ? fy : 1.0 - fy) != 0.0)
                    centres[n++] = Centre{conic_nint(x0 + i), conic_nint(y0 + j)};
        const std::span<const Centre> around(centres.data(), n);
        const Stop own = stop_at(t, nullptr);
        walk_together(own.conic, around);
        if (own.hi <= own.lo) return;
        const bool above = t >= 0.5 * (own.lo + own.hi);
        if (!above && own.lo <= 0.0) return;
        const Stop next = stop_at(above ? next_up(own.hi) : next_down(own.lo), nullptr);
        if (next.conic == own.conic || next.conic.kind != own.conic.kind || next.hi <= next.lo) return;
        walk_together(next.conic, around);
    }

    // The walks of the ellipse or circle c about each of the centres not
    // yet walked, in one pass; kept for walk_of.
    void walk_together(const Conic& c, std::span<const Centre> centres) {
        const std::int32_t a = c.a == 0 ? 1 : c.a, b = c.b == 0 ? 1 : c.b;
        if (!(c.kind == kConicCircle || (c.kind == kConicEllipse && a <= 512))) return;
        std::array<EllipseWalk, kEllipseGroup> walks;
        std::array<Conic, kEllipseGroup> conics;
        std::size_t n = 0;
        for (const Centre& centre : centres) {
            if (n == kEllipseGroup) break;
            Conic about = c;
            about.h = centre.h;
            about.k = centre.k;
            if ((known_ != nullptr && known_->walks.contains(about)) || together_.contains(about)) continue;
            const ChiArc arc = chi_arc(r_, about, begin_, end_);
            if (arc.pixel) continue;
            walks[n] = EllipseWalk{about.h, about.k, arc.lo, arc.hi, arc.p1.y, arc.p2.y};
            conics[n++] = about;
        }
        if (n == 0) return;
        std::array<float, kEllipseGroup> values;
        walk_ellipses(a, b, std::span(walks.data(), n), frame_, r_.mode, std::span(values.data(), n));
        for (std::size_t i = 0; i < n; ++i) {
            together_.emplace(conics[i], values[i]);
            made_->walks.emplace_back(conics[i], values[i]);
        }
    }

    // The conic of t, about the whole-pixel centre given (a circle's).
    Conic at(double t, const Centre* centre) const { return about(recent_conic(static_cast<float>(t)), centre); }
    static Conic about(Conic c, const Centre* centre) {
        if (centre != nullptr) {
            c.h = centre->h;
            c.k = centre->k;
        }
        return c;
    }

    // conic_of(t): a point asks for the conic of the same angle once for
    // each centre and each neighbour, so the last few are kept.
    Conic recent_conic(float t) const {
        const std::uint32_t key = std::bit_cast<std::uint32_t>(t);
        for (std::size_t i = 0; i < recent_count_; ++i)
            if (recent_[i].first == key) return recent_[i].second;
        const Conic c = conic_of(t);
        recent_[recent_next_] = {key, c};
        recent_next_ = (recent_next_ + 1) % recent_.size();
        recent_count_ = std::max(recent_count_, recent_next_ == 0 ? recent_.size() : recent_next_);
        return c;
    }

    // The point at t between the conics of whole pixels around it.
    float across(double t, const Centre* centre) {
        // (Each walk right after its stop is found: the stop is the one kept.)
        Stop& own_kept = stop_kept(t, centre);
        const float own_value = walk_stop(own_kept);
        const Stop own = own_kept;
        if (own.hi <= own.lo) return own_value;
        const double middle = 0.5 * (own.lo + own.hi);
        const bool above = t >= middle;
        if (!above && own.lo <= 0.0) return own_value;  // no conic below the smallest
        Stop& next_kept = stop_kept(above ? next_up(own.hi) : next_down(own.lo), centre);
        const Stop next = next_kept;
        if (next.conic == own.conic || next.conic.kind != own.conic.kind || next.hi <= next.lo)
            return own_value;
        const float next_value = walk_stop(next_kept);
        if (own_value == -1.0F || next_value == -1.0F) return own_value;
        const double other = 0.5 * (next.lo + next.hi);
        const double w = std::clamp((t - middle) / (other - middle), 0.0, 1.0);
        return static_cast<float>((1.0 - w) * own_value + w * next_value);
    }

    // The 2-theta across about a quarter of a pixel at t: where the search
    // for the end of a conic's span starts.
    double quarter_pixel(double t) const {
        const double c = conic_cos_deg(t);
        const double d = std::max(1.0, static_cast<double>(std::fabs(r_.distance)));
        return std::max(1e-6, 0.25 * 57.29577951308232 * c * c / d);
    }

    // The end of the span of the conic c at t in direction dir (+1 or -1):
    // the 2-theta where the conic changes, or the search's limit (0 below).
    // Found ahead when known (the spans of the conics about the beam centre).
    double span_end(double t, const Conic& c, int dir, const Centre* centre) const {
        if (centre != nullptr) return search_span_end(t, c, dir, centre);
        const SpanSearch search{c, dir, t};
        if (known_ != nullptr) {
            if (const double* end = known_->spans.find(search)) return *end;
        }
        const double end = search_span_end(t, c, dir, centre);
        if (made_ != nullptr) made_->spans.emplace_back(search, end);
        return end;
    }
    // The search itself: out from t in steps that double, then halving.
    double search_span_end(double t, const Conic& c, int dir, const Centre* centre) const {
        double inside = t, h = quarter_pixel(t), outside = t;
        for (int i = 0;; ++i) {
            outside = t + dir * h;
            if (dir < 0 && outside <= 0.0) {
                if (about(conic_of(0.0F), centre) == c) return 0.0;
                outside = 0.0;
                break;
            }
            if (!(about(conic_of(static_cast<float>(outside)), centre) == c)) break;
            inside = outside;
            if (i == 40 || outside >= 180.0) return outside;
            h *= 2.0;
        }
        for (int i = 0; i < 64; ++i) {
            const double mid = 0.5 * (inside + outside);
            if (static_cast<float>(mid) == static_cast<float>(inside) ||
                static_cast<float>(mid) == static_cast<float>(outside))
                break;
            (about(conic_of(static_cast<float>(mid)), centre) == c ? inside : outside) = mid;
        }
        return 0.5 * (inside + outside);
    }

    // Just past a span's end, inside the neighbouring conic's span.
    static double next_up(double hi) {
        return std::nextafter(static_cast<double>(std::nextafter(static_cast<float>(hi), 1e30F)), 1e30);
    }
    static double next_down(double lo) {
        return std::max(0.0, static_cast<double>(std::nextafter(static_cast<float>(lo), -1e30F)));
    }

    // The conic at t with its span, kept for the next points (the last
    // conics met).  A circle's span does not depend on its centre: the
    // spans are found once, for the conics of CONIC_FROM_TWO_THETA.
    Stop stop_at(double t, const Centre* centre) { return stop_kept(t, centre); }
    // The same, the kept stop itself (until the next stop is kept).
    Stop& stop_kept(double t, const Centre* centre) {
        const Conic c = at(t, centre);
        const std::uint64_t tag = ConicHash()(c);
        if (Stop* s = kept(c, tag)) return *s;
        Stop s;
        s.conic = c;
        if (centre != nullptr) {
            const Stop own = stop_at(t, nullptr);
            s.lo = own.lo;
            s.hi = own.hi;
        } else {
            s.lo = span_end(t, c, -1, centre);
            s.hi = span_end(t, c, +1, centre);
        }
        // The oldest makes room.
        const std::size_t slot = (first_ + count_) % kKept;
        stops_[slot] = s;
        tags_[slot] = tag;
        if (count_ < kKept)
            ++count_;
        else
            first_ = (first_ + 1) % kKept;
        return stops_[slot];
    }

    // The walk of a conic, made once while it is kept.
    float walk(const Conic& c) {
        if (Stop* s = kept(c, ConicHash()(c))) return walk_stop(*s);
        return previous_ = walk_of(c);
    }
    float walk_stop(Stop& s) {
        if (!s.walked) {
            s.value = walk_of(s.conic);
            s.walked = true;
            previous_ = s.value;
        }
        return s.value;
    }

    // The kept stop of conic c (tag its hash), or none (each conic is kept
    // once, so the order they are looked at in does not matter).
    Stop* kept(const Conic& c, std::uint64_t tag) {
        for (std::size_t i = 0; i < count_; ++i)
            if (tags_[i] == tag && stops_[i].conic == c) return &stops_[i];
        return nullptr;
    }

    // The walk of c: made ahead, or made now (a conic of another kind gives
    // the previous walk's value and is never kept).
    float walk_of(const Conic& c) {
        const bool own = c.kind >= 0 && c.kind <= 4;
        if (own && known_ != nullptr) {
            if (const float* v = known_->walks.find(c)) return *v;
        }
        if (own) {
            if (const float* v = together_.find(c)) return *v;
        }
        const float v = chi_point(r_, c, begin_, end_, frame_, previous_);
        if (own && made_ != nullptr) made_->walks.emplace_back(c, v);
        return v;
    }

    static constexpr std::size_t kKept = 24;

    const ConicRegion& r_;
    const Line& begin_;
    const Line& end_;
    const WalkFrame& frame_;
    std::array<Stop, kKept> stops_;  // the last kKept conics met, oldest at first_
    std::array<std::uint64_t, kKept> tags_{};  // their hashes
    std::size_t first_ = 0, count_ = 0;
    float previous_ = 0.0F;
    const ConicWalksKnown* known_ = nullptr;
    ConicWalksMade* made_ = nullptr;
    mutable std::array<std::pair<std::uint32_t, Conic>, 4> recent_{};
    mutable std::size_t recent_count_ = 0, recent_next_ = 0;
    ConicWalkValues together_;  // walked by walk_together, also in made_
};

// The walks of a chi-mode curve made ahead on every core, a batch of points
// at a time: each batch is cut into fixed runs of points, each run walked
// by a ConicWalks of its own, and what the runs walked is kept for the
// curve's own pass, which goes through the points in order as on one thread
// and so gives the same values on any number of threads (a point's value
// does not depend on which walks the store holds when it is taken).
class ConicWalksAhead {
public:
    static constexpr std::int32_t kBatch = 2048;
    static constexpr std::int32_t kRun = 8;

    ConicWalksAhead(const ConicRegion& r, const Line& begin, const Line& end, const WalkFrame& frame,
                    const StepRange& range, std::int32_t threads)
        : r_(r), begin_(begin), end_(end), frame_(frame), range_(range), threads_(threads) {
        // The tables of the last curve are taken for their memory, unless
        // a curve being made holds them.
        Kept& k = kept();
        if (!k.held) {
            k.held = holding_ = true;
            k.known.walks.clear();
            k.known.spans.clear();
            known_ = &k.known;
        } else {
            own_.emplace();
            known_ = &*own_;
        }
    }
    ~ConicWalksAhead() {
        if (holding_) kept().held = false;
    }
    ConicWalksAhead(const ConicWalksAhead&) = delete;
    ConicWalksAhead& operator=(const ConicWalksAhead&) = delete;

    const ConicWalksKnown& known() const { return *known_; }

    // The curve's own pass, which goes on with a batch's points while its
    // runs are walked.
    void follow(ConicWalks& own) { own_pass_ = &own; }

    // Before point i: at the start of a batch, walk the batch's points.
    // Meanwhile the calling thread, between its runs and while it waits
    // for the others, takes the curve's own pass through the batch's points
    // whose runs are done (and the next run); their values are kept for
    // value().
    void before(std::int32_t i) {
        if (i % kBatch != 0) return;
        const std::int32_t last = std::min(range_.count, i + kBatch);
        const std::int32_t runs = (last - i + kRun - 1) / kRun;
        std::vector<ConicWalksMade> made(static_cast<std::size_t>(runs));
        std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[static_cast<std::size_t>(runs)]);
        for (std::int32_t run = 0; run < runs; ++run) done[static_cast<std::size_t>(run)].store(false);
        batch_ = i;
        values_.clear();
        std::int32_t merged = 0;
        known_->walks.reserve(known_->walks.size() + static_cast<std::size_t>(last - i) * 8);
        // The runs done in order taken into the store, then the points whose
        // run and the next are in.
        auto pass = [&] {
            while (merged < runs && done[static_cast<std::size_t>(merged)].load(std::memory_order_acquire)) {
                const ConicWalksMade& m = made[static_cast<std::size_t>(merged++)];
                for (const auto& [conic, value] : m.walks) known_->walks.emplace(conic, value);
                for (const auto& [search, end] : m.spans) known_->spans.emplace(search, end);
            }
            if (own_pass_ == nullptr) return;
            for (;;) {
                const std::int32_t j = i + static_cast<std::int32_t>(values_.size());
                if (j >= last || std::min(runs, (j - i) / kRun + 2) > merged) break;
                values_.push_back(own_pass_->value(static_cast<float>(static_cast<double>(range_.n0 + j) * r_.step)));
            }
        };
        // The runs in order of their points (the store does not change
        // under them: they look in none, and walk again the few conics a
        // run of an earlier batch walked).
        worker_run_polled(
            runs, threads_,
            [&](std::int32_t run) {
                ConicWalks walks(r_, begin_, end_, frame_);
                walks.share(nullptr, &made[static_cast<std::size_t>(run)]);
                const std::int32_t from = i + run * kRun;
                for (std::int32_t j = from; j < std::min(last, from + kRun); ++j)
                    walks.value(static_cast<float>(static_cast<double>(range_.n0 + j) * r_.step));
                done[static_cast<std::size_t>(run)].store(true, std::memory_order_release);
            },
            pass, std::chrono::milliseconds(0));
        pass();
    }

    // The value of point i when the own pass went through it ahead.
    const float* value(std::int32_t i) const {
        const std::int32_t k = i - batch_;
        return k >= 0 && k < static_cast<std::int32_t>(values_.size()) ? &values_[static_cast<std::size_t>(k)] : nullptr;
    }

private:
    const ConicRegion& r_;
    const Line& begin_;
    const Line& end_;
    const WalkFrame& frame_;
    const StepRange& range_;
    std::int32_t threads_;
    ConicWalks* own_pass_ = nullptr;
    std::int32_t batch_ = 0;
    std::vector<float> values_;  // the own pass's values from point batch_
    ConicWalksKnown* known_ = nullptr;
    std::optional<ConicWalksKnown> own_;
    bool holding_ = false;

    struct Kept {
        ConicWalksKnown known;
        bool held = false;
    };
    static Kept& kept() {
        static Kept k;
        return k;
    }
};

IntegrateSumServices own_services() {
    return {[] { return CMD_CHECK_INTERRUPT(); },
            [](TextIn message, StatusCode& status) { MSG_PRESS_ENTER(message, status); }, 0};
}

IntegrateSumServices g_services = own_services();

// The break test before point i: 0 go on, 1 stop keeping the i points
// finished, 1029 give up (the curve cleared).
StatusCode break_before(std::int32_t i) {
    if (g_services.check_interrupt() == 0) return 0;
    if (i < kQuestionAfter) return kInterruptedByUser;
    StatusCode answer = 0;
    g_services.press_enter("Warning - aborted early", answer);
    if (answer != 0) {
        RAW_CLEAR_HEADER();
        return kInterruptedByUser;
    }
    return 1;
}

std::int32_t g_drawing_holds = 0;

// The curve over the frame: box 0, 200, 512, 312 of screen area 1, in the
// overlay planes.
void plot_curve(std::int32_t n, float x_start, float x_end, float step, float minimum,
                float maximum, TextIn x_title) {
    if (g_drawing_holds > 0) return;
    const float ymax = std::max(maximum, minimum + 1.0F);
    const float ymin = minimum < ymax / 10.0F ? 0.0F : minimum;
    V_PUSH();
    StatusCode status = 0;
    WIN_SELECT(1, status);
    if (status == 0) {
        V_SET_DRAW_MODE(0);
        V_SET_COLOR(V_OVERLAY_COLOR());
        if (V_NO_PALETTE() != 0) {
            (void)DISPLAY_REDRAW();
        } else {
            V_SET_WMASK(V_OVERLAY_MASK());
            V_CLEAR(0, 0, 512, 512);
        }
        // A mask shown over the frame stays under the plot.
        integrate_keep_mask();
        V_SET_DRAW_MODE(0);
        V_SET_COLOR(V_OVERLAY_COLOR());
        V_SET_WMASK(V_OVERLAY_MASK());
        // Its texts stand on a dark backing, to be read over any part of the image.
        const bool backed = plt_set_text_backing(true);
        PLT_CURVE_PLOT(raw_trace().intensities, n, x_start, x_end, step, 0, 200, 512, 312, x_start,
                       ymin, x_end, ymax, x_title, "Intensity", 1, 1, -1, 0, 10, "", 0, 0);
        plt_set_text_backing(backed);
        V_SET_WMASK(-1);
    }
    V_POP();
}

// Mark the curve present and write its range, source and record.
void complete_curve(std::int32_t kind, float x_start, float x_end, float step) {
    RawTrace& t = raw_trace();
    t.x_start = x_start;
    t.x_end = x_end;
    t.x_step = step;
    t.axis_kind = kind;
    t.present = -1;
    RAW_UPDATE_RANGE();
    const std::int32_t slot = std::clamp(display_state().current_slot, 1, kDisplaySlots);
    RAW_SET_SOURCE_TEXT("Frame: " + std::string(display_slots().slot[slot - 1].frame_name.view()));
}

// The points of a curve: value(i) for i = 0 .. count - 1, each after the
// break test, stored with the running extrema (maximum from 0, minimum from
// 1e38).  Returns 1029 (the worker gives up) or 0 with n the number of
// finished points.
struct CurvePoints {
    std::int32_t n = 0;
    float minimum = 1.0e38F;
    float maximum = 0.0F;
};
StatusCode run_points(std::int32_t count, const std::function<float(std::int32_t)>& value,
                      CurvePoints& points) {
    RawTrace& t = raw_trace();
    points.n = count;
    for (std::int32_t i = 0; i < count; ++i) {
        const StatusCode brk = break_before(i);
        if (brk == kInterruptedByUser) return brk;
        if (brk != 0) {
            points.n = i;
            break;
        }
        const float v = value(i);
        t.intensities[static_cast<std::size_t>(i)] = v;
        points.minimum = std::min(points.minimum, v);
        points.maximum = std::max(points.maximum, v);
    }
    return 0;
}

// Cut the finished points before the first and after the last with data,
// then plot and complete the curve; returns the angles of its first and
// last point.
struct CurveEnds {
    float x_start = 0.0F;
    float x_end = 0.0F;
    bool start_cut = false;  // points before the first with data were cut
};
CurveEnds finish_curve(const StepRange& range, CurvePoints& points, float step, std::int32_t kind,
                       TextIn x_title) {
    std::int32_t lead = 0;
    const std::int32_t cut = integrate_cut_to_data(points.n, lead);
    const std::int32_t first = range.n0 + lead;
    const float x_start = static_cast<float>(static_cast<double>(first) * step);
    const float x_end = static_cast<float>(static_cast<double>(first + points.n - 1) * step);
    plot_curve(points.n, x_start, x_end, step, points.minimum, points.maximum, x_title);
    complete_curve(kind, x_start, x_end, step);
    integrate_note_cut(range.cut && cut == 0 && points.n == range.count, points.n, x_end);
    integrate_note_covered(cut, x_start, x_end);
    return {x_start, x_end, lead > 0};
}

// Restores FrameBaselineOffset on every exit.
struct BaselineGuard {
    std::int32_t saved = FrameBaselineOffset;
    ~BaselineGuard() { FrameBaselineOffset = saved; }
};

}  // namespace

IntegrateSumServices& integrate_sum_services() { return g_services; }
void integrate_sum_services_reset() { g_services = own_services(); }
StatusCode integrate_break_before(std::int32_t i) { return break_before(i); }

StepRange integrate_step_range(float begin, float end, float step) {
    StepRange s;
    if (!(step > 0.0F) || !std::isfinite(static_cast<double>(begin) / step)) return s;
    s.n0 = round_int(static_cast<double>(begin) / step);
    const std::int32_t n1 = round_int(static_cast<double>(end) / step);
    const std::int64_t last = std::min<std::int64_t>(n1, static_cast<std::int64_t>(s.n0) + kMaxPoints - 1);
    s.count = static_cast<std::int32_t>(std::max<std::int64_t>(1, last - s.n0 + 1));
    s.cut = last < n1;
    return s;
}

std::int32_t integrate_turn_points(float step) {
    if (!(step > 0.0F)) return 1;
    // A step that divides the turn in single precision (0.1) gives a
    // quotient a little off the whole number.
    const double n = std::floor(360.0 / step + 0.001);
    return static_cast<std::int32_t>(std::clamp(n, 1.0, 2147483647.0));
}

float integrate_turn_end(float begin, float end, float step) {
    const std::int32_t n = integrate_turn_points(step);
    if (!(step > 0.0F) || !(std::round((static_cast<double>(end) - begin) / step) + 1.0 > n)) return end;
    return static_cast<float>(begin + (n - 1.0) * step);
}

StatusCode INTEGRATE_CHI_SUM(const ConicRegion& r) {
    CMD_SHOW_MESSAGE("Integrating...");
    RAW_FILL_FILE_HEADER(true);
    std::array<float, 4> angles{};
    StatusCode status = 0;
    HDR_GET_NUM(FrameHeader, kHdrAngles, angles, status);
    if (status != 0) return status;
    const Line begin = chi_line(r, r.chi_begin);
    const Line end = chi_line(r, r.chi_end);
    const StepRange range = integrate_step_range(r.two_theta_begin, r.two_theta_end, r.step);
    const FrameView view(r, WalkAngle::kChi, true, g_services.threads);
    ConicWalks walks(r, begin, end, view.frame);
    // A pixel observer sees the walks of the points alone, in their order.
    std::optional<ConicWalksAhead> ahead;
    if (walk_pixel_observer() == nullptr) {
        ahead.emplace(r, begin, end, view.frame, range, g_services.threads);
        walks.share(&ahead->known(), nullptr);
        ahead->follow(walks);
    }
    CurvePoints points;
    status = run_points(range.count, [&](std::int32_t i) {
        if (ahead) {
            ahead->before(i);
            if (const float* v = ahead->value(i)) return *v;
        }
        return walks.value(static_cast<float>(static_cast<double>(range.n0 + i) * r.step));
    }, points);
    if (status != 0) return status;
    const CurveEnds x = finish_curve(range, points, r.step, kRawKindTwoTheta, "2-theta in degrees");
    // The record states the range the curve holds (cut to its data).
    const float x_start = x.start_cut ? x.x_start : r.two_theta_begin;
    RAW_SET_INTEGRATION_RECORD(x_start, x.x_end, r.chi_begin, r.chi_end, r.mode, angles);
    float omega = angles[1], phi = angles[2], chi = angles[3];
    RAW_CONVERT_ANGLES((x_start + x.x_end) / 2.0F, (r.chi_begin + r.chi_end) / 2.0F, omega,
                       phi, chi);
    raw_set_sample_starts(raw_trace().range_header, omega, phi, chi);
    return 0;
}

StatusCode INTEGRATE_2THETA_SUM(const ConicRegion& r) {
    const BaselineGuard baseline;
    CMD_SHOW_MESSAGE("Integrating...");
    RAW_FILL_FILE_HEADER(true);
    FixedText<80> defined;
    StatusCode status = 0;
    LNM_TRANSLATE("TEKO$VINTERBAD", defined.span(), status);
    const bool grid = status == 0;
    std::array<float, 4> angles{};
    status = 0;
    HDR_GET_NUM(FrameHeader, kHdrAngles, angles, status);
    if (status != 0) return status;
    FixedText<80> type;
    HDR_GET_TEXT(FrameHeader, kHdrType, type.span(), 0, status);
    if (status != 0) return status;
    const bool unwarped = STR_COMPARE_NOCASE(type.view(), "UNWARPED", 8) == 0;
    std::array<std::int32_t, 5> nexp{};
    StatusCode nexp_status = 0;
    HDR_GET_NUM(FrameHeader, kHdrNexp5, std::span<std::int32_t>(nexp), nexp_status);
    FrameBaselineOffset = nexp_status == 0 ? nexp[2] : 0;

    const Conic first = conic_of(r.two_theta_begin);
    const Conic last = conic_of(r.two_theta_end);
    StepRange range = integrate_step_range(r.chi_begin, r.chi_end, r.step);
    if (range.count > integrate_turn_points(r.step)) {
        range.count = integrate_turn_points(r.step);
        range.cut = false;
    }
    // The grid sampling weighs nothing by angle.
    const FrameView view(r, grid ? std::nullopt : std::optional(WalkAngle::kTwoTheta));
    const StepRange samples = integrate_step_range(r.two_theta_begin, r.two_theta_end, r.step);
    float value = 0.0F;
    Point previous_a, previous_b;
    CurvePoints points;
    status = run_points(range.count, [&](std::int32_t i) {
        const float c = static_cast<float>(static_cast<double>(range.n0 + i) * r.step);
        if (grid) {
            // The frame sampled on the 2-theta grid: no mask, no
            // normalisation.
            double sum = 0.0;
            for (std::int32_t j = 0; j < samples.count; ++j) {
                const float tth = static_cast<float>(static_cast<double>(samples.n0 + j) * r.step);
                float x = 0.0F, y = 0.0F;
                StatusCode st = 0;
                GEO_ANGLES_TO_DETECTOR(tth, c, angles[0], 0.0F, r.distance, x, y, st);
                x += r.centre[0];
                y += r.centre[1];
                if (!unwarped) {
                    float mx = x, my = y;
                    SPA_MAP_POINT(x, y, r.ncols, mx, my, st);
                    if (st == 0) {
                        x = mx;
                        y = my;
                    }
                }
                std::int32_t count = 0;
                const std::array<float, 1> xs{x}, ys{y};
                FRA_INTERPOLATE(xs, ys, 1, r.ncols, view.frame.image, std::span<std::int32_t>(&count, 1));
                sum += count;
            }
            value = static_cast<float>(r.step * sum);
        } else {
            const Line line = chi_line(r, c);
            const Point a = meet(first, line);
            const Point b = meet(last, line);
            if (i == 0 || !(a == previous_a && b == previous_b))
                value = INTEGRATE_WALK_LINE_2THETA(a.x, a.y, b.x, b.y, view.frame, r.mode);
            previous_a = a;
            previous_b = b;
        }
        return value;
    }, points);
    if (status != 0) return status;
    const CurveEnds x = finish_curve(range, points, r.step, kRawKindChi, "Chi in degrees");
    const float x_start = x.start_cut ? x.x_start : r.chi_begin;
    RAW_SET_INTEGRATION_RECORD(r.two_theta_begin, r.two_theta_end, x_start, x.x_end, r.mode,
                               angles);
    return 0;
}

}  // namespace drav

namespace drav {

IntegrateDrawingHold::IntegrateDrawingHold() { ++g_drawing_holds; }
IntegrateDrawingHold::~IntegrateDrawingHold() { --g_drawing_holds; }
bool integrate_drawing_held() { return g_drawing_holds > 0; }

void integrate_keep_mask() {
    StatusCode status = 0;
    (void)msk_paint_again(1);
    WIN_SELECT(1, status);
}

void integrate_plot_curve(std::int32_t n, float x_start, float x_end, float step, float minimum,
                          float maximum, TextIn x_title) {
    plot_curve(n, x_start, x_end, step, minimum, maximum, x_title);
}

void integrate_complete_curve(std::int32_t kind, float x_start, float x_end, float step) {
    complete_curve(kind, x_start, x_end, step);
}

namespace {
std::string g_cut_notice;
}

void integrate_note_cut(bool cut, std::int32_t n, float x_end) {
    g_cut_notice.clear();
    if (!cut) return;
    char buf[96];
    std::snprintf(buf, sizeof buf, "Curve cut at %d points: it ends at %.2f degrees", n,
                  static_cast<double>(x_end));
    g_cut_notice = buf;
}

std::int32_t integrate_cut_to_data(std::int32_t& n, std::int32_t& lead) {
    RawTrace& t = raw_trace();
    lead = 0;
    n = std::clamp(n, 0, kRawMaxPoints);
    std::int32_t last = n - 1;
    while (last >= 0 && t.intensities[static_cast<std::size_t>(last)] == -1.0F) --last;
    if (last < 0) return 0;
    while (t.intensities[static_cast<std::size_t>(lead)] == -1.0F) ++lead;
    if (lead > 0) {
        const auto from = static_cast<std::ptrdiff_t>(lead);
        const auto to = static_cast<std::ptrdiff_t>(last) + 1;
        std::copy(t.intensities.begin() + from, t.intensities.begin() + to, t.intensities.begin());
        std::copy(t.companion.begin() + from, t.companion.begin() + to, t.companion.begin());
    }
    const std::int32_t cut = n - (last + 1 - lead);
    n = last + 1 - lead;
    return cut;
}

void integrate_note_covered(std::int32_t cut, float x_start, float x_end) {
    if (cut == 0) return;
    // What left the points without data: the frame's own edge, or the
    // active area where an octagon configured smaller than the frame or
    // the mask leaves pixels of it out.
    const ActiveAreaCut by = active_area_cut();
    const char* what = by.octagon && by.mask ? "the active area (octagon, mask)"
                       : by.octagon          ? "the active area (octagon)"
                       : by.mask             ? "the active area (mask)"
                                             : "the frame's pixels";
    char buf[128];
    std::snprintf(buf, sizeof buf, "Curve cut to %s: it covers %.2f to %.2f degrees", what,
                  static_cast<double>(x_start), static_cast<double>(x_end));
    g_cut_notice = g_cut_notice.empty() ? std::string(buf) : g_cut_notice + "; " + buf;
}

std::string integrate_take_cut_notice() { return std::exchange(g_cut_notice, std::string()); }

}  // namespace drav

namespace drav {

float integrate_walk_conic(std::int32_t kind, std::int32_t h, std::int32_t k, std::int32_t a,
                           std::int32_t b, float lo, float hi, std::int32_t x1, std::int32_t y1,
                           std::int32_t x2, std::int32_t y2, const WalkFrame& frame,
                           std::int32_t mode, float previous) {
    if (kind == 1 || kind == 2 || kind == 4) {
        if (a == 0) a = 1;
        if (b == 0) b = 1;
    }
    switch (kind) {
        case 0: return INTEGRATE_WALK_LINE_CHI(x1, y1, x2, y2, frame, mode);
        case 1: return INTEGRATE_WALK_ELLIPSE(h, k, a, b, lo, hi, y1, y2, frame, mode);
        case 2:
            if (a <= 512) return INTEGRATE_WALK_ELLIPSE(h, k, a, b, lo, hi, y1, y2, frame, mode);
            return INTEGRATE_WALK_BIG_ELLIPSE(h, k, a, b, lo, hi, y1, y2, frame, mode);
        case 3: return INTEGRATE_WALK_PARABOLA(h, k, a, x1, y1, x2, y2, frame, mode);
        case 4: return INTEGRATE_WALK_HYPERBOLA(h, k, a, b, x1, y1, x2, y2, frame, mode);
        default: return previous;
    }
}

StatusCode integrate_run_points(std::int32_t count, const std::function<float(std::int32_t)>& value,
                                std::int32_t& n, float& minimum, float& maximum) {
    CurvePoints points;
    const StatusCode status = run_points(count, value, points);
    n = points.n;
    minimum = points.minimum;
    maximum = points.maximum;
    return status;
}

}  // namespace drav
