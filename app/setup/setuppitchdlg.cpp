/*
 * Supplies the pitch wording, pictures and handler names to CTiltOffsetDlg and filters its trace
 * text.
 */
#include "app/setup/setuppitchdlg.h"

#include "app/setup/orientationdebug_p.h"

#include "platform/debugoutput.h"

#include <cstring>
#include <string>

CSetupPitchDlg::CSetupPitchDlg(QWidget *parent)
    : CTiltOffsetDlg(
        { { "CSetupPitchDlg", MixedExceptionText, "OnUpdatedEditOffset", "OnDeltaSpinOffset" },
            "Pitch Offset", "Side View", "VT_side.bmp",
            "Adjust the pitch offset angle to agree with the orientation of the "
            "sensor when the vehicle/vessel is level.",
            "Couldn't find file VT_side.bmp", "Couldn't find file Background.bmp", false },
        parent)
{
}

void CSetupPitchDlg::debugTrace(const char *text)
{
    // Only texts starting with CanExit or OnOk are printed, and only while orientationDebug() is
    // on. "OnOk Entered" gives "in CSetupPitchDlg::OnOk"; without "Entered" the line starts with
    // "leaving".
    const bool canExit = std::strncmp(text, "CanExit", 7) == 0;
    const bool ok = std::strncmp(text, "OnOk", 4) == 0;
    if ((!canExit && !ok) || !orientationDebug())
        return;
    const bool entered = std::strstr(text, "Entered") != nullptr;
    platform::debugOutput(std::string(entered ? "in" : "leaving")
        + " CSetupPitchDlg::" + (canExit ? "CanExit" : "OnOk") + "\n");
}
