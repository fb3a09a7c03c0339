// open_probe.cpp -- a second process asking for "SPI$MSTK" on a SANE
// device: opens it as the module does and exits with DosOpen's return
// code. Arguments: the lock folder of the first process, the SANE device.
#include <spisane/spisane.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: open_probe LOCKDIR DEVICE\n");
        return 255;
    }
    zev::dos::set_lock_directory(argv[1]);
    spisane::Config c;
    c.device = argv[2];
    spisane::install(c);
    HFILE h = 0;
    ULONG action = 0;
    const APIRET rc = DosOpen("SPI$MSTK", &h, &action, 0, 0, 0x0001, 0x2012, nullptr);
    if (rc == NO_ERROR) DosClose(h);
    spisane::uninstall();
    return static_cast<int>(rc);
}
