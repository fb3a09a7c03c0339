// device.cpp -- the simulated "SPI$MSTK" device: requests, the sweep and
// the blocking read.
//
// One mutex guards the device's state. A read waits on the condition
// variable until the sweep has reached its next line, the scan ends or a
// stop request, a reset or the close arrives; the window thread's stop
// request therefore ends a pending read at once.
#include "spimstk/spimstk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace spimstk {

// ---------------------------------------------------------------------------
// Manual clock.

std::chrono::nanoseconds ManualClock::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

int ManualClock::subscribe(std::function<void()> wake)
{
    std::lock_guard lock(mutex_);
    listeners_.emplace_back(nextId_, std::move(wake));
    return nextId_++;
}

void ManualClock::unsubscribe(int id)
{
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [id](const auto &l) { return l.first == id; });
}

void ManualClock::advance(std::chrono::nanoseconds d)
{
    std::vector<std::function<void()>> wake;
    {
        std::lock_guard lock(mutex_);
        now_ += d;
        for (const auto &l : listeners_) wake.push_back(l.second);
    }
    for (auto &w : wake) w();
}

namespace {

class RealClock final : public Clock
{
  public:
    std::chrono::nanoseconds now() const override
    {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
};

template <class T> std::vector<BYTE> bytes_of(const T *p, std::size_t n)
{
    const auto *b = reinterpret_cast<const BYTE *>(p);
    return std::vector<BYTE>(b, b + n);
}

ULONG packet_length(ULONG function)
{
    switch (function) {
    case SPI_QUERYSPIINFO:
        return sizeof(SPIINFO);
    case SPI_QUERYDEVINFO:
        return sizeof(DEVINFO);
    case SPI_QUERYDEVCAPAS:
        return sizeof(DEVCAPAS);
    case SPI_QUERYDEVPARAMS:
    case SPI_SETDEVPARAMS:
        return sizeof(DEVPARAMS);
    case SPI_STARTSCAN:
        return sizeof(STARTSCAN);
    default:
        return 0;
    }
}

bool single_bit(USHORT m)
{
    return m && !(m & (m - 1));
}

USHORT snap(const std::vector<USHORT> &list, USHORT want, USHORT fallback)
{
    if (list.empty()) return want;
    if (want == 0) return fallback;
    USHORT best = list.front();
    for (USHORT r : list)
        if (std::abs(int(r) - int(want)) < std::abs(int(best) - int(want))) best = r;
    return best;
}

} // namespace

struct Device::Impl
{
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::shared_ptr<Clock> clock;
    int clockSubscription = 0;
    std::unique_ptr<Page> page;

    std::vector<LogEntry> log;
    unsigned counts[9] = {}; // requests seen per SPI function, and opens at [8]

    int open = 0; // handles open on the device (more than one only when shared)
    USHORT switchMode = 0;
    USHORT mask = 0;
    DEVPARAMS params{};
    USHORT stickyStatus = 0; // of a refused set request, until the next good one

