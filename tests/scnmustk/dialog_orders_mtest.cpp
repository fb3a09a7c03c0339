// The two dialogs' notifications as message orders: what the settings
// dialog's procedure receives when it opens (the mode list's selection and
// the spin buttons' values are set, and each control reports it) and while
// the user works it; the information dialog, which only displays; and the
// frame's side of both commands (after OK the frame is sized to the scan).

#include "module.h"

#include <functional>

using namespace zevtest;

namespace {

// Focus, activation, painting, layout and hit-testing of the mouse input
// come with every dialog; the tables leave them out.
const std::vector<ULONG> kNoise{WM_ADJUSTWINDOWPOS, WM_SHOW,    WM_SETFOCUS,  WM_PAINT,  WM_ENABLE,
                                WM_ACTIVATE,        WM_HITTEST, WM_BUTTON1UP, WM_DESTROY};

constexpr ULONG kSpinChange = SPBN_CHANGE;

} // namespace

class Dialogs : public Module
{
  protected:
    void SetUp() override
    {
        Module::SetUp();
        g_host.profile[SCN_NAME] = "0,30,105,10,1,120,55,1,1";
        ASSERT_NO_FATAL_FAILURE(open());
        clear_log();
    }

    void TearDown() override
    {
        zev::pm::set_modal_driver(nullptr);
        Module::TearDown();
    }

    // Runs the dialog with a recording procedure in front of its own;
    // `steps` plays the user once. Returns the dialog's result.
    template <PFNWP Proc> ULONG run(ULONG id, const std::function<void(HWND)> &steps)
    {
        bool done = false;
        zev::pm::set_modal_driver([&](HWND dlg) {
            if (done) return;
            done = true;
            dialog = dlg;
            steps(dlg);
        });
        return WinDlgBox(HWND_DESKTOP, client, recording<Proc>, hmod, id, &Scanner);
    }

    // The command as the frame runs it; the user ends the dialog with `end`.
    void through_frame(USHORT command_id, ULONG end)
    {
        zev::pm::set_modal_driver(
            [end](HWND dlg) { zev::pm::input::click(WinWindowFromID(dlg, end)); });
        command(command_id);
    }

    std::string text(ULONG id) const
    {
        char t[64] = "";
        WinQueryDlgItemText(dialog, id, sizeof t, t);
        return t;
    }

    HWND dialog = NULLHANDLE;
};

// Opening: the mode list selects the current row (its list, then its entry
// field report), and the five spin buttons report their new values in the
// order they are set. Nothing else reaches the procedure before the user.
TEST_F(Dialogs, SettingsOpenReportsTheListAndTheSpinButtons)
{
    std::string dpi;
    const ULONG result = run<DlgProcScannerSettings>(IDD_SETTINGS, [&](HWND dlg) {
        dpi = text(IDC_DPI);
        zev::pm::input::click(WinWindowFromID(dlg, DID_CANCEL));
    });
    EXPECT_EQ(result, ULONG{DID_CANCEL});
    const std::vector<Expected> open{
        {WM_INITDLG, Sent},
        {WM_CONTROL, Sent | Mp1, control(IDC_MODES, CBN_LBSELECT)},
        {WM_CONTROL, Sent | Mp1, control(IDC_MODES, CBN_EFCHANGE)},
        {WM_CONTROL, Sent | Mp1, control(IDC_TIMEOUT, kSpinChange)},
        {WM_CONTROL, Sent | Mp1, control(IDC_WIDTH, kSpinChange)},
        {WM_CONTROL, Sent | Mp1, control(IDC_LENGTH, kSpinChange)},
        {WM_CONTROL, Sent | Mp1, control(IDC_WARMFIRST, kSpinChange)},
        {WM_CONTROL, Sent | Mp1, control(IDC_WARMNEXT, kSpinChange)},
        {WM_COMMAND, Posted | Mp1, DID_CANCEL},
    };
    EXPECT_TRUE(sequence_matches(log_of(dialog), open, kNoise));
    // The entry field's report at opening already shows the row's resolution.
    char want[32];
    std::snprintf(want, sizeof want, "%d dpi", Scanner.Mode[Scanner.usMode].dp.usHRes);
    EXPECT_EQ(dpi, want);
}

