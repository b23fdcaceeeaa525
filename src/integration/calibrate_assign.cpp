#include "integration/calibrate_assign.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace drav {

namespace {

// A ring of the frame is a strong one when it stands this share of the
// highest ring seen (the counting noise's chance peaks stand far lower).
constexpr double kStrong = 0.02;
// Refinements of an assignment's distance over the rings it matches.
constexpr int kRefinements = 4;

double tand(double degrees) { return std::tan(degrees * std::numbers::pi / 180.0); }

// How near a ring must lie to line i at the distance: 2 pixels, or more
// where the lines lie far apart (a seventh of the gap to the nearer).
double tolerance(std::span<const CalibrateLine> lines, std::size_t i, double distance) {
    double gap = std::numeric_limits<double>::infinity();
    const double r = distance * lines[i].tan_two_theta;
    if (i > 0) gap = std::min(gap, r - distance * lines[i - 1].tan_two_theta);
    if (i + 1 < lines.size()) gap = std::min(gap, distance * lines[i + 1].tan_two_theta - r);
    gap = std::min(gap, r);
    return std::max(2.0, 0.15 * gap);
}

// The line a ring at radius r lies on at the distance, lines.size() for none.
std::size_t line_at(std::span<const CalibrateLine> lines, double r, double distance) {
    std::size_t best = lines.size();
    double off = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double o = std::fabs(r - distance * lines[i].tan_two_theta);
        if (o <= tolerance(lines, i, distance) && o < off) {
            off = o;
            best = i;
        }
    }
    return best;
}

}  // namespace

std::vector<double> calibrate_strong_rings(const CalibrateSight& sight) {
    std::vector<double> radii;
    if (sight.rings.empty()) return radii;
    double highest = 0.0;
    for (const CalibrateSight::Ring& r : sight.rings) highest = std::max(highest, r.height);
    const double strong = kStrong * highest;
    for (const CalibrateSight::Ring& r : sight.rings)
        if (r.height >= strong) radii.push_back(r.radius);
    std::sort(radii.begin(), radii.end());
    return radii;
}

double calibrate_shadow_edge(const CalibrateSight& sight, double width) {
    return sight.shadow + std::max(2.0, 0.5 * width);
}

std::vector<CalibrateLine> calibrate_lines(std::span<const float> list, std::span<const float> intensity,
                                           std::span<const float> others) {
    std::vector<CalibrateLine> lines;
    const bool weighed = intensity.size() >= list.size();
    for (std::size_t i = 0; i < list.size() + others.size(); ++i) {
        const bool listed = i < list.size();
        const double t = listed ? list[i] : others[i - list.size()];
        if (!(t > 0.0 && t < 89.0)) continue;
        lines.push_back({tand(t), listed && weighed ? std::max(0.0, static_cast<double>(intensity[i])) : 0.0,
                         listed, 0});
    }
    std::sort(lines.begin(), lines.end(),
              [](const CalibrateLine& a, const CalibrateLine& b) { return a.tan_two_theta < b.tan_two_theta; });
    std::vector<CalibrateLine> merged;
    for (const CalibrateLine& l : lines) {
        if (!merged.empty() && l.tan_two_theta - merged.back().tan_two_theta < 1.0e-6 * l.tan_two_theta) {
            merged.back().intensity += l.intensity;
            merged.back().listed = merged.back().listed || l.listed;
        } else {
            merged.push_back(l);
        }
    }
    for (std::size_t i = 0; i < merged.size(); ++i) merged[i].order = static_cast<int>(i + 1);
    return merged;
}

double calibrate_first_ring(const CalibrateSight& sight) {
    double first = 0.0;
    const std::vector<double> radii = calibrate_strong_rings(sight);
    if (!radii.empty()) first = radii.front() - std::max(2.0, 0.15 * radii.front());
    return first;
}

bool calibrate_list_hidden(const CalibrateSight& sight, std::span<const CalibrateLine> lines, double distance,
                           double width) {
    const double edge = std::max(calibrate_shadow_edge(sight, width), calibrate_first_ring(sight));
    return std::any_of(lines.begin(), lines.end(), [&](const CalibrateLine& l) {
        return l.listed && distance * l.tan_two_theta <= edge;
    });
}

