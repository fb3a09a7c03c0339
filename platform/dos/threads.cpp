// threads.cpp -- threads, priority, the speaker and sleeping.
//
// _beginthread starts a real std::thread. _endthread unwinds the calling
// thread's stack back to the start routine, so destructors run as they
// would on a return. The speaker is not played: DosBeep goes to the event
// log, where tests read it.
#include "eventlog.h"
#include "pmdos.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct ThreadRecord
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    pthread_t native{};
    pid_t kernelId = 0;
};

struct Threads
{
    std::mutex mutex;
    std::map<TID, std::shared_ptr<ThreadRecord>> records;
    TID next = 2; // 1 is the process's first thread
    std::atomic<int> running{0};
};

Threads &threads()
{
    static Threads t;
    return t;
}

thread_local TID currentTid = 1;

// Thrown by _endthread and caught only by the start wrapper below.
struct EndThread
{
};

} // namespace

int _beginthread(void (*start)(void *), void * /*stack*/, unsigned /*stackSize*/, void *arg)
{
    if (!start) return -1;
    auto &t = threads();
    auto rec = std::make_shared<ThreadRecord>();
    TID tid;
    {
        std::lock_guard lock(t.mutex);
        tid = t.next++;
        t.records[tid] = rec;
    }
    t.running.fetch_add(1);
    try {
        std::thread th([start, arg, rec, tid] {
            currentTid = tid;
            {
                std::lock_guard lock(rec->mutex);
                rec->kernelId = static_cast<pid_t>(::syscall(SYS_gettid));
            }
            try {
                start(arg);
            } catch (const EndThread &) {
            }
            threads().running.fetch_sub(1);
            std::lock_guard lock(rec->mutex);
            rec->done = true;
            rec->ended.notify_all();
        });
        {
            std::lock_guard lock(rec->mutex);
            rec->native = th.native_handle();
        }
        th.detach();
    } catch (...) {
        t.running.fetch_sub(1);
        std::lock_guard lock(t.mutex);
        t.records.erase(tid);
        return -1;
    }
    return static_cast<int>(tid);
}

void _endthread(void)
{
    // Only threads of _beginthread have a wrapper to unwind to.
    if (currentTid != 1) throw EndThread{};
}

APIRET DosWaitThread(PTID ptid, ULONG option)
{
    if (!ptid || option > DCWW_NOWAIT) return ERROR_INVALID_PARAMETER;
    auto &t = threads();
    std::shared_ptr<ThreadRecord> rec;
    {
        std::lock_guard lock(t.mutex);
        auto it = t.records.find(*ptid);
        if (it == t.records.end()) return ERROR_INVALID_THREADID;
        rec = it->second;
    }
    std::unique_lock lock(rec->mutex);
    if (option == DCWW_NOWAIT && !rec->done) return ERROR_THREAD_NOT_TERMINATED;
    rec->ended.wait(lock, [&] { return rec->done; });
    lock.unlock();
    std::lock_guard tl(t.mutex);
    t.records.erase(*ptid);
    return NO_ERROR;
}

namespace zev::dos {

int running_threads()
{
    return threads().running.load();
}

} // namespace zev::dos

namespace {

// The highest real-time priority this process may set: the system maximum
// with the privilege to change scheduling, else the soft RLIMIT_RTPRIO.
std::string raise_to_time_critical(pthread_t thread, pid_t kernelId)
{
    const int sysMax = sched_get_priority_max(SCHED_FIFO);
    sched_param p{};
    p.sched_priority = sysMax;
    if (pthread_setschedparam(thread, SCHED_FIFO, &p) == 0) return "fifo:" + std::to_string(sysMax);
    rlimit rl{};
    if (getrlimit(RLIMIT_RTPRIO, &rl) == 0 && rl.rlim_cur > 0) {
        p.sched_priority =
            static_cast<int>(std::min<rlim_t>(rl.rlim_cur, static_cast<rlim_t>(sysMax)));
        if (pthread_setschedparam(thread, SCHED_FIFO, &p) == 0)
            return "fifo:" + std::to_string(p.sched_priority);
    }
    // No real-time class: the lowest nice value RLIMIT_NICE allows.
    if (getrlimit(RLIMIT_NICE, &rl) == 0 && rl.rlim_cur > 0 && rl.rlim_cur != RLIM_INFINITY) {
        const int nice = 20 - static_cast<int>(rl.rlim_cur);
        if (nice < getpriority(PRIO_PROCESS, static_cast<id_t>(kernelId)) &&
            setpriority(PRIO_PROCESS, static_cast<id_t>(kernelId), nice) == 0)
            return "nice:" + std::to_string(nice);
    }
    return "kept";
}

} // namespace

// Only the time-critical class changes anything: the reading thread of a
// scan is the one caller, and the other classes would only lower it. Where
// the process may not raise a priority, the call keeps it and still
// succeeds, as a program on the old system could not tell the difference.
APIRET DosSetPriority(ULONG scope, ULONG ulClass, LONG delta, ULONG PorTid)
{
    if (scope > PRTYS_THREAD) return ERROR_INVALID_SCOPE;
    if (ulClass > PRTYC_FOREGROUNDSERVER) return ERROR_INVALID_PCLASS;
    if (delta < PRTYD_MINIMUM || delta > PRTYD_MAXIMUM) return ERROR_INVALID_PDELTA;

    pthread_t thread = pthread_self();
    pid_t kernelId = static_cast<pid_t>(::syscall(SYS_gettid));
    if (scope == PRTYS_THREAD && PorTid != 0 && PorTid != currentTid) {
        auto &t = threads();
        std::lock_guard lock(t.mutex);
        auto it = t.records.find(PorTid);
        if (it == t.records.end()) return ERROR_INVALID_THREADID;
        std::lock_guard rl(it->second->mutex);
        if (it->second->done) return ERROR_INVALID_THREADID;
        thread = it->second->native;
        kernelId = it->second->kernelId;
    }
    std::string applied = "kept";
    if (ulClass == PRTYC_TIMECRITICAL && scope == PRTYS_THREAD)
        applied = raise_to_time_critical(thread, kernelId);
    zev::record_event("DosSetPriority", "scope=" + std::to_string(scope) +
                                            " class=" + std::to_string(ulClass) +
                                            " delta=" + std::to_string(delta) + " " + applied);
    return NO_ERROR;
}

APIRET DosBeep(ULONG frequency, ULONG duration)
{
    if (frequency < 0x25 || frequency > 0x7FFF) return ERROR_INVALID_FREQUENCY;
    zev::record_event("DosBeep", "frequency=" + std::to_string(frequency) +
                                     " duration=" + std::to_string(duration));
    return NO_ERROR;
}

APIRET DosSleep(ULONG msec)
{
    if (msec == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(msec));
    return NO_ERROR;
}
