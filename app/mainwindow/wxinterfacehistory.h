#pragma once

#include "app/mainwindow/screenmodel.h"

class CWxInterface;

// The screen's stored history and day extremes, answered by the station interface's data store.
class CWxInterfaceHistory : public ScreenHistory
{
public:
    // Null: no answers (999999 extremes, no samples).
    void SetInterface(CWxInterface *wx) { m_wx = wx; }
    CWxInterface *Interface() const { return m_wx; }

    double GetdHighValue(int item) override;
    double GetdLowValue(int item) override;
    int GetiHighValue(int item) override;
    int GetiLowValue(int item) override;
    int GetLogData(int item, Sample *buffer, std::uint32_t oldest, int max) override;

private:
    CWxInterface *m_wx = nullptr;
};
