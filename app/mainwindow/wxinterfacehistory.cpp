/*
 * Forwards the screen's questions about extremes and logged samples to the station interface, and
 * turns the log records it returns into the screen's own sample type.
 */
#include "app/mainwindow/wxinterfacehistory.h"

#include "stationif/wxinterface.h"

#include <algorithm>
#include <vector>

double CWxInterfaceHistory::GetdHighValue(int item)
{
    return m_wx ? m_wx->GetdHighValue(item) : 999999.0;
}

double CWxInterfaceHistory::GetdLowValue(int item)
{
    return m_wx ? m_wx->GetdLowValue(item) : 999999.0;
}

int CWxInterfaceHistory::GetiHighValue(int item)
{
    return m_wx ? m_wx->GetiHighValue(item) : 999999;
}

int CWxInterfaceHistory::GetiLowValue(int item)
{
    return m_wx ? m_wx->GetiLowValue(item) : 999999;
}

int CWxInterfaceHistory::GetLogData(int item, Sample *buffer, std::uint32_t oldest, int max)
{
    if (!m_wx || !buffer || max <= 0)
        return 0;
    std::vector<LOGDATA> records(static_cast<std::size_t>(max));
    // The reported count is held to 0..max: a negative result copies nothing, and one above max
    // cannot lead the loop past either buffer.
    const int count = std::clamp(
        m_wx->GetLogData(item, records.data(), static_cast<int32_t>(oldest), max), 0, max);
    for (int i = 0; i < count; ++i)
        buffer[i] = { records[i].value, static_cast<std::uint32_t>(records[i].time) };
    return count;
}
