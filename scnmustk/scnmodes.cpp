// scnmodes.cpp -- the scan modes as a host names them: a short name for
// each row of the module's mode table, and the read-only view of the table
// that ZevQueryScanModes hands to a host. The host's command line takes
// these names and finds the dialog's entries by the table's own texts, so
// a changed text cannot break it.
#include "scnmustk.h"

#include <array>

// Rows 7 and 11 are modes without an image format, row 12 is "no mode":
// the module lists them when a scanner offers them, but there is nothing
// to ask for by name.
const PCSZ ScanModeOptions[SCN_MODES] = {
    "mono-txt", "color-ht", "color-txt", "mono-ht",  "gray16", "gray64", "gray256",
    nullptr,    "color4k",  "color256k", "color16m", nullptr,  nullptr,
};

extern "C" ULONG ZevQueryScanModes(const ZEVSCANMODE **ppModes)
{
    static const std::array<ZEVSCANMODE, SCN_MODES> view = [] {
        std::array<ZEVSCANMODE, SCN_MODES> v{};
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = {ScanModes[i].usId, ScanModeOptions[i], ScanModes[i].szName};
        return v;
    }();
    if (ppModes) *ppModes = view.data();
    return SCN_MODES;
}
