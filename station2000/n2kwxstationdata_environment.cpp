// Temperature, humidity and pressure decoders.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

using namespace n2kunits;
using namespace n2klimits;
using P = Cn2kWxStationDataPrivate;
using U = Cn2kWxUtilityParse;

namespace {

// Scale of the signed 16-bit humidity fields in 130311 and 130313: a raw 12500 becomes 12500 *
// 0.004 = 50 percent.
constexpr double PercentPerHumidityUnit = 0.004;
constexpr uint16_t MakerManufacturerCode = 1211;
constexpr uint8_t TemperatureSourceSea = 0;

// Temperature sources of 130312 and where each goes.
enum class TemperatureTarget { None, Water, Air, DewPoint, WindChillApp, WindChillTrue, HeatIndex };
// Indexed directly by the raw source byte, so the order is fixed by the message. ParsePgn_130312
// rejects sources above 12 before it indexes; a longer table needs that limit raised with it.
constexpr TemperatureTarget TemperatureTargets[13] = {
    TemperatureTarget::Water, // 0 sea
    TemperatureTarget::Air, // 1 outside
    TemperatureTarget::Air, // 2 inside
    TemperatureTarget::Air, // 3 engine room
    TemperatureTarget::Air, // 4 main cabin
    TemperatureTarget::Water, // 5 live well
    TemperatureTarget::Water, // 6 bait well
    TemperatureTarget::None, // 7 refrigeration
    TemperatureTarget::None, // 8 heating system
    TemperatureTarget::DewPoint, // 9
    TemperatureTarget::WindChillApp, // 10
    TemperatureTarget::WindChillTrue, // 11
    TemperatureTarget::HeatIndex, // 12
};

} // namespace

// The three measurements are handled independently. A value is stored and announced when its
// sender is the one chosen for the role, while markKind runs for a valid temperature from whatever
// sender, so that devices not chosen are still noted for what they send.
void Cn2kWxStationData::ParsePgn_130310(uint8_t source, int length, const uint8_t *data)
{
    // The pressure field ends at byte 6 and byte 7 must read 0xFF. A message that fails either
    // test is dropped whole, without marking its sender.
    if (length < 8 || data[7] != 0xFF)
        return;
    const uint32_t now = d->now();
    const uint32_t water = U::Get16(data + 1);
    const uint32_t air = U::Get16(data + 3);
    const uint32_t pressure = U::Get16(data + 5);
    if (validU16(water)) {
        if (source == FindPgnSourceAddress(RoleWaterTemp)) {
            P::storeValueOnly(d->waterTemp, celsius(water), source);
            d->notify(EvWaterTemp, "130310");
        }
        d->markKind(source, PGNKIND_WATERTEMP, "130310");
    }
    const uint8_t weather = FindPgnSourceAddress(RoleWeather);
    if (validU16(air)) {
        if (source == weather) {
            P::storeValue(d->airTemp, celsius(air), now, source);
            d->notify(EvAirTemp, "130310");
        }
        d->markKind(source, PGNKIND_WEATHER, "130310");
    }
    // Pressure alone does not mark the sender as a weather source; the air temperature above does
    // that.
    if (validU16(pressure) && source == weather) {
        P::storeValue(d->pressure, barFromHectopascal(pressure), now, source);
        d->notify(EvPressure, "130310");
    }
}

