#include "support/worker_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace drav {

namespace {

// Set on the pool's own threads, and on a caller's thread while its run
// lasts: a run asked for there runs in order on that thread.
thread_local bool t_inside_run = false;

// One run's jobs: on the caller's stack while the run lasts.
struct Run {
    const std::function<void(std::int32_t)>* job = nullptr;
    std::int32_t count = 0;
    std::int32_t helpers = 0;                // workers asked to take part
    std::atomic<std::int32_t> next{0};       // the next job not yet taken
    std::atomic<std::int32_t> finished{0};   // jobs done
    std::int32_t inside = 0;                 // workers taking jobs now (under the mutex)
};

// The most workers a run can have (a request for more gets this many).
constexpr std::size_t kMaxWorkers = 256;

class WorkerPool {
public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() {
        stop_.store(true);
        for (std::size_t i = 0; i < workers_.size(); ++i) signal(i);
        for (std::thread& t : workers_) t.join();
    }

    // helpers workers and the caller take the jobs; the caller calls poll
    // (when given) between its jobs and while it waits, every `every`.
    // The run is over once every job is done: a worker the system has not
    // started by then takes no part in it.
    void run(std::int32_t count, std::int32_t helpers, const std::function<void(std::int32_t)>& job,
             const std::function<void()>* poll, std::chrono::milliseconds every) {
        const std::lock_guard one_run(run_mutex_);
        t_inside_run = true;
        Run r;
        r.job = &job;
        r.count = count;
        helpers = std::min(helpers, static_cast<std::int32_t>(kMaxWorkers));
        {
            std::unique_lock lock(mutex_);
            while (workers_.size() < static_cast<std::size_t>(helpers)) {
                const std::size_t index = workers_.size();
                try {
                    workers_.emplace_back([this, index] { work(index); });
                } catch (const std::system_error&) {
                    break;  // no more threads to be had: fewer take the jobs
                }
            }
            r.helpers = std::min(helpers, static_cast<std::int32_t>(workers_.size()));
            run_ = &r;
        }
        // The caller wakes one worker and each woken worker wakes the next
        // two, while jobs are left: waking a sleeping thread costs the waker
        // tens of microseconds on some machines, which the caller would
        // otherwise pay for every worker before it takes its first job.
        if (r.helpers > 0) signal(0);
        auto last_poll = std::chrono::steady_clock::now();
        const auto poll_due = [&] {
            if (poll == nullptr) return;
            const auto now = std::chrono::steady_clock::now();
            if (now - last_poll < every) return;
            last_poll = now;
            (*poll)();
        };
        // A job or the polling that throws on this thread ends the taking of
        // jobs; the run still waits for the workers before it passes the
        // exception on (they use the run's record).
        std::exception_ptr failure;
        bool in_job = false;
        try {
            for (std::int32_t k = r.next.fetch_add(1, std::memory_order_relaxed); k < count;
                 k = r.next.fetch_add(1, std::memory_order_relaxed)) {
                in_job = true;
                job(k);
                in_job = false;
                finish_job(r);
                poll_due();
            }
        } catch (...) {
            failure = std::current_exception();
            // The jobs not taken count as done, and a job that threw.
            const std::int32_t taken = std::min(r.next.exchange(count), count);
            r.finished.fetch_add(count - taken + (in_job ? 1 : 0));
            poll = nullptr;
        }
        {
            std::unique_lock lock(mutex_);
            const auto over = [&] { return r.finished.load() == count && r.inside == 0; };
            while (!over()) {
                if (poll == nullptr) {
                    done_.wait(lock, over);
                    break;
                }
                if (done_.wait_for(lock, every, over)) break;
                lock.unlock();
                last_poll = std::chrono::steady_clock::now();
                (*poll)();
                lock.lock();
            }
            run_ = nullptr;  // no worker joins the run from here on
        }
        t_inside_run = false;
        if (failure) std::rethrow_exception(failure);
    }

    std::int32_t size() {
        const std::lock_guard lock(mutex_);
        return static_cast<std::int32_t>(workers_.size());
    }

private:
    // A worker's wake-up word: raised to wake it (wakes are counted, so
    // none is lost while the worker is busy, and several make one).
    struct Slot {
        std::atomic<std::uint32_t> wakes{0};
    };

    void signal(std::size_t index) {
        Slot& slot = slots_[index];
        slot.wakes.fetch_add(1, std::memory_order_release);
        slot.wakes.notify_one();
    }

    void finish_job(Run& r) {
        if (r.finished.fetch_add(1) + 1 == r.count) {
            const std::lock_guard lock(mutex_);
            done_.notify_all();
        }
    }

    void work(std::size_t index) {
        t_inside_run = true;
        Slot& slot = slots_[index];
        std::uint32_t seen = 0;
        for (;;) {
            slot.wakes.wait(seen, std::memory_order_acquire);
            seen = slot.wakes.load(std::memory_order_acquire);
            if (stop_.load()) return;
            Run* r = nullptr;
            {
                const std::lock_guard lock(mutex_);
                r = run_;
                // The run may be over already, or not want this worker.
                if (r == nullptr || index >= static_cast<std::size_t>(r->helpers)) continue;
                ++r->inside;
            }
            for (const std::size_t next : {2 * index + 1, 2 * index + 2})
                if (next < static_cast<std::size_t>(r->helpers) &&
                    r->next.load(std::memory_order_relaxed) < r->count)
                    signal(next);
            for (std::int32_t k = r->next.fetch_add(1, std::memory_order_relaxed); k < r->count;
                 k = r->next.fetch_add(1, std::memory_order_relaxed)) {
                (*r->job)(k);
                finish_job(*r);
            }
            const std::lock_guard lock(mutex_);
            if (--r->inside == 0) done_.notify_all();
        }
    }

    std::mutex run_mutex_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::thread> workers_;
    std::array<Slot, kMaxWorkers> slots_{};
    Run* run_ = nullptr;
    std::atomic<bool> stop_{false};
};

WorkerPool& pool() {
    static WorkerPool p;
    return p;
}

void run_in_order(std::int32_t count, const std::function<void(std::int32_t)>& job) {
    for (std::int32_t k = 0; k < count; ++k) job(k);
}

}  // namespace

std::int32_t worker_all_cores() {
    static const std::int32_t cores = static_cast<std::int32_t>(std::max(1U, std::thread::hardware_concurrency()));
    return cores;
}

std::int32_t worker_thread_count(std::int32_t threads, std::int32_t count) {
    if (threads <= 0) threads = worker_all_cores();
    return std::max(1, std::min(threads, count));
}

void worker_run(std::int32_t count, std::int32_t threads, const std::function<void(std::int32_t)>& job) {
    if (count <= 0) return;
    threads = worker_thread_count(threads, count);
    if (threads == 1 || t_inside_run) {
        run_in_order(count, job);
        return;
    }
    pool().run(count, threads - 1, job, nullptr, std::chrono::milliseconds(0));
}

void worker_run_polled(std::int32_t count, std::int32_t threads, const std::function<void(std::int32_t)>& job,
                       const std::function<void()>& poll, std::chrono::milliseconds every) {
    if (count <= 0) return;
    threads = worker_thread_count(threads, count);
    if (t_inside_run) {
        run_in_order(count, job);
        return;
    }
    pool().run(count, threads - 1, job, &poll, every);
}

std::int32_t worker_pool_size() { return pool().size(); }

}  // namespace drav
