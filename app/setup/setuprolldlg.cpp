/*
 * Sets up the shared tilt offset dialog for roll by handing its texts and picture names to
 * CTiltOffsetDlg; only the trace filter is its own.
 */
#include "app/setup/setuprolldlg.h"

#include "app/setup/orientationdebug_p.h"

#include "platform/debugoutput.h"

#include <cstring>

CSetupRollDlg::CSetupRollDlg(QWidget *parent)
    : CTiltOffsetDlg(
        { { "CSetupRollDlg", MixedExceptionText, "OnUpdateOffsetEdit", "OnDeltaposSpinOffset" },
            "Roll Offset", "Back View", "VT_back.bmp",
            "Adjust the roll offset angle to agree with the orientation of the "
            "sensor when the vehicle/vessel is level.",
            "Couldn't find VT_back.bmp.", "Couldn't find Background.bmp.", true },
        parent)
{
}

void CSetupRollDlg::debugTrace(const char *text)
{
    // Matches the whole text, line end included; every other trace is dropped.
    if (std::strcmp(text, "CanExit: Entered\n") == 0 && orientationDebug())
        platform::debugOutput("in CSetupRollDlg::CanExit\n");
}
