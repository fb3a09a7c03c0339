// device.cpp -- "SPI$MSTK" on a SANE device: the requests, the pump thread
// and the read.
//
// Two locks: `control` keeps the requests of the window thread (and the
// open and close) one at a time on the SANE handle; `mutex` guards the scan
// state and the queue of finished raw lines that the pump thread fills and
// DosRead empties. While a scan runs, the pump thread alone calls SANE
// (sane_read without either lock held), so a stop request can always get
// in: it marks the scan ended, which ends a pending read at once, and wakes
// the pump, which cancels the SANE scan when its read returns. Only a read
// that does not return within a second of a stop gets sane_cancel from
// another thread, when the device is closed or the next scan starts.
#include "sane.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace spisane {

namespace {

constexpr std::size_t kQueueLimit = 16u << 20; // bytes of raw lines read ahead
constexpr std::size_t kReadChunk = 64u << 10;  // one sane_read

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

// The nearest resolution of the list, the lower one on a tie; 0 asks for
// `fallback` (itself snapped).
USHORT snap(const std::vector<USHORT> &list, USHORT want, USHORT fallback)
{
    if (list.empty()) return want;
    if (want == 0) want = fallback;
    USHORT best = list.front();
    for (USHORT r : list)
        if (std::abs(int(r) - int(want)) < std::abs(int(best) - int(want))) best = r;
    return best;
}

// Bytes of one raw line of the mode for a frame of `pixels` pixels.
ULONG raw_bytes(USHORT mode, SANE_Int pixels)
{
    const auto px = static_cast<ULONG>(std::max(pixels, 0));
    switch (mode) {
    case SPIMODE_MONO_TXT:
    case SPIMODE_MONO_HT:
        return (px + 7) / 8;
    case SPIMODE_COLOR16M:
        return 3 * px;
    default:
        return px;
    }
}

void copy_text(const std::string &text, CHAR *out, std::size_t size)
{
    std::memset(out, 0, size);
    text.copy(out, size - 1);
}

} // namespace

struct Device::Impl
{
    detail::Library lib;
    std::mutex control;
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::mutex cancelMutex; // sane_cancel from the pump and, at worst, from a closing thread
    int wake[2] = {-1, -1}; // a stop wakes the pump's wait for data through this pipe

    SANE_Handle handle = nullptr;
    int opens = 0;
    bool haveInfo = false;
    DeviceInfo info;
    Capabilities caps;
    DEVPARAMS params{};
    USHORT sticky = 0;     // status of a refused set request, until the next good one
    USHORT defaultDpi = 0; // what a set request without a resolution gets (snapped)
    SANE_Status lastStatus = SANE_STATUS_GOOD;

    // The scan.
    std::thread pump;
    bool scanning = false;
    bool pumpDone = true;
    bool ended = false; // the pump has finished; endRc follows the queued lines
    APIRET endRc = NO_ERROR;
    SANE_Status endStatus = SANE_STATUS_GOOD;
    std::deque<std::vector<BYTE>> queue;
    std::size_t queuedBytes = 0;
    ULONG partial = 0; // bytes of the front line already delivered
    ULONG total = 0;   // lines asked for; 0: until the device ends
    ULONG pushed = 0, delivered = 0;
    int pending = 0;

    SANE_Status configure(const ModeOffer &m, USHORT dpi, double lengthMM, ULONG &bytes);
    void set_params(const DEVPARAMS &asked, USHORT &status);
    void query_capas(DEVCAPAS *dc, USHORT &status) const;
    void start(STARTSCAN *ss, std::chrono::milliseconds wait, USHORT &status);
    void run_pump(LineAssembler assembler, SANE_Parameters p);
    Impl();
    ~Impl();
    void stop_scan();
    void join_pump();
    bool still_scanning() const;
    void wait_for_data(int fd) const;
};

