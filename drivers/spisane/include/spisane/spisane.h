// spisane.h -- "SPI$MSTK" on a SANE device: the second implementation of
// the hand-held scanner's driver, for real scanners reached through libsane
// (any local backend, or another machine through SANE's `net` backend and
// saned).
//
// install() registers the device under "SPI$MSTK" exactly as the simulated
// scanner registers itself; the module cannot tell the two apart. The
// device answers the eight SPI requests as hardware family 4 (a capability
// mask), offers the modes the SANE device's options allow (MAPPING.md in
// this folder), sets mode, depth, resolution and scan area through SANE
// options and delivers raw lines in the formats of drivers/spimstk/FORMATS.md
// built from SANE's frames.
//
// Threads: the start request launches a pump thread that alone calls SANE
// while the scan runs and queues finished raw lines; DosRead takes lines
// from that queue and waits while it is empty. A stop request, a reset or
// the close end a pending read at once; the pump then cancels the SANE scan
// (src/device.cpp says how).
#pragma once

#include <pmdos.h>
#include <spi.h>

#include <sane/sane.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace spisane {

inline constexpr const char *kDeviceName = "SPI$MSTK";
inline constexpr BYTE kFamily = 4; // the family whose modes come as a capability mask

// Statuses the device puts into a reply's cp.usError (the module's string ids).
inline constexpr USHORT kStatusAreaTooLarge = 256;  // no document: the page ends before the length
inline constexpr USHORT kStatusInterface = 512;     // I/O error between computer and scanner
inline constexpr USHORT kStatusScanner = 768;       // the scanner reports a fault (jammed)
inline constexpr USHORT kStatusBadCommand = 1024;   // a request the device does not support
inline constexpr USHORT kStatusDriver = 1280;       // out of memory in the driver
inline constexpr USHORT kStatusDriverState = 1536;  // the scan was cancelled at the device
inline constexpr USHORT kStatusBadParams = 1792;    // parameters the device cannot take
inline constexpr USHORT kStatusScannerFault = 2048; // cover open
inline constexpr USHORT kStatusAddressing = 2304;   // busy or access denied while scanning

// ---------------------------------------------------------------------------
// Configuration.

struct Config
{
    std::string device; // SANE device name: "test:0", "net:127.0.0.1:test:0", ...
    // SANE options set after each open, in order, as scanimage takes them
    // ("test-picture" = "Grid", "read-delay" = "yes").
    std::vector<std::pair<std::string, std::string>> options;
    // The resolution a set request without one (0) gets, snapped into the
    // mode's list; 0: the one nearest to the SANE device's current value.
    USHORT resolution = 0;
    // How long the start request waits for the first data, so that a device
    // that fails at once reports it as the start's status.
    std::chrono::milliseconds startWait{2000};
};

// Parses "NAME=VALUE" into cfg.options, or a device setting "resolution=N";
// false (and *error) for a text without '='.
bool apply_option(const std::string &text, Config &cfg, std::string *error = nullptr);

// ---------------------------------------------------------------------------
// The mapping (MAPPING.md): SANE options -> scanner class, family, modes.

// One scan mode the device offers and how SANE is set for it.
struct ModeOffer
{
    USHORT bit = 0;                  // SPIMODE_*
    std::string saneMode;            // value of the "mode" option; empty: no such option
    int depth = 0;                   // value of the "depth" option; 0: leave it
    std::vector<USHORT> resolutions; // ascending
};

// What the module's requests need to know about the SANE device.
struct Capabilities
{
    std::vector<ModeOffer> modes; // in mode-bit order
    USHORT widthMM = 0;           // whole width of the scan area
    USHORT lengthMM = 0;          // longest scan length
    USHORT scannerClass = 7;      // usScannerTypeSPI
    USHORT currentResolution = 0; // the SANE device's resolution when it was opened

    USHORT mask() const;
    const ModeOffer *find(USHORT bit) const;
};

