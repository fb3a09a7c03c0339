// help.cpp -- the help manager: help instances, their help tables and
// library files, associations with windows, and the help window.

#include "draw.h"
#include "eventlog.h"
#include "pm_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace zev::pm::detail;
namespace draw = zev::pm::draw;

namespace {

struct Panel
{
    std::string title;
    std::string text;
};

struct TableEntry
{
    USHORT idWindow;
    USHORT idSubtable;
    USHORT idExtPanel;
    const USHORT *memSubtable; // in-memory subtable, or null for a resource
};

struct HelpData
{
    std::map<USHORT, Panel> panels;
    std::string title;
    std::vector<TableEntry> table;
    HMODULE hmod = 0;
    HWND window = NULLHANDLE;
};

std::map<HWND, HelpData> g_help;
std::map<HWND, HWND> g_assoc; // application window -> help instance

// Reads a line-based help library. A line starting with ":panel" followed by a number and an
// optional title starts a panel. Lines starting with '#' are skipped anywhere. Other lines belong
// to the current panel, and lines before the first panel are ignored. The function returns false
// only when the file cannot be opened. A panel id that is declared again replaces the earlier
// panel.
bool load_library(const std::string &path, std::map<USHORT, Panel> &panels)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    Panel *cur = nullptr;
    while (std::getline(in, line)) {
        // Strip a trailing CR so that CRLF files parse the same as LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // rfind with position 0 is a prefix test.
        if (line.rfind(":panel", 0) == 0) {
            std::istringstream ls(line.substr(6));
            long id = -1;
            ls >> id;
            // An id outside 0..65535 clears the current panel, so the lines up to the next
            // ":panel" are dropped.
            if (id < 0 || id > 0xFFFF) {
                cur = nullptr;
                continue;
            }
            std::string title;
            std::getline(ls, title);
            // Leading spaces are trimmed from the title; for example ":panel 12  Drucken" gives
            // panel 12 with the title "Drucken".
            size_t a = title.find_first_not_of(' ');
            title = a == std::string::npos ? std::string() : title.substr(a);
            // operator[] creates the panel, or resets an existing one with the same id.
            cur = &panels[static_cast<USHORT>(id)];
            *cur = Panel{title, {}};
            continue;
        }
        if (!line.empty() && line[0] == '#') continue;
        if (!cur) continue;
        // A panel's lines flow into paragraphs that the help window breaks
        // at its own width; a blank line ends a paragraph, a line beginning
        // with "- " (a list item) starts a line of its own.
        if (line.empty()) {
            // A blank line appends "\n\n" only once: further blank lines find the text already
            // ending in '\n', and blank lines before any text add nothing.
            if (!cur->text.empty() && cur->text.back() != '\n') cur->text += "\n\n";
            continue;
        }
        // For example, the lines "Erste", "Zeile", "- Punkt" give "Erste Zeile\n- Punkt". After a
        // paragraph break the text ends in '\n', so no separator is added.
        if (!cur->text.empty() && cur->text.back() != '\n')
            cur->text += line.rfind("- ", 0) == 0 ? '\n' : ' ';
        cur->text += line;
    }
    // Remove the paragraph breaks left at the end of each panel.
    for (auto &[id, p] : panels) {
        while (!p.text.empty() && p.text.back() == '\n') p.text.pop_back();
    }
    return true;
}

// A pointer value whose high 16 of 32 bits are all ones carries a resource id in its low word; for
// example 0xFFFF0005 gives id 5. Any other value is a real pointer.
bool resource_form(const void *p, USHORT *id)
{
    auto v = reinterpret_cast<uintptr_t>(p);
    if (v > 0xFFFFFFFFu || (v & 0xFFFF0000u) != 0xFFFF0000u) return false;
    *id = static_cast<USHORT>(v & 0xFFFF);
    return true;
}

