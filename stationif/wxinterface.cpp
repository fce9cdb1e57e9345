#include "stationif/wxinterface.h"

#include "stationif/stationlogswitch.h"
#include "stationif/wxregistry.h"

#include "stationif/guarded_p.h"

CWxInterface::CWxInterface() = default;

CWxInterface::~CWxInterface() = default;

void CWxInterface::SetCommDetect(int mode)
{
    m_commDetect = mode == 1 || mode == 2 ? mode : 0;
}

bool CWxInterface::WxSensorId(uint32_t role, T_ADDRESSCLAIM_DATA &claim) const
{
    if (role >= uint32_t(WxRoleCount))
        return false;
    claim = m_sensorRoles[role].sensor;
    return claim.uniqueNumber != 0 || claim.manufacturerCode != 0 || claim.deviceFunction != 0
        || claim.deviceClass != 0 || claim.industryGroup != 0;
}

std::string CWxInterface::WxModelId(uint32_t role) const
{
    return role < uint32_t(WxRoleCount) ? m_sensorRoles[role].model : "";
}

std::string CWxInterface::WxPartNum(uint32_t role) const
{
    return role < uint32_t(WxRoleCount) ? m_sensorRoles[role].part : "";
}

std::string CWxInterface::WxSerialNum(uint32_t role) const
{
    return role < uint32_t(WxRoleCount) ? m_sensorRoles[role].serial : "";
}

bool CWxInterface::InitRegistry(std::string_view productKeyName)
{
    return stationif_detail::guarded("CWxInterface::Init", false, [&] {
        if (!m_registry)
            m_registry = std::make_unique<CWxRegistry>();
        if (!productKeyName.empty())
            m_registry->SetProductKeyName(productKeyName);
        return true;
    });
}

void CWxInterface::BindStationLogging(StationLogSwitch *nmea0183, StationLogSwitch *nmea2000)
{
    m_nmea0183Logging = nmea0183;
    m_nmea2000Logging = nmea2000;
}
