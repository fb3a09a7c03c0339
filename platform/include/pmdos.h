// pmdos.h -- base services of the platform: character devices (open, I/O
// control, read, close), threads, priority, the speaker and sleeping.
//
// Devices are not files: a device driver registers itself under its name
// (for example "SPI$MSTK") with zev::dos::register_device, and DosOpen of
// that name reaches it. Sharing modes are honoured inside the process and,
// through an advisory lock on a per-device lock file, across processes.
#pragma once

#include "pmtypes.h"

#include <chrono>
#include <memory>
#include <string>

typedef ULONG TID;
typedef TID *PTID;

// Return codes. Only "zero means success" is part of the contract; the
// values follow the old system's numbering where it had one.
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_BAD_COMMAND 22
#define ERROR_READ_FAULT 30
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_INVALID_PARAMETER 87
#define ERROR_OPEN_FAILED 110
#define ERROR_INVALID_FUNCTION 1
#define ERROR_INVALID_THREADID 309
#define ERROR_THREAD_NOT_TERMINATED 294
#define ERROR_INVALID_PCLASS 303
#define ERROR_INVALID_SCOPE 304
#define ERROR_INVALID_PDELTA 305
#define ERROR_INVALID_FREQUENCY 395

// DosOpen: action on existence (low nibble: the object exists; high nibble:
// it does not).
#define OPEN_ACTION_FAIL_IF_EXISTS 0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS 0x0001
#define OPEN_ACTION_REPLACE_IF_EXISTS 0x0002
#define OPEN_ACTION_FAIL_IF_NEW 0x0000
#define OPEN_ACTION_CREATE_IF_NEW 0x0010

// DosOpen: open mode.
#define OPEN_ACCESS_READONLY 0x0000
#define OPEN_ACCESS_WRITEONLY 0x0001
#define OPEN_ACCESS_READWRITE 0x0002
#define OPEN_SHARE_DENYREADWRITE 0x0010
#define OPEN_SHARE_DENYWRITE 0x0020
#define OPEN_SHARE_DENYREAD 0x0030
#define OPEN_SHARE_DENYNONE 0x0040
#define OPEN_FLAGS_NOINHERIT 0x0080
#define OPEN_FLAGS_FAIL_ON_ERROR 0x2000

// Action reported by DosOpen.
#define FILE_EXISTED 0x0001

// DosSetPriority.
#define PRTYS_PROCESS 0
#define PRTYS_PROCESSTREE 1
#define PRTYS_THREAD 2
#define PRTYC_NOCHANGE 0
#define PRTYC_IDLETIME 1
#define PRTYC_REGULAR 2
#define PRTYC_TIMECRITICAL 3
#define PRTYC_FOREGROUNDSERVER 4
#define PRTYD_MINIMUM (-31)
#define PRTYD_MAXIMUM 31

// DosWaitThread.
#define DCWW_WAIT 0
#define DCWW_NOWAIT 1

APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PVOID peaop2);
APIRET DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, PVOID pParams, ULONG cbParmLenMax,
                   PULONG pcbParmLen, PVOID pData, ULONG cbDataLenMax, PULONG pcbDataLen);
APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);
APIRET DosClose(HFILE hFile);

APIRET DosSetPriority(ULONG scope, ULONG ulClass, LONG delta, ULONG PorTid);
APIRET DosBeep(ULONG frequency, ULONG duration);
APIRET DosSleep(ULONG msec);
// Waits for the thread *ptid to end (DCWW_WAIT) or only asks (DCWW_NOWAIT:
// ERROR_THREAD_NOT_TERMINATED while it runs). Thread ids are never reused.
APIRET DosWaitThread(PTID ptid, ULONG option);

// The run-time library's threads: a real thread each. The stack arguments
// are not used: the host system chooses the stack (a 16-KB stack would not
// even hold the sanitizers' frames). Returns the thread id, or
// -1 when the thread cannot be started. _endthread ends the calling thread
// (a thread started with _beginthread) after unwinding its stack.
int _beginthread(void (*start)(void *), void *stack, unsigned stackSize, void *arg);
void _endthread(void);

namespace zev::dos {

// A character device. Calls come from any thread, and a read may block
// while another thread issues an I/O control or closes the handle: the
// registry holds no lock while it calls into a device.
class CharDevice
{
  public:
    virtual ~CharDevice() = default;
    // Called once the sharing checks have passed, with DosOpen's open flags
    // and open mode; non-zero refuses the open.
    virtual APIRET open(ULONG openFlags, ULONG openMode) = 0;
    virtual APIRET ioctl(ULONG category, ULONG function, void *params, ULONG cbParmLenMax,
                         ULONG *pcbParmLen, void *data, ULONG cbDataLenMax, ULONG *pcbDataLen) = 0;
    virtual APIRET read(void *buffer, ULONG cb, ULONG *pcbActual) = 0;
    // The handle is gone; a read still pending must end.
    virtual void close() = 0;
};

// Names compare without regard to case, as device names always did.
void register_device(const std::string &name, std::shared_ptr<CharDevice> device);
void unregister_device(const std::string &name);
std::shared_ptr<CharDevice> find_device(const std::string &name);

// Folder of the per-device lock files: set_lock_directory wins, then the
// environment variable ZEV_DOS_LOCKDIR, then $XDG_RUNTIME_DIR, then /tmp.
void set_lock_directory(const std::string &dir);
std::string lock_file_path(const std::string &deviceName);

// Number of threads started with _beginthread that have not ended yet.
int running_threads();

} // namespace zev::dos
