// The worker threads of the run: one set of threads started when first
// needed and kept until the program ends, shared by every kernel that cuts
// its work into jobs (the bin table, the walks' maps, unwarping, smoothing,
// the flood and LPA factors, the simulated detector), so that no command
// starts or joins threads.
//
// A run hands out jobs 0..count-1 to up to `threads` threads, the calling
// thread one of them; each takes the next job not yet taken, so which
// thread runs a job never changes what the job does, and a kernel whose
// jobs write apart gives the same result on any number of threads.  A run
// is over when its jobs are done: a worker the system starts late finds
// nothing left and the caller does not wait for it.  One run at a time: a run asked for
// on another thread waits for the one in progress; a run asked for from
// inside a run (from a job, or from the caller's polling) runs its jobs in
// order on the asking thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace drav {

// The threads of "every core": the machine's hardware threads (at least 1).
std::int32_t worker_all_cores();

// threads <= 0 is every core; the count is held to 1..count.
std::int32_t worker_thread_count(std::int32_t threads, std::int32_t count);

// Run job(k) for every k in 0..count-1 on the calling thread and up to
// threads - 1 workers (threads <= 0: every core); returns when every job
// is done.
void worker_run(std::int32_t count, std::int32_t threads, const std::function<void(std::int32_t)>& job);

// The same, the calling thread calling poll() between its jobs and while it
// waits for the workers' last jobs, at most once every `every` (a break
// check that pumps the window's messages).
void worker_run_polled(std::int32_t count, std::int32_t threads, const std::function<void(std::int32_t)>& job,
                       const std::function<void()>& poll, std::chrono::milliseconds every);

// The workers started so far (they stay until the program ends).
std::int32_t worker_pool_size();

}  // namespace drav
