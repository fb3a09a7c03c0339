// pmres.h -- the data form of a module's resources: menus, accelerator
// tables, string tables, dialog templates and help tables, written as
// constant C++ data in the module and registered once under a module handle.
//
//   static const zev::res::MenuItem fileItems[] = {{101, "~Neu", MIS_TEXT, 0, nullptr}, ...};
//   static const zev::res::Menu fileMenu{fileItems};
//   static const zev::res::MenuItem barItems[] = {{100, "~Datei", MIS_TEXT | MIS_SUBMENU, 0,
//   &fileMenu}}; static const zev::res::MenuResource menus[] = {{2003, {barItems}}}; static const
//   zev::res::ResourceTable table{.menus = menus, ...}; HMODULE hmod =
//   zev::res::register_module("scanner", table);
#pragma once

#include "pmwin.h"

#include <span>

namespace zev::res {

struct Menu;

struct MenuItem
{
    USHORT id;
    const char *text; // null for separators and items without text
    USHORT style;     // MIS_*; resource-only bits (such as 0x0100) are kept as given
    USHORT attribute; // MIA_*
    const Menu *submenu;
};

struct Menu
{
    std::span<const MenuItem> items;
    ULONG style = 0; // MS_* of the menu window
};

struct MenuResource
{
    USHORT id;
    Menu menu;
};

struct AccelResource
{
    USHORT id;
    std::span<const ACCEL> entries;
    USHORT codepage = 437;
};

struct StringResource
{
    USHORT id;
    const char *text;
};

// A presentation parameter of a control: PP_FOREGROUNDCOLOR with a colour
// value, or PP_FONTNAMESIZE with a text such as "8.Helv".
struct PresParam
{
    ULONG id;
    LONG value;
    const char *text = nullptr;
};

// One control of a dialog. Position and size are dialog units, origin at the
// dialog's bottom-left corner. cls is one of the WC_* names or a registered
// class name.
struct DialogItem
{
    const char *cls;
    const char *text;
    SHORT id;
    SHORT x, y, cx, cy;
    ULONG style;
    std::span<const PresParam> presParams = {};
};

struct DialogTemplate
{
    USHORT id;
    const char *title;
    ULONG frameFlags;   // FCF_* of the dialog frame (title bar, system menu, dialog border)
    ULONG style;        // window style of the dialog frame (WS_VISIBLE, ...)
    const char *font;   // "10.Helv"
    SHORT x, y, cx, cy; // dialog units, relative to the parent
    std::span<const DialogItem> items;
};

// Help table: window id -> help subtable id and extended-help panel.
struct HelpTableEntry
{
    USHORT idWindow;
    USHORT idSubtable;
    USHORT idExtPanel;
};
struct HelpTableResource
{
    USHORT id;
    std::span<const HelpTableEntry> entries;
};
// Help subtable: item (control, menu item) id -> help panel.
struct HelpSubtableEntry
{
    USHORT idItem;
    USHORT idPanel;
};
struct HelpSubtableResource
{
    USHORT id;
    std::span<const HelpSubtableEntry> entries;
};

struct IconResource
{
    USHORT id;
};

struct ResourceTable
{
    std::span<const MenuResource> menus = {};
    std::span<const AccelResource> accelTables = {};
    std::span<const StringResource> strings = {};
    std::span<const DialogTemplate> dialogs = {};
    std::span<const HelpTableResource> helpTables = {};
    std::span<const HelpSubtableResource> helpSubtables = {};
    std::span<const IconResource> icons = {};
};

// Registers a module's resources under a name and returns its handle (the
// same handle again for the same name; the table must outlive the process's
// use of it). Handle values fit in 16 bits, as FRAMECDATA needs.
HMODULE register_module(const char *name, const ResourceTable &table);
HMODULE find_module(const char *name);
const ResourceTable *module_resources(HMODULE hmod);

const MenuResource *find_menu(HMODULE hmod, ULONG id);
const AccelResource *find_accel(HMODULE hmod, ULONG id);
const char *find_string(HMODULE hmod, ULONG id);
const DialogTemplate *find_dialog(HMODULE hmod, ULONG id);
const HelpTableResource *find_help_table(HMODULE hmod, ULONG id);
const HelpSubtableResource *find_help_subtable(HMODULE hmod, ULONG id);

} // namespace zev::res
