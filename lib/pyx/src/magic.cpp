// magic.cpp -- contour extraction: outlines of the objects of a mask image,
// reduced to closed polygons whose edges are digital straight lines.
//
// The scan runs from the last row up; each object pixel whose left neighbour
// is background and that no earlier trace reached starts a trace of the outer
// boundary as seen from it. A mark plane keeps a followed boundary from being
// traced again. The reduction makes a vertex wherever the traced points stop
// being the line walk of PyxDrawLine between the last vertex and the current
// point, so redrawing the polygon's edges gives back exactly the traced
// boundary pixels.

#include "draw.h"

#include <bit>

using namespace pyx;

namespace {

constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr LONG kMinSteps = 24;

struct Point
{
    LONG x, y;
};

// A growable array of traced points on the library heap.
class PointList
{
  public:
    PointList() = default;
    PointList(const PointList &) = delete;
    PointList &operator=(const PointList &) = delete;
    ~PointList() { _freemem(p_); }
    bool push(Point pt)
    {
        if (n_ == cap_) {
            const std::size_t cap = cap_ ? cap_ * 2 : 256;
            auto *grown = static_cast<Point *>(_reallocmem(p_, cap * sizeof(Point)));
            if (!grown) return false;
            p_ = grown;
            cap_ = cap;
        }
        p_[n_++] = pt;
        return true;
    }
    void clear() { n_ = 0; }
    std::size_t size() const { return n_; }
    const Point &operator[](std::size_t i) const { return p_[i]; }

  private:
    Point *p_ = nullptr;
    std::size_t n_ = 0, cap_ = 0;
};

class Tracer
{
  public:
    Tracer(const PYXIMAGE *img, BYTE *marks) : img_(img), marks_(marks) {}

    bool object(std::int64_t x, std::int64_t y) const
    {
        return x >= 0 && y >= 0 && x < img_->cx && y < img_->cy &&
               row(const_cast<PYXIMAGE *>(img_), static_cast<LONG>(y))[x] != 0;
    }
    BYTE &mark(LONG x, LONG y)
    {
        return marks_[static_cast<std::size_t>(y) * static_cast<std::size_t>(img_->cx) +
                      static_cast<std::size_t>(x)];
    }

    // Follows the outline from the start pixel into `pts` (start first, and
    // again last when the outline comes back to it). Answers the number of
    // steps, or -1 without memory.
    std::int64_t trace(LONG sx, LONG sy, PointList &pts)
    {
        pts.clear();
        if (!pts.push({sx, sy})) return -1;
        LONG x = sx, y = sy;
        int f = 6;
        std::int64_t steps = 0;
        // A trace that has not come back after visiting every (pixel, facing)
        // state once is caught in a cycle that misses the start; it ends
        // there rather than run forever.
        const std::int64_t limit = 8 * std::int64_t{img_->cx} * img_->cy + 8;
        for (;;) {
            const unsigned nb = neighbours(x, y);
            bool moved = false;
            for (int tries = 0; tries < 3 && !moved; ++tries) {
                for (int k = -1; k <= 1; ++k) {
                    const int d = (f + k) & 7;
                    if (!((nb >> d) & 1u)) continue;
                    x += kDx[d];
                    y += kDy[d];
                    if (!pts.push({x, y})) return -1;
                    mark(x, y) = 255;
                    ++steps;
                    if (k == -1) f = (f - 2) & 7;
                    moved = true;
                    break;
                }
                if (!moved) f = (f + 2) & 7;
            }
            if (moved ? (x == sx && y == sy) : (x == sx && y == sy && steps == 0)) return steps;
            if (steps > limit) return steps;
        }
    }

    // Bit d set: the neighbour in direction d is an object pixel.
    unsigned neighbours(LONG x, LONG y) const
    {
        unsigned nb = 0;
        if (x > 0 && y > 0 && x + 1 < img_->cx && y + 1 < img_->cy) {
            const BYTE *p = row(const_cast<PYXIMAGE *>(img_), y) + x;
            const std::ptrdiff_t bpl = img_->bytesperline;
            nb = (p[1] != 0) | (p[bpl + 1] != 0) << 1 | (p[bpl] != 0) << 2 |
                 (p[bpl - 1] != 0) << 3 | (p[-1] != 0) << 4 | (p[-bpl - 1] != 0) << 5 |
                 (p[-bpl] != 0) << 6 | (p[-bpl + 1] != 0) << 7;
            return nb;
        }
        for (int d = 0; d < 8; ++d)
            if (object(std::int64_t{x} + kDx[d], std::int64_t{y} + kDy[d])) nb |= 1u << d;
        return nb;
    }