// Unlike 130310, a short message is used as far as it goes: a field that is not there gets a
// filler value meant to fail its validity test, and the others are still decoded.
void Cn2kWxStationData::ParsePgn_130311(uint8_t source, int length, const uint8_t *data)
{
    const uint32_t now = d->now();
    // The low six bits hold the temperature source, so 0xC1 gives 1. The fallback 0xFE cannot come
    // out of the mask and is not the sea source.
    const uint8_t temperatureSource = length > 1 ? (data[1] & 0x3F) : 0xFE;
    // Each length test covers the last byte its field reads: Get16 at offset 2 needs four bytes. A
    // six-byte message thus gives temperature and humidity but no pressure.
    const uint32_t temperature = length >= 4 ? U::Get16(data + 2) : 0xFFFF;
    const uint32_t humidity = length >= 6 ? U::Get16(data + 4) : 0x7FFF;
    const uint32_t pressure = length >= 8 ? U::Get16(data + 6) : 0xFFFF;
    const uint8_t weather = FindPgnSourceAddress(RoleWeather);

    if (validI16(humidity) && source == weather) {
        P::storeValue(d->humidity, int16_t(humidity) * PercentPerHumidityUnit, now, source);
        d->notify(EvHumidity, "130311");
    }
    if (validU16(temperature)) {
        // Here the choice is just sea or not sea: all other sources go to the air temperature,
        // without the table that 130312 uses.
        if (temperatureSource == TemperatureSourceSea) {
            if (source == FindPgnSourceAddress(RoleWaterTemp)) {
                P::storeValueOnly(d->waterTemp, celsius(temperature), source);
                d->notify(EvWaterTemp, "130311");
            }
            d->markKind(source, PGNKIND_WATERTEMP, "130311");
        } else {
            if (source == weather) {
                P::storeValue(d->airTemp, celsius(temperature), now, source);
                d->notify(EvAirTemp, "130311");
            }
            d->markKind(source, PGNKIND_WEATHER, "130311");
        }
    }
    if (validU16(pressure) && source == weather) {
        P::storeValue(d->pressure, barFromHectopascal(pressure), now, source);
        d->notify(EvPressure, "130311");
    }
}

void Cn2kWxStationData::ParsePgn_130312(uint8_t source, int length, const uint8_t *data)
{
    const uint8_t temperatureSource = length > 2 ? data[2] : 254;
    const uint32_t temperature = length > 4 ? U::Get16(data + 3) : 0xFFFF;
    // This must come before the table lookup, whose last index is 12. The fallback source 254 of a
    // short message also ends here.
    if (!validU16(temperature) || temperatureSource > 12)
        return;
    const TemperatureTarget target = TemperatureTargets[temperatureSource];
    // Leaves before markKind, so a refrigeration or heating reading does not make its sender a
    // weather source.
    if (target == TemperatureTarget::None)
        return;

    const uint32_t now = d->now();
    const double c = celsius(temperature);
    if (target == TemperatureTarget::Water) {
        if (source == FindPgnSourceAddress(RoleWaterTemp)) {
            P::storeValueOnly(d->waterTemp, c, source);
            d->notify(EvWaterTemp, "130312");
        }
        d->markKind(source, PGNKIND_WATERTEMP, "130312");
        // Returning here keeps a sender of water temperature from also being marked as a weather
        // source at the end.
        return;
    }
    if (source == FindPgnSourceAddress(RoleWeather)) {
        switch (target) {
        case TemperatureTarget::Air:
            P::storeValue(d->airTemp, c, now, source);
            d->notify(EvAirTemp, "130312");
            break;
        case TemperatureTarget::DewPoint:
            P::storeValue(d->dewPoint, c, now, source);
            d->notify(EvDewPoint, "130312");
            break;
        case TemperatureTarget::WindChillApp:
            P::storeValue(d->windChillApp, c, now, source);
            d->notify(EvWindChillApp, "130312");
            break;
        case TemperatureTarget::WindChillTrue:
            P::storeValue(d->windChillTrue, c, now, source);
            d->notify(EvWindChillTrue, "130312");
            break;
        case TemperatureTarget::HeatIndex:
            P::storeValueOnly(d->heatIndex, c, source);
            d->notify(EvHeatIndex, "130312");
            break;
        // Water and None have returned above, so no target reaches this branch.
        default:
            break;
        }
    }
    d->markKind(source, PGNKIND_WEATHER, "130312");
}

