// flood.cpp -- the seed fill: paint the 4-connected region around a point
// whose pixels match the seed pixel within a tolerance.
//
// The fill works run by run. Each image row the fill reaches gets a mark row
// (0 not in the region, 1 found, 2 painted); a heap stack of frames records
// which rows were left upward, so that their downward neighbours are searched
// when the fill comes back. Pixels are compared with the seed value only,
// never with their neighbours, so the region does not creep along gradients.

#include "draw.h"

#include <cstdlib>

using namespace pyx;

namespace {

enum : BYTE
{
    kFree = 0,
    kFound = 1,
    kPainted = 2
};

struct Frame
{
    LONG dir; // -1: left this row for the row above; +1: for the row below
    LONG y;
};

// How a pixel is compared with the seed and painted, per pixel format.
struct Bits
{
    LONG seed;
    bool set;
    bool match(const BYTE *r, LONG x) const { return get_bit(r, x) == seed; }
    void paint(BYTE *r, LONG x) const { put_bit(r, x, set); }
};
struct Nibbles
{
    LONG seed, value;
    bool match(const BYTE *r, LONG x) const { return get_nibble(r, x) == seed; }
    void paint(BYTE *r, LONG x) const { put_nibble(r, x, value); }
};
struct Bytes
{
    BYTE seed, value;
    bool match(const BYTE *r, LONG x) const { return r[x] == seed; }
    void paint(BYTE *r, LONG x) const { r[x] = value; }
};
struct GrayBytes
{
    LONG seed, tol;
    BYTE value;
    bool match(const BYTE *r, LONG x) const { return std::abs(r[x] - seed) <= tol; }
    void paint(BYTE *r, LONG x) const { r[x] = value; }
};
struct Rgb
{
    LONG blue, green, red, tol_blue, tol_green, tol_red;
    RGBCOLOR color;
    bool match(const BYTE *r, LONG x) const
    {
        const BYTE *p = r + 3 * static_cast<std::size_t>(x);
        return std::abs(p[2] - red) <= tol_red && std::abs(p[1] - green) <= tol_green &&
               std::abs(p[0] - blue) <= tol_blue;
    }
    void paint(BYTE *r, LONG x) const
    {
        BYTE *p = r + 3 * static_cast<std::size_t>(x);
        p[0] = color.blue;
        p[1] = color.green;
        p[2] = color.red;
    }
};

// The working state: mark rows made on first use, each with the range of
// columns that hold a mark (searches look only there), and the frame stack.
class FloodState
{
  public:
    explicit FloodState(const PYXIMAGE *img) : cx_(img->cx), cy_(img->cy) {}
    FloodState(const FloodState &) = delete;
    FloodState &operator=(const FloodState &) = delete;
    ~FloodState()
    {
        if (rows_)
            for (LONG y = 0; y < cy_; ++y) _freemem(rows_[y].marks);
        _freemem(rows_);
        _freemem(stack_);
    }

    bool init()
    {
        const auto n = static_cast<std::size_t>(cy_);
        rows_ = static_cast<MarkRow *>(_allocmem(sizeof(MarkRow) * n));
        if (!rows_) return false;
        for (std::size_t i = 0; i < n; ++i) rows_[i] = MarkRow{nullptr, 0, 0};
        return true;
    }

    struct MarkRow
    {
        BYTE *marks;
        LONG lo, hi; // marks lie in columns lo .. hi - 1 (lo >= hi: none)
    };

    // The mark row of row y, made (all 0) on first use; null without memory.
    MarkRow *marks(LONG y)
    {
        MarkRow &m = rows_[y];
        if (!m.marks) {
            m.marks = static_cast<BYTE *>(_allocmem(static_cast<std::size_t>(cx_)));
            if (!m.marks) return nullptr;
            std::memset(m.marks, kFree, static_cast<std::size_t>(cx_));
            m.lo = cx_;
            m.hi = 0;
        }
        return &m;
    }

    bool push(Frame f)
    {
        if (depth_ == capacity_) {
            const std::size_t cap = capacity_ ? capacity_ * 2 : 64;
            auto *grown = static_cast<Frame *>(_reallocmem(stack_, cap * sizeof(Frame)));
            if (!grown) return false;
            stack_ = grown;
            capacity_ = cap;
        }
        stack_[depth_++] = f;
        return true;
    }
    bool pop(Frame &f)
    {
        if (depth_ == 0) return false;
        f = stack_[--depth_];
        return true;
    }

