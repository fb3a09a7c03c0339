// texture.cpp -- effects that move or replace pixels by position: the water
// drop ripple, displacement by a gray map, and random diffusion.
//
// Displacement and diffusion write forward: each source pixel is placed once
// at its target, the last one written wins, and pixels no source reaches keep
// their value. Diffusion draws from the library's generator (PyxSrand), so a
// seed gives a repeatable result.

#include "window.h"

#include <cmath>

using namespace pyx;

namespace {


// Copies pixel sx of row s to pixel dx of row d.
inline void move_pixel(BYTE *d, LONG dx, const BYTE *s, LONG sx, LONG bpp)
{
    switch (bpp) {
    case 1:
        put_bit(d, dx, get_bit(s, sx));
        break;
    case 4:
        put_nibble(d, dx, get_nibble(s, sx));
        break;
    case 8:
        d[dx] = s[sx];
        break;
    case 24:
        std::memcpy(d + 3 * static_cast<std::size_t>(dx), s + 3 * static_cast<std::size_t>(sx), 3);
        break;
    default:
        break;
    }
}

} // namespace

// The copy is made first; when it cannot be made the code of the copy is
// returned with a null output (and the closing monitor call), since there is
// nothing to draw the ripples into.
LONG PyxFilterWaterDrop(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst)
{
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hSrc) return PYXERR_PARAM;
    // Rows are written as cx bytes; 1- and 4-bit rows are shorter, so those
    // images are refused rather than written past.
    if (image_of(hSrc)->bitsperpixel < 8) return PYXERR_TYPE;
    Progress progress(pMon);
    const LONG rc = PyxCopyImage(hSrc, phDst);
    if (rc != 0) return rc;
    PYXIMAGE *img = image_of(*phDst);
    const LONG cx0 = img->cx / 2, cy0 = img->cy / 2;
    for (LONG y = 0; y < img->cy; ++y) {
        BYTE *r = row(img, y);
        const double dy = y - cy0;
        for (LONG x = 0; x < img->cx; ++x) {
            if (x == cx0 && y == cy0) continue;
            const double dx = x - cx0;
            const double rad = std::sqrt(dx * dx + dy * dy);
            const double v = 128.0 + 1500.0 * std::sin(rad / 7.5) / rad;
            const std::int64_t t = static_cast<std::int64_t>(v); // toward zero
            r[x] = static_cast<BYTE>(t < 0 ? 0 : (t > 255 ? 255 : t));
        }
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy)))
            return PYXERR_CANCEL;
    }
    return 0;
}

// The source copy and a resampled map are made before any pixel moves; when
// either cannot be made, the image is left unchanged and that code returned
// (after the closing monitor call).
LONG PyxDisplaceImage(PRGMON *pMon, HIMAGE hImage, HIMAGE hMap, LONG dispX, LONG dispY,
                      LONG fStretch)
{
    if (!hImage || !hMap) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    if (image_of(hMap)->imagetype != PYX_IMAGETYPE_GRAY || image_of(hMap)->bitsperpixel != 8)
        return PYXERR_PARAM;
    std::size_t pix = 0;
    if (img->imagetype == PYX_IMAGETYPE_GRAY || img->imagetype == PYX_IMAGETYPE_TRUECOLOR) {
        // Gray pixels are moved as bytes and true-colour pixels as three;
        // other depths of those types would be moved past their rows.
        pix = img->imagetype == PYX_IMAGETYPE_GRAY ? 1 : 3;
        if (img->bitsperpixel != static_cast<LONG>(8 * pix)) return PYXERR_TYPE;
    }

    Progress progress(pMon);
    HIMAGE hResampled = nullptr;
    if (fStretch && (image_of(hMap)->cx != img->cx || image_of(hMap)->cy != img->cy)) {
        const LONG rc = PyxResampleImage(nullptr, hMap, &hResampled, img->cx, img->cy);
        if (rc != 0) return rc;
    }
    PYXIMAGE *map = image_of(hResampled ? hResampled : hMap);
    HIMAGE hCopy = nullptr;
    LONG rc = PyxCopyImage(hImage, &hCopy);
    if (rc != 0) {
        PyxDeleteImage(hResampled);
        return rc;
    }
    PYXIMAGE *src = image_of(hCopy);
    const std::int64_t sx = static_cast<std::int64_t>(dispX) * 128 / 100;
    const std::int64_t sy = static_cast<std::int64_t>(dispY) * 128 / 100;
    const LONG W = img->cx, H = img->cy;
    for (LONG i = 0; i < H && pix; ++i) {
        const BYTE *s = row(src, i);
        const BYTE *m = row(map, fStretch ? i : i % map->cy);
        for (LONG j = 0; j < W; ++j) {
            const std::int64_t v = m[fStretch ? j : j % map->cx];
            const std::int64_t tx = std::clamp<std::int64_t>(j - (128 - v) * sx / 128, 0, W - 1);
            const std::int64_t ty = std::clamp<std::int64_t>(i - sy * (v - 128) / 128, 0, H - 1);
            std::memcpy(row(img, static_cast<LONG>(ty)) + static_cast<std::size_t>(tx) * pix,
                        s + static_cast<std::size_t>(j) * pix, pix);
        }
        if (progress.step(static_cast<ULONG>(i + 1), static_cast<ULONG>(H))) {
            rc = PYXERR_CANCEL;
            break;
        }
    }
    if (!pix) // other image types: nothing moves, the rows are still reported
        for (LONG i = 0; i < H; ++i)
            if (progress.step(static_cast<ULONG>(i + 1), static_cast<ULONG>(H))) {
                rc = PYXERR_CANCEL;
                break;
            }
    PyxDeleteImage(hCopy);
    PyxDeleteImage(hResampled);
    return rc;
}

