// noise.cpp -- the library's pseudo-random generator and additive noise.
//
// The generator is the classic linear congruence with one 32-bit state for
// the whole process (1 at load), so a caller that seeds it with PyxSrand gets
// the same noise and the same diffusion every time. The state is an atomic
// only so that concurrent callers do not race; the sequence each sees is the
// one the congruence gives.

#include "image.h"

#include <atomic>

using namespace pyx;

namespace {

std::atomic<ULONG> g_state{1};

inline ULONG next_state(ULONG s)
{
    return s * 1103515245u + 12345u;
}

inline BYTE clamp_byte(LONG v)
{
    return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// noise(strength): the difference of two sums of two draws, scaled. The
// draws are taken in the order r1, r2, r3, r4. `state` is the caller's local
// copy of the generator state, written back once per row.
inline LONG noise(ULONG &state, LONG strength)
{
    LONG r[4];
    for (LONG &v : r) {
        state = next_state(state);
        v = static_cast<LONG>((state >> 16) & 0x7FFF);
    }
    const std::int64_t d = static_cast<std::int64_t>(r[2] + r[3] - r[0] - r[1]) * strength;
    return static_cast<LONG>(d >> 15);
}

} // namespace

void PyxSrand(ULONG seed)
{
    g_state.store(seed, std::memory_order_relaxed);
}

LONG PyxRand(void)
{
    ULONG s = g_state.load(std::memory_order_relaxed);
    ULONG n;
    do n = next_state(s);
    while (!g_state.compare_exchange_weak(s, n, std::memory_order_relaxed));
    return static_cast<LONG>((n >> 16) & 0x7FFF);
}

LONG PyxAddNoise(PRGMON *pMon, HIMAGE hImage, LONG strength)
{
    Progress progress(pMon);
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    const bool gray = img->imagetype == PYX_IMAGETYPE_GRAY && img->bitsperpixel == 8;
    const bool rgb = img->imagetype == PYX_IMAGETYPE_TRUECOLOR && img->bitsperpixel == 24;
    if (!gray && !rgb) return PYXERR_TYPE;

    const std::size_t w = static_cast<std::size_t>(img->cx);
    for (LONG y = 0; y < img->cy; ++y) {
        BYTE *r = row(img, y);
        ULONG state = g_state.load(std::memory_order_relaxed);
        if (gray) {
            for (std::size_t x = 0; x < w; ++x) r[x] = clamp_byte(r[x] + noise(state, strength));
        } else {
            // Red first, then green, then blue, each with its own draws.
            for (std::size_t x = 0; x < w; ++x) {
                BYTE *p = r + 3 * x;
                p[2] = clamp_byte(p[2] + noise(state, strength));
                p[1] = clamp_byte(p[1] + noise(state, strength));
                p[0] = clamp_byte(p[0] + noise(state, strength));
            }
        }
        g_state.store(state, std::memory_order_relaxed);
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy)))
            return PYXERR_CANCEL;
    }
    return 0;
}