// Replaces the instance's table and module. A null table gives an empty table and success. The
// function fails only when a resource table is not found in the module.
bool load_table(HelpData &hd, PHELPTABLE pht, HMODULE hmod)
{
    hd.table.clear();
    hd.hmod = hmod;
    if (!pht) return true;
    USHORT id;
    if (resource_form(pht, &id)) {
        const zev::res::HelpTableResource *r = zev::res::find_help_table(hmod, id);
        if (!r) return false;
        for (const auto &e : r->entries) {
            // A zero window id ends the resource table.
            if (e.idWindow == 0) break;
            hd.table.push_back({e.idWindow, e.idSubtable, e.idExtPanel, nullptr});
        }
        return true;
    }
    // An in-memory table ends at the entry whose idAppWindow is 0. The subtable of each entry is
    // either a resource id (sid set, mem null) or a pointer to words (sid 0).
    for (const HELPTABLE *e = pht; e->idAppWindow != 0; ++e) {
        USHORT sid = 0;
        const USHORT *mem = nullptr;
        if (!resource_form(e->phstHelpSubTable, &sid))
            mem = static_cast<const USHORT *>(e->phstHelpSubTable);
        hd.table.push_back({e->idAppWindow, sid, e->idExtPanel, mem});
    }
    return true;
}

// Linear search; the first entry with the id wins, and null means the window is not in the table.
const TableEntry *table_entry(const HelpData &hd, USHORT idWindow)
{
    for (const TableEntry &e : hd.table)
        if (e.idWindow == idWindow) return &e;
    return nullptr;
}

// Returns 0 when the item has no panel. In memory, the first word is the number of words per entry
// (0 counts as 2), and then come entries of item id and panel id, ended by a zero item. For
// example, {2, 10, 100, 11, 101, 0} maps item 11 to panel 101.
USHORT subtable_panel(const HelpData &hd, const TableEntry &e, USHORT item)
{
    if (e.memSubtable) {
        USHORT words = e.memSubtable[0] ? e.memSubtable[0] : 2;
        for (const USHORT *p = e.memSubtable + 1; *p; p += words)
            if (p[0] == item) return p[1];
        return 0;
    }
    // A resource subtable is looked up on each call by its id in the module that was recorded with
    // the table.
    const zev::res::HelpSubtableResource *s = zev::res::find_help_subtable(hd.hmod, e.idSubtable);
    if (!s) return 0;
    for (const auto &x : s->entries) {
        if (x.idItem == 0) break;
        if (x.idItem == item) return x.idPanel;
    }
    return 0;
}

// Shows a title and text in the instance's help frame, creating the frame when none exists or the
// old one is gone. The frame is 400x320 and placed 20 pixels in from the screen's right and top
// edges. An unknown instance does nothing and records no event.
void show_text(HWND inst, const std::string &title, const std::string &text,
               const std::string &event)
{
    auto it = g_help.find(inst);
    if (it == g_help.end()) return;
    HelpData &hd = it->second;
    zev::record_event("HM_DISPLAY_HELP", event);
    if (!win(hd.window)) {
        FRAMECDATA fcd{10, FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER, 0, 0};
        LONG dcx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
             dcy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
        hd.window = WinCreateWindow(HWND_DESKTOP, WC_FRAME, hd.title.c_str(), 0, dcx - 420,
                                    dcy - 340, 400, 320, NULLHANDLE, HWND_TOP, 0, &fcd, nullptr);
        // The text area gets the id FID_CLIENT so that WinWindowFromID can find it below.
        WinCreateWindow(hd.window, "#HelpText", nullptr, WS_VISIBLE, 0, 0, 0, 0, hd.window,
                        HWND_BOTTOM, FID_CLIENT, nullptr, nullptr);
    }
    HWND client = WinWindowFromID(hd.window, FID_CLIENT);
    // The title is the first paragraph of the text area, separated from the text by a blank line.
    WinSetWindowText(client, (title + "\n\n" + text).c_str());
    // The frame is raised and shown on every call, including when it already exists.
    WinSetWindowPos(hd.window, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER);
}