// The option facts the mapping reads, taken from a SANE device (so that the
// mapping can be tested without one).
struct OptionFacts
{
    std::vector<std::string> modes; // the "mode" option's list; empty: no such option
    std::vector<int> depths;        // the "depth" option's list; empty: no such option
    bool resolutionRange = false;   // a range (min, max, quant) rather than a list
    double resMin = 0, resMax = 0, resQuant = 0;
    std::vector<double> resList;       // a list of resolutions
    double current = 0;                // current resolution; 0: no resolution option
    double widthMM = 0;                // br-x max - tl-x min; 0: no geometry
    double lengthMM = 0;               // br-y max - tl-y min
    int frameFormat = SANE_FRAME_GRAY; // of the current parameters (devices without a mode option)
    int frameDepth = 8;
};

Capabilities map_capabilities(const OptionFacts &facts);
// The class for a kind of device and a width (smallest class of the kind
// that is at least as wide; the widest one otherwise).
USHORT scanner_class_for(USHORT mask, USHORT widthMM);

// SANE statuses as the driver reports them.
APIRET open_rc(SANE_Status st);      // DosOpen's return code
USHORT start_status(SANE_Status st); // status word of a failed start (0: not an error)
APIRET read_rc(SANE_Status st);      // DosRead's return code after the lines before it (0: end)

// ---------------------------------------------------------------------------
// Raw lines from SANE's frames.

// Turns SANE frame data into raw lines of one mode and length: one-pass RGB,
// three-pass red/green/blue frames, gray, 1-bit (SANE's 1 is black), 16-bit
// samples reduced to their high byte.
class LineAssembler
{
  public:
    using Emit = std::function<bool(const BYTE *rawLine)>;

    LineAssembler(USHORT modeBit, ULONG rawBytes);
    // A new frame begins (every frame of a three-pass scan, once for one pass).
    void begin_frame(const SANE_Parameters &p);
    // Feeds bytes of the current frame; each finished raw line goes to
    // `emit` until it returns false (then feed returns false at once).
    bool feed(const BYTE *data, std::size_t n, const Emit &emit);
    ULONG raw_bytes() const { return rawBytes_; }

  private:
    bool line_done(const Emit &emit);
    // One frame line, normalised to 8-bit gray or RGB samples, into raw_.
    void encode_gray(const BYTE *gray, std::size_t n);
    void encode_rgb(const BYTE *rgb, std::size_t n);

    USHORT mode_;
    ULONG rawBytes_;
    SANE_Parameters params_{};
    std::size_t stride_ = 1, have_ = 0;
    std::vector<BYTE> frameLine_, samples_, raw_;
    std::vector<std::vector<BYTE>> planes_[3]; // three-pass: 8-bit samples per colour
    std::size_t planeNext_ = 0;                // next three-pass line to emit
};

// ---------------------------------------------------------------------------
// SANE itself.

struct DeviceInfo
{
    std::string name, vendor, model, type;
};

// Every SANE device the configuration reaches (local and through `net`);
// false (and *error) when libsane cannot be started.
bool list_devices(std::vector<DeviceInfo> &out, std::string *error = nullptr);

// ---------------------------------------------------------------------------
// The device.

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
    const Config &config() const { return cfg_; }
    Capabilities capabilities() const; // of the open device (empty before the first open)
    DEVPARAMS current_params() const;
    bool is_open() const;
    bool scanning() const;
    ULONG lines_delivered() const;
    int pending_reads() const;
    SANE_Status last_status() const; // the last SANE failure (GOOD when none)

  private:
    struct Impl;
    Config cfg_;
    std::unique_ptr<Impl> impl_;
};

// Registers a new device under "SPI$MSTK" (replacing one installed before)
// and returns it. Nothing is opened yet: DosOpen opens the SANE device.
std::shared_ptr<Device> install(const Config &cfg);
void uninstall();

} // namespace spisane