// The user's actions, each with the notifications it gives: a list entry
// chosen (the list opens, selects, the entry field changes), the warm-up box
// clicked twice, "~Standard" (of the spin buttons only the length, 10 mm
// here, changes and reports), "~Nachlesen" (the list is filled again and
// selects), OK.
TEST_F(Dialogs, SettingsUserActionsAndTheirNotifications)
{
    std::vector<std::string> dpi;
    bool warmEnabled[2] = {};
    const ULONG result = run<DlgProcScannerSettings>(IDD_SETTINGS, [&](HWND dlg) {
        clear_log();
        zev::pm::input::choose_list_entry(WinWindowFromID(dlg, IDC_MODES), 1);
        dpi.push_back(text(IDC_DPI));
        zev::pm::input::click(WinWindowFromID(dlg, IDC_WARMUP));
        warmEnabled[0] = WinIsWindowEnabled(WinWindowFromID(dlg, IDC_WARMFIRST));
        zev::pm::input::click(WinWindowFromID(dlg, IDC_WARMUP));
        warmEnabled[1] = WinIsWindowEnabled(WinWindowFromID(dlg, IDC_WARMFIRST));
        zev::pm::input::click(WinWindowFromID(dlg, DID_STANDARD));
        zev::pm::input::click(WinWindowFromID(dlg, IDC_REREAD));
        dpi.push_back(text(IDC_DPI));
        zev::pm::input::click(WinWindowFromID(dlg, DID_OK));
    });
    EXPECT_EQ(result, ULONG{DID_OK});
    const std::vector<Expected> actions{
        {WM_CONTROL, Sent | Mp1, control(IDC_MODES, CBN_SHOWLIST)},
        {WM_CONTROL, Sent | Mp1, control(IDC_MODES, CBN_LBSELECT)},
        {WM_CONTROL, Sent | Mp1, control(IDC_MODES, CBN_EFCHANGE)},
        {WM_CONTROL, Sent | Mp1, control(IDC_WARMUP, BN_CLICKED)},
        {WM_CONTROL, Sent | Mp1, control(IDC_WARMUP, BN_CLICKED)},
        {WM_COMMAND, Posted | Mp1, DID_STANDARD},
        {WM_CONTROL, Sent | Mp1, control(IDC_LENGTH, kSpinChange)},
        {WM_COMMAND, Posted | Mp1, IDC_REREAD},
        {WM_CONTROL, Sent | Mp1, control(IDC_MODES, CBN_LBSELECT)},
        {WM_CONTROL, Sent | Mp1, control(IDC_MODES, CBN_EFCHANGE)},
        {WM_COMMAND, Posted | Mp1, DID_OK},
    };
    EXPECT_TRUE(sequence_matches(log_of(dialog), actions, kNoise));
    EXPECT_FALSE(warmEnabled[0]);
    EXPECT_TRUE(warmEnabled[1]);
    // The re-read list selects the working record's row, the one chosen.
    ASSERT_EQ(dpi.size(), 2u);
    EXPECT_EQ(dpi[0], dpi[1]);
}

// The information dialog only displays: its procedure sees the opening and
// the OK, no notification, and the driver gets no request.
TEST_F(Dialogs, InformationOpensAndCloses)
{
    const auto requests = dev->request_order().size();
    std::string width;
    const ULONG result = run<DlgProcScannerInfo>(IDD_INFO, [&](HWND dlg) {
        width = text(IDT_WIDTH);
        zev::pm::input::click(WinWindowFromID(dlg, DID_OK));
    });
    EXPECT_EQ(result, ULONG{DID_OK});
    EXPECT_TRUE(sequence_matches(log_of(dialog),
                                 {{WM_INITDLG, Sent}, {WM_COMMAND, Posted | Mp1, DID_OK}}, kNoise));
    EXPECT_EQ(width, "105 mm");
    EXPECT_EQ(dev->request_order().size(), requests);
}

// The frame's side: the dialogs are modal on the client; after the settings
// dialog's OK (only then) the client is sized to the scan; the information
// dialog changes nothing. One case per command and ending.
TEST_F(Dialogs, FrameSizesToTheScanOnlyAfterSettingsOk)
{
    struct Case
    {
        const char *name;
        USHORT command;
        ULONG end;
        bool sized;
    };
    const Case cases[] = {
        {"settings, cancel", IDM_SETTINGS, DID_CANCEL, false},
        {"settings, ok", IDM_SETTINGS, DID_OK, true},
        {"information", IDM_INFO, DID_OK, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A length other than the window's, so that OK must resize.
        Scanner.cySel += 10;
        clear_log();
        through_frame(c.command, c.end);
        std::vector<Expected> want{{WM_COMMAND, Sent | Mp1, c.command, client}};
        if (c.sized) want.push_back({WM_SIZE, Sent, 0, client});
        EXPECT_TRUE(sequence_matches(log_of({main, area, prof, client}), want, kNoise));
    }
}