// ---- "Hilfe für Tasten" ------------------------------------------------------

std::string key_name(const ACCEL &a)
{
    // Modifier prefixes always come in the order Ctrl, Alt, Shift; for example Ctrl+Shift with
    // virtual key F3 gives "Strg+Umschalt+F3". A non-virtual key is shown as its character in
    // upper case.
    std::string n;
    if (a.fs & AF_CONTROL) n += "Strg+";
    if (a.fs & AF_ALT) n += "Alt+";
    if (a.fs & AF_SHIFT) n += "Umschalt+";
    if (!(a.fs & AF_VIRTUALKEY)) {
        n += static_cast<char>(std::toupper(static_cast<unsigned char>(a.key)));
        return n;
    }
    // Relies on VK_F1 through VK_F12 being consecutive values.
    if (a.key >= VK_F1 && a.key <= VK_F12) return n + "F" + std::to_string(a.key - VK_F1 + 1);
    switch (a.key) {
    case VK_ESC:
        return n + "Esc";
    case VK_SPACE:
        return n + "Leertaste";
    case VK_ENTER:
    case VK_NEWLINE:
        return n + "Eingabe";
    case VK_TAB:
        return n + "Tab";
    default:
        return n + "Taste " + std::to_string(a.key);
    }
}

// What a command is called: its menu item's text (without mnemonic and key
// text) in the frame's menus, else the system's name for it.
std::string command_name(HWND frame, USHORT cmd)
{
    // The menu bar is searched before the system menu, and items with empty text are passed over.
    // For example, "~Öffnen\tStrg+O" becomes "Öffnen": the text after the tab is dropped and the
    // '~' marks are removed.
    for (ULONG fid : {FID_MENU, FID_SYSMENU}) {
        HWND m = WinWindowFromID(frame, fid);
        HWND cont;
        size_t idx;
        MenuItemData *it =
            (m && menu_find(m, cmd, true, &cont, &idx)) ? menu_item(cont, idx) : nullptr;
        if (!it || it->text.empty()) continue;
        std::string t = it->text.substr(0, it->text.find('\t'));
        t.erase(std::remove(t.begin(), t.end(), '~'), t.end());
        return t;
    }
    // Without a named menu item, fixed German names are used, and otherwise the number.
    switch (cmd) {
    case DID_CANCEL:
        return "Abbrechen";
    case SC_CLOSE:
        return "Schließen";
    case SC_RESTORE:
        return "Wiederherstellen";
    case SC_MOVE:
        return "Bewegen";
    case SC_SIZE:
        return "Größe ändern";
    case SC_MINIMIZE:
        return "Sinnbild";
    case SC_MAXIMIZE:
        return "Vollbild";
    case SC_NEXT:
        return "Nächstes Fenster";
    default:
        return "Befehl " + std::to_string(cmd);
    }
}

