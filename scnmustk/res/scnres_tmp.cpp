// strings_tmp.cpp -- the module's string table and help tables, kept here
// until the messages-and-help side of the module provides its own.
#include "../scnwin.h"
#include "scnwinres.h"

namespace {

// Ids 0 to 8 are scanner type names by type number, 256 to 2560 the driver's status codes in steps
// of 256, and 6102 and 6103 are IDS_WARMUP and IDS_TIMEOUT of scnids.h. A status code's id also
// appears in kHelpTable below, so a message and its help panel share one number.
const zev::res::StringResource kStrings[] = {
    {0, "64 mm Schwarz/weiß-Scanner"},
    {1, "105 mm Schwarz/weiß-Scanner"},
    {2, "128 mm Schwarz/weiß-Scanner"},
    {3, "216 mm Schwarz/weiß-Scanner"},
    {4, "105 mm Graustufen-Scanner"},
    {5, "216 mm Graustufen-Scanner"},
    {6, "64 mm Farb-Scanner"},
    {7, "105 mm Farb-Scanner"},
    {8, "216 mm Farb-Scanner"},
    {256, "Scan-Bereich zu groß;\ngegebenenfalls Länge verkleinern!"},
    {512, "Fehler an Schnittstellenkarte."},
    {768, "Fehler an Scanner."},
    {1024, "Interner Fehler: Falscher Befehl."},
    {1280, "Interner Fehler: Gerätetreiber."},
    {1536, "Interner Fehler: Gerätetreiber."},
    {1792, "Interner Fehler: Parameter stimmen nicht überein."},
    {2048, "Fehler beim Scanner."},
    {2304, "Fehler bei Scanner-Adressierung."},
    {2560, "Der ausgewählte Scan-Modus stimmt nicht mit der Schalterstellung des Scanners überein."},
    {6100, "Halvorn Zidiv/2 - Scannen"},
    {6102, "Scanner wird vorgewärmt..."},
    {6103, "Timeout..."},
    {9037, "Hilfe für Halvorn Zidiv/2 - Scannen"},
    {9404, "Fehler in Initialisierung der Scanner-Unterstützung;\nErfassen über Scanner nicht möglich."},
};

// Each row maps a window id to a subtable id and an extended-help panel, and the all-zero row ends
// the table. Dialog 6200 leads to subtable 999, not 6200, so kHelpSubtables must list 999.
const zev::res::HelpTableEntry kHelpTable[] = {
    {2003, 2003, 2003}, {6100, 6100, 6100}, {6200, 6200, 999}, {9404, 9404, 9404},
    {2560, 2560, 2560}, {256, 256, 256},    {768, 768, 768},   {512, 512, 512},
    {1024, 1024, 1024}, {1280, 1280, 1280}, {1536, 1536, 1536}, {1792, 1792, 1792},
    {2048, 2048, 2048}, {2304, 2304, 2304}, {0, 0, 0},
};
// The help table is filed under 2003, the scanner window's id (ID_SCANNER).
const zev::res::HelpTableResource kHelpTables[] = {{2003, kHelpTable}};

// Menu item ids of menu 2003, each mapped to the panel of the same number; a zero pair ends every
// subtable.
const zev::res::HelpSubtableEntry kSub2003[] = {{103, 103}, {104, 104}, {160, 160}, {193, 193}, {192, 192},
                                                {340, 340}, {102, 102}, {32772, 32772}, {0, 0}};
// The controls of dialog 6100 (the IDC_* ids of scnids.h).
const zev::res::HelpSubtableEntry kSub6100[] = {{6110, 6110}, {6101, 6101}, {6111, 6111}, {6112, 6112},
                                                {6113, 6113}, {6120, 6120}, {6121, 6121}, {6122, 6122},
                                                {6130, 6130}, {6131, 6131}, {0, 0}};
// Dialog 6200 has no help per control; the subtable holds only its end pair.
const zev::res::HelpSubtableEntry kSub999[] = {{0, 0}};
// Every subtable id here must match the middle column of kHelpTable.
const zev::res::HelpSubtableResource kHelpSubtables[] = {{2003, kSub2003}, {6100, kSub6100}, {999, kSub999}};

// Puts this file's strings and help tables beside the window resources that scnwinres.cpp exports,
// so one registration covers both.
const zev::res::ResourceTable kTable{.menus = scnres::menus,
                                     .accelTables = scnres::accelTables,
                                     .strings = kStrings,
                                     .dialogs = scnres::dialogs,
                                     .helpTables = kHelpTables,
                                     .helpSubtables = kHelpSubtables,
                                     .icons = scnres::icons};

} // namespace

HMODULE ScnRegisterResources()
{
    // Registers under "ZevSMstk", the same name as SCN_MODULE_NAME. The returned handle is what
    // later resource lookups use.
    return zev::res::register_module("ZevSMstk", kTable);
}
