// msgbox.cpp -- message boxes: drawn on the desktop, answered at once by a
// policy (by default the box's default button), and written to a transcript
// that tests and the host read.

#include "draw.h"
#include "pm_internal.h"

#include <algorithm>
#include <cstring>

using namespace zev::pm::detail;
namespace draw = zev::pm::draw;

namespace {

// The id is both the button's window id and the value the box can return as its answer.
struct ButtonSpec
{
    ULONG id;
    const char *text;
};

// The low four style bits pick the button set, and any value not listed falls back to a single OK
// button. MB_HELP appends its button last, so it never shifts the indexes the default-button flags
// refer to.
std::vector<ButtonSpec> buttons_for(ULONG style)
{
    std::vector<ButtonSpec> b;
    switch (style & 0x000F) {
    case MB_OKCANCEL:
        b = {{MBID_OK, "OK"}, {MBID_CANCEL, "Abbruch"}};
        break;
    case MB_RETRYCANCEL:
        b = {{MBID_RETRY, "~Wiederholen"}, {MBID_CANCEL, "Abbruch"}};
        break;
    case MB_ABORTRETRYIGNORE:
        b = {
            {MBID_ABORT, "~Abbrechen"}, {MBID_RETRY, "~Wiederholen"}, {MBID_IGNORE, "~Ignorieren"}};
        break;
    case MB_YESNO:
        b = {{MBID_YES, "~Ja"}, {MBID_NO, "~Nein"}};
        break;
    case MB_YESNOCANCEL:
        b = {{MBID_YES, "~Ja"}, {MBID_NO, "~Nein"}, {MBID_CANCEL, "Abbruch"}};
        break;
    case MB_CANCEL:
        b = {{MBID_CANCEL, "Abbruch"}};
        break;
    case MB_ENTER:
        b = {{MBID_ENTER, "~Eingabe"}};
        break;
    case MB_ENTERCANCEL:
        b = {{MBID_ENTER, "~Eingabe"}, {MBID_CANCEL, "Abbruch"}};
        break;
    default:
        b = {{MBID_OK, "OK"}};
        break;
    }
    if (style & MB_HELP) b.push_back({MBID_HELP, "Hilfe"});
    return b;
}

// Every newline ends a line, so "a\nb\n" gives "a", "b" and a trailing empty line, and an empty
// text still gives one empty line.
std::vector<std::string> split_lines(const std::string &t)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = t.find('\n', start);
        lines.push_back(t.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

// The widest line a box shows: longer lines break between words, as the old
// system's message boxes did, so a one-line message of a hundred characters
// makes a box of a few lines instead of one as wide as the screen. A word
// wider than this on its own stays whole on its line.
constexpr LONG kMaxTextWidth = 400;

// Words are joined greedily until the measured width would pass kMaxTextWidth. A break only
// happens when the current line already holds something, so an overwide word sits alone. Runs of
// spaces yield empty words that stay as extra spaces. The width function is a parameter so the
// same code serves font measuring and the per-character fallback.
template <class Width>
std::vector<std::string> wrap_lines(const std::vector<std::string> &in, Width width)
{
    std::vector<std::string> out;
    for (const std::string &line : in) {
        std::string cur;
        size_t pos = 0;
        // Using <= lets an empty line, or one ending in a space, still produce its final, possibly
        // empty, word, so no input line is dropped.
        while (pos <= line.size()) {
            size_t sp = line.find(' ', pos);
            std::string word =
                line.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
            std::string joined = cur.empty() ? word : cur + " " + word;
            if (!cur.empty() && width(joined) > kMaxTextWidth) {
                out.push_back(cur);
                cur = word;
            } else {
                cur = joined;
            }
            if (sp == std::string::npos) break;
            pos = sp + 1;
        }
        out.push_back(cur);
    }
    return out;
}

// Bits masked by 0x00F0 select the icon. The returned string becomes the icon static's text, and
// nullptr means no icon and no icon column in the layout.
const char *icon_text(ULONG style)
{
    switch (style & 0x00F0) {
    case MB_ICONQUESTION:
        return "?";
    case MB_ICONEXCLAMATION:
        return "!";
    case MB_ICONASTERISK:
        return "i";
    case MB_ICONHAND:
        return "X";
    default:
        return nullptr;
    }
}

// Builds, shows and paints the box; returns its frame.
HWND show_box(HWND hwndParent, HWND hwndOwner, const zev::pm::MessageBoxRecord &rec,
              const std::vector<ButtonSpec> &buttons, size_t defIndex)
{
    const char *font = "10.Helv";
    std::vector<std::string> lines = split_lines(rec.text);
    LONG lh = 16;
    LONG textW = 0;
    HPS hps = WinGetPS(HWND_DESKTOP);
    draw::set_font(hps, font);
    // Without a drawing backend, the line height stays 16 and widths count 7 pixels per character.
    if (draw::available()) lh = std::max<LONG>(draw::line_height(hps), 12);
    auto width = [&](const std::string &s) {
        return draw::available() ? draw::text_width(hps, s) : static_cast<LONG>(s.size()) * 7;
    };
    lines = wrap_lines(lines, width);
    for (const std::string &l : lines) textW = std::max(textW, width(l));
    // The caption's width plus 40 is one of the minimums the inner width must reach, alongside
    // text, buttons and a floor of 160.
    LONG titleW = width(rec.title) + 40;
    WinReleasePS(hps);

    const char *icon = icon_text(rec.style);
    LONG iconW = icon ? 32 + 12 : 0;
    LONG bw = 80, bh = 24, gap = 8;
    auto nb = static_cast<LONG>(buttons.size());
    // For three buttons this is 3*80 + 2*8 = 256. The button list is never empty, so nb - 1 never
    // goes negative.
    LONG buttonsW = nb * bw + (nb - 1) * gap;
    LONG innerW = std::max<LONG>({iconW + textW, buttonsW, titleW, 160});
    LONG b = WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
    LONG th = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    LONG textH = static_cast<LONG>(lines.size()) * lh;
    LONG bodyH = std::max<LONG>(textH, icon ? 32 : 0);
    // Width is the inner width plus a 16-pixel margin on each side plus the dialog border on each
    // side. Height stacks from the bottom: border, 12 below the buttons, button height, 16, body,
    // 16, title bar, border.
    LONG cx = innerW + 2 * 16 + 2 * b;
    LONG cy = 2 * b + th + 16 + bodyH + 16 + bh + 12;
    LONG dcx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
         dcy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    RECTL pr{0, 0, dcx, dcy};
    if (hwndParent != HWND_DESKTOP) WinQueryWindowRect(hwndParent, &pr);
    // The box is centred in the parent's rectangle, clamped at 0, so a box larger than its parent
    // sits at the bottom-left edge instead of going negative.
    LONG x = std::max<LONG>((pr.xRight - cx) / 2, 0), y = std::max<LONG>((pr.yTop - cy) / 2, 0);

    FRAMECDATA fcd{10, FCF_TITLEBAR | FCF_DLGBORDER | ((rec.style & MB_MOVEABLE) ? FCF_SYSMENU : 0),
                   0, 0};
    ULONG blobLen = static_cast<ULONG>(std::strlen(font) + 1);
    // The blob holds a four-byte count of what follows it, then the id PP_FONTNAMESIZE, then the
    // data length, then the NUL-terminated font name. So total is 8 plus the name's length.
    std::vector<BYTE> pp(12 + blobLen);
    ULONG total = 8 + blobLen, id = PP_FONTNAMESIZE;
    std::memcpy(pp.data(), &total, 4);
    std::memcpy(pp.data() + 4, &id, 4);
    std::memcpy(pp.data() + 8, &blobLen, 4);
    std::memcpy(pp.data() + 12, font, blobLen);
    HWND frame = WinCreateWindow(hwndParent, WC_FRAME, rec.title.c_str(), WS_CLIPCHILDREN, x, y, cx,
                                 cy, win(hwndOwner) ? hwndOwner : NULLHANDLE, HWND_TOP,
                                 rec.idWindow, &fcd, pp.data());
    if (!frame) return NULLHANDLE;
    // top is the upper edge of the first text line, below the title bar and a 16-pixel margin.
    // Icon and lines hang down from it, one line height each.
    LONG top = cy - b - th - 16;
    LONG left = b + 16;
    if (icon) {
        WinCreateWindow(frame, WC_STATIC, icon, WS_VISIBLE | SS_ICON, left, top - 32, 32, 32, frame,
                        HWND_BOTTOM, 0xFFFF, nullptr, nullptr);
    }
    LONG tx = left + iconW;
    for (size_t i = 0; i < lines.size(); ++i) {
        WinCreateWindow(frame, WC_STATIC, lines[i].c_str(), WS_VISIBLE | SS_TEXT | SS_DT_VCENTER,
                        tx, top - static_cast<LONG>(i + 1) * lh, std::max<LONG>(cx - tx - b - 8, 1),
                        lh, frame, HWND_BOTTOM, 0xFFFF, nullptr, nullptr);
    }
    // Buttons are centred horizontally and sit 12 pixels above the bottom border.
    LONG bx = (cx - buttonsW) / 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
        // Only the default index gets BS_DEFAULT. The help button also gets BS_HELP and does not
        // take focus from the pointer.
        ULONG st = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | (i == defIndex ? BS_DEFAULT : 0) |
                   (buttons[i].id == MBID_HELP ? BS_HELP | BS_NOPOINTERFOCUS : 0);
        WinCreateWindow(frame, WC_BUTTON, buttons[i].text, st,
                        bx + static_cast<LONG>(i) * (bw + gap), b + 12, bw, bh, frame, HWND_BOTTOM,
                        buttons[i].id, nullptr, nullptr);
    }
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
    paint_now(frame);
    return frame;
}

} // namespace

