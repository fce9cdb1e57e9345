/*
 * Declares one pure virtual operation per kind of report, so a client class must define all of
 * them, if only with empty bodies, before it can be instantiated. Cn2kCallbackServer keeps the
 * listener as a bare pointer, so the client has to keep the object alive while it is set. Single
 * values arrive as arguments, mostly with the unit as the parameter name; larger records arrive as
 * untyped pointers, to be cast to the type noted beside the operation. Adding, removing or
 * reordering operations changes the virtual table, so library and client must be built from the
 * same declaration.
 */
#pragma once

#include <cstdint>

// How the station library hands every decoded value, sensor reply, address claim and boot-loader
// report to its client. Every operation is called on the station's notify thread. Pointers point
// at a copy that lives only for the duration of the call: a receiver copies what it keeps.
// "src" is the NMEA 2000 address of the node the value came from.
class n2kCallback
{
public:
    // The compiler cannot check the cast from const void *, so the record type noted at the end of
    // the line is part of the contract.
    virtual void NotifyAddressClaim(const void *claim) = 0; // T_ADDRESSCLAIM_DATA
    virtual void NotifyAirTempC(uint8_t src, double celsius) = 0;
    virtual void NotifyAttPitchD(uint8_t src, double degrees) = 0;
    virtual void NotifyAttRollD(uint8_t src, double degrees) = 0;
    virtual void NotifyAttYawD(uint8_t src, double degrees) = 0;
    virtual void NotifyBarometricPressureIn(uint8_t src, double inches) = 0;
    // The value is in millibars despite the name: standard pressure is about 1013 here and about
    // 29.92 in the inches variant.
    virtual void NotifyBarometricPressureBars(uint8_t src, double millibars) = 0;
    virtual void NotifyBootLoaderDone(uint8_t src, int result) = 0;
    virtual void NotifyBootLoaderInfo(uint8_t src, int result, const void *bootInfo) = 0;
    virtual void NotifyBootLoaderProgram(uint8_t src, double percent, int result) = 0;
    virtual void NotifyBootState(uint8_t src, int state) = 0;
    // No src argument: the sender is in the record's sourceAddress, as it is for
    // NotifyInfoProduct.
    virtual void NotifyBusAck(const void *ack) = 0; // T_N2KBUSACK
    // Concerns a gateway channel, not a node, hence no source address.
    virtual void NotifyBusError(int channel, uint32_t errorBits) = 0;
    virtual void NotifyCompassCal(uint8_t src, const void *cal) = 0; // T_N2KCOMPASSCAL
    virtual void NotifyDewPointC(uint8_t src, double celsius) = 0;
    virtual void NotifyFormatCodeApp(uint8_t src, int code) = 0;
    virtual void NotifyFormatCodeEE(uint8_t src, int code) = 0;
    // True comes before magnetic, here and in NotifyWindDirTrueTNorth; both are doubles, so a swap
    // compiles unnoticed.
    virtual void NotifyGPSCog(uint8_t src, double trueDegrees, double magneticDegrees) = 0;
    virtual void NotifyGPSMode(uint8_t src, int mode) = 0;
    virtual void NotifyGPSNumSatsUsed(uint8_t src, int count) = 0;
    virtual void NotifyGPSNumSatsInView(uint8_t src, int count) = 0;
    virtual void NotifyGPSPosition(uint8_t src, double latitude, double longitude, int method) = 0;
    virtual void NotifyGPSSogKts(uint8_t src, double knots) = 0;
    virtual void NotifyHeadingMag(uint8_t src, double degrees) = 0;
    virtual void NotifyHeadingTrue(uint8_t src, double degrees) = 0;
    virtual void NotifyHeater(uint8_t src, int first, int second, bool flag) = 0;
    virtual void NotifyHeatIndexC(uint8_t src, double celsius) = 0;
    virtual void NotifyHumidityRel(uint8_t src, double percent) = 0;
    virtual void NotifyInfoConfig(
        uint8_t src, const char *text1, const char *text2, const char *text3)
        = 0;
    // Carries just the address, as do NotifyInfoNumber and NotifyInfoVersion; the call itself
    // delivers no text.
    virtual void NotifyInfoModel(uint8_t src) = 0;
    virtual void NotifyInfoNumber(uint8_t src) = 0;
    virtual void NotifyInfoProduct(const void *product) = 0; // T_N2KPRODUCTINFO
    virtual void NotifyInfoVersion(uint8_t src) = 0;
    virtual void NotifyMagneticVar(uint8_t src, double degrees) = 0;
    // Same record as NotifyOffsetTemperature but another scale: whole degrees here, thousandths of
    // a degree Celsius there, where 1500 means 1.5. Test validBits before using a value.
    virtual void NotifyOffsetAttitude(uint8_t src, const void *offsets) = 0; // T_N2KOFFSETS
    virtual void NotifyOffsetTemperature(uint8_t src, const void *offsets) = 0; // T_N2KOFFSETS
    // A 0 entry ends the list unless it is full, so a reader stops at 0 or after 100 entries,
    // whichever comes first.
    virtual void NotifyPgnListRx(uint8_t src, const uint32_t *pgns) = 0; // 100 entries
    virtual void NotifyPgnListTx(uint8_t src, const uint32_t *pgns) = 0; // 100 entries
    // Points at the whole table of 50; entries with sourceAddress -1 are free.
    virtual void NotifyPgnNotify(const void *flags) = 0; // T_N2KPGNFLAGS[50]
    virtual void NotifyPgnPassthru(
        uint32_t id, uint32_t pgn, uint32_t tickCount, uint32_t length, const uint8_t *data)
        = 0;
    // Thirty bytes indexed by test number; 0xFF means that no result came.
    virtual void NotifyPOSTResult(uint8_t src, const uint8_t *results) = 0; // T_N2KPOSTRESULT
    virtual void NotifyRateOfTurnD(uint8_t src, double degreesPerSecond) = 0;
    virtual void NotifyRSense(uint8_t src, uint32_t sense) = 0;
    virtual void NotifySettingsAltitude(
        uint8_t src, int altitude, int switch2D, int pressureSetting)
        = 0;
    virtual void NotifySettingsEnable(uint8_t src, const void *enables) = 0; // T_N2KPGNENABLES
    virtual void NotifySettingsOption(uint8_t src, const void *options) = 0; // T_N2KOPTIONS
    // validBits tells whether depth and offset came; depthMetres already includes the offset if
    // there was one, so it must not be added again.
    virtual void NotifyWaterDepth(uint8_t src, const void *depth) = 0; // T_N2KWATERDEPTH
    virtual void NotifyWaterSpeedCal(uint8_t src, const void *cal) = 0; // T_N2KSPEEDCAL
    virtual void NotifyWaterSpeedKts(uint8_t src, double knots, uint8_t sequenceId) = 0;
    virtual void NotifyWaterSpeedPulse(uint8_t src, const void *pulse) = 0; // T_N2KSPEEDPULSE
    virtual void NotifyWaterTempC(uint8_t src, double celsius) = 0;
    virtual void NotifyWindChillAppC(uint8_t src, double celsius) = 0;
    virtual void NotifyWindChillTrueC(uint8_t src, double celsius) = 0;
    virtual void NotifyWindDirAppTBow(uint8_t src, double degrees) = 0;
    virtual void NotifyWindDirTrueTNorth(uint8_t src, double trueDegrees, double magneticDegrees)
        = 0;
    // Angle and speed come together in one call, so a receiver needs no pairing of separate
    // reports.
    virtual void NotifyWindDirSpeedTrueTBow(uint8_t src, double degrees, double knots) = 0;
    virtual void NotifyWindSpeedAppKts(uint8_t src, double knots) = 0;
    virtual void NotifyWindSpeedTrueKts(uint8_t src, double knots) = 0;

protected:
    // Nobody deletes a listener through this interface.
    ~n2kCallback() = default;
};
