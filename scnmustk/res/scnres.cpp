// scnres.cpp -- the scanner module's resources as data: the string table and
// the help tables. Texts are German; "\n" is a line break in a message box.
//
// Every module error code is a string id and a help id at once: ScnMessage
// shows the string of the code and gives its box the code as window id, so
// the help table leads from the box to the panel of the same number.
#include "../scnwin.h"

#include <pmres.h>

namespace {

using zev::res::HelpSubtableEntry;
using zev::res::HelpTableEntry;
using zev::res::StringResource;

const StringResource kStrings[] = {
    // scanner type names by the device's type number
    {0, "64 mm Schwarz/weiß-Scanner"},
    {1, "105 mm Schwarz/weiß-Scanner"},
    {2, "128 mm Schwarz/weiß-Scanner"},
    {3, "216 mm Schwarz/weiß-Scanner"},
    {4, "105 mm Graustufen-Scanner"},
    {5, "216 mm Graustufen-Scanner"},
    {6, "64 mm Farb-Scanner"},
    {7, "105 mm Farb-Scanner"},
    {8, "216 mm Farb-Scanner"},
    // the driver's status codes
    {256, "Scan-Bereich zu groß;\ngegebenenfalls Länge verkleinern!"},
    {512, "Fehler an Schnittstellenkarte."},
    {768, "Fehler an Scanner."},
    {1024, "Interner Fehler: Falscher Befehl."},
    {1280, "Interner Fehler: Gerätetreiber."},
    {1536, "Interner Fehler: Gerätetreiber."},
    {1792, "Interner Fehler: Parameter stimmen nicht überein."},
    {2048, "Fehler beim Scanner."},
    {2304, "Fehler bei Scanner-Adressierung."},
    {2560, "Der ausgewählte Scan-Modus stimmt nicht mit der Schalterstellung des Scanners "
           "überein."},
    // titles and strip texts
    {6100, "Halvorn Zidiv/2 - Scannen"},
    {6102, "Scanner wird vorgewärmt..."},
    {6103, "Timeout..."},
    {9037, "Hilfe für Halvorn Zidiv/2 - Scannen"},
    {9404, "Fehler in Initialisierung der Scanner-Unterstützung;\nErfassen über Scanner nicht "
           "möglich."},
};

// Window id -> subtable, extended-help panel; ended by a zero entry.
const HelpTableEntry kHelpTable[] = {
    {2003, 2003, 2003}, {6100, 6100, 6100}, {6200, 6200, 999},  {9404, 9404, 9404},
    {2560, 2560, 2560}, {256, 256, 256},    {768, 768, 768},    {512, 512, 512},
    {1024, 1024, 1024}, {1280, 1280, 1280}, {1536, 1536, 1536}, {1792, 1792, 1792},
    {2048, 2048, 2048}, {2304, 2304, 2304}, {0, 0, 0},
};

// The scanner window's commands. Item 193 names no menu item and is kept
// for what may still refer to it; "Über~nehmen" (190) has a panel as well,
// so that help on every command of the menu leads somewhere.
const HelpSubtableEntry kSubScanner[] = {
    {103, 103}, {104, 104}, {160, 160},     {193, 193}, {192, 192},
    {340, 340}, {102, 102}, {32772, 32772}, {190, 190}, {0, 0},
};
// The settings dialog's controls.
const HelpSubtableEntry kSubSettings[] = {
    {6110, 6110}, {6101, 6101}, {6111, 6111}, {6112, 6112}, {6113, 6113}, {6120, 6120},
    {6121, 6121}, {6122, 6122}, {6130, 6130}, {6131, 6131}, {0, 0},
};
// The information dialog has no help per control.
const HelpSubtableEntry kSubInfo[] = {{0, 0}};

const zev::res::HelpTableResource kHelpTables[] = {{ID_SCANNER, kHelpTable}};
const zev::res::HelpSubtableResource kHelpSubtables[] = {
    {2003, kSubScanner},
    {6100, kSubSettings},
    {999, kSubInfo},
};

const zev::res::ResourceTable kTable{
    .strings = kStrings,
    .helpTables = kHelpTables,
    .helpSubtables = kHelpSubtables,
};

} // namespace

HMODULE ScnRegisterResources()
{
    return zev::res::register_module("ZevSMstk", kTable);
}