std::vector<CalibrateAssignment> calibrate_assign(const CalibrateSight& sight, std::span<const CalibrateLine> lines,
                                                  double start, double share, double width, CalibrateAssignMiss* miss) {
    std::vector<CalibrateAssignment> fits;
    if (miss != nullptr) *miss = {};
    if (sight.rings.empty() || lines.empty() || !(start > 0.0)) return fits;
    const std::vector<double> radii = calibrate_strong_rings(sight);  // the strong rings, outwards
    const double shadow = calibrate_shadow_edge(sight, width);
    const double lit_to = sight.reach - std::max(2.0, width);
    // Why the assignment nearest the start did not fit.
    double nearest = std::numeric_limits<double>::infinity();
    auto missed = [&](const CalibrateLine& anchor, double distance, std::string why, bool listless = false) {
        const double off = std::fabs(distance / start - 1.0);
        if (miss == nullptr || off >= nearest) return;
        nearest = off;
        *miss = {anchor.order, distance, std::move(why), listless};
    };

    for (std::size_t anchor = 0; anchor < lines.size(); ++anchor) {
        double distance = radii.front() / lines[anchor].tan_two_theta;
        if (std::fabs(distance / start - 1.0) > share) continue;
        // The rings beyond the standard's last line (a long exposure shows
        // orders a short standard file does not list) say nothing of it.
        auto within = [&](double r, double dd) {
            return r <= dd * lines.back().tan_two_theta + tolerance(lines, lines.size() - 1, dd);
        };
        // The distance over the strong rings the assignment matches.
        for (int k = 0; k < kRefinements; ++k) {
            double pt = 0.0, tt = 0.0;
            for (const double r : radii) {
                const std::size_t i = line_at(lines, r, distance);
                if (i == lines.size()) continue;
                pt += r * lines[i].tan_two_theta;
                tt += lines[i].tan_two_theta * lines[i].tan_two_theta;
            }
            if (tt > 0.0) distance = pt / tt;
        }
        if (std::fabs(distance / start - 1.0) > share) continue;
        // Every strong ring the standard reaches on a line, the first on
        // the anchor's.
        if (line_at(lines, radii.front(), distance) != anchor) continue;
        const auto off_line = std::find_if(radii.begin(), radii.end(), [&](double r) {
            return within(r, distance) && line_at(lines, r, distance) == lines.size();
        });
        if (off_line != radii.end()) {
            missed(lines[anchor], distance, "the ring at " + std::to_string(std::lround(*off_line)) +
                                                " px lies on no line");
            continue;
        }
        // The lines with a ring on them (any ring seen), and the weakest of
        // the listed ones.
        std::vector<bool> seen(lines.size(), false);
        for (const CalibrateSight::Ring& r : sight.rings) {
            const std::size_t i = line_at(lines, r.radius, distance);
            if (i < lines.size()) seen[i] = true;
        }
        double weakest = std::numeric_limits<double>::infinity();
        // A stop's shadow need not be darker than the frame's background:
        // the lines inside the first strong ring seen may lie behind it.
        const double edge = std::max(shadow, radii.front() - tolerance(lines, anchor, distance));
        CalibrateAssignment a;
        a.distance = distance;
        a.hidden_to = edge;
        a.first_order = lines[anchor].order;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i].listed) continue;
            if (seen[i]) {
                a.seen.push_back(lines[i].order);
                weakest = std::min(weakest, lines[i].intensity);
            } else if (distance * lines[i].tan_two_theta <= edge) {
                a.hidden.push_back(lines[i].order);
            }
        }
        if (a.seen.empty()) {
            missed(lines[anchor], distance, "no ring on a line of the list", true);
            continue;
        }
        // No line of the list as strong as one seen lies on the lit frame
        // without a ring (intensities not known: no listed line).
        std::size_t lacking = lines.size();
        for (std::size_t i = 0; i < lines.size() && lacking == lines.size(); ++i) {
            const double r = distance * lines[i].tan_two_theta;
            const bool required = lines[i].listed && (lines[i].intensity <= 0.0 || lines[i].intensity >= weakest);
            if (required && !seen[i] && r > edge && r < lit_to) lacking = i;
        }
        if (lacking < lines.size()) {
            missed(lines[anchor], distance,
                   "order " + std::to_string(lines[lacking].order) + " at " +
                       std::to_string(std::lround(distance * lines[lacking].tan_two_theta)) + " px shows no ring");
            continue;
        }
        const bool known = std::any_of(fits.begin(), fits.end(),
                                       [&](const CalibrateAssignment& f) { return f.first_order == a.first_order; });
        if (!known) fits.push_back(a);
    }
    std::sort(fits.begin(), fits.end(), [start](const CalibrateAssignment& a, const CalibrateAssignment& b) {
        return std::fabs(a.distance / start - 1.0) < std::fabs(b.distance / start - 1.0);
    });
    return fits;
}

std::string calibrate_assign_choice(std::span<const CalibrateAssignment> fits, bool closer_helps) {
    std::vector<int> orders;
    for (const CalibrateAssignment& f : fits) orders.push_back(f.first_order);
    std::sort(orders.begin(), orders.end());
    std::string text = "the first ring seen may be order ";
    for (std::size_t i = 0; i < orders.size(); ++i) {
        if (i > 0) text += i + 1 == orders.size() ? " or " : ", ";
        text += std::to_string(orders[i]);
    }
    return text + (closer_helps ? ": start closer"
                                : ": too few rings beyond the stop to fix the order; a smaller stop or a shorter "
                                  "distance shows more");
}

std::string calibrate_orders_said(std::span<const int> orders) {
    std::string text;
    std::size_t i = 0;
    while (i < orders.size()) {
        std::size_t j = i;
        while (j + 1 < orders.size() && orders[j + 1] == orders[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(orders[i]);
        if (j >= i + 2)
            text += "-" + std::to_string(orders[j]);
        else if (j == i + 1)
            text += ", " + std::to_string(orders[j]);
        i = j + 1;
    }
    return text;
}

}  // namespace drav
