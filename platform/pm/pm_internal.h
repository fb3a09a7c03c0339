// pm_internal.h -- the window system's inner state, shared by its sources.
//
// Everything here runs on the one window thread, except posting messages,
// which other threads may do (the queue has its own lock). No function keeps
// a Window pointer across a call that can run a window procedure: procedures
// may destroy any window, so windows are found again by handle afterwards.
#pragma once

#include "pmhelp.h"
#include "pmres.h"
#include "pmsim.h"
#include "pmwin.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zev::pm::detail {

struct ClassRec
{
    std::string name;
    PFNWP proc = nullptr;
    ULONG style = 0;
    ULONG cbWords = 0;
};

// Per-class data of system controls (frames, menus, buttons, lists, ...).
struct ControlData
{
    virtual ~ControlData() = default;
};

struct Window
{
    HWND hwnd = NULLHANDLE;
    ClassRec *cls = nullptr;
    PFNWP proc = nullptr;
    HWND parent = NULLHANDLE;
    HWND owner = NULLHANDLE;
    std::vector<HWND> children; // front is the top of the z-order
    ULONG style = 0;
    USHORT id = 0;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    std::string text;
    std::vector<BYTE> words;
    // Pointers kept in the window words: one 4-byte slot each, as on the
    // 32-bit system, but held here because a pointer is wider than the slot.
    std::map<LONG, void *> ptrs;
    std::map<ULONG, std::vector<BYTE>> presParams;
    bool invalid = false;
    RECTL update{}; // window coordinates
    bool created = false;
    bool destroying = false;
    std::unique_ptr<ControlData> data;
};

struct Timer
{
    HWND hwnd;
    ULONG id;
    ULONG interval;
    uint64_t due;
    uint64_t seq;
};

struct State
{
    std::vector<std::unique_ptr<Window>> slots; // index = handle & 0xFFFFF
    std::vector<uint16_t> gens;
    std::deque<uint32_t> freeSlots;
    std::map<std::string, std::unique_ptr<ClassRec>> classes;

    std::thread::id windowThread;
    std::mutex queueLock;
    std::deque<QMSG> queue;

    std::vector<Timer> timers;
    uint64_t timerSeq = 0;
    bool virtualClock = false;
    uint64_t virtualNow = 0;

    HWND focus = NULLHANDLE;
    HWND active = NULLHANDLE;
    HWND capture = NULLHANDLE;
    HPOINTER pointer = 0;

    uint64_t activity = 0; // counts dispatched messages, for idle detection
    ModalDriver modalDriver;
    IdleDriver idleDriver;
    MessageBoxPolicy mbPolicy;
    std::vector<MessageBoxRecord> transcript;
};

State &state();

// ---- handles ----
Window *win(HWND hwnd);     // null for stale, null and special handles
Window *any_win(HWND hwnd); // the same, with the desktop and object windows
bool is_root(HWND hwnd);    // HWND_DESKTOP or HWND_OBJECT
HWND desktop();
std::string class_name_of(HWND hwnd);
bool has_class(HWND hwnd, PCSZ cls);

// ---- geometry ----
RECTL window_rect_desktop(HWND hwnd);         // the window's rectangle in desktop coordinates
bool is_showing(HWND hwnd);                   // visible itself and every ancestor
std::vector<RECTL> visible_region(HWND hwnd); // desktop coordinates
RECTL intersect(const RECTL &a, const RECTL &b);
bool empty(const RECTL &r);
bool contains(const RECTL &r, LONG x, LONG y);
HWND frame_of(HWND hwnd); // the nearest frame among hwnd and its ancestors

// ---- painting and messages ----
void paint_now(HWND hwnd);            // paints hwnd and its invalid children at once
void paint_all_pending();             // every pending paint, nothing else
bool dispatch_next(bool allowTimers); // one posted message, paint or due timer
void translate(QMSG &qmsg);           // accelerators for key messages
void set_active(HWND frame);
HWND focus_child_default(HWND frame);
MRESULT call_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void mark_next_from_queue();
bool current_message_sent();

// ---- system parts ----
void register_system_classes();
MRESULT frame_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT menu_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT titlebar_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT static_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT button_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT list_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT spin_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT entry_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT help_instance_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT help_text_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
std::vector<ACCEL> frame_accel_entries(HWND frame); // the frame's own table, empty without
void format_frame(HWND frame);
void create_frame_controls(HWND frame, const FRAMECDATA *fcd);
HWND create_system_menu(HWND frame);
HWND create_menu_from(HWND parent, HWND owner, USHORT id, const zev::res::Menu &menu);
bool menu_find(HWND menu, USHORT id, bool sub, HWND *containing, size_t *index);
struct MenuItemData
{
    USHORT style = 0, attr = 0, id = 0;
    HWND sub = NULLHANDLE;
    ULONG hItem = 0;
    std::string text;
};
MenuItemData *menu_item(HWND menu, size_t index);
// Keyboard menu mode of a frame: bar is its menu bar or system menu, item the
// index to select (-1: the first selectable), open opens that item's popup.
bool menu_mode_start(HWND frame, HWND bar, int item, bool open);
void menu_mode_end(bool notify);
bool menu_mode_active();
bool menu_mode_owns(HWND menu);
HWND menu_mode_frame();
bool menu_mode_key(QMSG &q); // true when the key belongs to the menu (q may become a command)
void reset_menu_mode();
void menu_mode_open_from(HWND menu, int index); // a click on an open menu's item with a submenu
HWND menu_owner_frame(HWND menu); // the frame (or window) that owns a menu and its submenus
size_t menu_count(HWND menu);
bool help_for_window(HWND hwnd, bool extended);
void help_show_panel_for_id(HWND hwndOwner, USHORT idWindow);
void reset_accels();
void reset_help();
bool dialog_is_dismissed(HWND hwnd);
HWND accel_frame_table_owner(HWND hwnd);
void mouse_event(ULONG msg, LONG dx, LONG dy); // desktop coordinates

bool list_item_point(HWND list, LONG index, POINTL *pt); // scrolls the entry into view
bool spin_arrow_point(HWND spin, bool up, POINTL *pt);

// ---- dialog units ----
LONG du_to_px_x(LONG du, const char *font);
LONG du_to_px_y(LONG du, const char *font);

} // namespace zev::pm::detail
