// spimstk.h -- the simulated Mustek hand-held scanner behind the device
// name "SPI$MSTK".
//
// install() registers the device with the platform's device registry;
// from then on DosOpen("SPI$MSTK") reaches it exactly as the module would
// reach the real driver. The device answers the eight SPI requests, is
// opened exclusively, and delivers raw scan lines in the format of its
// hardware family, mode and resolution (drivers/spimstk/FORMATS.md), made
// from a page image as a person sweeping the scanner down the page would
// produce them. Every request is logged for tests.
#pragma once

#include <pmdos.h>
#include <pyx/pyx.h>
#include <spi.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace spimstk {

inline constexpr const char *kDeviceName = "SPI$MSTK";

// Statuses the device puts into a reply's cp.usError.
inline constexpr USHORT kStatusBadParams = 1792;  // parameters the device cannot take
inline constexpr USHORT kStatusModeSwitch = 2560; // the mode switch is set to another mode

// ---------------------------------------------------------------------------
// Models: nine scanner classes (usScannerTypeSPI) times three hardware
// families (bScannerTypeMustek 1, 4, 9).

enum class Kind
{
    BlackWhite,
    Gray,
    Colour
};

struct ScannerClass
{
    USHORT type;    // usScannerTypeSPI, 0..8
    USHORT widthMM; // largest scan width
    Kind kind;
    const char *name; // as the information dialog names it
};

// The class with the given number; classes above 8 give nullptr.
const ScannerClass *scanner_class(USHORT type);

// The hardware families: a fixed list of modes and resolutions, three bytes
// a raw pixel (1); modes named in a capability mask (4); one mode, chosen
// with a switch on the device (9).
inline constexpr BYTE kFamilyFixed = 1, kFamilyMask = 4, kFamilySwitch = 9;
inline constexpr BYTE kFamilies[] = {kFamilyFixed, kFamilyMask, kFamilySwitch};

// The sensor's own resolution. Families 4 and 9 deliver lines above it at
// this resolution (the module widens them); family 1 samples at a third of
// it. Lines of a scan without a vertical resolution are this far apart.
inline constexpr USHORT kOpticalDpi = 400;
inline constexpr double kMmPerInch = 25.4;

// Modes a model offers: family 4 its capability mask, family 9 the
// positions of its mode switch, family 1 its fixed list.
USHORT offered_modes(BYTE family, USHORT scannerClass);
// The mode a family-9 switch stands at when nothing else is configured.
USHORT default_switch_mode(USHORT scannerClass);
// Resolutions (dpi) the device takes for a mode, ascending; empty when the
// family does not know the mode.
std::vector<USHORT> resolutions(BYTE family, USHORT mode);
// The resolution a set request with 0 or an unknown resolution falls back to.
USHORT default_resolution(BYTE family, USHORT mode);
// Bytes of one raw line (FORMATS.md) at the device's full width.
USHORT bytes_per_line(BYTE family, USHORT mode, USHORT hres, USHORT widthMM);
// Bits per sample and planes of a mode, as the parameters report them.
BYTE bits_per_plane(USHORT mode);
BYTE planes(USHORT mode);
// "16M Colours", "256 Grayscales", ... for listings.
const char *mode_name(USHORT mode);

// ---------------------------------------------------------------------------
// Time. The sweep runs on a clock: the real one by default, a manual one in
// tests, which then decide exactly when lines become ready.

class Clock
{
  public:
    virtual ~Clock() = default;
    virtual std::chrono::nanoseconds now() const = 0;
    // A manual clock wakes waiting readers itself when it moves; a real one
    // is waited for with a deadline.
    virtual bool manual() const { return false; }
    // Called after the clock moved (manual clocks only).
    virtual int subscribe(std::function<void()>) { return 0; }
    virtual void unsubscribe(int) {}
};

class ManualClock : public Clock
{
  public:
    std::chrono::nanoseconds now() const override;
    bool manual() const override { return true; }
    int subscribe(std::function<void()> wake) override;
    void unsubscribe(int id) override;
    void advance(std::chrono::nanoseconds d);

  private:
    mutable std::mutex mutex_;
    std::chrono::nanoseconds now_{0};
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextId_ = 1;
};

// ---------------------------------------------------------------------------
// Configuration.

// Operations a fault can hit: the eight SPI functions, and the open.
inline constexpr int kOpOpen = 0x100;

struct RequestFault
{
    int op = kOpOpen;  // SPI_* function number or kOpOpen
    unsigned nth = 0;  // 1 = the first such request only, 2 = the second...; 0 = every one
    USHORT mode = 0;   // SET/QUERY DEVPARAMS and QUERYDEVCAPAS: only for this mode bit (0 any)
    ULONG rc = 0;      // return code instead of serving the request
    USHORT status = 0; // else: status word put into the reply
};

struct Config
{
    USHORT scannerClass = 7; // 105 mm colour; above 8 reported as is, built like class 7
    BYTE family = 4;
    USHORT modeMask = 0;     // family 4 capability mask / family 9 switch positions; 0: the class's
    USHORT refusedModes = 0; // family 4: modes in the mask that the device still refuses
    USHORT switchMode = 0;   // family 9: position of the mode switch; 0: the class's default

    // Driver and card records.
    BYTE spiMajor = 1, spiMinor = 0, drvMajor = 1, drvMinor = 2;
    std::string manufacturer = "Mustek";
    std::string interfaceId = "Mustek GI-Interface";
    bool unterminatedTexts = false; // fill both texts to their last byte, no terminator
    USHORT ioBase = 0x2AB, ioLength = 4;
    BYTE irq = 5, dma = 1;
    int bytesPerLineOverride = -1; // report (and deliver) lines of this length instead

