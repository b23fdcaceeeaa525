// What the calling thread has done so far: its voluntary context switches
// (each time it went to sleep and woke again) and its CPU time.  The
// difference of two readings around a wait tells whether the thread slept
// through it or kept waking (or spinning).
#pragma once

#include <sys/resource.h>

namespace drav::test {

struct ThreadUse {
    long switches = 0;
    double cpu_ms = 0.0;

    static ThreadUse now() {
        rusage u{};
        ::getrusage(RUSAGE_THREAD, &u);
        const auto ms = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) * 1e-3;
        };
        return {u.ru_nvcsw, ms(u.ru_utime) + ms(u.ru_stime)};
    }
};

}  // namespace drav::test
