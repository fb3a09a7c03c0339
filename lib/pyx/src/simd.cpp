// simd.cpp -- the level of the library's hand-written vector paths: what the
// processor has, what PYX_SIMD asks for, and the setter for tests and
// benchmarks (see simd.h).

#include "simd.h"

#include <algorithm>
#include <cstdlib>

namespace pyx {

namespace {

constexpr struct
{
    SimdLevel level;
    const char *name;
} kNames[] = {
    {SimdLevel::Plain, "plain"}, {SimdLevel::Sse2, "sse2"}, {SimdLevel::Ssse3, "ssse3"},
    {SimdLevel::Sse41, "sse41"}, {SimdLevel::Avx2, "avx2"},
};

SimdLevel detect() noexcept
{
#if PYX_X86_SIMD
    // The processor's features may be asked before the constructors that
    // normally fill them in have run (a static initialiser's first call).
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
    if (__builtin_cpu_supports("sse4.1")) return SimdLevel::Sse41;
    if (__builtin_cpu_supports("ssse3")) return SimdLevel::Ssse3;
    return SimdLevel::Sse2; // part of every x86-64 processor
#else
    return SimdLevel::Plain;
#endif
}

} // namespace

namespace detail {

std::atomic<int> simd_level_now{-1};

SimdLevel first_simd_level() noexcept
{
    SimdLevel level = simd_level_supported();
    if (const char *env = std::getenv("PYX_SIMD")) {
        SimdLevel wanted;
        if (parse_simd_level(env, wanted)) level = std::min(level, wanted);
    }
    // A setter that came first, or another thread's first question, wins.
    int expected = -1;
    simd_level_now.compare_exchange_strong(expected, static_cast<int>(level),
                                           std::memory_order_relaxed);
    return static_cast<SimdLevel>(simd_level_now.load(std::memory_order_relaxed));
}

} // namespace detail

SimdLevel simd_level_supported() noexcept
{
    static const SimdLevel best = detect();
    return best;
}

SimdLevel set_simd_level(SimdLevel level) noexcept
{
    const SimdLevel now = std::clamp(level, SimdLevel::Plain, simd_level_supported());
    detail::simd_level_now.store(static_cast<int>(now), std::memory_order_relaxed);
    return now;
}

const char *simd_level_name(SimdLevel level) noexcept
{
    for (const auto &n : kNames)
        if (n.level == level) return n.name;
    return "plain";
}

bool parse_simd_level(std::string_view name, SimdLevel &level) noexcept
{
    for (const auto &n : kNames)
        if (name == n.name) {
            level = n.level;
            return true;
        }
    return false;
}

} // namespace pyx
