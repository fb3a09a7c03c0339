// pmsim.h -- the controls of the window-system stand-in that have no
// counterpart on the old system: the clock behind timers, running the queue
// until it is idle, the message-box transcript and answer policy, the driver
// of modal loops, and input that acts as a user would.
#pragma once

#include "pmwin.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zev::pm {

// ---- clock -------------------------------------------------------------------
// Real time by default. With the virtual clock, time stands still until a
// test advances it; advance() fires every due timer tick in time order (ties
// in the order the timers were started) and runs the queue after each.
void use_virtual_clock(bool on);
bool virtual_clock();
void advance(std::chrono::milliseconds d);
ULONG now_ms();

// ---- the queue -----------------------------------------------------------------
// Dispatches posted messages, paints and (on the real clock) due timers until
// nothing is left. Returns the number of messages dispatched. A WM_QUIT found
// on the way is left in the queue (for quit_posted and the main loop); the
// messages behind it are dispatched all the same.
int run_until_idle();
bool quit_posted();

// Called when a modal loop (WinDlgBox, WinProcessDlg) has nothing to do; it
// acts through the input calls below or advances the virtual clock. A modal
// loop that stays idle after the driver returned ends with DID_CANCEL (and
// records a "WinDlgBox" event), so that no test can hang.
using ModalDriver = std::function<void(HWND hwndDlg)>;
void set_modal_driver(ModalDriver driver);

// Called by WinGetMsg when the queue is empty (a script playing the user, or
// a test advancing the virtual clock). It returns false when it has nothing
// more to do; WinGetMsg then returns FALSE as for WM_QUIT, so that a main
// loop driven by a script ends with the script.
using IdleDriver = std::function<bool()>;
void set_idle_driver(IdleDriver driver);

// ---- message boxes ---------------------------------------------------------------
struct MessageBoxRecord
{
    std::string title;
    std::string text;
    ULONG style = 0;
    ULONG idWindow = 0;
    HWND hwndOwner = NULLHANDLE;
    std::vector<ULONG> buttons; // MBID_* in the order shown
    ULONG answer = 0;
    bool helpShown = false; // the Help button was pressed before the answer
};
// The policy picks the answer from the box's buttons (MBID_*). It may return
// MBID_HELP when the box has a Help button: help is shown and the policy is
// asked again. Without a policy the default button answers.
using MessageBoxPolicy = std::function<ULONG(const MessageBoxRecord &)>;
void set_message_box_policy(MessageBoxPolicy policy);
std::vector<MessageBoxRecord> message_box_transcript();
void clear_message_box_transcript();

// ---- input -------------------------------------------------------------------------
// Each call delivers the input to the queue as the real devices would and
// runs the queue until idle.
namespace input {
enum Mods : unsigned
{
    None = 0,
    Shift = 1,
    Ctrl = 2,
    Alt = 4
};
// A virtual key (VK_*) with modifiers, to the focus window. VK_ALT is
// pressed and released (Alt alone: the menu bar activates, as F10 does). In
// an active menu the arrows, Enter, Esc, F10 and mnemonic characters work
// the menu: Left/Right walk the bar (past its ends into the menu the frame
// names in answer to WM_NEXTMENU), Down/Enter open a submenu as a popup,
// Up/Down walk it, Enter chooses, Esc closes one level.
void key(USHORT vk, unsigned mods = None);
// A character key ('a', 'A', '5'); with Ctrl or Alt as accelerators see it.
void character(char ch, unsigned mods = None);
// Types a text character by character.
void type(const std::string &text);
// Mouse button 1 at a position in window coordinates of hwnd (the window
// under that point receives it, as on the screen).
void press(HWND hwnd, LONG x, LONG y);
void release(HWND hwnd, LONG x, LONG y);
void click(HWND hwnd, LONG x, LONG y);
// Two clicks in a row: the second press arrives as WM_BUTTON1DBLCLK.
void double_click(HWND hwnd, LONG x, LONG y);
// Clicks the middle of a window.
void click(HWND hwnd);
// Chooses a menu item as a user would: the menu's owner gets WM_INITMENU and
// WM_MENUSELECT, then the command. An item with a conditional-cascade
// submenu runs its default item. Returns FALSE for a missing or disabled item
// and for an item that only opens a submenu (a click on such an item of a
// menu bar opens it as a popup instead).
BOOL choose_menu_item(HWND hwndMenu, USHORT id);
// Opens a drop-down list and clicks its entry at the index.
BOOL choose_list_entry(HWND hwndCombo, LONG index);
// Clicks the up or down arrow of a spin button.
BOOL spin_arrow(HWND hwndSpin, bool up);
} // namespace input

// ---- inspection and reset -------------------------------------------------------
// The system menu of a frame (the FID_SYSMENU child), its first submenu.
HWND system_submenu(HWND hwndFrame);
// Destroys every window, timer, help instance and queue entry and returns to
// the state of a fresh process (real clock, no policy, no driver). For tests.
void reset();
// Number of live windows (without the desktop and object roots).
size_t window_count();

// Writes the desktop (or one window) to a PNG file; FALSE without graphics.
BOOL screenshot(const std::string &path, HWND hwnd = NULLHANDLE);

} // namespace zev::pm
