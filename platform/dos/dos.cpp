// dos.cpp -- character devices behind DosOpen, DosDevIOCtl, DosRead and
// DosClose.
//
// The handle table maps each HFILE to its device and to the lock file that
// carries the sharing mode to other processes. The table's mutex is never
// held while a device works: a reading thread may sit in DosRead while the
// window thread sends an I/O control or closes the handle.
#include "pmdos.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

struct OpenEntry
{
    std::string key; // upper-case device name
    std::shared_ptr<zev::dos::CharDevice> device;
    ULONG access; // OPEN_ACCESS_*
    ULONG share;  // OPEN_SHARE_*
    int lockFd;
};

struct Registry
{
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<zev::dos::CharDevice>> devices;
    std::map<HFILE, OpenEntry> handles;
    HFILE nextHandle = 0x100; // never 0, never reused
    std::string lockDir;
};

Registry &registry()
{
    static Registry r;
    return r;
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

constexpr ULONG kRead = 1, kWrite = 2;

ULONG access_bits(ULONG access)
{
    switch (access) {
    case OPEN_ACCESS_READONLY:
        return kRead;
    case OPEN_ACCESS_WRITEONLY:
        return kWrite;
    default:
        return kRead | kWrite;
    }
}

ULONG denied_bits(ULONG share)
{
    switch (share) {
    case OPEN_SHARE_DENYREADWRITE:
        return kRead | kWrite;
    case OPEN_SHARE_DENYWRITE:
        return kWrite;
    case OPEN_SHARE_DENYREAD:
        return kRead;
    default:
        return 0;
    }
}

bool conflicts(const OpenEntry &held, ULONG access, ULONG share)
{
    return (denied_bits(held.share) & access_bits(access)) != 0 ||
           (denied_bits(share) & access_bits(held.access)) != 0;
}

std::string lock_dir_locked(const Registry &r)
{
    if (!r.lockDir.empty()) return r.lockDir;
    if (const char *d = std::getenv("ZEV_DOS_LOCKDIR"); d && *d) return d;
    if (const char *d = std::getenv("XDG_RUNTIME_DIR"); d && *d) return d;
    return "/tmp";
}

std::string lock_path_locked(const Registry &r, const std::string &key)
{
    // Device names may hold '$' and the like; keep the file name plain.
    std::string file = "zev-dos-" + std::to_string(static_cast<unsigned long>(getuid())) + "-";
    for (char c : key) file += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return lock_dir_locked(r) + "/" + file + ".lock";
}

} // namespace

namespace zev::dos {

void register_device(const std::string &name, std::shared_ptr<CharDevice> device)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    r.devices[upper(name)] = std::move(device);
}

void unregister_device(const std::string &name)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    r.devices.erase(upper(name));
}

std::shared_ptr<CharDevice> find_device(const std::string &name)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.devices.find(upper(name));
    return it == r.devices.end() ? nullptr : it->second;
}

void set_lock_directory(const std::string &dir)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    r.lockDir = dir;
}

std::string lock_file_path(const std::string &deviceName)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    return lock_path_locked(r, upper(deviceName));
}

} // namespace zev::dos

APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG /*cbFile*/,
               ULONG /*ulAttribute*/, ULONG fsOpenFlags, ULONG fsOpenMode, PVOID /*peaop2*/)
{
    if (!pszFileName || !phf) return ERROR_INVALID_PARAMETER;
    const ULONG access = fsOpenMode & 0x0007;
    const ULONG share = fsOpenMode & 0x0070;
    if (access > OPEN_ACCESS_READWRITE || share < OPEN_SHARE_DENYREADWRITE)
        return ERROR_INVALID_PARAMETER;

    auto &r = registry();
    std::unique_lock lock(r.mutex);
    const std::string key = upper(pszFileName);
    auto dev = r.devices.find(key);
    // Devices always exist and are never created or replaced: only "open if
    // it exists" reaches one.
    if (dev == r.devices.end()) return ERROR_OPEN_FAILED;
    if ((fsOpenFlags & 0x000F) != OPEN_ACTION_OPEN_IF_EXISTS) return ERROR_OPEN_FAILED;

    for (const auto &[h, e] : r.handles)
        if (e.key == key && conflicts(e, access, share)) return ERROR_SHARING_VIOLATION;

    // Across processes: an exclusive lock for deny-read-write, a shared one
    // otherwise, so that either kind keeps the other out.
    const std::string path = lock_path_locked(r, key);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return ERROR_OPEN_FAILED;
    const int how = share == OPEN_SHARE_DENYREADWRITE ? LOCK_EX : LOCK_SH;
    if (::flock(fd, how | LOCK_NB) != 0) {
        ::close(fd);
        return ERROR_SHARING_VIOLATION;
    }

    const HFILE h = r.nextHandle++;
    r.handles[h] = OpenEntry{key, dev->second, access, share, fd};
    auto device = dev->second;
    lock.unlock();

    // The device may refuse; the reservation above keeps a second opener out
    // meanwhile.
    if (APIRET rc = device->open(fsOpenFlags, fsOpenMode); rc != NO_ERROR) {
        lock.lock();
        r.handles.erase(h);
        lock.unlock();
        ::close(fd);
        return rc;
    }
    *phf = h;
    if (pulAction) *pulAction = FILE_EXISTED;
    return NO_ERROR;
}

namespace {

bool lookup(HFILE h, OpenEntry &out)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.handles.find(h);
    if (it == r.handles.end()) return false;
    out = it->second;
    return true;
}

} // namespace

APIRET DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, PVOID pParams, ULONG cbParmLenMax,
                   PULONG pcbParmLen, PVOID pData, ULONG cbDataLenMax, PULONG pcbDataLen)
{
    OpenEntry e;
    if (!lookup(hDevice, e)) return ERROR_INVALID_HANDLE;
    return e.device->ioctl(category, function, pParams, cbParmLenMax, pcbParmLen, pData,
                           cbDataLenMax, pcbDataLen);
}

APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual)
{
    if (pcbActual) *pcbActual = 0;
    OpenEntry e;
    if (!lookup(hFile, e)) return ERROR_INVALID_HANDLE;
    if (!(access_bits(e.access) & kRead)) return ERROR_ACCESS_DENIED;
    if (!pcbActual || (!pBuffer && cbRead)) return ERROR_INVALID_PARAMETER;
    return e.device->read(pBuffer, cbRead, pcbActual);
}

APIRET DosClose(HFILE hFile)
{
    auto &r = registry();
    std::unique_lock lock(r.mutex);
    auto it = r.handles.find(hFile);
    if (it == r.handles.end()) return ERROR_INVALID_HANDLE;
    OpenEntry e = std::move(it->second);
    r.handles.erase(it);
    lock.unlock();
    e.device->close();
    ::close(e.lockFd); // releases the lock for other processes
    return NO_ERROR;
}