// The sender is marked as a weather source whatever the message holds, even when the humidity is
// missing or invalid; storing needs a valid value, a source below 254 and the chosen sender.
void Cn2kWxStationData::ParsePgn_130313(uint8_t source, int length, const uint8_t *data)
{
    const uint8_t humiditySource = length > 2 ? data[2] : 254;
    const uint32_t humidity = length > 4 ? U::Get16(data + 3) : 0x7FFD;
    if (validI16(humidity) && humiditySource < 254 && source == FindPgnSourceAddress(RoleWeather)) {
        P::storeValue(d->humidity, int16_t(humidity) * PercentPerHumidityUnit, d->now(), source);
        d->notify(EvHumidity, "130313");
    }
    d->markKind(source, PGNKIND_WEATHER, "130313");
}

void Cn2kWxStationData::ParsePgn_130314(uint8_t source, int length, const uint8_t *data)
{
    const uint8_t pressureSource = length > 2 ? data[2] : 254;
    // The four pressure bytes are 3 to 6, hence at least seven bytes. The value is signed and is
    // cast back to int32_t before scaling.
    const uint32_t pressure = length > 6 ? U::Get32(data + 3) : 0x7FFFFFFF;
    if (validI32(pressure) && pressureSource < 254 && source == FindPgnSourceAddress(RoleWeather)) {
        // 0.1 Pa to bar
        const double bar = int32_t(pressure) * 0.1 * 0.01 / 1000.0;
        // For example, a raw 1013250 is 101325 Pa, then 1013.25 hPa, then 1.01325 bar.
        P::storeValue(d->pressure, bar, d->now(), source);
        d->notify(EvPressure, "130314");
    }
    d->markKind(source, PGNKIND_WEATHER, "130314");
}

// A proprietary number can be used by several makers with different layouts, so the manufacturer
// code is checked before byte 2 is read to choose the layout. Just layout 1 is decoded.
void Cn2kWxStationData::ParsePgn_130880(uint8_t source, int length, const uint8_t *data)
{
    uint16_t manufacturer = 0;
    if (length < 2 || !d->parse.GetManufacturer(data, length, &manufacturer, nullptr)
        || manufacturer != MakerManufacturerCode || length < 5)
        return;
    if (data[2] == 1)
        ParsePgn_130880_01(source, length, data);
}

void Cn2kWxStationData::ParsePgn_130880_01(uint8_t source, int length, const uint8_t *data)
{
    if (source != FindPgnSourceAddress(RoleWeather))
        return;
    const uint32_t now = d->now();
    struct Field
    {
        int offset;
        // A pointer to member names the record without an object, so that the table can be static
        // and constant; the loop applies it to *d.
        Guarded<Sourced<T_N2KDDATA>> Cn2kWxStationDataPrivate::*record;
        StationEvent event;
    };
    // Offsets must stay in ascending order: the loop ends at the first field that does not fit.
    static constexpr Field fields[] = {
        { 3, &P::windChillApp, EvWindChillApp },
        { 5, &P::windChillTrue, EvWindChillTrue },
        { 7, &P::heatIndex, EvHeatIndex },
        { 9, &P::dewPoint, EvDewPoint },
    };
    for (const Field &f : fields) {
        // A field needs its offset and the byte after it. With length 8 the fields at 3 and 5 fit,
        // but the one at 7 would need byte 8, so the loop stops there.
        if (length <= f.offset + 1)
            break;
        const uint32_t raw = U::Get16(data + f.offset);
        // An invalid value skips just its own field; the later ones are still read.
        if (!validU16(raw))
            continue;
        P::storeValue((*d).*f.record, celsius(raw), now, source);
        d->notify(f.event, "130880_01");
    }
}

void Cn2kWxStationData::ParsePgn_130881(uint8_t, int, const uint8_t *)
{
    // The maker's heater control carries nothing the station keeps.
}
