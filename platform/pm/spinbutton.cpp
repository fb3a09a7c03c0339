// spinbutton.cpp -- the spin button: a numeric field with limits, a text limit,
// arrows, typing, and the value query that may leave the field as typed.

#include "controls.h"
#include "draw.h"
#include "pm_internal.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace zev::pm::detail {

namespace {

// value is the last accepted number, while the window text is what the field shows, which typing
// can leave out of range or not numeric. While replaceOnType is set, the next typed character
// replaces the whole field instead of being appended.
struct SpinData : ControlData
{
    LONG lo = 0;
    LONG hi = 100;
    LONG value = 0;
    USHORT limit = 0; // 0: no limit
    bool replaceOnType = true;
};

// Returns null when the window is gone or its data is not a spin button's; callers then do
// nothing.
SpinData *spin_data(HWND hwnd)
{
    Window *w = win(hwnd);
    return w ? dynamic_cast<SpinData *>(w->data.get()) : nullptr;
}

LONG arrow_width(const Window &w)
{
    // The arrow width is two thirds of the height, kept between 8 and 16 pixels. For example, cy
    // 18 gives 12, and cy 30 gives 20, clamped to 16.
    return std::min<LONG>(std::max<LONG>(w.cy * 2 / 3, 8), 16);
}

void spin_set(HWND hwnd, LONG v, bool notifyOwner)
{
    SpinData *sd = spin_data(hwnd);
    Window *w = win(hwnd);
    if (!sd || !w) return;
    // The value is clamped to the limits, stored, and written back as decimal text. The owner
    // hears SPBN_CHANGE only when asked and only if the shown text changed, so setting the same
    // value twice notifies once.
    v = std::clamp(v, sd->lo, sd->hi);
    sd->value = v;
    std::string t = std::to_string(v);
    bool changed = w->text != t;
    w->text = t;
    WinInvalidateRect(hwnd, nullptr, FALSE);
    if (notifyOwner && changed) notify(hwnd, SPBN_CHANGE);
}

// The field's text as a number; false when it is none.
bool parse_field(const std::string &t, LONG *out)
{
    if (t.empty()) return false;
    char *end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    // The whole text must convert. "12a" fails, and so does a lone "-", because strtol leaves end
    // at its first character.
    if (!end || *end) return false;
    *out = static_cast<LONG>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
    return true;
}

void paint_spin(HWND hwnd)
{
    Window *w = win(hwnd);
    RECTL upd;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
    if (w) {
        font_of(hwnd, hps);
        LONG aw = arrow_width(*w);
        draw::Color fg = (w->style & WS_DISABLED) ? draw::Color::Disabled : draw::Color::WindowText;
        // The field takes the width left of the arrow column; the arrows split that column into an
        // upper and a lower half.
        RECTL field{0, 0, w->cx - aw, w->cy};
        draw::fill(hps, field, draw::Color::Window);
        draw::box3d(hps, field, true, false);
        // With the left flag or with no flag at all, the text is drawn left-aligned.
        ULONG just = (w->style & SPBS_JUSTRIGHT)  ? draw::Right
                     : (w->style & SPBS_JUSTLEFT) ? draw::Left
                                                  : draw::Left;
        draw::text(hps, RECTL{field.xLeft + 3, field.yBottom, field.xRight - 3, field.yTop},
                   w->text, fg, just | draw::VCenter);
        RECTL up{w->cx - aw, w->cy / 2, w->cx, w->cy}, down{w->cx - aw, 0, w->cx, w->cy / 2};
        draw::box3d(hps, up, false);
        draw::box3d(hps, down, false);
        LONG cx = w->cx - aw / 2;
        LONG uy = (up.yBottom + up.yTop) / 2, dy = (down.yBottom + down.yTop) / 2;
        // Each arrow is drawn as three rows, 7, 5 and 3 pixels wide. The up arrow narrows as y
        // rises and the down arrow as y falls.
        for (LONG i = 0; i < 3; ++i) {
            draw::line(hps, cx - 3 + i, uy - 1 + i, cx + 3 - i, uy - 1 + i, fg);
            draw::line(hps, cx - 3 + i, dy + 1 - i, cx + 3 - i, dy + 1 - i, fg);
        }
        if (WinQueryFocus(HWND_DESKTOP) == hwnd)
            draw::outline(
                hps, RECTL{field.xLeft + 2, field.yBottom + 2, field.xRight - 2, field.yTop - 2},
                draw::Color::Border);
    }
    WinEndPaint(hps);
}

void spin_by(HWND hwnd, LONG delta)
{
    SpinData *sd = spin_data(hwnd);
    Window *w = win(hwnd);
    if (!sd || !w) return;
    LONG cur;
    // Spinning starts from the parsed field text when it is a number, otherwise from the stored
    // value. It is clamped first, so a field typed past a limit spins from that limit. The sum is
    // done in 64 bits so a large delta cannot overflow. For example, 95 with limits 0..100 and
    // delta 10 gives 100.
    if (!parse_field(w->text, &cur)) cur = sd->value;
    cur = std::clamp(cur, sd->lo, sd->hi);
    // Arrows stop at the limits.
    LONG v =
        static_cast<LONG>(std::clamp<int64_t>(static_cast<int64_t>(cur) + delta, sd->lo, sd->hi));
    // spin_set's own notice is suppressed because SPBN_CHANGE follows unconditionally. The owner
    // gets the arrow, change and end-spin notices even when the value was already at a limit.
    spin_set(hwnd, v, false);
    notify(hwnd, delta > 0 ? SPBN_UPARROW : SPBN_DOWNARROW);
    notify(hwnd, SPBN_CHANGE);
    notify(hwnd, SPBN_ENDSPIN);
}

// ---- one helper per message ------------------------------------------------

MRESULT spin_create(HWND hwnd)
{
    // New data has limits 0..100 and value 0; the text "0" below matches it.
    auto sd = std::make_unique<SpinData>();
    Window *w = win(hwnd);
    w->data = std::move(sd);
    w->text.assign(1, '0'); // not = "0": GCC 12 warns falsely (-Wrestrict) at -O3
    return 0;
}

MRESULT spin_set_limits(HWND hwnd, SpinData &sd, MPARAM mp1, MPARAM mp2)
{
    // mp1 carries the upper limit and mp2 the lower. Reversed limits are swapped. The current
    // value is then re-applied without notice so that it is clamped, so value 50 with new limits
    // 10..20 becomes 20.
    auto hi = static_cast<LONG>(LONGFROMMP(mp1));
    auto lo = static_cast<LONG>(LONGFROMMP(mp2));
    if (lo > hi) std::swap(lo, hi);
    sd.lo = lo;
    sd.hi = hi;
    spin_set(hwnd, sd.value, false);
    return MRFROMLONG(TRUE);
}

// The value of the field within the limits. "Do not update" leaves the field
// as typed; the other forms write the value back.
MRESULT spin_query_value(HWND hwnd, const Window &w, const SpinData &sd, MPARAM mp1, MPARAM mp2)
{
    USHORT how = SHORT2FROMMP(mp2);
    LONG v;
    bool valid = parse_field(w.text, &v);
    if (!valid) v = sd.value;
    // The result is TRUE only for a number inside the limits. With limits 0..100 and text "-5",
    // mp1 receives 0 and the result is FALSE; SPBQ_UPDATEIFVALID then rewrites the field as "0".
    // Text that is not a number reports the stored value.
    bool inRange = valid && v >= sd.lo && v <= sd.hi;
    v = std::clamp(v, sd.lo, sd.hi);
    if (mp1) *static_cast<LONG *>(mp1) = v;
    if (how == SPBQ_ALWAYSUPDATE || (how == SPBQ_UPDATEIFVALID && valid)) spin_set(hwnd, v, false);
    return MRFROMLONG(inRange ? TRUE : FALSE);
}

MRESULT spin_set_focus(HWND hwnd, const Window &w, SpinData &sd, MPARAM mp2)
{
    // Gaining focus arms replace-on-type, so the first keystroke replaces the field. Losing focus
    // commits the text, or the stored value when the text is not a number, and notifies the owner
    // if the shown text changes. Both cases repaint the focus outline.
    if (SHORT1FROMMP(mp2)) {
        sd.replaceOnType = true;
    } else {
        LONG v;
        if (!parse_field(w.text, &v)) v = sd.value;
        spin_set(hwnd, v, true);
    }
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

MRESULT spin_button1down(HWND hwnd, MPARAM mp1)
{
    LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1)), y = static_cast<SHORT>(SHORT2FROMMP(mp1));
    // Focus is taken before the hit test, so a click on the field itself also focuses.
    WinSetFocus(HWND_DESKTOP, hwnd);
    Window *w = win(hwnd);
    if (!w) return 0;
    // A click in the arrow column spins by one, up in the upper half and down in the lower half.
    if (x >= w->cx - arrow_width(*w)) spin_by(hwnd, y >= w->cy / 2 ? 1 : -1);
    return MRFROMLONG(TRUE);
}

