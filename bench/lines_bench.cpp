// lines_bench.cpp -- every scan-line routine's throughput in bytes of raw
// input per second, beside memcpy of the same bytes. A line of 1650 bytes
// (the longest a type-1 scanner delivers) is converted over and over into a
// row with room for the whole output.

#include <benchmark/benchmark.h>

#include "expand.h"

#include <cstring>
#include <vector>

namespace {

// Each iteration feeds this many input bytes, and the byte counts below use the same figure, so
// every rate is in raw-input bytes.
constexpr ULONG kLine = 1650;

// Pairs the name shown in the results with the routine it times; a mismatched string would
// mislabel that routine's figures.
struct Named {
    const char *name;
    LINEPROC proc;
};

const Named kRoutines[] = {
    {"copy_line", copy_line},
    {"expand_c8", expand_c8},
    {"expand_c8_300", expand_c8_300},
    {"expand_c8_400", expand_c8_400},
    {"expand_c8_500", expand_c8_500},
    {"expand_c8_600", expand_c8_600},
    {"expand_c8_700", expand_c8_700},
    {"expand_c8_800", expand_c8_800},
    {"expand_c6", expand_c6},
    {"expand_c4", expand_c4},
    {"expand_c4_300", expand_c4_300},
    {"expand_c4_400", expand_c4_400},
    {"expand_c4_500", expand_c4_500},
    {"expand_c4_600", expand_c4_600},
    {"expand_c4_700", expand_c4_700},
    {"expand_c4_800", expand_c4_800},
    {"expand_c1", expand_c1},
    {"expand_m8_500", expand_m8_500},
    {"expand_m8_600", expand_m8_600},
    {"expand_m8_700", expand_m8_700},
    {"expand_m8_800", expand_m8_800},
    {"expand_m6", expand_m6},
    {"expand_m4_500", expand_m4_500},
    {"expand_m4_600", expand_m4_600},
    {"expand_m4_700", expand_m4_700},
    {"expand_m4_800", expand_m4_800},
    {"cg8400t_c8_100", cg8400t_c8_100},
    {"cg8400t_c8_200", cg8400t_c8_200},
    {"cg8400t_c8_300", cg8400t_c8_300},
    {"cg8400t_c8_400", cg8400t_c8_400},
    {"cg8400t_m8_100", cg8400t_m8_100},
    {"cg8400t_m8_200", cg8400t_m8_200},
    {"cg8400t_m8_300", cg8400t_m8_300},
    {"cg8400t_m8_400", cg8400t_m8_400},
    {"cg8400t_m1_100", cg8400t_m1_100},
    {"cg8400t_m1_200", cg8400t_m1_200},
    {"cg8400t_m1_300", cg8400t_m1_300},
    {"cg8400t_m1_400", cg8400t_m1_400},
};

void BM_Line(benchmark::State &state, LINEPROC proc)
{
    std::vector<BYTE> line(kLine);
    // Fills the line with varied bytes; for example, j = 7 gives 270, which is stored as 14.
    for (ULONG j = 0; j < kLine; ++j) line[j] = static_cast<BYTE>(j * 37 + 11);
    // 8 × 1650 = 13200 bytes, so a routine writing up to eight output bytes per input byte fits;
    // this size is passed as the routine's output limit.
    std::vector<BYTE> row(8 * kLine);
    for (auto _ : state) {
        // Keeping the return value and clobbering memory stops the compiler from dropping the call
        // or its writes to row.
        benchmark::DoNotOptimize(proc(row.data(), line.data(), kLine, static_cast<ULONG>(row.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLine);
}

void BM_Memcpy(benchmark::State &state)
{
    std::vector<BYTE> line(kLine, 1), row(kLine);
    for (auto _ : state) {
        std::memcpy(row.data(), line.data(), kLine);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLine);
}

// Runs during static initialisation, before the benchmark main lists benchmarks; each table entry
// registers BM_Line with its routine bound as the extra argument.
const bool registered = [] {
    benchmark::RegisterBenchmark("memcpy", BM_Memcpy);
    for (const auto &r : kRoutines) benchmark::RegisterBenchmark(r.name, BM_Line, r.proc);
    return true;
}();

} // namespace
