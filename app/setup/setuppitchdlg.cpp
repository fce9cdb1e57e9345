#include "app/setup/setuppitchdlg.h"

#include "app/setup/orientationdebug_p.h"

#include "platform/debugoutput.h"

#include <cstring>

CSetupPitchDlg::CSetupPitchDlg(QWidget *parent)
    : CTiltOffsetDlg(
        { "CSetupPitchDlg", "Pitch Offset", "Side View", "VT_side.bmp",
            "Adjust the pitch offset angle to agree with the orientation of the "
            "sensor when the vehicle/vessel is level.",
            "Couldn't find file VT_side.bmp", "Couldn't find file Background.bmp", false },
        parent)
{
}

void CSetupPitchDlg::debugTrace(const char *text)
{
    if (std::strncmp(text, "CanExit", 7) != 0 || !orientationDebug())
        return;
    platform::debugOutput(std::strstr(text, "Entered") ? "in CSetupPitchDlg::CanExit\n"
                                                       : "leaving CSetupPitchDlg::CanExit\n");
}
