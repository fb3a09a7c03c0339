// polygon.cpp -- scan conversion of a closed polygon into an 8-bit mask:
// the inside (even-odd rule) and the outline are set to 255.
//
// An edge table holds every non-horizontal edge with the integer Bresenham
// state of its x; the active edge table, kept sorted by x, is walked in pairs
// on each scan line to give the spans. Spans are collected in batches of 200;
// writing a batch sets its pixels and prints one line per span to standard
// output ("filling span : (x, y) -> x2"), which callers use as a trace of
// the conversion. The outline is drawn last with the line walk of
// PyxDrawLine, so the set pixels always include the polygon's boundary.

#include "draw.h"

#include <cstdio>

using namespace pyx;

namespace {

// One non-horizontal edge. Arithmetic is 64-bit: with every vertex inside a
// 32-bit image the values fit, and the doubled error terms cannot overflow.
struct Edge
{
    std::int64_t yTop;  // scan line on which the edge begins
    std::int64_t yLast; // last scan line on which it is active: lower end's y - 1
    std::int64_t xPos;  // x on the current scan line
    std::int64_t err, step, stepAlt, errAlt, errStep;
};

struct Span
{
    std::int64_t x, y, width;
};

constexpr int kSpanBatch = 200;

struct Storage
{
    Edge *entries = nullptr; // the edge table, ordered by yTop, then xPos
    Edge **active = nullptr; // the active edge table, ordered by xPos
    ~Storage() { FreeStorage(); }
    void FreeStorage()
    {
        _freemem(entries);
        _freemem(active);
        entries = nullptr;
        active = nullptr;
    }
};

// Builds the edge table: every edge from the previous vertex to the current
// one, starting with the edge from the last vertex to the first; horizontal
// edges are skipped. Also finds the first and last scan line, taken from the
// previous vertex of each non-horizontal edge.
LONG CreateETandAET(const POINTL *pts, LONG count, Edge *entries, std::int64_t &yFirst,
                    std::int64_t &yEnd)
{
    LONG n = 0;
    yFirst = INT32_MAX;
    yEnd = -INT32_MAX;
    for (LONG k = 0; k < count; ++k) {
        const POINTL &prev = pts[k == 0 ? count - 1 : k - 1];
        const POINTL &cur = pts[k];
        if (prev.y == cur.y) continue;
        const POINTL &top = prev.y < cur.y ? prev : cur;
        const POINTL &bot = prev.y < cur.y ? cur : prev;
        Edge e{};
        const std::int64_t ey = std::int64_t{bot.y} - top.y;
        const std::int64_t ex = std::int64_t{bot.x} - top.x;
        e.yTop = top.y;
        e.yLast = std::int64_t{bot.y} - 1;
        e.xPos = top.x;
        e.step = ex / ey;
        if (ex < 0) {
            e.stepAlt = e.step - 1;
            e.errAlt = -2 * ex + 2 * ey * (e.step - 1);
            e.errStep = -2 * ex + 2 * ey * e.step;
            e.err = 2 * ey * e.step - 2 * ex - 2 * ey;
        } else {
            e.stepAlt = e.step + 1;
            e.errAlt = 2 * ex - 2 * ey * (e.step + 1);
            e.errStep = 2 * ex - 2 * ey * e.step;
            e.err = 2 * (ex % ey);
        }
        // InsertEdgeInET: keep the table ordered by scan line, then by x.
        LONG i = n++;
        while (i > 0 && (entries[i - 1].yTop > e.yTop ||
                         (entries[i - 1].yTop == e.yTop && entries[i - 1].xPos > e.xPos))) {
            entries[i] = entries[i - 1];
            --i;
        }
        entries[i] = e;
        yFirst = std::min<std::int64_t>(yFirst, prev.y);
        yEnd = std::max<std::int64_t>(yEnd, prev.y);
    }
    return n;
}

// Merges the edges that begin on this scan line into the active table.
void LoadAET(Edge **active, LONG &nActive, Edge *entries, LONG nEntries, LONG &next, std::int64_t y)
{
    while (next < nEntries && entries[next].yTop == y) {
        Edge *e = &entries[next++];
        LONG i = nActive++;
        while (i > 0 && active[i - 1]->xPos > e->xPos) {
            active[i] = active[i - 1];
            --i;
        }
        active[i] = e;
    }
}

// Re-sorts the active table by x after a scan line; answers whether anything moved.
bool InsertionSort(Edge **active, LONG nActive)
{
    bool moved = false;
    for (LONG k = 1; k < nActive; ++k) {
        Edge *e = active[k];
        LONG i = k;
        while (i > 0 && active[i - 1]->xPos > e->xPos) {
            active[i] = active[i - 1];
            --i;
            moved = true;
        }
        active[i] = e;
    }
    return moved;
}

inline void advance(Edge &e)
{
    const bool alt = e.stepAlt > 0 ? e.err > 0 : e.err >= 0;
    if (alt) {
        e.xPos += e.stepAlt;
        e.err += e.errAlt;
    } else {
        e.xPos += e.step;
        e.err += e.errStep;
    }
}

// "%4d" of 0 to 9999, the values image coordinates take.
struct Field4
{
    char text[10000][4];
    constexpr Field4() : text{}
    {
        for (int v = 0; v < 10000; ++v) {
            int u = v;
            for (int k = 3; k >= 0; --k) {
                text[v][k] = (k == 3 || u != 0) ? static_cast<char>('0' + u % 10) : ' ';
                u /= 10;
            }
        }
    }
};
constexpr Field4 kField4;
static_assert(kField4.text[0][3] == '0' && kField4.text[0][2] == ' ' &&
              kField4.text[105][1] == '1');

// Appends the text and then v as printf's "%4d" would write it: right-aligned
// in four places, wider when it needs more.
template <std::size_t N> char *put_field(char *out, const char (&text)[N], std::int64_t v)
{
    std::memcpy(out, text, N - 1);
    out += N - 1;
    if (v >= 0 && v < 10000) {
        std::memcpy(out, kField4.text[v], 4);
        return out + 4;
    }
    char digits[24];
    int n = 0;
    const bool negative = v < 0;
    std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative) digits[n++] = '-';
    for (int pad = n; pad < 4; ++pad) *out++ = ' ';
    while (n > 0) *out++ = digits[--n];
    return out;
}