  private:
    const PYXIMAGE *img_;
    BYTE *marks_;
};

static_assert(std::endian::native == std::endian::little);

// First column from x on whose byte is non-zero (zero), or cx; eight bytes at
// a time where the row allows. Rows are read as little-endian words.
LONG next_nonzero(const BYTE *r, LONG x, LONG cx)
{
    // Background is the common case: skip it 32 bytes at a time.
    while (x + 32 <= cx) {
        std::uint64_t w[4];
        std::memcpy(w, r + x, 32);
        if ((w[0] | w[1] | w[2] | w[3]) != 0) break;
        x += 32;
    }
    while (x + 8 <= cx) {
        std::uint64_t w;
        std::memcpy(&w, r + x, 8);
        if (w != 0) return x + (std::countr_zero(w) >> 3); // little-endian: first byte lowest
        x += 8;
    }
    while (x < cx && r[x] == 0) ++x;
    return x;
}
LONG next_zero(const BYTE *r, LONG x, LONG cx)
{
    constexpr std::uint64_t lo = 0x0101010101010101ull, hi = 0x8080808080808080ull;
    while (x + 8 <= cx) {
        std::uint64_t w;
        std::memcpy(&w, r + x, 8);
        // The lowest flagged byte is the first zero byte (borrows only
        // disturb the flags above it).
        const std::uint64_t zero = (w - lo) & ~w & hi;
        if (zero != 0) return x + (std::countr_zero(zero) >> 3);
        x += 8;
    }
    while (x < cx && r[x] != 0) ++x;
    return x;
}

// Whether pts[e .. i] is the line walk between its ends, taken from the end
// with the smaller major coordinate.
bool digital_line(const PointList &pts, std::size_t e, std::size_t i)
{
    const Point a = pts[e], b = pts[i];
    const std::int64_t dx = std::int64_t{b.x} - a.x, dy = std::int64_t{b.y} - a.y;
    const bool x_major = (dy < 0 ? -dy : dy) < (dx < 0 ? -dx : dx);
    const bool forward = x_major ? dx > 0 : dy > 0;
    std::size_t k = 0;
    return walk_line(a.x, a.y, b.x, b.y, [&](LONG x, LONG y) {
        const Point &p = pts[forward ? e + k : i - k];
        ++k;
        return p.x == x && p.y == y;
    });
}

void free_points(PYXCONTOURPT *p)
{
    while (p) {
        PYXCONTOURPT *next = p->next;
        _freemem(p);
        p = next;
    }
}

// Reduces the traced points to the contour's vertex list; false without memory.
bool reduce(const PointList &pts, PYXCONTOUR *rec)
{
    PYXCONTOURPT **tail = &rec->first;
    auto add = [&](const Point &p) {
        auto *v = static_cast<PYXCONTOURPT *>(_allocmem(sizeof(PYXCONTOURPT)));
        if (!v) return false;
        *v = PYXCONTOURPT{p.x, p.y, 0, nullptr};
        *tail = v;
        tail = &v->next;
        ++rec->points;
        return true;
    };
    const std::size_t n = pts.size();
    if (!add(pts[0])) return false;
    std::size_t e = 0, last = 0;
    for (std::size_t i = 1; i < n;) {
        if (e + 1 == i || digital_line(pts, e, i)) {
            ++i;
            continue;
        }
        if (!add(pts[i - 1])) return false;
        e = last = i - 1;
    }
    if (last != n - 1 && !add(pts[n - 1])) return false;
    return true;
}

} // namespace

LONG PyxExtractContours(HIMAGE hImage, PYXCONTOUR **ppList, LONG maxCount)
{
    if (!hImage || !ppList) return PYXERR_PARAM;
    const PYXIMAGE *img = image_of(hImage);
    // Rows are read as one byte a pixel. In 1- and 4-bit images narrower
    // rows would be read past their end (past the image in the last row), so
    // an image whose rows hold fewer than cx bytes is refused.
    if (img->bytesperline < img->cx) return PYXERR_PARAM;

    const std::size_t plane = static_cast<std::size_t>(img->cx) * static_cast<std::size_t>(img->cy);
    auto *marks = static_cast<BYTE *>(_allocmem(plane));
    if (!marks) return PYXERR_NOMEM;
    std::memset(marks, 0, plane);

    PYXCONTOUR *list = nullptr;
    PYXCONTOUR **tail = &list;
    PointList pts;
    Tracer tracer(img, marks);
    bool nomem = false;
    // A negative limit counts as none, like 0.
    const LONG limit = maxCount > 0 ? maxCount : 0;

    for (LONG y = img->cy - 1; y >= 0 && !nomem; --y) {
        const BYTE *r = row(const_cast<PYXIMAGE *>(img), y);
        bool stop = false;
        // Only the first pixel of each run of object pixels has a background
        // pixel (or the image edge) on its left, so only those can start.
        for (LONG x = next_nonzero(r, 0, img->cx); x < img->cx;
             x = next_nonzero(r, next_zero(r, x, img->cx), img->cx)) {
            if (tracer.mark(x, y) != 0) continue;
            const std::int64_t steps = tracer.trace(x, y, pts);
            if (steps < 0) {
                nomem = true;
                break;
            }
            if (steps >= kMinSteps) {
                auto *rec = static_cast<PYXCONTOUR *>(_allocmem(sizeof(PYXCONTOUR)));
                if (!rec) {
                    nomem = true;
                    break;
                }
                *rec = PYXCONTOUR{0, 0, nullptr, 0, nullptr};
                *tail = rec;
                tail = &rec->next;
                ++list->count;
                if (!reduce(pts, rec)) {
                    nomem = true;
                    break;
                }
                // The count changes only here, so the limit is checked here.
                if (limit != 0 && list->count >= limit) {
                    stop = true;
                    break;
                }
            }
        }
        if (stop) break;
    }
    _freemem(marks);

    // Out of memory the whole list is given back: a caller gets either every
    // contour the scan would keep or none, never a list cut off at random.
    if (nomem) {
        PyxDeleteContourList(list);
        *ppList = nullptr;
        return PYXERR_NOMEM;
    }
    *ppList = list;
    return 0;
}

LONG PyxDeleteContourList(PYXCONTOUR *pList)
{
    while (pList) {
        PYXCONTOUR *next = pList->next;
        free_points(pList->first);
        _freemem(pList);
        pList = next;
    }
    return 0;
}