    // The page and the sweep.
    std::string pagePath;      // empty: the built-in test page
    double speedMMps = 40.0;   // sweep speed, mm per second; 0 = instant
    double pageLengthMM = 0;   // 0: the page's own length
    double xOffsetMM = 0;      // where the scanner's left edge lies on the page
    ULONG maxLinesPerRead = 0; // the driver's buffer: at most this many lines a read; 0 = any

    // Faults.
    std::vector<RequestFault> faults;
    bool heldElsewhere = false; // every open fails as if another process held the device
    long readErrorLine = -1;    // the read that would deliver this line fails
    ULONG readErrorRc = ERROR_READ_FAULT;
    long stallLine = -1; // the sweep stops after this many lines ...
    long stallMs = -1;   // ... for this long (-1: until the scan is stopped)

    std::shared_ptr<Clock> clock; // null: real time
};

// Reads "key=value" lines ('#' starts a comment) or "--key=value" flags.
// The keys, the form and range of each value and the defaults are those of
// options_help(); numbers may be decimal or 0x-hexadecimal. A key the table
// does not know and a value it does not take are both errors, named in
// *error ("unknown scanner option: k=v", "bad value for scanner option: k=v").
bool apply_option(std::string_view key, std::string_view value, Config &cfg,
                  std::string *error = nullptr);
bool parse_config_text(std::string_view text, Config &cfg, std::string *error = nullptr);
bool load_config_file(const std::string &path, Config &cfg, std::string *error = nullptr);
// Takes every "--scanner-KEY=VALUE" and "--scanner-config=FILE" argument out
// of argv (argc shrinks) and applies it; other arguments stay.
bool parse_args(int &argc, char **argv, Config &cfg, std::string *error = nullptr);
// The help of every setting (key, value, meaning, range and default), and
// the keys alone; both come from the one table the parsing uses.
std::string options_help();
std::vector<std::string_view> option_keys();

// ---------------------------------------------------------------------------
// The page as the scanner sees it.

class Page
{
  public:
    virtual ~Page() = default;
    virtual double width_mm() const = 0;
    virtual double height_mm() const = 0;
    // Mean colour of n areas side by side, the i-th covering
    // [x0 + i*pitch, x0 + (i+1)*pitch) x [y0, y1) millimetres; outside the
    // page the paper is white. Writes red, green, blue per area.
    virtual void sample(double y0, double y1, double x0, double pitch, int n, BYTE *rgb) const = 0;
};

// Colour bars, a gray ramp, fine lines, large text and a checker strip,
// 216 x 160 mm, drawn at whatever resolution it is sampled at.
std::unique_ptr<Page> make_test_page();
// A page from an image object (its xres gives the scale; 300 dpi when 0).
// Row 0 is the top of the page.
std::unique_ptr<Page> make_image_page(HIMAGE hImage);
// An image file read through imageio; nullptr (and *error) when it cannot.
std::unique_ptr<Page> load_page(const std::string &path, std::string *error = nullptr);

// The raw line number `line` of the given parameters, as the device would
// deliver it, at full width (FORMATS.md). out must hold bytes_per_line().
void encode_line(const Page &page, BYTE family, const DEVPARAMS &dp, USHORT widthMM,
                 double xOffsetMM, ULONG line, BYTE *out);

// ---------------------------------------------------------------------------
// The device.

struct LogEntry
{
    enum Kind
    {
        Open,
        IOCtl,
        Read,
        Close
    } kind;
    ULONG function = 0;    // IOCtl: SPI_*; Open: the open flags
    ULONG arg = 0;         // Open: the open mode; Read: bytes asked for
    std::vector<BYTE> in;  // IOCtl: the packet as it came
    std::vector<BYTE> out; // IOCtl: the packet as it went back
    ULONG rc = 0;
    ULONG bytes = 0; // Read: bytes delivered
};

class Device : public zev::dos::CharDevice
{
  public:
    explicit Device(Config cfg);
    ~Device() override;

    APIRET open(ULONG openFlags, ULONG openMode) override;
    APIRET ioctl(ULONG category, ULONG function, void *params, ULONG cbParmLenMax,
                 ULONG *pcbParmLen, void *data, ULONG cbDataLenMax, ULONG *pcbDataLen) override;
    APIRET read(void *buffer, ULONG cb, ULONG *pcbActual) override;
    void close() override;

    // For tests and the host.
    std::vector<LogEntry> log() const;
    void clear_log();
    // Requests only (IOCtl entries), as function numbers in order.
    std::vector<ULONG> request_order() const;
    void set_mode_switch(USHORT mode); // the user moves the switch (family 9)
    DEVPARAMS current_params() const;
    bool is_open() const;
    bool scanning() const;
    ULONG lines_delivered() const;
    ULONG lines_total() const; // of the running or last scan
    int pending_reads() const; // reads waiting for the sweep right now
    const Config &config() const { return cfg_; }
    // The page under the scanner (the test page until one is set).
    void set_page(std::unique_ptr<Page> page);

  private:
    struct Impl;
    Config cfg_;
    std::unique_ptr<Impl> impl_;
};

// Registers a new device under "SPI$MSTK" (replacing one installed before)
// and returns it. The page is loaded here; a page that cannot be read
// falls back to the test page and *error says why.
std::shared_ptr<Device> install(const Config &cfg, std::string *error = nullptr);
void uninstall();

} // namespace spimstk