    // The scan.
    bool scanning = false;
    std::chrono::nanoseconds start{0};
    ULONG total = 0;        // lines of this scan
    ULONG delivered = 0;    // whole lines delivered
    ULONG partial = 0;      // bytes of the next line already delivered
    USHORT lineBytes = 0;   // as reported
    double linesPerNs = 0;  // 0: instant
    std::vector<BYTE> line; // the line being delivered, as reported
    long lineNumber = -1;   // which line `line` holds
    int pending = 0;
};

Device::Device(Config cfg) : cfg_(std::move(cfg)), impl_(std::make_unique<Impl>())
{
    Impl &d = *impl_;
    d.clock = cfg_.clock ? cfg_.clock : std::make_shared<RealClock>();
    if (d.clock->manual())
        d.clockSubscription = d.clock->subscribe([this] {
            std::lock_guard lock(impl_->mutex);
            impl_->cv.notify_all();
        });
    d.mask = cfg_.modeMask ? cfg_.modeMask : offered_modes(cfg_.family, cfg_.scannerClass);
    if (cfg_.family == 1) d.mask = offered_modes(1, cfg_.scannerClass);
    d.switchMode = cfg_.switchMode ? cfg_.switchMode : default_switch_mode(cfg_.scannerClass);

    // Power-on parameters: the switch's mode, or the richest mode offered.
    USHORT mode = d.switchMode;
    if (cfg_.family != 9) {
        mode = 0;
        for (USHORT bit = 0x8000; bit; bit >>= 1)
            if ((d.mask & bit) && !resolutions(cfg_.family, bit).empty()) {
                mode = bit;
                break;
            }
    }
    d.params.usScanMode = mode;
    d.params.usHRes = d.params.usVRes = default_resolution(cfg_.family, mode);
    d.params.usTimeOut = 30;
    d.page = make_test_page();
}

void Device::set_page(std::unique_ptr<Page> page)
{
    std::lock_guard lock(impl_->mutex);
    if (page) impl_->page = std::move(page);
}

Device::~Device()
{
    if (impl_->clockSubscription) impl_->clock->unsubscribe(impl_->clockSubscription);
}

namespace {

USHORT width_of(const Config &c)
{
    const ScannerClass *sc = scanner_class(c.scannerClass);
    return sc ? sc->widthMM : 105;
}

// Fills in what the device derives from mode and resolution.
void complete(const Config &c, DEVPARAMS &p)
{
    p.bBitsPerPlane = bits_per_plane(p.usScanMode);
    p.bPlanes = planes(p.usScanMode);
    p.u.pbDithPat = 0;
    p.u.cBytesPerLine = c.bytesPerLineOverride >= 0
                            ? static_cast<USHORT>(c.bytesPerLineOverride)
                            : bytes_per_line(c.family, p.usScanMode, p.usHRes, width_of(c));
}

const RequestFault *find_fault(const Config &c, int op, unsigned count, USHORT mode)
{
    for (const RequestFault &f : c.faults) {
        if (f.op != op) continue;
        if (f.nth && f.nth != count) continue;
        if (f.mode && f.mode != mode) continue;
        return &f;
    }
    return nullptr;
}

} // namespace

APIRET Device::open(ULONG openFlags, ULONG openMode)
{
    Impl &d = *impl_;
    std::lock_guard lock(d.mutex);
    const unsigned n = ++d.counts[8];
    LogEntry e{LogEntry::Open, openFlags, openMode, {}, {}, 0, 0};
    if (cfg_.heldElsewhere)
        e.rc = ERROR_SHARING_VIOLATION;
    else if (const RequestFault *f = find_fault(cfg_, kOpOpen, n, 0); f && f->rc)
        e.rc = f->rc;
    if (e.rc == 0) ++d.open;
    d.log.push_back(std::move(e));
    return d.log.back().rc;
}

void Device::close()
{
    Impl &d = *impl_;
    std::lock_guard lock(d.mutex);
    d.log.push_back(LogEntry{LogEntry::Close, 0, 0, {}, {}, 0, 0});
    if (d.open > 0) --d.open;
    d.scanning = false; // a pending read ends with no data
    d.cv.notify_all();
}

APIRET Device::ioctl(ULONG category, ULONG function, void *params, ULONG cbParmLenMax,
                     ULONG *pcbParmLen, void * /*data*/, ULONG /*cbDataLenMax*/, ULONG *pcbDataLen)
{
    Impl &d = *impl_;
    std::lock_guard lock(d.mutex);
    const ULONG len = packet_length(function);
    LogEntry e{LogEntry::IOCtl, function, 0, {}, {}, 0, 0};
    auto finish = [&](APIRET rc) {
        e.rc = rc;
        if (rc == NO_ERROR && len) e.out = bytes_of(static_cast<BYTE *>(params), len);
        d.log.push_back(std::move(e));
        return rc;
    };
    if (category != IOCTL_SPI || function > SPI_STOPSCAN) return finish(ERROR_BAD_COMMAND);
    if (len) {
        if (!params || cbParmLenMax < len) return finish(ERROR_INVALID_PARAMETER);
        e.in = bytes_of(static_cast<BYTE *>(params), len);
    }
    if (pcbParmLen) *pcbParmLen = len;
    if (pcbDataLen) *pcbDataLen = 0;

    const unsigned count = ++d.counts[function];
    USHORT faultMode = 0;
    if (function == SPI_QUERYDEVCAPAS) faultMode = static_cast<DEVCAPAS *>(params)->usScanMode;
    if (function == SPI_SETDEVPARAMS) faultMode = static_cast<DEVPARAMS *>(params)->usScanMode;
    if (function == SPI_QUERYDEVPARAMS) faultMode = d.params.usScanMode;
    const RequestFault *fault = find_fault(cfg_, static_cast<int>(function), count, faultMode);
    if (fault && fault->rc) return finish(fault->rc);

    USHORT status = 0;
    const USHORT width = width_of(cfg_);
    switch (function) {
    case SPI_QUERYSPIINFO: {
        SPIINFO si{};
        si.bSpiMajorVer = cfg_.spiMajor;
        si.bSpiMinorVer = cfg_.spiMinor;
        si.bDrvMajorVer = cfg_.drvMajor;
        si.bDrvMinorVer = cfg_.drvMinor;
        si.bOSId = 2;
        if (cfg_.unterminatedTexts)
            std::memset(si.szManufactId, 'M', sizeof si.szManufactId);
        else
            cfg_.manufacturer.copy(si.szManufactId, sizeof si.szManufactId - 1);
        std::memcpy(params, &si, sizeof si);
        break;
    }
    case SPI_QUERYDEVINFO: {
        DEVINFO di{};
        di.usScannerTypeSPI = cfg_.scannerClass;
        di.usIOBase = cfg_.ioBase;
        di.usIOLength = cfg_.ioLength;
        di.bIRQLvl = cfg_.irq;
        di.bDMAChan = cfg_.dma;
        di.bScannerTypeMustek = cfg_.family;
        if (cfg_.unterminatedTexts)
            std::memset(di.szInterfaceId, 'I', sizeof di.szInterfaceId);
        else
            cfg_.interfaceId.copy(di.szInterfaceId, sizeof di.szInterfaceId - 1);
        std::memcpy(params, &di, sizeof di);
        break;
    }
    case SPI_RESET:
        d.scanning = false;
        d.stickyStatus = 0;
        d.cv.notify_all();
        break;
    case SPI_QUERYDEVCAPAS: {
        auto *dc = static_cast<DEVCAPAS *>(params);
        const USHORT asked = dc->usScanMode;
        DEVCAPAS out{};
        out.usScanWidthMM = width;
        out.usScanLengthMM = 360;
        std::vector<USHORT> res;
        if (asked == 0) {
            out.usScanMode = d.mask;
            for (USHORT bit = 1; bit; bit = static_cast<USHORT>(bit << 1))
                if (d.mask & bit)
                    for (USHORT r : resolutions(cfg_.family, bit)) res.push_back(r);
            out.bNumPrimColours = (d.mask & 0x0706) ? 3 : 1;
            out.bBitsPerPlane = 8;
        } else if (single_bit(asked) && (d.mask & asked)) {
            out.usScanMode = asked;
            res = resolutions(cfg_.family, asked);
            out.bNumPrimColours = planes(asked);
            out.bBitsPerPlane = bits_per_plane(asked);
            out.bNumPlanes = planes(asked);
        } else {
            status = cfg_.family == 9 ? kStatusModeSwitch : kStatusBadParams;
        }
        if (!res.empty()) {
            std::sort(res.begin(), res.end());
            out.usMinHRes = out.usMinVRes = res.front();
            out.usMaxHRes = out.usMaxVRes = res.back();
            out.usStepHRes = out.usStepVRes = res.size() > 1 ? USHORT(res[1] - res[0]) : 0;
            if (!out.bNumPlanes) out.bNumPlanes = out.bNumPrimColours;
        }
        out.usDitherMatrix = (d.mask & (SPIMODE_MONO_HT | SPIMODE_COLOR_HT)) ? 1 : 0;
        out.cp = dc->cp;
        std::memcpy(params, &out, sizeof out);
        break;
    }
    case SPI_SETDEVPARAMS: {
        auto *dp = static_cast<DEVPARAMS *>(params);
        USHORT mode = dp->usScanMode;
        bool ok;
        if (cfg_.family == 9) {
            if (mode == 0) mode = d.switchMode; // "keep the mode": only the resolution changes
            ok = mode == d.switchMode;
            if (!ok) status = kStatusModeSwitch;
        } else {
            ok = single_bit(mode) && (d.mask & mode) && !(cfg_.refusedModes & mode) &&
                 !resolutions(cfg_.family, mode).empty();
            if (!ok) status = kStatusBadParams;
        }
        if (ok) {
            DEVPARAMS p = *dp;
            p.cp = COMMON_PARAM{};
            p.usScanMode = mode;
            const auto list = resolutions(cfg_.family, mode);
            const USHORT def = default_resolution(cfg_.family, mode);
            p.usHRes = snap(list, dp->usHRes, def);
            p.usVRes = snap(list, dp->usVRes, p.usHRes);
            if (!list.empty() && !dp->usHRes && !dp->usVRes) p.usVRes = p.usHRes;
            if (p.usTimeOut == 0) p.usTimeOut = 30;
            complete(cfg_, p);
            d.params = p;
            d.stickyStatus = 0;
        } else {
            d.stickyStatus = status;
        }
        break;
    }
    case SPI_QUERYDEVPARAMS: {
        auto *dp = static_cast<DEVPARAMS *>(params);
        // A switch moved since the last set: the device now stands in the
        // switch's mode at its default resolution.
        if (cfg_.family == 9 && d.params.usScanMode != d.switchMode) {
            d.params.usScanMode = d.switchMode;
            d.params.usHRes = d.params.usVRes = default_resolution(9, d.switchMode);
        }
        complete(cfg_, d.params);
        const COMMON_PARAM cp = dp->cp;
        *dp = d.params;
        dp->cp = cp;
        status = d.stickyStatus;
        break;
    }
    case SPI_STARTSCAN: {
        auto *ss = static_cast<STARTSCAN *>(params);
        const USHORT mode = d.params.usScanMode;
        const bool known = cfg_.family == 9 ? mode == d.switchMode : (d.mask & mode) != 0;
        if (d.stickyStatus) {
            status = d.stickyStatus;
        } else if (!known) {
            status = cfg_.family == 9 ? kStatusModeSwitch : kStatusBadParams;
        } else {
            complete(cfg_, d.params);
            const unsigned vres = d.params.usVRes ? d.params.usVRes : 400;
            const double lengthMM = cfg_.pageLengthMM > 0 ? cfg_.pageLengthMM : d.page->height_mm();
            ULONG pageLines = static_cast<ULONG>(std::floor(lengthMM * vres / 25.4 + 1e-9));
            d.total =
                ss->usNumLinesTotal ? std::min<ULONG>(ss->usNumLinesTotal, pageLines) : pageLines;
            d.delivered = d.partial = 0;
            d.lineBytes = d.params.u.cBytesPerLine;
            d.linesPerNs = cfg_.speedMMps > 0 ? cfg_.speedMMps * vres / 25.4 / 1e9 : 0;
            d.start = d.clock->now();
            d.lineNumber = -1;
            d.scanning = true;
            ss->usStatus = 1;
            d.cv.notify_all();
        }
        break;
    }
    case SPI_STOPSCAN:
        d.scanning = false;
        d.cv.notify_all();
        break;
    }
    if (fault && fault->status) status = fault->status;
    if (len) static_cast<COMMON_PARAM *>(params)->usError = status;
    return finish(NO_ERROR);
}

namespace {

// Lines the sweep has passed `elapsed` after the start: a line is ready once
// the head has moved past it. A stall holds the head still for a while.
ULONG lines_ready(const Config &c, double linesPerNs, ULONG total, double elapsedNs)
{
    auto moved = [&](double ns) -> double {
        if (ns < 0) return 0;
        // The small addition keeps a sweep that reaches a line exactly from
        // being rounded down just short of it.
        return linesPerNs > 0 ? ns * linesPerNs + 1e-6 : std::numeric_limits<double>::infinity();
    };
    double lines = moved(elapsedNs);
    if (c.stallLine >= 0 && lines > static_cast<double>(c.stallLine)) {
        const double stallStart =
            linesPerNs > 0 ? static_cast<double>(c.stallLine) / linesPerNs : 0;
        const auto stallLine = static_cast<double>(c.stallLine);
        if (c.stallMs < 0) {
            lines = stallLine;
        } else {
            const double resume = stallStart + static_cast<double>(c.stallMs) * 1e6;
            lines = elapsedNs < resume ? stallLine : stallLine + moved(elapsedNs - resume);
        }
    }
    return lines >= total ? total : static_cast<ULONG>(lines);
}

// When `lines` lines will be ready, in ns after the start (no stall that
// lasts until the stop).
double time_of(const Config &c, double linesPerNs, ULONG lines)
{
    double t = linesPerNs > 0 ? lines / linesPerNs : 0;
    if (c.stallLine >= 0 && lines > static_cast<ULONG>(c.stallLine) && c.stallMs >= 0)
        t += static_cast<double>(c.stallMs) * 1e6;
    return t;
}

} // namespace

APIRET Device::read(void *buffer, ULONG cb, ULONG *pcbActual)
{
    Impl &d = *impl_;
    std::unique_lock lock(d.mutex);
    *pcbActual = 0;
    LogEntry e{LogEntry::Read, 0, cb, {}, {}, 0, 0};
    auto finish = [&](APIRET rc, ULONG bytes) {
        *pcbActual = bytes;
        e.rc = rc;
        e.bytes = bytes;
        d.log.push_back(std::move(e));
        return rc;
    };
    const ULONG lineBytes = d.lineBytes;

    ++d.pending;
    ULONG ready = 0;
    for (;;) {
        if (!d.scanning || !d.open || lineBytes == 0 || d.delivered >= d.total) break;
        if (cfg_.readErrorLine >= 0 && d.delivered == static_cast<ULONG>(cfg_.readErrorLine) &&
            d.partial == 0) {
            d.scanning = false;
            --d.pending;
            return finish(cfg_.readErrorRc, 0);
        }
        const double elapsed = static_cast<double>((d.clock->now() - d.start).count());
        ready = lines_ready(cfg_, d.linesPerNs, d.total, elapsed);
        if (ready > d.delivered) break;
        if (d.clock->manual()) {
            d.cv.wait(lock);
        } else {
            const bool forever = cfg_.stallLine >= 0 && cfg_.stallMs < 0 &&
                                 d.delivered >= static_cast<ULONG>(cfg_.stallLine);
            if (forever) {
                d.cv.wait(lock);
            } else {
                const double due = time_of(cfg_, d.linesPerNs, d.delivered + 1);
                const auto when = std::chrono::steady_clock::time_point(
                    d.start + std::chrono::nanoseconds(static_cast<long long>(due) + 1));
                d.cv.wait_until(lock, when);
            }
        }
    }
    --d.pending;
    if (!d.scanning || !d.open || lineBytes == 0 || d.delivered >= d.total) return finish(0, 0);

    // The lines up to the read-error line, whole lines where the buffer
    // takes them, and no more than the driver's buffer holds.
    ULONG lastLine = ready;
    if (cfg_.readErrorLine >= 0 && static_cast<ULONG>(cfg_.readErrorLine) > d.delivered)
        lastLine = std::min<ULONG>(lastLine, static_cast<ULONG>(cfg_.readErrorLine));
    if (cfg_.maxLinesPerRead) lastLine = std::min(lastLine, d.delivered + cfg_.maxLinesPerRead);
    const unsigned long long avail =
        static_cast<unsigned long long>(lastLine - d.delivered) * lineBytes - d.partial;
    ULONG n = static_cast<ULONG>(std::min<unsigned long long>(cb, avail));
    // End at a line's end where the buffer allows it.
    const ULONG rest = d.partial ? lineBytes - d.partial : 0;
    if (n > rest && n - rest >= lineBytes) n -= (n - rest) % lineBytes;

    const USHORT width = width_of(cfg_);
    const USHORT native = bytes_per_line(cfg_.family, d.params.usScanMode, d.params.usHRes, width);
    std::vector<BYTE> scratch;
    auto *out = static_cast<BYTE *>(buffer);
    ULONG done = 0;
    while (done < n) {
        if (d.lineNumber != static_cast<long>(d.delivered)) {
            scratch.assign(std::max<std::size_t>(native, 1), 0);
            encode_line(*d.page, cfg_.family, d.params, width, cfg_.xOffsetMM, d.delivered,
                        scratch.data());
            d.line.assign(lineBytes, 0); // reported longer: zeros; shorter: cut
            std::memcpy(d.line.data(), scratch.data(), std::min<std::size_t>(lineBytes, native));
            d.lineNumber = static_cast<long>(d.delivered);
        }
        const ULONG take = std::min<ULONG>(n - done, lineBytes - d.partial);
        std::memcpy(out + done, d.line.data() + d.partial, take);
        done += take;
        d.partial += take;
        if (d.partial == lineBytes) {
            d.partial = 0;
            ++d.delivered;
        }
    }
    return finish(0, done);
}

std::vector<LogEntry> Device::log() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

void Device::clear_log()
{
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

std::vector<ULONG> Device::request_order() const
{
    std::lock_guard lock(impl_->mutex);
    std::vector<ULONG> out;
    for (const LogEntry &e : impl_->log)
        if (e.kind == LogEntry::IOCtl) out.push_back(e.function);
    return out;
}

void Device::set_mode_switch(USHORT mode)
{
    std::lock_guard lock(impl_->mutex);
    impl_->switchMode = mode;
}

DEVPARAMS Device::current_params() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->params;
}

bool Device::is_open() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->open > 0;
}

bool Device::scanning() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->scanning;
}

ULONG Device::lines_delivered() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->delivered;
}

ULONG Device::lines_total() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->total;
}

int Device::pending_reads() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->pending;
}

namespace {
std::mutex installMutex;
std::shared_ptr<Device> installed;
} // namespace

std::shared_ptr<Device> install(const Config &cfg, std::string *error)
{
    auto dev = std::make_shared<Device>(cfg);
    std::unique_ptr<Page> page;
    if (!cfg.pagePath.empty()) page = load_page(cfg.pagePath, error);
    if (!page) page = make_test_page();
    dev->set_page(std::move(page));
    std::lock_guard lock(installMutex);
    installed = dev;
    zev::dos::register_device(kDeviceName, dev);
    return dev;
}

void uninstall()
{
    std::lock_guard lock(installMutex);
    zev::dos::unregister_device(kDeviceName);
    installed.reset();
}

} // namespace spimstk