// Arrow keys spin; Backspace takes back the last character (or the whole
// field, when the next key would replace it).
bool spin_virtual_key(HWND hwnd, Window &w, SpinData &sd, USHORT vk)
{
    if (vk == VK_UP || vk == VK_DOWN) {
        spin_by(hwnd, vk == VK_UP ? 1 : -1);
        return true;
    }
    if (vk != VK_BACKSPACE) return false;
    // With replace armed, Backspace empties the whole field.
    if (sd.replaceOnType)
        w.text.clear();
    else if (!w.text.empty())
        w.text.pop_back();
    sd.replaceOnType = false;
    WinInvalidateRect(hwnd, nullptr, FALSE);
    notify(hwnd, SPBN_CHANGE);
    return true;
}

void spin_type(HWND hwnd, Window &w, SpinData &sd, USHORT ch)
{
    bool numeric = (w.style & SPBS_NUMERICONLY) != 0;
    // In numeric mode only digits are allowed, plus a minus sign when it would be the first
    // character. A refused key beeps and leaves both the text and the replace flag as they were.
    if (numeric && !std::isdigit(ch) && !(ch == '-' && (sd.replaceOnType || w.text.empty()))) {
        WinAlarm(HWND_DESKTOP, WA_WARNING);
        return;
    }
    std::string t = sd.replaceOnType ? std::string() : w.text;
    sd.replaceOnType = false;
    // The limit counts the text before the new character, so with limit 3 a fourth character
    // beeps. The replace flag is already cleared at that point.
    if (sd.limit && t.size() >= sd.limit) {
        WinAlarm(HWND_DESKTOP, WA_WARNING);
        return;
    }
    t.push_back(static_cast<char>(ch));
    // A typed number above the upper limit can only grow: it becomes the limit.
    LONG v;
    // For example, with limits 0..100, typing 1, 5, 0 shows "1", "15", then "100".
    if (numeric && parse_field(t, &v) && v > sd.hi) t = std::to_string(sd.hi);
    w.text = t;
    WinInvalidateRect(hwnd, nullptr, FALSE);
    notify(hwnd, SPBN_CHANGE);
}