  private:
    LONG cx_, cy_;
    MarkRow *rows_ = nullptr;
    Frame *stack_ = nullptr;
    std::size_t depth_ = 0, capacity_ = 0;
};

using MarkRow = FloodState::MarkRow;

inline void note(MarkRow &m, LONG x)
{
    if (x < m.lo) m.lo = x;
    if (x >= m.hi) m.hi = x + 1;
}

// Marks the run through column i of a row: i itself (already known to match),
// then leftward and rightward while pixels match and are unmarked.
template <class Rule> void mark_run(const Rule &rule, const BYTE *r, MarkRow &m, LONG i, LONG cx)
{
    m.marks[i] = kFound;
    LONG l = i;
    while (l > 0 && m.marks[l - 1] == kFree && rule.match(r, l - 1)) m.marks[--l] = kFound;
    LONG rr = i;
    while (rr + 1 < cx && m.marks[rr + 1] == kFree && rule.match(r, rr + 1)) m.marks[++rr] = kFound;
    note(m, l);
    note(m, rr);
}

// Searches row ny next to the current row: every column marked in the current
// row whose neighbour matches and is unmarked starts a run. Answers whether a
// run was found; false with `nomem` set when the mark row cannot be made.
template <class Rule>
bool search(const Rule &rule, PYXIMAGE *img, FloodState &st, const MarkRow &cur, LONG ny,
            bool &nomem)
{
    MarkRow *m = st.marks(ny);
    if (!m) {
        nomem = true;
        return false;
    }
    const BYTE *r = row(img, ny);
    bool found = false;
    const LONG hi = cur.hi; // runs found here widen m, never cur
    for (LONG i = cur.lo; i < hi; ++i) {
        if (cur.marks[i] == kFree || m->marks[i] != kFree || !rule.match(r, i)) continue;
        mark_run(rule, r, *m, i, img->cx);
        found = true;
    }
    return found;
}

template <class Rule> LONG fill(const Rule &rule, PYXIMAGE *img, LONG x, LONG y)
{
    FloodState st(img);
    if (!st.init()) return PYXERR_NOMEM;
    MarkRow *seed = st.marks(y);
    if (!seed) return PYXERR_NOMEM;
    {
        const BYTE *r = row(img, y);
        for (LONG i = x; i >= 0 && rule.match(r, i); --i) {
            seed->marks[i] = kFound;
            note(*seed, i);
        }
        for (LONG i = x + 1; i < img->cx && rule.match(r, i); ++i) {
            seed->marks[i] = kFound;
            note(*seed, i);
        }
    }

    // Out of memory the fill stops where it is: what is painted stays
    // painted, the rest of the region is left alone, and the caller learns
    // it through PYXERR_NOMEM.
    bool nomem = false;
    LONG cy = y;
    bool paint = true;
    for (;;) {
        MarkRow &cur = *st.marks(cy);
        if (paint) {
            BYTE *r = row(img, cy);
            for (LONG i = cur.lo; i < cur.hi; ++i)
                if (cur.marks[i] == kFound) {
                    rule.paint(r, i);
                    cur.marks[i] = kPainted;
                }
            if (cy > 0 && search(rule, img, st, cur, cy - 1, nomem)) {
                if (!st.push(Frame{-1, cy})) return PYXERR_NOMEM;
                --cy;
                continue;
            }
            if (nomem) return PYXERR_NOMEM;
        }
        if (cy + 1 < img->cy && search(rule, img, st, cur, cy + 1, nomem)) {
            if (!st.push(Frame{+1, cy})) return PYXERR_NOMEM;
            ++cy;
            paint = true;
            continue;
        }
        if (nomem) return PYXERR_NOMEM;

        // Back up: a row left upward still owes its downward search.
        Frame f{};
        bool resumed = false;
        while (st.pop(f)) {
            if (f.dir < 0) {
                cy = f.y;
                resumed = true;
                break;
            }
        }
        if (!resumed) return 0;
        paint = false;
    }
}

} // namespace

LONG PyxFloodFill(PRGMON *pMon, HIMAGE hImage, LONG x, LONG y, LONG tolRed, LONG tolGreen,
                  LONG tolBlue, LONG value, const RGBCOLOR *pColor)
{
    Progress progress(pMon); // no progress calls, only the closing one
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    // The seed decides the region; one outside the image has no pixel to
    // compare with and no row to start in.
    if (x < 0 || y < 0 || x >= img->cx || y >= img->cy) return PYXERR_RANGE;
    const BYTE *r = row(img, y);
    switch (img->bitsperpixel) {
    case 1:
        return fill(Bits{get_bit(r, x), value != 0}, img, x, y);
    case 4:
        return fill(Nibbles{get_nibble(r, x), value}, img, x, y);
    case 8:
        if (img->imagetype == PYX_IMAGETYPE_GRAY)
            return fill(GrayBytes{r[x], tolRed, static_cast<BYTE>(value)}, img, x, y);
        return fill(Bytes{r[x], static_cast<BYTE>(value)}, img, x, y);
    case 24: {
        if (!pColor) return PYXERR_PARAM;
        const BYTE *p = r + 3 * static_cast<std::size_t>(x);
        return fill(Rgb{p[0], p[1], p[2], tolBlue, tolGreen, tolRed, *pColor}, img, x, y);
    }
    default:
        return 0;
    }
}
