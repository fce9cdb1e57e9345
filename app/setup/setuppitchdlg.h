#pragma once

#include "app/setup/tiltoffsetdlg.h"

// The pitch offset dialog: the sensor seen from the side.
class CSetupPitchDlg : public CTiltOffsetDlg
{
public:
    explicit CSetupPitchDlg(QWidget *parent = nullptr);

protected:
    void debugTrace(const char *text) override;
};