MRESULT spin_char(HWND hwnd, Window &w, SpinData &sd, MPARAM mp1, MPARAM mp2)
{
    USHORT fs = SHORT1FROMMP(mp1);
    USHORT ch = SHORT1FROMMP(mp2), vk = SHORT2FROMMP(mp2);
    // Key releases are ignored.
    if (fs & KC_KEYUP) return 0;
    if ((fs & KC_VIRTUALKEY) && spin_virtual_key(hwnd, w, sd, vk)) return MRFROMLONG(TRUE);
    // Only printable ASCII without Ctrl or Alt is typed; every other key goes to the default
    // procedure.
    if ((fs & KC_CHAR) && !(fs & (KC_CTRL | KC_ALT)) && ch >= 0x20 && ch < 0x7F) {
        spin_type(hwnd, w, sd, ch);
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
}

} // namespace

MRESULT spin_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // WM_CREATE is handled before the data lookup because the data does not exist yet. Afterwards,
    // a window without spin data gets default handling for every message.
    if (msg == WM_CREATE) return spin_create(hwnd);
    SpinData *sd = spin_data(hwnd);
    Window *w = win(hwnd);
    if (!sd || !w) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_PAINT:
        paint_spin(hwnd);
        return 0;
    case SPBM_SETLIMITS:
        return spin_set_limits(hwnd, *sd, mp1, mp2);
    case SPBM_QUERYLIMITS:
        // mp1 receives the upper limit and mp2 the lower, the same order that SPBM_SETLIMITS
        // takes.
        if (mp1) *static_cast<LONG *>(mp1) = sd->hi;
        if (mp2) *static_cast<LONG *>(mp2) = sd->lo;
        return MRFROMLONG(TRUE);
    case SPBM_SETTEXTLIMIT:
        sd->limit = SHORT1FROMMP(mp1);
        // Lowering the limit truncates the current text.
        if (sd->limit && w->text.size() > sd->limit) w->text.resize(sd->limit);
        return MRFROMLONG(TRUE);
    case SPBM_SETCURRENTVALUE:
        spin_set(hwnd, static_cast<LONG>(LONGFROMMP(mp1)), true);
        return MRFROMLONG(TRUE);
    case SPBM_SPINUP:
        // The step from mp1 is at least 1, so 0 or a negative count still moves one step.
        spin_by(hwnd, std::max<LONG>(static_cast<LONG>(LONGFROMMP(mp1)), 1));
        return MRFROMLONG(TRUE);
    case SPBM_SPINDOWN:
        spin_by(hwnd, -std::max<LONG>(static_cast<LONG>(LONGFROMMP(mp1)), 1));
        return MRFROMLONG(TRUE);
    case SPBM_QUERYVALUE:
        return spin_query_value(hwnd, *w, *sd, mp1, mp2);
    case WM_SETFOCUS:
        return spin_set_focus(hwnd, *w, *sd, mp2);
    case WM_BUTTON1DOWN:
        if (w->style & WS_DISABLED) return 0;
        return spin_button1down(hwnd, mp1);
    case WM_CHAR:
        return spin_char(hwnd, *w, *sd, mp1, mp2);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Gives a point centred in the chosen arrow, at three quarters or one quarter of the height, which
// spin_button1down classifies as that arrow. With cy 20, up is y 15 (at least 10) and down is y 5.
bool spin_arrow_point(HWND spin, bool up, POINTL *pt)
{
    Window *w = win(spin);
    if (!w || !spin_data(spin)) return false;
    pt->x = w->cx - arrow_width(*w) / 2;
    pt->y = up ? w->cy * 3 / 4 : w->cy / 4;
    return true;
}

} // namespace zev::pm::detail