// The keys of the active window's accelerator table, each key once, with
// the command it gives (the window's own commands before the window keys);
// then the keys every window has.
std::string keys_text(HWND frame)
{
    std::string out;
    std::vector<std::string> seen;
    std::vector<ACCEL> keys = frame_accel_entries(frame);
    // The window's own commands first, the window keys (system commands) after.
    std::stable_partition(keys.begin(), keys.end(), [](const ACCEL &a) { return a.cmd < 0x8000; });
    // Each key name is listed once, with the command of its first entry after the partition.
    for (const ACCEL &a : keys) {
        std::string k = key_name(a);
        if (std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
        seen.push_back(k);
        out += k + ": " + command_name(frame, a.cmd) + "\n";
    }
    // The keys every window has, where the table did not name them already.
    static const std::pair<const char *, const char *> general[] = {
        {"F1", "Hilfe"},
        {"Alt+Leertaste", "Systemmenü"},
        {"Umschalt+Esc", "Systemmenü"},
        {"F10", "Menüleiste"},
        {"Alt+F4", "Schließen"},
        {"Tab", "nächstes Feld"},
        {"Alt+Abwärtspfeil", "Liste öffnen"},
    };
    // A blank line separates the two sections only when the table produced lines.
    if (!out.empty()) out += "\n";
    // General keys are skipped by comparing their names as strings, so only an identical key_name
    // result such as "Alt+F4" suppresses one.
    for (const auto &[k, what] : general)
        if (std::find(seen.begin(), seen.end(), k) == seen.end())
            out += std::string(k) + ": " + what + "\n";
    // Drop the final newline.
    if (!out.empty()) out.pop_back();
    return out;
}

// ---- index --------------------------------------------------------------------

// A title as the index sorts it: case and umlauts folded.
std::string index_key(const std::string &t)
{
    // Umlauts are matched by their byte length, so multi-byte encodings fold; every other byte is
    // lowercased. For example, "Übersicht" becomes "ubersicht".
    static const std::pair<const char *, const char *> fold[] = {
        {"Ä", "a"}, {"ä", "a"}, {"Ö", "o"}, {"ö", "o"}, {"Ü", "u"}, {"ü", "u"}, {"ß", "ss"}};
    std::string k;
    for (size_t i = 0; i < t.size();) {
        bool done = false;
        for (const auto &[from, to] : fold) {
            size_t n = std::strlen(from);
            if (t.compare(i, n, from) == 0) {
                k += to;
                i += n;
                done = true;
                break;
            }
        }
        if (!done) k += static_cast<char>(std::tolower(static_cast<unsigned char>(t[i++])));
    }
    return k;
}

// The panels' titles in alphabetical order, each once (several panels may
// share a title, as two messages share one text).
std::string index_text(const HelpData &hd)
{
    // The key is the folded title, then '\0', then the title itself. Titles that fold alike
    // therefore stay apart and sort together, while equal titles give equal keys and emplace keeps
    // only one.
    std::map<std::string, std::string> byKey;
    for (const auto &[id, p] : hd.panels)
        if (!p.title.empty()) byKey.emplace(index_key(p.title) + '\0' + p.title, p.title);
    std::string idx;
    std::string last;
    for (const auto &[k, title] : byKey) {
        if (title == last) continue;
        idx += title + "\n";
        last = title;
    }
    return idx;
}

// A panel missing from the library shows a placeholder text with its number, and the event records
// it as missing.
void show_panel(HWND inst, USHORT panel)
{
    auto it = g_help.find(inst);
    if (it == g_help.end()) return;
    auto p = it->second.panels.find(panel);
    if (p == it->second.panels.end()) {
        show_text(inst, "Hilfe",
                  "Zu diesem Thema gibt es keinen Hilfetext (" + std::to_string(panel) + ").",
                  "panel=" + std::to_string(panel) + " missing");
        return;
    }
    show_text(inst, p->second.title, p->second.text,
              "panel=" + std::to_string(panel) + " title=" + p->second.title);
}

} // namespace

// Handles are copied first because WinDestroyHelpInstance erases from g_help, which would break an
// iteration over the map.
void zev::pm::detail::reset_help()
{
    std::vector<HWND> inst;
    for (auto &[h, d] : g_help) inst.push_back(h);
    for (HWND h : inst) WinDestroyHelpInstance(h);
    g_help.clear();
    g_assoc.clear();
}