// Sets mode, depth, resolution and the scan area (the whole width; the
// given length from the top, or the whole length for 0) and asks SANE how
// long a line comes out.
SANE_Status Device::Impl::configure(const ModeOffer &m, USHORT dpi, double lengthMM, ULONG &bytes)
{
    detail::Options o(handle);
    auto fine = [](SANE_Status st) {
        return st == SANE_STATUS_GOOD || st == SANE_STATUS_UNSUPPORTED;
    };
    SANE_Status st = SANE_STATUS_GOOD;
    if (!m.saneMode.empty() &&
        (st = o.set_string(SANE_NAME_SCAN_MODE, m.saneMode)) != SANE_STATUS_GOOD)
        return st;
    if (m.depth > 0 && !fine(st = o.set_number(SANE_NAME_BIT_DEPTH, m.depth))) return st;
    if (!fine(st = o.set_number(SANE_NAME_SCAN_RESOLUTION, dpi))) return st;
    // Ranges clamp: far below is the least, far above the most.
    if (!fine(st = o.set_number(SANE_NAME_SCAN_TL_X, -1e9))) return st;
    if (!fine(st = o.set_number(SANE_NAME_SCAN_BR_X, 1e9))) return st;
    if (!fine(st = o.set_number(SANE_NAME_SCAN_TL_Y, -1e9))) return st;
    double top = 0;
    o.get_number(SANE_NAME_SCAN_TL_Y, top);
    if (!fine(st = o.set_number(SANE_NAME_SCAN_BR_Y, lengthMM > 0 ? top + lengthMM : 1e9)))
        return st;
    SANE_Parameters p{};
    if ((st = sane_get_parameters(handle, &p)) != SANE_STATUS_GOOD) return st;
    // Before the start SANE's line is only an estimate; one far from what
    // the area holds at this resolution is not believed (frames of another
    // length are cut or filled when they come).
    SANE_Int pixels = p.pixels_per_line;
    double left = 0, right = 0;
    if (o.get_number(SANE_NAME_SCAN_TL_X, left) && o.get_number(SANE_NAME_SCAN_BR_X, right)) {
        const auto area = static_cast<SANE_Int>((right - left) / 25.4 * dpi + 1e-6);
        if (std::abs(pixels - area) > area / 8 + 8) pixels = area;
    }
    bytes = std::min<ULONG>(raw_bytes(m.bit, pixels), 0xFFFF);
    return bytes ? SANE_STATUS_GOOD : SANE_STATUS_INVAL;
}

void Device::Impl::set_params(const DEVPARAMS &asked, USHORT &status)
{
    const ModeOffer *m = single_bit(asked.usScanMode) ? caps.find(asked.usScanMode) : nullptr;
    ULONG bytes = 0;
    SANE_Status st = SANE_STATUS_INVAL;
    USHORT dpi = 0;
    if (m) {
        dpi = snap(m->resolutions, asked.usHRes, defaultDpi);
        st = configure(*m, dpi, 0, bytes);
    }
    if (st != SANE_STATUS_GOOD) {
        if (m) lastStatus = st;
        sticky = status = kStatusBadParams;
        return;
    }
    DEVPARAMS p = asked;
    p.cp = COMMON_PARAM{};
    p.usHRes = p.usVRes = dpi; // one resolution for both directions, as SANE has it
    if (p.usTimeOut == 0) p.usTimeOut = 30;
    p.bBitsPerPlane = m->bit == SPIMODE_MONO_TXT || m->bit == SPIMODE_MONO_HT ? 1 : 8;
    p.bPlanes = m->bit == SPIMODE_COLOR16M ? 3 : 1;
    p.u.pbDithPat = 0;
    p.u.cBytesPerLine = static_cast<USHORT>(bytes);
    params = p;
    sticky = 0;
}

