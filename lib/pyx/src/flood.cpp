// flood.cpp -- the seed fill: paint the 4-connected region around a point
// whose pixels match the seed pixel within a tolerance.
//
// The fill works run by run. Each image row the fill reaches gets a mark row
// (0 not in the region, 1 found, 2 painted); a heap stack of frames records
// which rows were left upward, so that their downward neighbours are searched
// when the fill comes back. Pixels are compared with the seed value only,
// never with their neighbours, so the region does not creep along gradients.

#include "draw.h"

#include <bit>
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

constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// First index in [i, end) whose byte differs from v, or end; eight at a time.
inline LONG first_not(const BYTE *p, LONG i, LONG end, BYTE v)
{
    const std::uint64_t pattern = kOnes * v;
    while (i + 8 <= end) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (const std::uint64_t diff = w ^ pattern)
            return i + static_cast<LONG>(std::countr_zero(diff) >> 3);
        i += 8;
    }
    while (i < end && p[i] == v) ++i;
    return i;
}

// First index in [i, end) whose byte equals v, or end; eight at a time (the
// lowest flagged byte of the zero-byte test is exact).
inline LONG first_eq(const BYTE *p, LONG i, LONG end, BYTE v)
{
    const std::uint64_t pattern = kOnes * v;
    while (i + 8 <= end) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        w ^= pattern;
        if (const std::uint64_t zero = (w - kOnes) & ~w & (kOnes << 7))
            return i + static_cast<LONG>(std::countr_zero(zero) >> 3);
        i += 8;
    }
    while (i < end && p[i] != v) ++i;
    return i;
}

// Sets a run of bytes; short runs (the common case in ragged regions) inline.
inline void fill_bytes(BYTE *p, LONG n, BYTE v)
{
    if (n < 16) {
        for (LONG k = 0; k < n; ++k) p[k] = v;
    } else {
        std::memset(p, v, static_cast<std::size_t>(n));
    }
}

// Per-pixel defaults of the run helpers; formats with byte pixels override them.
template <class Rule> struct RunDefaults
{
    // First column in [i, end) that does not match, or end.
    LONG match_end(const BYTE *r, LONG i, LONG end) const
    {
        const auto &rule = static_cast<const Rule &>(*this);
        while (i < end && rule.match(r, i)) ++i;
        return i;
    }
    void paint_run(BYTE *r, LONG i, LONG end) const
    {
        const auto &rule = static_cast<const Rule &>(*this);
        for (; i < end; ++i) rule.paint(r, i);
    }
};

// How a pixel is compared with the seed and painted, per pixel format.
struct Bits : RunDefaults<Bits>
{
    LONG seed;
    bool set;
    bool match(const BYTE *r, LONG x) const { return get_bit(r, x) == seed; }
    void paint(BYTE *r, LONG x) const { put_bit(r, x, set); }
};
struct Nibbles : RunDefaults<Nibbles>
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
    LONG match_end(const BYTE *r, LONG i, LONG end) const { return first_not(r, i, end, seed); }
    // Bit 0 of each byte: whether that pixel of the eight from x matches.
    std::uint64_t match_mask(const BYTE *r, LONG x) const
    {
        std::uint64_t w;
        std::memcpy(&w, r + x, 8);
        w ^= kOnes * seed;
        constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
        const std::uint64_t nonzero = ((w & low7) + low7) | w; // bit 7 set: byte non-zero
        return (~nonzero >> 7) & kOnes;
    }
    void paint_run(BYTE *r, LONG i, LONG end) const { fill_bytes(r + i, end - i, value); }
};
struct GrayBytes : RunDefaults<GrayBytes>
{
    LONG seed, tol;
    BYTE value;
    bool match(const BYTE *r, LONG x) const { return std::abs(r[x] - seed) <= tol; }
    void paint(BYTE *r, LONG x) const { r[x] = value; }
    void paint_run(BYTE *r, LONG i, LONG end) const { fill_bytes(r + i, end - i, value); }
};
struct Rgb : RunDefaults<Rgb>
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
// Answers the run's last column.
template <class Rule> LONG mark_run(const Rule &rule, const BYTE *r, MarkRow &m, LONG i, LONG cx)
{
    m.marks[i] = kFound;
    LONG l = i;
    while (l > 0 && m.marks[l - 1] == kFree && rule.match(r, l - 1)) m.marks[--l] = kFound;
    // Rightward: up to the first pixel that does not match, then up to the
    // first marked column before it.
    const LONG match_end = rule.match_end(r, i + 1, cx);
    const LONG end = first_not(m.marks, i + 1, match_end, kFree);
    fill_bytes(m.marks + i + 1, end - i - 1, kFound);
    const LONG rr = end - 1;
    note(m, l);
    note(m, rr);
    return rr;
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
    const BYTE *cm = cur.marks, *nm = m->marks;
    LONG i = cur.lo;
    while (i < hi) {
        // Candidates are marked in the current row and unmarked here; marks
        // are 0, 1 or 2, so bit 0 of (v | v >> 1) flags a non-zero byte.
        // Eight columns at a time skip the stretches already handled.
        if (i + 8 <= hi) {
            std::uint64_t a, b;
            std::memcpy(&a, cm + i, 8);
            std::memcpy(&b, nm + i, 8);
            std::uint64_t cand = ((a | a >> 1) & ~(b | b >> 1)) & kOnes;
            if constexpr (requires { rule.match_mask(r, i); }) cand &= rule.match_mask(r, i);
            bool ran = false;
            while (cand != 0) {
                const LONG j = i + static_cast<LONG>(std::countr_zero(cand) >> 3);
                if (rule.match(r, j)) {
                    // The whole run is marked now; the search goes on behind it.
                    i = mark_run(rule, r, *m, j, img->cx) + 1;
                    found = ran = true;
                    break;
                }
                cand &= cand - 1;
            }
            if (!ran) i += 8;
            continue;
        }
        if (cm[i] == kFree || nm[i] != kFree || !rule.match(r, i)) {
            ++i;
            continue;
        }
        i = mark_run(rule, r, *m, i, img->cx) + 1;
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
            for (LONG i = first_eq(cur.marks, cur.lo, cur.hi, kFound); i < cur.hi;
                 i = first_eq(cur.marks, i, cur.hi, kFound)) {
                const LONG end = first_not(cur.marks, i, cur.hi, kFound);
                rule.paint_run(r, i, end);
                fill_bytes(cur.marks + i, end - i, kPainted);
                i = end;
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
        return fill(Bits{{}, get_bit(r, x), value != 0}, img, x, y);
    case 4:
        return fill(Nibbles{{}, get_nibble(r, x), value}, img, x, y);
    case 8:
        if (img->imagetype == PYX_IMAGETYPE_GRAY)
            return fill(GrayBytes{{}, r[x], tolRed, static_cast<BYTE>(value)}, img, x, y);
        return fill(Bytes{r[x], static_cast<BYTE>(value)}, img, x, y);
    case 24: {
        if (!pColor) return PYXERR_PARAM;
        const BYTE *p = r + 3 * static_cast<std::size_t>(x);
        return fill(Rgb{{}, p[0], p[1], p[2], tolBlue, tolGreen, tolRed, *pColor}, img, x, y);
    }
    default:
        return 0;
    }
}
