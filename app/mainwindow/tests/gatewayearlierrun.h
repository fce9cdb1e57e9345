#pragma once
// What an earlier run of the program found on the emulated NMEA 2000 bus and kept, so that a
// test's program connects at start-up without its communications page: the gateway as its driver
// names it, and the emulator's weather station (its NAME, address and product texts) in every
// role, since it serves them all.

#include "hivehelpers.h"
#include "testing/n2k-gateway-emulator/emulatedgatewaytexts.h"

#include <QString>

#include <cstdint>
#include <string>

namespace gatewayearlierrun {

inline void store(const std::string &connectionKey, int com)
{
    using hivehelpers::User;
    using platform::RegistryValue;
    const auto text = [](const char *t) { return RegistryValue::text(t); };
    hivehelpers::store(User, connectionKey, "WxIFBus", RegistryValue::number(2));
    const std::string device = connectionKey + "\\NMEA 2000\\Device";
    hivehelpers::store(User, device, "Location",
        RegistryValue::text(
            QStringLiteral("COM%1").arg(com, 2, 10, QLatin1Char('0')).toStdString()));
    hivehelpers::store(User, device, "Model", text(n2kemu::kGatewayModelId));
    hivehelpers::store(User, device, "Part", text(n2kemu::kGatewayPartNumber));
    hivehelpers::store(User, device, "SerialNum", text(n2kemu::kGatewaySerialCode));
    // Unique number 0x0A1B2C of maker 1211; the weather function (180) of the instrumentation
    // class (80), marine industry group.
    const uint32_t namePart1 = (1211u << 21) | 0x0A1B2Cu;
    const uint32_t namePart2 = (180u << 8) | (80u << 16) | (4u << 28);
    for (const char *role : { "AttitudeSensor", "CompassSensor", "GPSSensor", "WaterDepthSensor",
             "WaterSpeedSensor", "WaterTempSensor", "WeatherSensor", "WindSensor" }) {
        const std::string key = connectionKey + "\\NMEA 2000\\" + role;
        hivehelpers::store(User, key, "BusAddress", RegistryValue::number(35));
        hivehelpers::store(User, key, "BusNamePart1", RegistryValue::number(namePart1));
        hivehelpers::store(User, key, "BusNamePart2", RegistryValue::number(namePart2));
        hivehelpers::store(User, key, "Model", text("NWS-4 Weather"));
        hivehelpers::store(User, key, "Part", text("NWS-4-01"));
        hivehelpers::store(User, key, "SerialNum", text("WX0012345"));
    }
}

} // namespace gatewayearlierrun
