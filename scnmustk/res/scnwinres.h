// scnwinres.h -- the scanner window's resources as data: menu, accelerator
// table and icon 2003 and the dialogs 6100 and 6200. The module's resource
// table (ScnRegisterResources) holds them beside the strings and help tables.
#pragma once

#include <pmres.h>

#include <span>

namespace scnres {
extern const std::span<const zev::res::MenuResource> menus;
extern const std::span<const zev::res::AccelResource> accelTables;
extern const std::span<const zev::res::DialogTemplate> dialogs;
extern const std::span<const zev::res::IconResource> icons;
} // namespace scnres
