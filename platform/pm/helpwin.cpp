// helpwin.cpp -- the help window's text area: the panel's text broken into
// lines at the window's width (between words), and a scroll bar at the right
// edge when the lines are more than the window shows. The arrows of the bar,
// the track beside its thumb and the keys Up, Down, Page Up, Page Down, Home
// and End scroll.

#include "draw.h"
#include "pm_internal.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zev::pm::detail {

namespace {

constexpr LONG kMargin = 8;

struct HelpTextData : ControlData
{
    LONG top = 0; // first line shown
};

HelpTextData &data_of(Window &w)
{
    auto *d = dynamic_cast<HelpTextData *>(w.data.get());
    if (!d) {
        auto nd = std::make_unique<HelpTextData>();
        d = nd.get();
        w.data = std::move(nd);
    }
    return *d;
}

// The text's lines at a width: its own line breaks, and breaks between words
// where a line is wider. A word wider than the width on its own stays whole.
std::vector<std::string> wrap(HPS hps, const std::string &text, LONG width)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        std::string para =
            text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        std::string cur;
        size_t pos = 0;
        for (;;) {
            size_t sp = para.find(' ', pos);
            std::string word =
                para.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
            std::string joined = cur.empty() ? word : cur + " " + word;
            if (!cur.empty() && draw::text_width(hps, joined) > width) {
                out.push_back(cur);
                cur = word;
            } else {
                cur = joined;
            }
            if (sp == std::string::npos) break;
            pos = sp + 1;
        }
        out.push_back(cur);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

struct Layout
{
    std::vector<std::string> lines;
    LONG lineHeight = 16;
    LONG visible = 1;
    bool bar = false;
    RECTL barRect{};
};

// Lines at the full width first; when they do not all fit, again at the
// width left beside the scroll bar.
Layout layout(HWND hwnd, HPS hps, const Window &w)
{
    Layout l;
    draw::set_font(hps, "10.Helv");
    l.lineHeight = std::max<LONG>(draw::line_height(hps), 12);
    l.visible = std::max<LONG>((w.cy - 2 * 6) / l.lineHeight, 1);
    l.lines = wrap(hps, w.text, w.cx - 2 * kMargin);
    if (static_cast<LONG>(l.lines.size()) > l.visible) {
        l.bar = true;
        l.barRect = RECTL{w.cx - draw::kScrollBarWidth, 0, w.cx, w.cy};
        l.lines = wrap(hps, w.text, w.cx - 2 * kMargin - draw::kScrollBarWidth);
    }
    (void)hwnd;
    return l;
}

LONG max_top(const Layout &l)
{
    return std::max<LONG>(static_cast<LONG>(l.lines.size()) - l.visible, 0);
}

void paint(HWND hwnd)
{
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
    Window *w = win(hwnd);
    if (w) {
        Layout l = layout(hwnd, hps, *w);
        HelpTextData &d = data_of(*w);
        d.top = std::clamp<LONG>(d.top, 0, max_top(l));
        LONG right = l.bar ? l.barRect.xLeft : w->cx;
        draw::fill(hps, RECTL{0, 0, right, w->cy}, draw::Color::Window);
        LONG y = w->cy - 6;
        for (LONG i = d.top; i < static_cast<LONG>(l.lines.size()) && y - l.lineHeight >= 0; ++i) {
            draw::text(hps, RECTL{kMargin, y - l.lineHeight, right - kMargin, y},
                       l.lines[static_cast<size_t>(i)], draw::Color::WindowText, draw::VCenter);
            y -= l.lineHeight;
        }
        if (l.bar)
            draw::vscroll_bar(hps, l.barRect, d.top, l.visible, static_cast<LONG>(l.lines.size()));
    }
    WinEndPaint(hps);
}

void scroll(HWND hwnd, LONG by, bool absolute = false)
{
    Window *w = win(hwnd);
    if (!w) return;
    HPS hps = WinGetPS(hwnd);
    Layout l = layout(hwnd, hps, *w);
    WinReleasePS(hps);
    HelpTextData &d = data_of(*w);
    LONG top = std::clamp<LONG>(absolute ? by : d.top + by, 0, max_top(l));
    if (top == d.top) return;
    d.top = top;
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

MRESULT button_down(HWND hwnd, MPARAM mp1)
{
    Window *w = win(hwnd);
    if (!w) return 0;
    HPS hps = WinGetPS(hwnd);
    Layout l = layout(hwnd, hps, *w);
    WinReleasePS(hps);
    LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1)), y = static_cast<SHORT>(SHORT2FROMMP(mp1));
    if (!l.bar || x < l.barRect.xLeft) return MRFROMLONG(TRUE);
    HelpTextData &d = data_of(*w);
    int part =
        draw::vscroll_part(l.barRect, y, d.top, l.visible, static_cast<LONG>(l.lines.size()));
    scroll(hwnd, part == -1   ? -1
                 : part == 1  ? 1
                 : part == -2 ? -l.visible
                 : part == 2  ? l.visible
                              : 0);
    return MRFROMLONG(TRUE);
}

MRESULT key(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    USHORT fs = SHORT1FROMMP(mp1), vk = SHORT2FROMMP(mp2);
    if ((fs & KC_KEYUP) || !(fs & KC_VIRTUALKEY)) return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
    switch (vk) {
    case VK_UP:
        scroll(hwnd, -1);
        return MRFROMLONG(TRUE);
    case VK_DOWN:
        scroll(hwnd, 1);
        return MRFROMLONG(TRUE);
    case VK_PAGEUP:
        scroll(hwnd, -10);
        return MRFROMLONG(TRUE);
    case VK_PAGEDOWN:
        scroll(hwnd, 10);
        return MRFROMLONG(TRUE);
    case VK_HOME:
        scroll(hwnd, 0, true);
        return MRFROMLONG(TRUE);
    case VK_END:
        scroll(hwnd, 1 << 20, true);
        return MRFROMLONG(TRUE);
    default:
        return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
    }
}

} // namespace

MRESULT help_text_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case WM_SETWINDOWPARAMS: {
        // A new panel starts at its top.
        if (Window *w = win(hwnd)) data_of(*w).top = 0;
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_BUTTON1DOWN:
        return button_down(hwnd, mp1);
    case WM_CHAR:
        return key(hwnd, mp1, mp2);
    case WM_SIZE:
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace zev::pm::detail
