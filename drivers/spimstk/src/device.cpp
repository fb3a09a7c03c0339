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

// What the device reports and assumes where a request leaves it open.
constexpr BYTE kOsId = 2;             // the driver's operating-system id; the module ignores it
constexpr USHORT kScanLengthMM = 360; // the longest sweep the capabilities report
constexpr USHORT kTimeOutS = 30;      // device time-out at power-on and where a set gives none, s
constexpr double kNsPerS = 1e9, kNsPerMs = 1e6;
// Modes with three primary colours.
constexpr USHORT kColourModes =
    SPIMODE_COLOR_HT | SPIMODE_COLOR_TXT | SPIMODE_COLOR4K | SPIMODE_COLOR256K | SPIMODE_COLOR16M;
// The width of a class the information dialog has no text for: class 7's.
constexpr USHORT kUnknownClassWidthMM = 105;
// Scan modes are the bits of a 16-bit word; at power-on the device stands
// in the highest one it offers.
constexpr USHORT kTopModeBit = 0x8000;
// Requests counted per SPI function 0..7, and the opens after them.
constexpr std::size_t kOpenCounter = SPI_STOPSCAN + 1;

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

USHORT width_of(const Config &c)
{
    const ScannerClass *sc = scanner_class(c.scannerClass);
    return sc ? sc->widthMM : kUnknownClassWidthMM;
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

// The status of a request for a mode the device does not stand in or offer.
USHORT refusal(const Config &c)
{
    return c.family == kFamilySwitch ? kStatusModeSwitch : kStatusBadParams;
}

// A driver text into its packet field: terminated, or (a faulty driver)
// `fill` to the field's last byte.
template <std::size_t N>
void put_text(const Config &c, const std::string &text, char fill, CHAR (&field)[N])
{
    if (c.unterminatedTexts)
        std::memset(field, fill, N);
    else
        text.copy(field, N - 1);
}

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
            const double resume = stallStart + static_cast<double>(c.stallMs) * kNsPerMs;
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
        t += static_cast<double>(c.stallMs) * kNsPerMs;
    return t;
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
    unsigned counts[kOpenCounter + 1] = {}; // requests seen per SPI function, then opens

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
    std::vector<BYTE> raw;  // the same line as the sensor makes it
    long lineNumber = -1;   // which line `line` holds
    int pending = 0;

    // The requests, one each. They answer in the packet (whose cp the
    // caller completes) and return the status word for its cp.usError.
    USHORT serve(const Config &c, ULONG function, void *packet);
    USHORT spi_info(const Config &c, SPIINFO &si) const;
    USHORT dev_info(const Config &c, DEVINFO &di) const;
    USHORT reset();
    USHORT dev_capas(const Config &c, DEVCAPAS &dc) const;
    USHORT set_params(const Config &c, DEVPARAMS &dp);
    USHORT query_params(const Config &c, DEVPARAMS &dp);
    USHORT start_scan(const Config &c, STARTSCAN &ss);
    USHORT stop_scan();
    // The mode a fault with a mode condition is matched against.
    USHORT fault_mode(ULONG function, const void *packet) const;

    // The read: waiting for the sweep, then handing out the lines.
    bool delivering() const { return scanning && open && lineBytes != 0 && delivered < total; }
    bool at_read_error(const Config &c) const;
    // Waits until the sweep has passed the next line; returns the lines
    // ready then, or 0 when the scan ended, or *readError.
    ULONG wait_for_sweep(const Config &c, std::unique_lock<std::mutex> &lock, bool *readError);
    void wait_for_next_line(const Config &c, std::unique_lock<std::mutex> &lock);
    ULONG bytes_to_deliver(const Config &c, ULONG ready, ULONG cb) const;
    void encode_next_line(const Config &c);
    ULONG deliver(const Config &c, BYTE *out, ULONG n);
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
    if (cfg_.family == kFamilyFixed) d.mask = offered_modes(kFamilyFixed, cfg_.scannerClass);
    d.switchMode = cfg_.switchMode ? cfg_.switchMode : default_switch_mode(cfg_.scannerClass);

    // Power-on parameters: the switch's mode, or the richest mode offered.
    USHORT mode = d.switchMode;
    if (cfg_.family != kFamilySwitch) {
        mode = 0;
        for (USHORT bit = kTopModeBit; bit; bit >>= 1)
            if ((d.mask & bit) && !resolutions(cfg_.family, bit).empty()) {
                mode = bit;
                break;
            }
    }
    d.params.usScanMode = mode;
    d.params.usHRes = d.params.usVRes = default_resolution(cfg_.family, mode);
    d.params.usTimeOut = kTimeOutS;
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

APIRET Device::open(ULONG openFlags, ULONG openMode)
{
    Impl &d = *impl_;
    std::lock_guard lock(d.mutex);
    const unsigned n = ++d.counts[kOpenCounter];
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

USHORT Device::Impl::serve(const Config &c, ULONG function, void *packet)
{
    switch (function) {
    case SPI_QUERYSPIINFO:
        return spi_info(c, *static_cast<SPIINFO *>(packet));
    case SPI_QUERYDEVINFO:
        return dev_info(c, *static_cast<DEVINFO *>(packet));
    case SPI_RESET:
        return reset();
    case SPI_QUERYDEVCAPAS:
        return dev_capas(c, *static_cast<DEVCAPAS *>(packet));
    case SPI_SETDEVPARAMS:
        return set_params(c, *static_cast<DEVPARAMS *>(packet));
    case SPI_QUERYDEVPARAMS:
        return query_params(c, *static_cast<DEVPARAMS *>(packet));
    case SPI_STARTSCAN:
        return start_scan(c, *static_cast<STARTSCAN *>(packet));
    default:
        return stop_scan();
    }
}

USHORT Device::Impl::fault_mode(ULONG function, const void *packet) const
{
    switch (function) {
    case SPI_QUERYDEVCAPAS:
        return static_cast<const DEVCAPAS *>(packet)->usScanMode;
    case SPI_SETDEVPARAMS:
        return static_cast<const DEVPARAMS *>(packet)->usScanMode;
    case SPI_QUERYDEVPARAMS:
        return params.usScanMode; // the device's own
    default:
        return 0;
    }
}

USHORT Device::Impl::spi_info(const Config &c, SPIINFO &si) const
{
    SPIINFO out{};
    out.bSpiMajorVer = c.spiMajor;
    out.bSpiMinorVer = c.spiMinor;
    out.bDrvMajorVer = c.drvMajor;
    out.bDrvMinorVer = c.drvMinor;
    out.bOSId = kOsId;
    put_text(c, c.manufacturer, 'M', out.szManufactId);
    si = out;
    return 0;
}

USHORT Device::Impl::dev_info(const Config &c, DEVINFO &di) const
{
    DEVINFO out{};
    out.usScannerTypeSPI = c.scannerClass;
    out.usIOBase = c.ioBase;
    out.usIOLength = c.ioLength;
    out.bIRQLvl = c.irq;
    out.bDMAChan = c.dma;
    out.bScannerTypeMustek = c.family;
    put_text(c, c.interfaceId, 'I', out.szInterfaceId);
    di = out;
    return 0;
}

USHORT Device::Impl::reset()
{
    scanning = false;
    stickyStatus = 0;
    cv.notify_all();
    return 0;
}

// Mode 0 asks about every mode offered: their mask and resolutions; a mode
// bit about that mode alone. The reply keeps the request's cp.
USHORT Device::Impl::dev_capas(const Config &c, DEVCAPAS &dc) const
{
    const USHORT asked = dc.usScanMode;
    DEVCAPAS out{};
    out.usScanWidthMM = width_of(c);
    out.usScanLengthMM = kScanLengthMM;
    std::vector<USHORT> res;
    USHORT status = 0;
    if (asked == 0) {
        out.usScanMode = mask;
        for (USHORT bit = 1; bit; bit = static_cast<USHORT>(bit << 1))
            if (mask & bit)
                for (USHORT r : resolutions(c.family, bit)) res.push_back(r);
        out.bNumPrimColours = (mask & kColourModes) ? 3 : 1;
        out.bBitsPerPlane = 8;
    } else if (single_bit(asked) && (mask & asked)) {
        out.usScanMode = asked;
        res = resolutions(c.family, asked);
        out.bNumPrimColours = planes(asked);
        out.bBitsPerPlane = bits_per_plane(asked);
        out.bNumPlanes = planes(asked);
    } else {
        status = refusal(c);
    }
    if (!res.empty()) {
        std::sort(res.begin(), res.end());
        out.usMinHRes = out.usMinVRes = res.front();
        out.usMaxHRes = out.usMaxVRes = res.back();
        out.usStepHRes = out.usStepVRes = res.size() > 1 ? USHORT(res[1] - res[0]) : 0;
        if (!out.bNumPlanes) out.bNumPlanes = out.bNumPrimColours;
    }
    out.usDitherMatrix = (mask & (SPIMODE_MONO_HT | SPIMODE_COLOR_HT)) ? 1 : 0;
    out.cp = dc.cp;
    dc = out;
    return status;
}

// Family 9 takes only the mode its switch stands at (mode 0: "keep the
// mode", only the resolution changes); the others any single mode they
// offer and do not refuse. A refused request's status sticks until the next
// good one.
USHORT Device::Impl::set_params(const Config &c, DEVPARAMS &dp)
{
    USHORT mode = dp.usScanMode;
    bool ok;
    if (c.family == kFamilySwitch) {
        if (mode == 0) mode = switchMode;
        ok = mode == switchMode;
    } else {
        ok = single_bit(mode) && (mask & mode) && !(c.refusedModes & mode) &&
             !resolutions(c.family, mode).empty();
    }
    if (!ok) return stickyStatus = refusal(c);
    DEVPARAMS p = dp;
    p.cp = COMMON_PARAM{};
    p.usScanMode = mode;
    const auto list = resolutions(c.family, mode);
    const USHORT def = default_resolution(c.family, mode);
    p.usHRes = snap(list, dp.usHRes, def);
    p.usVRes = snap(list, dp.usVRes, p.usHRes);
    if (!list.empty() && !dp.usHRes && !dp.usVRes) p.usVRes = p.usHRes;
    if (p.usTimeOut == 0) p.usTimeOut = kTimeOutS;
    complete(c, p);
    params = p;
    stickyStatus = 0;
    return 0;
}

// A switch moved since the last set: the device now stands in the switch's
// mode at its default resolution. The reply keeps the request's cp.
USHORT Device::Impl::query_params(const Config &c, DEVPARAMS &dp)
{
    if (c.family == kFamilySwitch && params.usScanMode != switchMode) {
        params.usScanMode = switchMode;
        params.usHRes = params.usVRes = default_resolution(kFamilySwitch, switchMode);
    }
    complete(c, params);
    const COMMON_PARAM cp = dp.cp;
    dp = params;
    dp.cp = cp;
    return stickyStatus;
}

USHORT Device::Impl::start_scan(const Config &c, STARTSCAN &ss)
{
    const USHORT mode = params.usScanMode;
    const bool known = c.family == kFamilySwitch ? mode == switchMode : (mask & mode) != 0;
    if (stickyStatus) return stickyStatus;
    if (!known) return refusal(c);
    complete(c, params);
    const unsigned vres = params.usVRes ? params.usVRes : unsigned{kOpticalDpi};
    const double lengthMM = c.pageLengthMM > 0 ? c.pageLengthMM : page->height_mm();
    const auto pageLines = static_cast<ULONG>(std::floor(lengthMM * vres / kMmPerInch + 1e-9));
    total = ss.usNumLinesTotal ? std::min<ULONG>(ss.usNumLinesTotal, pageLines) : pageLines;
    delivered = partial = 0;
    lineBytes = params.u.cBytesPerLine;
    linesPerNs = c.speedMMps > 0 ? c.speedMMps * vres / kMmPerInch / kNsPerS : 0;
    start = clock->now();
    lineNumber = -1;
    scanning = true;
    ss.usStatus = 1;
    cv.notify_all();
    return 0;
}

USHORT Device::Impl::stop_scan()
{
    scanning = false;
    cv.notify_all();
    return 0;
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
    const RequestFault *fault =
        find_fault(cfg_, static_cast<int>(function), count, d.fault_mode(function, params));
    if (fault && fault->rc) return finish(fault->rc);
    USHORT status = d.serve(cfg_, function, params);
    if (fault && fault->status) status = fault->status;
    if (len) static_cast<COMMON_PARAM *>(params)->usError = status;
    return finish(NO_ERROR);
}

bool Device::Impl::at_read_error(const Config &c) const
{
    return c.readErrorLine >= 0 && delivered == static_cast<ULONG>(c.readErrorLine) && partial == 0;
}

ULONG Device::Impl::wait_for_sweep(const Config &c, std::unique_lock<std::mutex> &lock,
                                   bool *readError)
{
    *readError = false;
    while (delivering()) {
        if (at_read_error(c)) {
            scanning = false;
            *readError = true;
            return 0;
        }
        const double elapsed = static_cast<double>((clock->now() - start).count());
        const ULONG ready = lines_ready(c, linesPerNs, total, elapsed);
        if (ready > delivered) return ready;
        wait_for_next_line(c, lock);
    }
    return 0;
}

// A manual clock wakes the reader when it moves, and so do a stop, a reset
// and the close; on the real clock the reader sleeps until the next line is
// due, or for good during a stall that lasts until the stop.
void Device::Impl::wait_for_next_line(const Config &c, std::unique_lock<std::mutex> &lock)
{
    const bool forever =
        c.stallLine >= 0 && c.stallMs < 0 && delivered >= static_cast<ULONG>(c.stallLine);
    if (clock->manual() || forever) {
        cv.wait(lock);
        return;
    }
    const double due = time_of(c, linesPerNs, delivered + 1);
    const auto when = std::chrono::steady_clock::time_point(
        start + std::chrono::nanoseconds(static_cast<long long>(due) + 1));
    cv.wait_until(lock, when);
}

// The lines up to the read-error line, whole lines where the buffer takes
// them, and no more than the driver's buffer holds.
ULONG Device::Impl::bytes_to_deliver(const Config &c, ULONG ready, ULONG cb) const
{
    ULONG lastLine = ready;
    if (c.readErrorLine >= 0 && static_cast<ULONG>(c.readErrorLine) > delivered)
        lastLine = std::min<ULONG>(lastLine, static_cast<ULONG>(c.readErrorLine));
    if (c.maxLinesPerRead) lastLine = std::min(lastLine, delivered + c.maxLinesPerRead);
    const unsigned long long avail =
        static_cast<unsigned long long>(lastLine - delivered) * lineBytes - partial;
    auto n = static_cast<ULONG>(std::min<unsigned long long>(cb, avail));
    // End at a line's end where the buffer allows it.
    const ULONG rest = partial ? lineBytes - partial : 0;
    if (n > rest && n - rest >= lineBytes) n -= (n - rest) % lineBytes;
    return n;
}

// The line to deliver next, at the reported length: a longer report is
// filled with zeros, a shorter one cuts the line.
void Device::Impl::encode_next_line(const Config &c)
{
    const USHORT width = width_of(c);
    const USHORT native = bytes_per_line(c.family, params.usScanMode, params.usHRes, width);
    raw.assign(std::max<std::size_t>(native, 1), 0);
    encode_line(*page, c.family, params, width, c.xOffsetMM, delivered, raw.data());
    line.assign(lineBytes, 0);
    std::memcpy(line.data(), raw.data(), std::min<std::size_t>(lineBytes, native));
    lineNumber = static_cast<long>(delivered);
}

ULONG Device::Impl::deliver(const Config &c, BYTE *out, ULONG n)
{
    ULONG done = 0;
    while (done < n) {
        if (lineNumber != static_cast<long>(delivered)) encode_next_line(c);
        const ULONG take = std::min<ULONG>(n - done, lineBytes - partial);
        std::memcpy(out + done, line.data() + partial, take);
        done += take;
        partial += take;
        if (partial == lineBytes) {
            partial = 0;
            ++delivered;
        }
    }
    return done;
}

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
    ++d.pending;
    bool readError = false;
    const ULONG ready = d.wait_for_sweep(cfg_, lock, &readError);
    --d.pending;
    if (readError) return finish(cfg_.readErrorRc, 0);
    if (!d.delivering()) return finish(0, 0);
    const ULONG n = d.bytes_to_deliver(cfg_, ready, cb);
    return finish(0, d.deliver(cfg_, static_cast<BYTE *>(buffer), n));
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