void Device::Impl::query_capas(DEVCAPAS *dc, USHORT &status) const
{
    const USHORT asked = dc->usScanMode;
    DEVCAPAS out{};
    out.usScanWidthMM = caps.widthMM;
    out.usScanLengthMM = caps.lengthMM;
    std::vector<USHORT> res;
    if (asked == 0) {
        out.usScanMode = caps.mask();
        for (const ModeOffer &m : caps.modes)
            res.insert(res.end(), m.resolutions.begin(), m.resolutions.end());
        out.bNumPrimColours = caps.find(SPIMODE_COLOR16M) ? 3 : 1;
        out.bBitsPerPlane = 8;
    } else if (const ModeOffer *m = single_bit(asked) ? caps.find(asked) : nullptr) {
        out.usScanMode = asked;
        res = m->resolutions;
        out.bNumPrimColours = out.bNumPlanes = asked == SPIMODE_COLOR16M ? 3 : 1;
        out.bBitsPerPlane = asked == SPIMODE_MONO_TXT || asked == SPIMODE_MONO_HT ? 1 : 8;
    } else {
        status = kStatusBadParams;
    }
    if (!res.empty()) {
        std::sort(res.begin(), res.end());
        out.usMinHRes = out.usMinVRes = res.front();
        out.usMaxHRes = out.usMaxVRes = res.back();
        out.usStepHRes = out.usStepVRes = res.size() > 1 ? USHORT(res[1] - res[0]) : 0;
        if (!out.bNumPlanes) out.bNumPlanes = out.bNumPrimColours;
    }
    out.cp = dc->cp;
    *dc = out;
}

Device::Impl::Impl()
{
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) wake[0] = wake[1] = -1;
}

Device::Impl::~Impl()
{
    for (int fd : wake)
        if (fd >= 0) ::close(fd);
}

// Ends the scan for the module at once (a pending read returns, the pump
// stops queueing) and wakes the pump, which cancels the SANE scan itself
// once its read returns: SANE's own calls stay on one thread.
void Device::Impl::stop_scan()
{
    std::lock_guard lock(mutex);
    const bool running = scanning && !pumpDone;
    scanning = false;
    cv.notify_all();
    if (running && wake[1] >= 0) (void)!::write(wake[1], "s", 1);
}

bool Device::Impl::still_scanning() const
{
    std::lock_guard lock(mutex);
    return scanning;
}

namespace {

// The backend's select descriptor (the data socket of the net backend)
// hung up with nothing left to read: the device is gone.
bool peer_gone(int fd)
{
    if (fd < 0) return false;
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLHUP | POLLRDHUP | POLLERR))) return false;
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) != 0 || waiting == 0;
}

} // namespace