// Sets the batch's pixels and prints one line per span, in collected order.
void write_spans(PYXIMAGE *img, const Span *spans, int n)
{
    char text[kSpanBatch * 96]; // a line is at most 16 + 2 + 5 + 3 * 20 + 1 bytes
    std::size_t len = 0;
    for (int k = 0; k < n; ++k) {
        const Span &s = spans[k];
        if (s.y >= 0 && s.y < img->cy && s.width >= 0) {
            const std::int64_t l = std::max<std::int64_t>(s.x, 0);
            const std::int64_t r = std::min<std::int64_t>(s.x + s.width, img->cx - 1);
            if (l <= r)
                std::memset(row(img, static_cast<LONG>(s.y)) + l, 255,
                            static_cast<std::size_t>(r - l + 1));
        }
        char *out = text + len;
        out = put_field(out, "filling span : (", s.x);
        out = put_field(out, ", ", s.y);
        out = put_field(out, ") -> ", s.x + s.width);
        *out++ = '\n';
        len = static_cast<std::size_t>(out - text);
    }
    std::fwrite(text, 1, len, stdout);
}

} // namespace

LONG PyxFillPolygon(HIMAGE hImage, LONG count, const POINTL *pPoints)
{
    if (count < 3) return 1;
    // The scan conversion writes rows by the vertices' y and the outline by
    // the line walk between them: an image of another depth or a vertex
    // outside the image would be written outside, so both are refused.
    if (!hImage || !pPoints) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    if (img->bitsperpixel != 8) return PYXERR_PARAM;
    for (LONG k = 0; k < count; ++k)
        if (pPoints[k].x < 0 || pPoints[k].y < 0 || pPoints[k].x >= img->cx ||
            pPoints[k].y >= img->cy)
            return PYXERR_RANGE;

    // Without memory nothing is drawn; the caller learns it (a plain 0 would
    // read as success).
    Storage st;
    st.entries = static_cast<Edge *>(_allocmem(sizeof(Edge) * static_cast<std::size_t>(count)));
    st.active = static_cast<Edge **>(_allocmem(sizeof(Edge *) * static_cast<std::size_t>(count)));
    if (!st.entries || !st.active) return PYXERR_NOMEM;

    std::int64_t yFirst = 0, yEnd = 0;
    const LONG nEntries = CreateETandAET(pPoints, count, st.entries, yFirst, yEnd);

    Span spans[kSpanBatch];
    int nSpans = 0;
    LONG nActive = 0, next = 0;
    for (std::int64_t y = yFirst; y <= yEnd; ++y) {
        LoadAET(st.active, nActive, st.entries, nEntries, next, y);
        LONG kept = 0;
        for (LONG k = 0; k + 1 < nActive; k += 2) {
            Edge *a = st.active[k], *b = st.active[k + 1];
            spans[nSpans++] = Span{a->xPos, y, b->xPos - a->xPos};
            if (nSpans == kSpanBatch) {
                write_spans(img, spans, nSpans);
                nSpans = 0;
            }
            for (Edge *e : {a, b}) {
                if (y == e->yLast) continue; // leaves the active table
                advance(*e);
                st.active[kept++] = e;
            }
        }
        // An edge without a partner (not possible for a closed polygon, whose
        // active edges pair up) is kept as it is.
        if (nActive % 2) st.active[kept++] = st.active[nActive - 1];
        nActive = kept;
        InsertionSort(st.active, nActive);
    }
    if (nSpans) write_spans(img, spans, nSpans);

    for (LONG k = 0; k < count; ++k) {
        const POINTL &a = pPoints[k], &b = pPoints[(k + 1) % count];
        walk_line(a.x, a.y, b.x, b.y, [&](LONG x, LONG y) { row(img, y)[x] = 255; });
    }
    return 0;
}
