// Length of a blank-padded text: the most frequently called text routine.
#include "support/str.h"

#include <benchmark/benchmark.h>

#include <string>

static void BM_StrLenNonblank(benchmark::State& state) {
    std::string field(static_cast<std::size_t>(state.range(0)), ' ');
    field[0] = 'A';
    for (auto _ : state) {
        benchmark::DoNotOptimize(drav::STR_LEN_NONBLANK(field));
    }
}
BENCHMARK(BM_StrLenNonblank)->Arg(16)->Arg(80)->Arg(512);