// Until the backend's descriptor has data or a stop comes; without a
// descriptor, a moment.
void Device::Impl::wait_for_data(int fd) const
{
    pollfd p[2] = {{wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
    ::poll(p, fd >= 0 ? 2 : 1, fd >= 0 ? 100 : 1);
}

// A pump whose read does not come back after a stop (a backend that blocks
// until the user moves the scanner) gets SANE's cancel from this thread,
// which SANE allows while a read runs elsewhere.
void Device::Impl::join_pump()
{
    if (!pump.joinable()) return;
    std::unique_lock lock(mutex);
    if (!cv.wait_for(lock, std::chrono::seconds(1), [&] { return pumpDone; })) {
        lock.unlock();
        detail::QuietPipe quiet;
        std::lock_guard cancel(cancelMutex);
        sane_cancel(handle);
    } else {
        lock.unlock();
    }
    pump.join();
}

Device::Device(Config cfg) : cfg_(std::move(cfg)), impl_(std::make_unique<Impl>()) {}

Device::~Device()
{
    detail::QuietPipe quiet;
    Impl &d = *impl_;
    d.stop_scan();
    d.join_pump();
    if (d.handle) sane_close(d.handle);
}

APIRET Device::open(ULONG /*openFlags*/, ULONG /*openMode*/)
{
    detail::QuietPipe quiet;
    Impl &d = *impl_;
    std::lock_guard control(d.control);
    if (!d.lib.ok()) return ERROR_OPEN_FAILED;
    if (d.opens > 0) {
        ++d.opens;
        return NO_ERROR;
    }
    if (!d.haveInfo) {
        std::vector<DeviceInfo> all;
        const SANE_Device **list = nullptr;
        if (sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD)
            for (; list && *list; ++list)
                if ((*list)->name && cfg_.device == (*list)->name)
                    d.info = {(*list)->name, (*list)->vendor ? (*list)->vendor : "",
                              (*list)->model ? (*list)->model : "",
                              (*list)->type ? (*list)->type : ""};
        if (d.info.name.empty()) d.info = {cfg_.device, "", cfg_.device, ""};
        d.haveInfo = true;
    }
    SANE_Handle h = nullptr;
    if (const SANE_Status st = sane_open(cfg_.device.c_str(), &h); st != SANE_STATUS_GOOD) {
        d.lastStatus = st;
        return open_rc(st);
    }
    d.handle = h;
    detail::Options o(h);
    for (const auto &[name, value] : cfg_.options)
        if (const SANE_Status st = o.set_text(name, value); st != SANE_STATUS_GOOD)
            d.lastStatus = st;
    d.caps = map_capabilities(o.facts());
    ++d.opens;
    // Power-on parameters: the richest mode offered at the default resolution.
    d.params = DEVPARAMS{};
    d.sticky = 0;
    d.defaultDpi = cfg_.resolution ? cfg_.resolution : d.caps.currentResolution;
    if (!d.caps.modes.empty()) {
        DEVPARAMS p{};
        p.usScanMode = d.caps.modes.back().bit;
        USHORT status = 0;
        d.set_params(p, status);
    }
    return NO_ERROR;
}

void Device::close()
{
    detail::QuietPipe quiet;
    Impl &d = *impl_;
    std::lock_guard control(d.control);
    d.stop_scan();
    d.join_pump();
    if (d.opens > 0 && --d.opens == 0 && d.handle) {
        sane_close(d.handle);
        d.handle = nullptr;
    }
}

APIRET Device::ioctl(ULONG category, ULONG function, void *params, ULONG cbParmLenMax,
                     ULONG *pcbParmLen, void * /*data*/, ULONG /*cbDataLenMax*/, ULONG *pcbDataLen)
{
    detail::QuietPipe quiet;
    Impl &d = *impl_;
    std::lock_guard control(d.control);
    const ULONG len = packet_length(function);
    if (category != IOCTL_SPI || function > SPI_STOPSCAN) return ERROR_BAD_COMMAND;
    if (len && (!params || cbParmLenMax < len)) return ERROR_INVALID_PARAMETER;
    if (!d.handle) return ERROR_INVALID_HANDLE;
    if (pcbParmLen) *pcbParmLen = len;
    if (pcbDataLen) *pcbDataLen = 0;

    USHORT status = 0;
    switch (function) {
    case SPI_QUERYSPIINFO: {
        SPIINFO si{};
        si.bSpiMajorVer = 1;
        si.bDrvMajorVer = static_cast<BYTE>(SANE_VERSION_MAJOR(d.lib.version()));
        si.bDrvMinorVer = static_cast<BYTE>(SANE_VERSION_MINOR(d.lib.version()));
        si.bOSId = 2;
        copy_text(d.info.vendor, si.szManufactId, sizeof si.szManufactId);
        si.cp = static_cast<SPIINFO *>(params)->cp;
        std::memcpy(params, &si, sizeof si);
        break;
    }
    case SPI_QUERYDEVINFO: {
        DEVINFO di{};
        di.usScannerTypeSPI = d.caps.scannerClass;
        di.bScannerTypeMustek = kFamily;
        std::string text = d.info.model;
        if (!d.info.type.empty()) text += ", " + d.info.type;
        copy_text(text + " (" + cfg_.device + ")", di.szInterfaceId, sizeof di.szInterfaceId);
        di.cp = static_cast<DEVINFO *>(params)->cp;
        std::memcpy(params, &di, sizeof di);
        break;
    }
    case SPI_RESET:
        d.stop_scan();
        d.sticky = 0;
        break;
    case SPI_QUERYDEVCAPAS:
        d.query_capas(static_cast<DEVCAPAS *>(params), status);
        break;
    case SPI_SETDEVPARAMS:
        d.set_params(*static_cast<DEVPARAMS *>(params), status);
        break;
    case SPI_QUERYDEVPARAMS: {
        auto *dp = static_cast<DEVPARAMS *>(params);
        const COMMON_PARAM cp = dp->cp;
        *dp = d.params;
        dp->cp = cp;
        status = d.sticky;
        break;
    }
    case SPI_STARTSCAN:
        d.start(static_cast<STARTSCAN *>(params), cfg_.startWait, status);
        break;
    case SPI_STOPSCAN:
        d.stop_scan();
        break;
    }
    if (len) static_cast<COMMON_PARAM *>(params)->usError = status;
    return NO_ERROR;
}

// Sets the scan up for the lines asked for, starts SANE and the pump, and
// waits a little for the first data: a device that fails at once answers
// with a status word, which the module shows as its message.
void Device::Impl::start(STARTSCAN *ss, std::chrono::milliseconds wait, USHORT &status)
{
    stop_scan();
    join_pump();
    const ModeOffer *m = caps.find(params.usScanMode);
    if (sticky || !m) {
        status = sticky ? sticky : kStatusBadParams;
        return;
    }
    const USHORT vres = params.usVRes ? params.usVRes : params.usHRes;
    // Half a line more, so that a length rounded by the device still covers
    // the last line asked for.
    const double lengthMM =
        ss->usNumLinesTotal && vres ? (ss->usNumLinesTotal + 0.5) * 25.4 / vres : 0;
    ULONG bytes = 0;
    SANE_Status st = configure(*m, params.usHRes, lengthMM, bytes);
    if (st == SANE_STATUS_GOOD) st = sane_start(handle);
    SANE_Parameters p{};
    if (st == SANE_STATUS_GOOD && (st = sane_get_parameters(handle, &p)) != SANE_STATUS_GOOD)
        sane_cancel(handle);
    if (st != SANE_STATUS_GOOD) {
        lastStatus = st;
        status = start_status(st) ? start_status(st) : kStatusDriverState;
        return;
    }
    const ULONG lineBytes = ss->usBytesPerLine ? ss->usBytesPerLine : params.u.cBytesPerLine;
    {
        std::lock_guard lock(mutex);
        queue.clear();
        queuedBytes = partial = 0;
        pushed = delivered = 0;
        total = ss->usNumLinesTotal;
        ended = false;
        endRc = NO_ERROR;
        endStatus = SANE_STATUS_GOOD;
        scanning = true;
        pumpDone = false;
    }
    char drain[16];
    while (wake[0] >= 0 && ::read(wake[0], drain, sizeof drain) > 0) {}
    pump = std::thread(&Impl::run_pump, this, LineAssembler(m->bit, lineBytes), p);
    std::unique_lock lock(mutex);
    cv.wait_for(lock, wait, [&] { return !queue.empty() || ended; });
    if (queue.empty() && ended && start_status(endStatus)) {
        lastStatus = endStatus;
        status = start_status(endStatus);
        scanning = false;
        return;
    }
    ss->usStatus = 1;
}

// The pump thread: reads SANE's frames (all three of a three-pass scan)
// until the device ends, the lines asked for are queued, or a stop.
void Device::Impl::run_pump(LineAssembler assembler, SANE_Parameters p)
{
    detail::QuietPipe quiet; // for the thread's whole life
    std::vector<BYTE> buf(kReadChunk);
    const LineAssembler::Emit emit = [&](const BYTE *line) {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return queuedBytes < kQueueLimit || !scanning; });
        if (!scanning) return false;
        queue.emplace_back(line, line + assembler.raw_bytes());
        queuedBytes += assembler.raw_bytes();
        ++pushed;
        cv.notify_all();
        return total == 0 || pushed < total;
    };
    // Blocking reads, as scanimage does them (the test backend's own
    // non-blocking mode loses data); the backend's descriptor, where it
    // offers one, tells a connection that has gone.
    SANE_Int fd = -1;
    auto begin_frame = [&] {
        assembler.begin_frame(p);
        if (sane_get_select_fd(handle, &fd) != SANE_STATUS_GOOD) fd = -1;
    };
    begin_frame();
    SANE_Status st;
    for (;;) {
        SANE_Int n = 0;
        st = sane_read(handle, buf.data(), static_cast<SANE_Int>(buf.size()), &n);
        if (st == SANE_STATUS_GOOD) {
            n = std::max<SANE_Int>(n, 0);
            if (!assembler.feed(buf.data(), static_cast<std::size_t>(n), emit)) break;
            if (!still_scanning()) break;
            if (n == 0) {
                // Nothing yet; or (the net backend) the other side has gone.
                if (peer_gone(fd)) {
                    st = SANE_STATUS_IO_ERROR;
                    break;
                }
                wait_for_data(fd);
            }
            continue;
        }
        if (st == SANE_STATUS_EOF && !p.last_frame && still_scanning()) {
            if ((st = sane_start(handle)) != SANE_STATUS_GOOD) break;
            if ((st = sane_get_parameters(handle, &p)) != SANE_STATUS_GOOD) break;
            begin_frame();
            continue;
        }
        break;
    }
    {
        std::lock_guard lock(cancelMutex);
        sane_cancel(handle); // a scan always ends with it, also after the last frame
    }
    std::lock_guard lock(mutex);
    pumpDone = ended = true;
    endStatus = st;
    endRc = read_rc(st);
    cv.notify_all();
}

