// mdi_internal.h -- what the sources of the document-window helpers share:
// the chain in window words and small menu helpers.
#pragma once

#include "mdi.h"

#include <string>

namespace zev::mdi {

// A chain longer than this is taken as broken (a loop left by a frame whose
// words someone else overwrote); walks stop there instead of running on.
constexpr int kMaxChain = 4096;

inline HWND next_in_chain(HWND hwnd)
{
    return static_cast<HWND>(WinQueryWindowULong(hwnd, QWL_USER));
}
inline HWND main_frame_of_client(HWND hwndClient)
{
    return WinQueryWindow(hwndClient, QW_PARENT);
}

// Calls f(frame, index) for each document from the newest; f returns false
// to stop. Returns the number of frames visited.
template <typename F> int walk_chain(HWND hwndMainFrame, F &&f)
{
    int i = 0;
    for (HWND h = next_in_chain(hwndMainFrame); h && i < kMaxChain; h = next_in_chain(h), ++i) {
        if (!f(h, i)) return i + 1;
    }
    return i;
}

// A window's text, cut to cchMax characters.
std::string window_text(HWND hwnd, LONG cchMax);

// Menu items: presence, text, attributes and insertion.
bool item_exists(HWND hwndMenu, USHORT id);
std::string item_text(HWND hwndMenu, USHORT id);
bool set_item_text(HWND hwndMenu, USHORT id, const std::string &text);
SHORT item_position(HWND hwndMenu, USHORT id);
void insert_text_item(HWND hwndMenu, SHORT position, USHORT id, const std::string &text,
                      USHORT attr);
void delete_item(HWND hwndMenu, USHORT id);
void delete_at(HWND hwndMenu, SHORT position);

} // namespace zev::mdi
