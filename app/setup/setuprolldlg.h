#pragma once

#include "app/setup/tiltoffsetdlg.h"

// The roll offset dialog: the sensor seen from behind.
class CSetupRollDlg : public CTiltOffsetDlg
{
public:
    explicit CSetupRollDlg(QWidget *parent = nullptr);

protected:
    void debugTrace(const char *text) override;
};