// The box does not wait for input. It is shown and painted, answered by the policy or by its
// default button, recorded in the transcript, and destroyed, and focus returns to its earlier
// window. An invalid parent gives MBID_ERROR, while an invalid owner is simply dropped.
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle)
{
    State &s = state();
    if (!any_win(hwndParent)) return MBID_ERROR;
    if (hwndOwner && !any_win(hwndOwner)) hwndOwner = NULLHANDLE;
    zev::pm::MessageBoxRecord rec;
    rec.title = pszCaption ? pszCaption : "Fehler";
    rec.text = pszText ? pszText : "";
    rec.style = flStyle;
    rec.idWindow = idWindow;
    rec.hwndOwner = hwndOwner;
    std::vector<ButtonSpec> buttons = buttons_for(flStyle);
    for (const ButtonSpec &b : buttons) rec.buttons.push_back(b.id);
    // DEFBUTTON3 is tested first. With MB_OK|MB_DEFBUTTON2 there is one button, so index 1 is out
    // of range and falls back to 0.
    size_t defIndex = (flStyle & MB_DEFBUTTON3) ? 2 : (flStyle & MB_DEFBUTTON2) ? 1 : 0;
    if (defIndex >= buttons.size() || buttons[defIndex].id == MBID_HELP) defIndex = 0;
    ULONG defAnswer = buttons[defIndex].id;

    HWND oldFocus = WinQueryFocus(HWND_DESKTOP);
    HWND box = show_box(hwndParent, hwndOwner, rec, buttons, defIndex);
    bool hasHelp = (flStyle & MB_HELP) != 0;
    ULONG answer = defAnswer;
    // A help answer in rounds 0 to 2 shows the help panel and asks again, with helpShown set for
    // the policy to see. In round 3 a help answer is refused and the default is used. An answer
    // that is not one of the box's buttons also becomes the default.
    for (int round = 0; round < 4; ++round) {
        zev::pm::MessageBoxPolicy policy = s.mbPolicy;
        ULONG a = policy ? policy(rec) : defAnswer;
        if (a == MBID_HELP && hasHelp && round < 3) {
            // The Help button shows the help panel for the box's window id; the box stays.
            rec.helpShown = true;
            help_show_panel_for_id(hwndOwner, static_cast<USHORT>(idWindow));
            continue;
        }
        answer = std::find(rec.buttons.begin(), rec.buttons.end(), a) != rec.buttons.end() &&
                         a != MBID_HELP
                     ? a
                     : defAnswer;
        break;
    }
    rec.answer = answer;
    // The record gets its answer before it is appended, and it is appended before the box is
    // destroyed.
    s.transcript.push_back(rec);
    if (box) WinDestroyWindow(box);
    // Focus is restored only if the earlier focus window still exists.
    if (WinIsWindow(1, oldFocus)) WinSetFocus(HWND_DESKTOP, oldFocus);
    return answer;
}

namespace zev::pm {

// The new policy replaces any earlier one. An empty policy makes every box take its default
// answer.
void set_message_box_policy(MessageBoxPolicy policy)
{
    state().mbPolicy = std::move(policy);
}
// Returns a copy, so later boxes do not change a transcript already fetched.
std::vector<MessageBoxRecord> message_box_transcript()
{
    return state().transcript;
}
void clear_message_box_transcript()
{
    state().transcript.clear();
}

} // namespace zev::pm
