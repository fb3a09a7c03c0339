// backends.cpp -- libsane's backends stay mapped in the test processes.
//
// The net backend leaves a few of its own allocations behind at sane_exit
// and the dll backend then unloads it, so the leak checker would blame an
// unknown module. Loading the backends once more with RTLD_NODELETE keeps
// them mapped, their frames get their names, and the suppression below
// names only them: a leak of ours still fails the tests.
#include <sane/sane.h>

#include <dlfcn.h>

#include <string>

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libsane-net.so\nleak:libsane-test.so\n";
}

namespace {

const bool kept = [] {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&sane_init), &info) || !info.dli_fname) return false;
    std::string dir = info.dli_fname;
    dir = dir.substr(0, dir.rfind('/') + 1) + "sane/";
    for (const char *name : {"libsane-net.so.1", "libsane-test.so.1"})
        dlopen((dir + name).c_str(), RTLD_LAZY | RTLD_NODELETE);
    return true;
}();

} // namespace
