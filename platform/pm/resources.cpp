// resources.cpp -- the registry of module resources (menus, accelerator
// tables, strings, dialogs, help tables) and the string loader.

#include "pm_internal.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

using namespace zev::pm::detail;

// ============================================================================
// resources

namespace {
// A registered module pairs a name with the address of its resource table. Only the address is
// stored, so the table must outlive its registration.
struct ModuleRec
{
    std::string name;
    const zev::res::ResourceTable *table;
};
// The registry is a function-local static, so it is built on first use. A module's handle is its
// index plus one, which keeps 0 free for NULLHANDLE.
std::vector<ModuleRec> &modules()
{
    static std::vector<ModuleRec> m;
    return m;
}
} // namespace

namespace zev::res {

// Registering a name that is already present rebinds it to the new table and returns the same
// handle. A null name registers as the empty name. A new name gets the new size as its handle, so
// the third module gets 3. Once 0xFFFE modules exist, new names get NULLHANDLE.
HMODULE register_module(const char *name, const ResourceTable &table)
{
    auto &m = modules();
    std::string n = name ? name : "";
    for (size_t i = 0; i < m.size(); ++i) {
        if (m[i].name == n) {
            m[i].table = &table;
            return static_cast<HMODULE>(i + 1);
        }
    }
    if (m.size() >= 0xFFFE) return NULLHANDLE;
    m.push_back({n, &table});
    return static_cast<HMODULE>(m.size());
}

// A null name never matches, so it cannot find a module that was registered with a null name.
HMODULE find_module(const char *name)
{
    auto &m = modules();
    for (size_t i = 0; i < m.size(); ++i)
        if (name && m[i].name == name) return static_cast<HMODULE>(i + 1);
    return NULLHANDLE;
}

const ResourceTable *module_resources(HMODULE hmod)
{
    auto &m = modules();
    // Handle 0 and handles past the end give null, so every find_ function below returns null for
    // an unknown module.
    if (hmod == 0 || hmod > m.size()) return nullptr;
    return m[hmod - 1].table;
}

// The search is linear, so when two entries share an id the first one wins.
template <typename T> static const T *find_in(std::span<const T> s, ULONG id)
{
    for (const T &t : s)
        if (t.id == id) return &t;
    return nullptr;
}

const MenuResource *find_menu(HMODULE hmod, ULONG id)
{
    auto *t = module_resources(hmod);
    return t ? find_in(t->menus, id) : nullptr;
}
const AccelResource *find_accel(HMODULE hmod, ULONG id)
{
    auto *t = module_resources(hmod);
    return t ? find_in(t->accelTables, id) : nullptr;
}
const char *find_string(HMODULE hmod, ULONG id)
{
    auto *t = module_resources(hmod);
    const StringResource *s = t ? find_in(t->strings, id) : nullptr;
    // The table's own text pointer is returned, not a copy.
    return s ? s->text : nullptr;
}
const DialogTemplate *find_dialog(HMODULE hmod, ULONG id)
{
    auto *t = module_resources(hmod);
    return t ? find_in(t->dialogs, id) : nullptr;
}
const HelpTableResource *find_help_table(HMODULE hmod, ULONG id)
{
    auto *t = module_resources(hmod);
    return t ? find_in(t->helpTables, id) : nullptr;
}
const HelpSubtableResource *find_help_subtable(HMODULE hmod, ULONG id)
{
    auto *t = module_resources(hmod);
    return t ? find_in(t->helpSubtables, id) : nullptr;
}

} // namespace zev::res

// At most cchMax-1 characters are copied, the buffer is always terminated, and the count copied is
// returned. For example, "Open file" with cchMax 5 gives "Open" and 4. A missing string leaves an
// empty buffer and returns 0.
LONG WinLoadString(HAB, HMODULE hmod, ULONG id, LONG cchMax, PSZ pchBuffer)
{
    if (!pchBuffer || cchMax <= 0) return 0;
    const char *s = zev::res::find_string(hmod, id);
    if (!s) {
        pchBuffer[0] = 0;
        return 0;
    }
    LONG n = std::min<LONG>(static_cast<LONG>(std::strlen(s)), cchMax - 1);
    std::memcpy(pchBuffer, s, static_cast<size_t>(n));
    pchBuffer[n] = 0;
    return n;
}