// When the ring of 2 * rangeY + 1 rows cannot be had, the image is left
// unchanged and PYXERR_NOMEM returned (after the closing monitor call).
LONG PyxDiffuseImage(PRGMON *pMon, HIMAGE hImage, LONG rangeX, LONG rangeY)
{
    if (!hImage) return PYXERR_PARAM;
    if (rangeX < 0 || rangeY < 0) return PYXERR_PARAM;
    Progress progress(pMon);
    PYXIMAGE *img = image_of(hImage);
    const LONG W = img->cx, H = img->cy, bpp = img->bitsperpixel;
    const LONG a = rangeX, b = rangeY;
    const std::size_t bpl = static_cast<std::size_t>(img->bytesperline);
    const std::size_t nbuf = 2 * static_cast<std::size_t>(b) + 1;
    Buffer<BYTE> block(nbuf * bpl);
    Buffer<BYTE *> ring(nbuf);
    if (!block || !ring) return PYXERR_NOMEM;
    for (std::size_t k = 0; k < nbuf; ++k) ring[k] = block.get() + k * bpl;
    // ring[k] stands for row i - b + k while row i is worked on.
    for (LONG r = 0; r <= b && r < H; ++r)
        std::memcpy(ring[static_cast<std::size_t>(b + r)], row(img, r), bpl);

    const std::int64_t twoA = 2 * static_cast<std::int64_t>(a),
                       twoB = 2 * static_cast<std::int64_t>(b);
    for (LONG i = 0; i < H; ++i) {
        const BYTE *s = row(img, i);
        for (LONG j = 0; j < W; ++j) {
            std::int64_t tx = j, ty = i;
            if (a != 0) tx = j + a - PyxRand() % twoA;
            if (b != 0) ty = i + b - PyxRand() % twoB;
            if (tx > 0 && tx < W && ty >= 0 && ty < H)
                move_pixel(ring[static_cast<std::size_t>(ty - i + b)], static_cast<LONG>(tx), s, j,
                           bpp);
        }
        if (i >= b) std::memcpy(row(img, i - b), ring[0], bpl);
        BYTE *freed = ring[0];
        for (std::size_t k = 0; k + 1 < nbuf; ++k) ring[k] = ring[k + 1];
        ring[nbuf - 1] = freed;
        if (static_cast<std::int64_t>(i) + b + 1 < H) std::memcpy(freed, row(img, i + b + 1), bpl);
        if (i + 1 == H) {
            // Rows H - b to H - 1 are still in the ring, row H - b at index
            // 0 now that the ring has moved past the last row.
            for (LONG r = std::max<LONG>(0, H - b); r < H; ++r)
                std::memcpy(row(img, r), ring[static_cast<std::size_t>(r - (H - b))], bpl);
        }
        if (progress.step(static_cast<ULONG>(i + 1), static_cast<ULONG>(H))) return PYXERR_CANCEL;
    }
    return 0;
}
