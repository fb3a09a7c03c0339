// simd.h -- the one switch for the library's hand-written vector paths.
//
// Every fast path asks simd_level() and takes the widest body the level
// allows; the plain loop stays beside it and gives the same bytes. Results
// are bit-exact at every level, and the test suite runs the golden
// checksums once per level the machine has to hold that. Plain means no
// hand-written vector code: the compiler may still vectorise the plain loops
// for the baseline instruction set (SSE2 on x86-64).
//
// The level starts at the best the processor has. The environment variable
// PYX_SIMD (plain, sse2, ssse3, sse41 or avx2), read once at the first
// question, lowers it; a level above the processor's is clamped to it, and
// an unknown word leaves the best. Tests and benchmarks set it per process
// through that variable, or at run time through set_simd_level.
//
// The switch is internal: the installed library exports the public C API
// only, and this header is not installed. The test programs link the static
// library and include it from the source folder.
//
// Cost and threads: the level is one relaxed atomic, so asking is a load and
// a compare. Fast paths ask once per operation call or once per row, never
// per pixel. A change made while another thread is inside an operation may
// take effect in that operation from its next row on; every level gives the
// same bytes, so that is harmless.
#pragma once

#include <atomic>
#include <string_view>

// Whether this build has the x86-64 vector bodies at all (other processors
// run the plain loops at every level).
#if defined(__x86_64__) && defined(__GNUC__)
#define PYX_X86_SIMD 1
#define PYX_TARGET_SSSE3 __attribute__((target("ssse3")))
#define PYX_TARGET_SSE41 __attribute__((target("sse4.1")))
#define PYX_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define PYX_X86_SIMD 0
#endif

// For the bodies written once and built both plainly and for a wider
// instruction set: the body is inlined into each wrapper, so each copy is
// vectorised for its own target.
#define PYX_SIMD_INLINE inline __attribute__((always_inline))

namespace pyx {

// Ordered: each level includes the ones below it.
enum class SimdLevel : int
{
    Plain,
    Sse2,
    Ssse3,
    Sse41,
    Avx2
};

namespace detail {
// -1 until the first question; then the level in effect.
extern std::atomic<int> simd_level_now;
SimdLevel first_simd_level() noexcept;
} // namespace detail

// The level in effect.
inline SimdLevel simd_level() noexcept
{
    const int v = detail::simd_level_now.load(std::memory_order_relaxed);
    return v >= 0 ? static_cast<SimdLevel>(v) : detail::first_simd_level();
}
inline bool simd_at_least(SimdLevel level) noexcept
{
    return simd_level() >= level;
}

// The best level the processor (and its operating system) supports.
SimdLevel simd_level_supported() noexcept;

// Sets the level, clamped to the supported one; returns the level now in
// effect.
SimdLevel set_simd_level(SimdLevel level) noexcept;

// The names PYX_SIMD takes, and back. parse returns false for other words.
const char *simd_level_name(SimdLevel level) noexcept;
bool parse_simd_level(std::string_view name, SimdLevel &level) noexcept;

// Sets a level for a scope and puts the previous one back.
class ScopedSimdLevel
{
  public:
    explicit ScopedSimdLevel(SimdLevel level) : previous_(simd_level()), now_(set_simd_level(level))
    {
    }
    ~ScopedSimdLevel() { set_simd_level(previous_); }
    ScopedSimdLevel(const ScopedSimdLevel &) = delete;
    ScopedSimdLevel &operator=(const ScopedSimdLevel &) = delete;
    SimdLevel level() const { return now_; }

  private:
    SimdLevel previous_;
    SimdLevel now_;
};

} // namespace pyx
