/*
 * Passes the dialogs' requests unchanged to a CWxInterface through a thin adapter.
 * CTransmissionStationRef::get() chooses the target at each call: an injected station first,
 * otherwise an adapter around the interface CWxData returns at that moment.
 */
#include "app/setup/transmissionstation.h"

#include "app/common/wxdata.h"
#include "stationif/wxinterface.h"

namespace {

class WxInterfaceStation : public CTransmissionStation
{
public:
    explicit WxInterfaceStation(CWxInterface *wx)
        : m_wx(wx)
    {
    }

    int CommBus() const override { return m_wx->CommBus(); }
    int GetSensorUsed(int role) const override { return m_wx->GetSensorUsed(role); }
    bool GetPGNHelp(uint32_t pgn, uint8_t subId, PGN_HELP_T *help, bool fallback) override
    {
        return m_wx->GetPGNHelp(pgn, subId, help, fallback);
    }
    void GetSensor(int index, T_2000SENSOR_DEF *sensor) const override
    {
        m_wx->GetSensor(index, sensor);
    }
    bool SetSensorConfigInfo(const char *text1, const char *text2) override
    {
        return m_wx->SetSensorConfigInfo(text1, text2);
    }
    void QueryConfigInfo() override { m_wx->QueryConfigInfo(); }
    bool SetSensorDeviceInstance(uint8_t instance) override
    {
        return m_wx->SetSensorDeviceInstance(instance);
    }

private:
    // Not owned; never null, because ForInterface() makes no adapter for null.
    CWxInterface *m_wx;
};

} // namespace

std::unique_ptr<CTransmissionStation> CTransmissionStation::ForInterface(CWxInterface *wx)
{
    if (!wx)
        return nullptr;
    return std::make_unique<WxInterfaceStation>(wx);
}

CTransmissionStation *CTransmissionStationRef::get()
{
    if (m_override)
        return m_override;
    CWxInterface *wx = m_data ? m_data->GetInterface() : nullptr;
    // A changed pointer, including one that became null, destroys the old adapter, so a result of
    // get() must not be kept across calls.
    if (wx != m_wrapped) {
        m_wrapped = wx;
        m_adapter = CTransmissionStation::ForInterface(wx);
    }
    return m_adapter.get();
}

bool CTransmissionStationRef::IsSimulating() const
{
    // An injected station has no say here: without data the answer stays true.
    return !m_data || m_data->IsSimulating();
}