// Returns false when the window has no help instance or no table entry. Extended help skips the
// subtable and goes straight to the entry's extended panel, and a subtable result of 0 also falls
// back to it.
bool zev::pm::detail::help_for_window(HWND hwnd, bool extended)
{
    HWND inst = WinQueryHelpInstance(hwnd);
    auto it = g_help.find(inst);
    if (it == g_help.end()) return false;
    HelpData &hd = it->second;
    // The window the help is about: the nearest frame up the parents and
    // owners whose id the help table knows.
    HWND start = frame_of(hwnd) ? frame_of(hwnd) : hwnd;
    const TableEntry *entry = nullptr;
    HWND about = NULLHANDLE;
    // The walk takes the owner where there is one, otherwise the parent, and stops at the root.
    for (HWND h = start; h && !is_root(h);) {
        if ((entry = table_entry(hd, WinQueryWindowUShort(h, QWS_ID)))) {
            about = h;
            break;
        }
        HWND o = WinQueryWindow(h, QW_OWNER);
        h = o ? o : WinQueryWindow(h, QW_PARENT);
    }
    if (!entry) {
        zev::record_event("HM_DISPLAY_HELP",
                          "no help table entry for window " +
                              std::to_string(WinQueryWindowUShort(start, QWS_ID)));
        return false;
    }
    USHORT panel = 0;
    if (!extended) {
        HWND f = WinQueryFocus(HWND_DESKTOP);
        // The item is the focus window when the focus lies inside the window the help is about,
        // otherwise hwnd itself.
        USHORT item = (f && WinIsChild(f, about)) ? WinQueryWindowUShort(f, QWS_ID)
                                                  : WinQueryWindowUShort(hwnd, QWS_ID);
        panel = subtable_panel(hd, *entry, item);
    }
    if (!panel) panel = entry->idExtPanel;
    show_panel(inst, panel);
    return true;
}

// When the table knows the id, its extended panel is shown; otherwise the id itself is used as a
// panel number.
void zev::pm::detail::help_show_panel_for_id(HWND hwndOwner, USHORT idWindow)
{
    HWND inst = WinQueryHelpInstance(hwndOwner);
    auto it = g_help.find(inst);
    if (it == g_help.end()) return;
    const TableEntry *e = table_entry(it->second, idWindow);
    show_panel(inst, e ? e->idExtPanel : idWindow);
}

