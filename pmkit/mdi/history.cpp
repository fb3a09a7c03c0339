// history.cpp -- the list of recently used files: items idFirst, idFirst + 1,
// ... in one submenu, each "~n " and a file name with n = 1 for the newest,
// kept in the user profile as "name;name;...;" under the key "LastFiles".
//
// An application starts with a disabled placeholder item idFirst in the
// submenu; the first name added replaces it. When the last name is deleted
// the item idFirst stays as a disabled placeholder again, so that the
// history can always be found and grow.

#include "mdi_internal.h"

#include <pmprf.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using namespace zev::mdi;

// The file name behind an item's "~n " prefix. The prefix ends at the first
// blank, so "~10 " of a tenth item is taken off whole as well.
std::string name_of(const std::string &text)
{
    if (text.empty() || text[0] != '~') return text;
    const size_t blank = text.find(' ');
    return blank == std::string::npos ? std::string() : text.substr(blank + 1);
}

std::string numbered(int n, const std::string &name)
{
    return "~" + std::to_string(n) + " " + name;
}

bool disabled(HWND hwndMenu, USHORT id)
{
    return SHORT1FROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, FALSE),
                                   MPFROMSHORT(MIA_DISABLED))) != 0;
}

bool same_file(HWND hwndMenu, const std::string &a, PCSZ b)
{
    return WinCompareStrings(WinQueryAnchorBlock(hwndMenu), 0, 0, a.c_str(), b, 0) == WCS_EQ;
}

// The number of consecutive items from idFirst.
int history_length(HWND hwndMenu, USHORT idFirst)
{
    int n = 0;
    while (n < MDI_MAXITEMS && item_exists(hwndMenu, static_cast<USHORT>(idFirst + n))) ++n;
    return n;
}

} // namespace

USHORT MdiMenuAdd(HWND hwndClient, USHORT idFirst, PCSZ pszFile, USHORT usMaxFiles)
{
    HWND menu = MdiFindSubMenu(hwndClient, idFirst);
    if (!menu || !pszFile) return MDI_NOTFOUND;
    // The restore and the numbering cover ten items at most.
    const int most = std::clamp<int>(usMaxFiles, 1, MDI_MAXITEMS);

    SHORT placeholderAt = MIT_END;
    if (disabled(menu, idFirst)) {
        placeholderAt = item_position(menu, idFirst);
        delete_item(menu, idFirst);
    }
    // The item that takes the new name's place: the same name further down,
    // else the first missing one, else the last (whose name drops out).
    int pos = most - 1;
    for (int i = 0; i < most; ++i) {
        const auto id = static_cast<USHORT>(idFirst + i);
        if (!item_exists(menu, id)) {
            // New items follow the history's last one, which is the end of the
            // submenu when the history closes it.
            SHORT at = i == 0 ? placeholderAt : item_position(menu, static_cast<USHORT>(id - 1));
            if (i > 0 && at >= 0) ++at;
            insert_text_item(menu, at, id, "", 0);
            pos = i;
            break;
        }
        if (same_file(menu, name_of(item_text(menu, id)), pszFile)) {
            pos = i;
            break;
        }
    }
    for (int j = pos; j > 0; --j) {
        const std::string older = name_of(item_text(menu, static_cast<USHORT>(idFirst + j - 1)));
        set_item_text(menu, static_cast<USHORT>(idFirst + j), numbered(j + 1, older));
    }
    set_item_text(menu, idFirst, numbered(1, pszFile));
    return 0;
}

USHORT MdiMenuDel(HWND hwndClient, USHORT idFirst, PCSZ pszFile)
{
    HWND menu = MdiFindSubMenu(hwndClient, idFirst);
    if (!menu || !pszFile) return MDI_NOTFOUND;
    const int n = history_length(menu, idFirst);
    int found = -1;
    for (int i = 0; i < n && found < 0; ++i) {
        const auto id = static_cast<USHORT>(idFirst + i);
        if (!disabled(menu, id) && same_file(menu, name_of(item_text(menu, id)), pszFile))
            found = i;
    }
    if (found < 0) return MDI_NOTFOUND;
    for (int j = found; j + 1 < n; ++j) {
        const std::string later = name_of(item_text(menu, static_cast<USHORT>(idFirst + j + 1)));
        set_item_text(menu, static_cast<USHORT>(idFirst + j), numbered(j + 1, later));
    }
    if (n == 1) {
        // Deleting idFirst itself would leave no item to find the history by.
        set_item_text(menu, idFirst, MDI_EMPTYHISTORY_TEXT);
        WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(idFirst, FALSE),
                   MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    } else {
        delete_item(menu, static_cast<USHORT>(idFirst + n - 1));
    }
    return 0;
}

USHORT MdiMenuSave(HWND hwndClient, USHORT idFirst, PCSZ pszApp)
{
    HWND menu = MdiFindSubMenu(hwndClient, idFirst);
    if (!menu) return MDI_NOTFOUND;
    // Whole names only: once a name no longer fits the buffer (with its ';'
    // and the terminating zero), it and every older one are left out, so the
    // stored list is always a clean, newest-first part of the history.
    // A name holding ';' cannot be told apart from two names and is skipped.
    std::string list;
    const int n = history_length(menu, idFirst);
    for (int i = 0; i < n; ++i) {
        const auto id = static_cast<USHORT>(idFirst + i);
        if (disabled(menu, id)) continue;
        const std::string name = name_of(item_text(menu, id));
        if (name.empty() || name.find(';') != std::string::npos) continue;
        if (list.size() + name.size() + 1 > MDI_HISTORY_BUFFER - 1) break;
        list += name;
        list += ';';
    }
    PrfWriteProfileString(HINI_USERPROFILE, pszApp, MDI_HISTORY_KEY, list.c_str());
    return 0;
}

USHORT MdiMenuRestore(HWND hwndClient, USHORT idFirst, PCSZ pszApp)
{
    HWND menu = MdiFindSubMenu(hwndClient, idFirst);
    if (!menu) return MDI_NOTFOUND;
    std::array<char, MDI_HISTORY_BUFFER> buf{};
    PrfQueryProfileString(HINI_USERPROFILE, pszApp, MDI_HISTORY_KEY, "", buf.data(),
                          MDI_HISTORY_BUFFER);
    buf.back() = '\0';

    // Only ';'-terminated names count: a list cut at the buffer's end loses
    // its unfinished last name rather than keeping half of it.
    std::vector<std::string> names;
    const std::string stored(buf.data());
    for (size_t start = 0, end;
         names.size() < MDI_MAXITEMS && (end = stored.find(';', start)) != std::string::npos;
         start = end + 1) {
        if (end > start) names.push_back(stored.substr(start, end - start));
    }
    // With nothing stored the menu keeps what it has (its placeholder).
    if (names.empty()) return MDI_NOTFOUND;

    SHORT at = item_position(menu, idFirst);
    for (int i = 0; i < MDI_MAXITEMS; ++i) delete_item(menu, static_cast<USHORT>(idFirst + i));
    for (size_t i = 0; i < names.size(); ++i) {
        insert_text_item(menu, at, static_cast<USHORT>(idFirst + i),
                         numbered(static_cast<int>(i) + 1, names[i]), 0);
        if (at >= 0) ++at;
    }
    return 0;
}
