// history_fuzz.cpp -- the file history read back from the user profile is
// outside data (anyone may edit the profile): any stored text restores at
// most ten numbered items without reading or writing past the history
// buffer, saving them stores less than the buffer, and restoring what was
// saved gives the same menu again.

#include <mdi.h>
#include <pmprf.h>
#include <pmres.h>
#include <pmsim.h>
#include <pmwin.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// kFirst is the history placeholder's id; the menu is found, restored, saved and read from it.
constexpr USHORT kFirst = 110;
const zev::res::MenuItem kFileItems[] = {
    {101, "~Öffnen...", MIS_TEXT, 0, nullptr},
    {kFirst, MDI_EMPTYHISTORY_TEXT, MIS_TEXT, MIA_DISABLED, nullptr},
    {199, "~Beenden", MIS_TEXT, 0, nullptr},
};
const zev::res::Menu kFileMenu{kFileItems};
const zev::res::MenuItem kBar[] = {{1, "~Datei", MIS_TEXT | MIS_SUBMENU, 0, &kFileMenu}};
const zev::res::MenuResource kMenus[] = {{100, {kBar}}};
const zev::res::ResourceTable kResources{.menus = kMenus};

// This is the per-process profile path, removed at exit by remove_profile.
std::string g_profile;
void remove_profile()
{
    std::filesystem::remove(g_profile);
}

HWND main_client()
{
    // The profile, resources and window are set up once, on the first input. Every later run
    // reuses this client and menu, and its stored text overwrites the previous run's. The pid
    // keeps parallel fuzz processes from sharing a file.
    static HWND client = [] {
        g_profile = (std::filesystem::temp_directory_path() /
                     ("history_fuzz_" + std::to_string(getpid()) + ".ini"))
                        .string();
        zev::prf::set_user_profile_path(g_profile);
        std::atexit(remove_profile);
        HMODULE hmod = zev::res::register_module("HistoryFuzz", kResources);
        WinRegisterClass(1, "HistoryFuzz", WinDefWindowProc, 0, 0);
        ULONG fl = FCF_TITLEBAR | FCF_MENU;
        HWND c = NULLHANDLE;
        WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "HistoryFuzz", "", 0, hmod, 100, &c);
        return c;
    }();
    return client;
}

std::vector<std::string> items(HWND menu)
{
    std::vector<std::string> out;
    // Ids are read upward from kFirst, stopping at the first missing one. Looking at twelve lets
    // more than ten items show up in the check.
    for (USHORT id = kFirst; id < kFirst + 12; ++id) {
        MENUITEM mi{};
        if (!WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi))) break;
        // A fresh zeroed buffer for each item keeps an earlier item's text from showing through a
        // shorter one.
        std::vector<char> buf(2048, '\0');
        WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, buf.size()), MPFROMP(buf.data()));
        out.emplace_back(buf.data());
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HWND client = main_client();
    HWND menu = MdiFindSubMenu(client, kFirst);
    if (!menu) std::abort();
    const std::string stored(reinterpret_cast<const char *>(data), size);
    PrfWriteProfileString(HINI_USERPROFILE, "HistoryFuzz", MDI_HISTORY_KEY, stored.c_str());
    // Stored text that the restore refuses ends the run; only an accepted restore is checked.
    if (MdiMenuRestore(client, kFirst, "HistoryFuzz") != 0) return 0;

    const std::vector<std::string> first = items(menu);
    if (first.empty() || first.size() > MDI_MAXITEMS) std::abort();
    for (size_t i = 0; i < first.size(); ++i) {
        // Each item must begin with "~N ", N being its 1-based position, followed by at least one
        // character.
        const std::string prefix = "~" + std::to_string(i + 1) + " ";
        if (first[i].compare(0, prefix.size(), prefix) != 0 || first[i].size() == prefix.size())
            std::abort();
        if (first[i].find(';') != std::string::npos) std::abort();
    }
    if (MdiMenuSave(client, kFirst, "HistoryFuzz") != 0) std::abort();
    char back[4096] = {};
    PrfQueryProfileString(HINI_USERPROFILE, "HistoryFuzz", MDI_HISTORY_KEY, "", back, sizeof back);
    // The saved text must be shorter than MDI_HISTORY_BUFFER.
    if (std::strlen(back) >= MDI_HISTORY_BUFFER) std::abort();
    // Restoring what was just saved must give the same item texts in the same order.
    if (MdiMenuRestore(client, kFirst, "HistoryFuzz") != 0 || items(menu) != first) std::abort();
    return 0;
}
