// procs.cpp -- the table behind procedure handles. Guarded by a mutex since
// any thread may look a handle up.

#include "pmproc.h"

#include <mutex>
#include <vector>

namespace zev::proc {
namespace {
std::mutex g_mutex;
std::vector<Address> &table()
{
    static std::vector<Address> t;
    return t;
}
} // namespace

PFNHANDLE handle_of(Address pfn)
{
    if (!pfn) return 0;
    std::lock_guard lock(g_mutex);
    auto &t = table();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == pfn) return static_cast<PFNHANDLE>(i + 1);
    t.push_back(pfn);
    return static_cast<PFNHANDLE>(t.size());
}

Address address_of(PFNHANDLE h)
{
    std::lock_guard lock(g_mutex);
    auto &t = table();
    if (h == 0 || h > t.size()) return nullptr;
    return t[h - 1];
}

} // namespace zev::proc
