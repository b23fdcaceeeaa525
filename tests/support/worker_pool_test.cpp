#include "support/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace drav {
namespace {

// Every job runs exactly once, on any thread count, and the threads are
// the pool's: many runs start no more threads than the largest run asked.
TEST(WorkerPool, RunsEveryJobOnceOnTheKeptThreads) {
    for (const std::int32_t threads : {1, 2, 3, 8, 0}) {
        for (const std::int32_t count : {1, 5, 64, 1000}) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            worker_run(count, threads, [&](std::int32_t k) { runs[static_cast<std::size_t>(k)].fetch_add(1); });
            for (std::int32_t k = 0; k < count; ++k)
                ASSERT_EQ(runs[static_cast<std::size_t>(k)].load(), 1) << "threads " << threads << " job " << k;
        }
    }
    const std::int32_t kept = worker_pool_size();
    EXPECT_LE(kept, std::max(7, worker_all_cores() - 1));
    for (int i = 0; i < 200; ++i) worker_run(16, 0, [](std::int32_t) {});
    EXPECT_EQ(worker_pool_size(), kept);
}

// Each worker a run asks for takes part in it: the wake-up passed on from
// worker to worker reaches all of them while jobs are left.
TEST(WorkerPool, EveryWorkerAskedForTakesJobs) {
    for (const std::int32_t threads : {2, 4, 7}) {
        std::mutex mutex;
        std::set<std::thread::id> takers;
        worker_run(40 * threads, threads, [&](std::int32_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::lock_guard lock(mutex);
            takers.insert(std::this_thread::get_id());
        });
        EXPECT_EQ(takers.size(), static_cast<std::size_t>(threads)) << threads << " threads";
    }
}

// A run asked for from inside a job, or from the caller's polling, runs on
// the asking thread instead of waiting for the run it is part of.
TEST(WorkerPool, ARunInsideARunDoesItsJobsInOrder) {
    std::atomic<int> inner{0};
    worker_run(8, 4, [&](std::int32_t) {
        std::vector<std::int32_t> order;
        worker_run(5, 4, [&](std::int32_t k) { order.push_back(k); });
        if (order == std::vector<std::int32_t>{0, 1, 2, 3, 4}) inner.fetch_add(1);
    });
    EXPECT_EQ(inner.load(), 8);

    int polled_runs = 0;
    worker_run_polled(
        4, 4, [](std::int32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); },
        [&] {
            int done = 0;
            worker_run(3, 4, [&](std::int32_t) { ++done; });
            if (done == 3) ++polled_runs;
        },
        std::chrono::milliseconds(1));
    EXPECT_GT(polled_runs, 0);
}

// The caller polls between its jobs and while it waits, so a break check
// keeps running during a long run of short jobs.
TEST(WorkerPool, ThePolledRunKeepsPolling) {
    std::atomic<int> polls{0};
    worker_run_polled(
        60, 3, [](std::int32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); },
        [&] { polls.fetch_add(1); }, std::chrono::milliseconds(5));
    // About 40 ms of jobs on three threads.
    EXPECT_GE(polls.load(), 2);
}

// A job that throws on the calling thread ends the run once the workers
// are done with theirs, and the pool serves the next run.
TEST(WorkerPool, AThrowingJobEndsTheRunAndThePoolGoesOn) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> done{0};
    EXPECT_THROW(worker_run(200, 4,
                            [&](std::int32_t) {
                                std::this_thread::sleep_for(std::chrono::microseconds(200));
                                if (std::this_thread::get_id() == caller) throw std::runtime_error("job");
                                done.fetch_add(1);
                            }),
                 std::runtime_error);
    EXPECT_LT(done.load(), 200);
    std::atomic<int> next_run{0};
    worker_run(50, 4, [&](std::int32_t) { next_run.fetch_add(1); });
    EXPECT_EQ(next_run.load(), 50);
}

}  // namespace
}  // namespace drav
