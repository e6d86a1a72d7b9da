#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <utility>

// Our figure and a peer's on the same input: each benchmark times its own runs
// (SetIterationTime), is run three times, and keeps its best run itself.
inline void runBenchmarkPair(const char *ours, void (*oursFunction)(benchmark::State &),
                             const char *peer, void (*peerFunction)(benchmark::State &))
{
    for (const auto &[name, function] : {std::pair{ours, oursFunction}, {peer, peerFunction}}) {
        benchmark::RegisterBenchmark(name, function)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(3)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
