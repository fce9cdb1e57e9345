#pragma once

#include "station0183/wxrecords.h"

#include <string>

class CInterfaceDlg;
class CWxInterface;
class QWidget;

// What the setup sheet, its pages and the calibration wizards may ask of the main window. The
// main window implements it and hands it to the sheet before each modal run.
class CWxData
{
public:
    virtual ~CWxData() = default;

    virtual int GetConnection() = 0;
    // The folder last used for firmware files; empty when none. Valid until the next call.
    virtual const char *GetQZPath() = 0;
    // The main window's NMEA 0183 sentence-enable table itself; pages read and replace it.
    virtual T_WX0183_ENABLES *GetEnables0183() = 0;
    virtual CInterfaceDlg *GetInterfaceDlg() = 0;
    virtual QWidget *GetMainWnd() = 0;
    // The folder last used to save files; empty when none. Valid until the next call.
    virtual const char *GetSavePath() = 0;
    virtual const char *GetStartDirectory() = 0;
    // 0 temperature, 1 speed, 2 pressure, 3 distance: the unit code; -1 for another type.
    virtual int GetUnits(int type) = 0;
    // Null before start-up created it and after clean-up.
    virtual CWxInterface *GetInterface() = 0;
    virtual bool IsSimulating() = 0;
    virtual void SetQZPath(const char *path) = 0;
    virtual void SetSavePath(const char *path) = 0;
};
