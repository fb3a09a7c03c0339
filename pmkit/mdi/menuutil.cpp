// menuutil.cpp -- small helpers over the menu messages, shared by the window
// menu and the file history, and the search for the submenu of an item.

#include "mdi_internal.h"

#include <algorithm>
#include <vector>

namespace zev::mdi {

std::string window_text(HWND hwnd, LONG cchMax)
{
    std::vector<char> buf(static_cast<size_t>(cchMax) + 1, '\0');
    LONG n = WinQueryWindowText(hwnd, cchMax + 1, buf.data());
    return std::string(buf.data(), static_cast<size_t>(std::max<LONG>(n, 0)));
}

bool item_exists(HWND hwndMenu, USHORT id)
{
    MENUITEM mi{};
    return WinSendMsg(hwndMenu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi)) != 0;
}

std::string item_text(HWND hwndMenu, USHORT id)
{
    auto len = LONGFROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMTEXTLENGTH, MPFROMSHORT(id), MPVOID));
    // A text longer than the message can carry is cut; menu texts never are.
    len = std::min<ULONG>(len, 0x7FFE);
    std::vector<char> buf(len + 1, '\0');
    WinSendMsg(hwndMenu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, len + 1), MPFROMP(buf.data()));
    return std::string(buf.data());
}

bool set_item_text(HWND hwndMenu, USHORT id, const std::string &text)
{
    return WinSendMsg(hwndMenu, MM_SETITEMTEXT, MPFROMSHORT(id), MPFROMP(text.c_str())) != 0;
}

SHORT item_position(HWND hwndMenu, USHORT id)
{
    return static_cast<SHORT>(
        SHORT1FROMMR(WinSendMsg(hwndMenu, MM_ITEMPOSITIONFROMID, MPFROM2SHORT(id, FALSE), MPVOID)));
}

void insert_text_item(HWND hwndMenu, SHORT position, USHORT id, const std::string &text,
                      USHORT attr)
{
    MENUITEM mi{position, MIS_TEXT, attr, id, NULLHANDLE, 0};
    WinSendMsg(hwndMenu, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(text.c_str()));
}

void delete_item(HWND hwndMenu, USHORT id)
{
    WinSendMsg(hwndMenu, MM_DELETEITEM, MPFROM2SHORT(id, FALSE), MPVOID);
}

void delete_at(HWND hwndMenu, SHORT position)
{
    // Items are deleted by id, and separators often share one: the items
    // with the same id before the position are taken out and put back, so
    // that the deletion hits the item at the position.
    const USHORT id =
        SHORT1FROMMR(WinSendMsg(hwndMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(position), MPVOID));
    struct Kept
    {
        MENUITEM item;
        std::string text;
    };
    std::vector<SHORT> positions;
    for (SHORT pos = 0; pos < position; ++pos)
        if (SHORT1FROMMR(WinSendMsg(hwndMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(pos), MPVOID)) ==
            id)
            positions.push_back(pos);
    std::vector<Kept> before;
    for (SHORT pos : positions) {
        // The first item with the id is always the next one to keep.
        before.push_back({});
        before.back().text = item_text(hwndMenu, id);
        WinSendMsg(hwndMenu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&before.back().item));
        before.back().item.iPosition = pos;
        WinSendMsg(hwndMenu, MM_REMOVEITEM, MPFROM2SHORT(id, FALSE), MPVOID);
    }
    delete_item(hwndMenu, id);
    for (Kept &k : before)
        WinSendMsg(hwndMenu, MM_INSERTITEM, MPFROMP(&k.item),
                   k.text.empty() ? MPVOID : MPFROMP(k.text.c_str()));
}

} // namespace zev::mdi

namespace {

using namespace zev::mdi;

// The menu below hwndMenu (at any depth) that directly holds the item.
HWND find_holder(HWND hwndMenu, USHORT idItem, int depth)
{
    if (depth > 16) return NULLHANDLE;
    const auto count =
        static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMCOUNT, MPVOID, MPVOID)));
    for (SHORT pos = 0; pos < count; ++pos) {
        const USHORT id =
            SHORT1FROMMR(WinSendMsg(hwndMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(pos), MPVOID));
        MENUITEM mi{};
        if (!WinSendMsg(hwndMenu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi)) ||
            !mi.hwndSubMenu)
            continue;
        if (item_exists(mi.hwndSubMenu, idItem)) return mi.hwndSubMenu;
        if (HWND deeper = find_holder(mi.hwndSubMenu, idItem, depth + 1)) return deeper;
    }
    return NULLHANDLE;
}

} // namespace

HWND MdiFindSubMenu(HWND hwndClient, USHORT idItem)
{
    HWND bar = WinWindowFromID(main_frame_of_client(hwndClient), FID_MENU);
    return bar ? find_holder(bar, idItem, 0) : NULLHANDLE;
}