// Whole lines where the buffer takes them (a read that begins inside a line
// first finishes it); waits while no line is ready; 0 bytes at the end,
// after a stop, a reset or the close; the return code of a failure once
// the lines before it are delivered.
APIRET Device::read(void *buffer, ULONG cb, ULONG *pcbActual)
{
    Impl &d = *impl_;
    std::unique_lock lock(d.mutex);
    *pcbActual = 0;
    ++d.pending;
    d.cv.wait(lock, [&] { return !d.scanning || !d.queue.empty() || d.ended; });
    --d.pending;
    if (!d.scanning) return NO_ERROR;
    if (d.queue.empty()) { // ended
        d.scanning = false;
        return d.endRc;
    }
    // Every line of a scan has the same length.
    const auto lineBytes = static_cast<ULONG>(d.queue.front().size());
    const ULONG avail = static_cast<ULONG>(std::min<std::size_t>(d.queuedBytes - d.partial, cb));
    ULONG n = avail;
    const ULONG rest = d.partial ? lineBytes - d.partial : 0;
    if (n > rest && n - rest >= lineBytes) n -= (n - rest) % lineBytes;
    auto *out = static_cast<BYTE *>(buffer);
    ULONG done = 0;
    while (done < n && !d.queue.empty()) {
        const std::vector<BYTE> &line = d.queue.front();
        const ULONG take = std::min<ULONG>(n - done, static_cast<ULONG>(line.size()) - d.partial);
        std::memcpy(out + done, line.data() + d.partial, take);
        done += take;
        d.partial += take;
        if (d.partial == line.size()) {
            d.queuedBytes -= line.size();
            d.queue.pop_front();
            d.partial = 0;
            ++d.delivered;
        }
    }
    d.cv.notify_all(); // room for the pump
    *pcbActual = done;
    return NO_ERROR;
}

Capabilities Device::capabilities() const
{
    std::lock_guard lock(impl_->control);
    return impl_->caps;
}

DEVPARAMS Device::current_params() const
{
    std::lock_guard lock(impl_->control);
    return impl_->params;
}

bool Device::is_open() const
{
    std::lock_guard lock(impl_->control);
    return impl_->opens > 0;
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

int Device::pending_reads() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->pending;
}

SANE_Status Device::last_status() const
{
    std::lock_guard lock(impl_->control);
    return impl_->lastStatus;
}

std::shared_ptr<Device> install(const Config &cfg)
{
    auto dev = std::make_shared<Device>(cfg);
    zev::dos::register_device(kDeviceName, dev);
    return dev;
}

void uninstall()
{
    zev::dos::unregister_device(kDeviceName);
}

} // namespace spisane
