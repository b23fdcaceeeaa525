// The frame kernels' threads: rows of a frame cut into one band per thread,
// each band's tally added in band order, so that a kernel whose pixels
// depend only on their own index gives the same image on any number of
// threads.
#pragma once

#include <algorithm>
#include <cstdint>

#include <vector>

#include "support/worker_pool.h"

namespace drav {

struct SimTally {
    std::int64_t sum = 0;
    std::int32_t overflow = 0;
};

// Threads for a frame of rows: asked (0 or less: every core), at most one
// per 64 rows, 1 to 16.
inline std::int32_t sim_thread_count(std::int32_t asked, std::int32_t rows) {
    std::int32_t n = asked;
    if (n <= 0) n = worker_all_cores();
    return std::clamp(std::min(n, rows / 64), 1, 16);
}

// Run part(begin, end) over the rows [0, rows) on threads; the tallies added.
template <typename Part>
SimTally sim_over_rows(std::int32_t threads, std::int32_t rows, const Part& part) {
    if (threads <= 1) return part(0, rows);
    std::vector<SimTally> tallies(static_cast<std::size_t>(threads));
    worker_run(threads, threads, [&tallies, &part, threads, rows](std::int32_t k) {
        tallies[static_cast<std::size_t>(k)] = part(rows * k / threads, rows * (k + 1) / threads);
    });
    SimTally total;
    for (const SimTally& t : tallies) {
        total.sum += t.sum;
        total.overflow += t.overflow;
    }
    return total;
}

}  // namespace drav