MRESULT zev::pm::detail::help_instance_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto it = g_help.find(hwnd);
    if (it == g_help.end()) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    HelpData &hd = it->second;
    switch (msg) {
    case HM_DISPLAY_HELP:
        // With HM_PANELNAME, mp1 is a title. The lowest-numbered panel whose title matches exactly
        // is shown, because the panels map is ordered by id.
        if (LONGFROMMP(mp2) == HM_PANELNAME && mp1) {
            std::string name = static_cast<const char *>(mp1);
            for (auto &[id, p] : hd.panels) {
                if (p.title == name) {
                    show_panel(hwnd, id);
                    return 0;
                }
            }
            show_text(hwnd, "Hilfe", "Zu diesem Thema gibt es keinen Hilfetext.",
                      "panel=" + name + " missing");
            return 0;
        }
        // Otherwise the low word of mp1 is a panel number.
        if (SHORT1FROMMP(mp1) == 0) {
            // No panel named: help on using help.
            if (hd.panels.count(0))
                show_panel(hwnd, 0);
            else
                show_text(hwnd, "Hilfe für Hilfefunktion",
                          "Die Hilfe zeigt zu jedem Fenster und jeder Einstellung einen Text.\n"
                          "F1 zeigt die Hilfe zum gewählten Feld, die Hilfe-Taste die zum Fenster.",
                          "panel=0 title=Hilfe für Hilfefunktion");
            return 0;
        }
        show_panel(hwnd, SHORT1FROMMP(mp1));
        return 0;
    case HM_EXT_HELP:
        // Extended help is given for the active window; with no active window nothing happens.
        if (HWND a = WinQueryActiveWindow(HWND_DESKTOP)) help_for_window(a, true);
        return 0;
    case HM_HELP_INDEX:
        show_text(hwnd, "Hilfeindex", index_text(hd), "index");
        return 0;
    case HM_KEYS_HELP:
        show_text(hwnd, "Hilfe für Tasten", keys_text(WinQueryActiveWindow(HWND_DESKTOP)), "keys");
        return 0;
    // The handle is cleared so that the next show_text creates a new frame.
    case HM_DISMISS_WINDOW:
        if (win(hd.window)) WinDestroyWindow(hd.window);
        hd.window = NULLHANDLE;
        return 0;
    case HM_SET_ACTIVE_WINDOW:
        return MRFROMLONG(TRUE);
    // The id in mp1 is put into resource form, so load_table always takes the resource branch
    // here; for example, id 7 becomes 0xFFFF0007. mp2 carries the module.
    case HM_LOAD_HELP_TABLE:
        return MRFROMLONG(load_table(hd,
                                     reinterpret_cast<PHELPTABLE>(
                                         static_cast<uintptr_t>(0xFFFF0000u | SHORT1FROMMP(mp1))),
                                     static_cast<HMODULE>(LONGFROMMP(mp2)))
                              ? TRUE
                              : FALSE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// The library is loaded first and the table second. On any failure ulReturnCode is set, NULLHANDLE
// is returned and nothing is registered. The instance's handle is an object window, and the title
// defaults to "Hilfe".
HWND WinCreateHelpInstance(HAB, PHELPINIT phinit)
{
    if (!phinit) return NULLHANDLE;
    phinit->ulReturnCode = 0;
    HelpData hd;
    if (!phinit->pszHelpLibraryName || !load_library(phinit->pszHelpLibraryName, hd.panels)) {
        phinit->ulReturnCode = HMERR_OPEN_LIB_FILE;
        return NULLHANDLE;
    }
    if (!load_table(hd, phinit->phtHelpTable, phinit->hmodHelpTableModule)) {
        phinit->ulReturnCode = HMERR_NO_HELP_TABLE;
        return NULLHANDLE;
    }
    hd.title = phinit->pszHelpWindowTitle ? phinit->pszHelpWindowTitle : "Hilfe";
    HWND h = WinCreateWindow(HWND_OBJECT, "#HelpInstance", nullptr, 0, 0, 0, 0, 0, NULLHANDLE,
                             HWND_BOTTOM, 0, nullptr, nullptr);
    if (!h) {
        phinit->ulReturnCode = HMERR_LOAD_DLL;
        return NULLHANDLE;
    }
    g_help[h] = std::move(hd);
    return h;
}

BOOL WinDestroyHelpInstance(HWND hwndHelpInstance)
{
    auto it = g_help.find(hwndHelpInstance);
    if (it == g_help.end()) return FALSE;
    // The frame handle is saved before the map entry that holds it is erased.
    HWND window = it->second.window;
    g_help.erase(it);
    // Every association to this instance is dropped, so WinQueryHelpInstance cannot return it.
    for (auto a = g_assoc.begin(); a != g_assoc.end();) {
        if (a->second == hwndHelpInstance)
            a = g_assoc.erase(a);
        else
            ++a;
    }
    if (win(window)) WinDestroyWindow(window);
    WinDestroyWindow(hwndHelpInstance);
    return TRUE;
}

// A null instance removes the window's association. Otherwise the instance must be registered and
// still a window, and it replaces any earlier association.
BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp)
{
    if (!win(hwndApp)) return FALSE;
    if (!hwndHelpInstance) {
        g_assoc.erase(hwndApp);
        return TRUE;
    }
    if (!g_help.count(hwndHelpInstance) || !win(hwndHelpInstance)) return FALSE;
    g_assoc[hwndApp] = hwndHelpInstance;
    return TRUE;
}

HWND WinQueryHelpInstance(HWND hwndApp)
{
    // Up the owner chain (the parent where a window has no owner).
    for (HWND h = hwndApp; h && !is_root(h);) {
        // A window in the chain that no longer exists ends the search with no instance. An
        // association to an instance that is gone is passed over, and the walk goes on upward.
        if (!win(h)) return NULLHANDLE;
        auto it = g_assoc.find(h);
        if (it != g_assoc.end() && win(it->second)) return it->second;
        HWND o = WinQueryWindow(h, QW_OWNER);
        h = o ? o : WinQueryWindow(h, QW_PARENT);
    }
    return NULLHANDLE;
}
