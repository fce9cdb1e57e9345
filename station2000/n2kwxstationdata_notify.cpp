// Turns station events into n2kCallback calls.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include "platform/debugoutput.h"

namespace {

// Millibars from the bars the station keeps.
constexpr double MillibarsPerBar = 1000.0;

} // namespace

// An event carries no data, only the fact that something changed: the values are read from the
// records when it is served. Several updates before that reach the client as one call with the
// newest value, except for passed-through frames, which are queued. The lambdas cover records that
// need one value or one pointer; cases with several arguments load their record themselves.
void Cn2kWxStationDataPrivate::serve(StationEvent event, n2kCallback &cb)
{
    // Each value is copied under its record's lock; the call sees the copy only.
    auto d1 = [&](const Guarded<Sourced<T_N2KDDATA>> &r, void (n2kCallback::*op)(uint8_t, double),
                  double scale = 1.0) {
        const auto s = r.load();
        (cb.*op)(s.source, s.value.value * scale);
    };
    // Does the work of d1 for the other floating-point record type, without a scale. The time
    // stored beside the value is not passed on.
    auto solo
        = [&](const Guarded<Sourced<T_N2KDSOLODATA>> &r, void (n2kCallback::*op)(uint8_t, double)) {
              const auto s = r.load();
              (cb.*op)(s.source, s.value.value);
          };
    auto integer
        = [&](const Guarded<Sourced<T_N2KIDATA>> &r, void (n2kCallback::*op)(uint8_t, int)) {
              const auto s = r.load();
              (cb.*op)(s.source, s.value.value);
          };
    // Hands out the address of the local copy, which is gone once the call returns, so a client
    // that needs the contents longer has to copy them. The operation takes an untyped pointer, so
    // the compiler cannot check that record and operation belong together.
    auto record = [&](const auto &r, void (n2kCallback::*op)(uint8_t, const void *)) {
        const auto s = r.load();
        (cb.*op)(s.source, &s.value);
    };

    // There is no default case, so compilers that warn about unhandled enumerators can point out a
    // new event that lacks a case here.
    switch (event) {
    // Neither has a client operation: the first stops the notify thread, the second is the number
    // of events.
    case EvQuit:
    case StationEventCount:
        break;
    case EvAddressClaim:
        // One event can stand for several claims, so the table calls the lambda for the changes it
        // holds. The table may be absent, in which case nothing is reported.
        if (addressTable)
            addressTable->TakeChanges(
                [&](const T_ADDRESSCLAIM_DATA &c) { cb.NotifyAddressClaim(&c); });
        break;
    case EvAirTemp:
        d1(airTemp, &n2kCallback::NotifyAirTempC);
        break;
    case EvPitch:
        d1(pitch, &n2kCallback::NotifyAttPitchD);
        break;
    case EvRoll:
        d1(roll, &n2kCallback::NotifyAttRollD);
        break;
    case EvYaw:
        d1(yaw, &n2kCallback::NotifyAttYawD);
        break;
    case EvPressure:
        // The record holds bars and the client gets millibars, whatever the operation's name says:
        // 1.013 is passed as 1013.
        d1(pressure, &n2kCallback::NotifyBarometricPressureBars, MillibarsPerBar);
        break;
    // The three boot loader events share one record, but the sender comes from a separate slot for
    // each: 0 for done, 1 for info, 2 for progress. The source stored in the record is not used.
    case EvBootLoaderDone: {
        const auto s = bootLoader.load();
        cb.NotifyBootLoaderDone(bootLoaderSource[0].load(), s.value.result);
        break;
    }
    case EvBootLoaderInfo: {
        const auto s = bootLoader.load();
        cb.NotifyBootLoaderInfo(bootLoaderSource[1].load(), s.value.result, &s.value.info);
        break;
    }
    case EvBootLoaderProgram: {
        const auto s = bootLoader.load();
        cb.NotifyBootLoaderProgram(bootLoaderSource[2].load(), s.value.progress, s.value.result);
        break;
    }
    case EvBootState: {
        const auto s = bootState.load();
        cb.NotifyBootState(s.source, s.value);
        break;
    }
    // The acknowledgement carries the sender inside itself, so no separate address is passed.
    case EvBusAck: {
        const T_N2KBUSACK ack = busAck.load();
        cb.NotifyBusAck(&ack);
        break;
    }
    case EvBusError:
        // Taken and cleared in one step, so an error raised during the call is not lost.
        cb.NotifyBusError(connectedChannel.load(), busErrorBits.exchange(0));
        break;
    case EvCompassCal:
        record(compassCal, &n2kCallback::NotifyCompassCal);
        break;
    case EvDewPoint:
        d1(dewPoint, &n2kCallback::NotifyDewPointC);
        break;
    case EvFormatCodeApp: {
        const auto s = formatCodeApp.load();
        cb.NotifyFormatCodeApp(s.source, s.value);
        break;
    }
    case EvFormatCodeEE: {
        const auto s = formatCodeEE.load();
        cb.NotifyFormatCodeEE(s.source, s.value);
        break;
    }
    // Both directions come from one copy, so an update arriving in between cannot mix an old true
    // course with a new magnetic one.
    case EvGpsCog: {
        const auto s = gpsCog.load();
        cb.NotifyGPSCog(s.source, s.value.trueNorth.value, s.value.magnetic.value);
        break;
    }
    case EvGpsMode:
        integer(gpsMode, &n2kCallback::NotifyGPSMode);
        break;
    // Latitude, longitude and method are loaded together, so the client does not get a position
    // put together from two updates.
    case EvGpsPosition: {
        const auto s = gpsPosition.load();
        cb.NotifyGPSPosition(
            s.source, s.value.latitude.value, s.value.longitude.value, s.value.method.value);
        break;
    }
    case EvGpsSatsUsed:
        integer(gpsSatsUsed, &n2kCallback::NotifyGPSNumSatsUsed);
        break;
    case EvGpsSatsInView:
        integer(gpsSatsInView, &n2kCallback::NotifyGPSNumSatsInView);
        break;
    case EvGpsSog:
        solo(gpsSog, &n2kCallback::NotifyGPSSogKts);
        break;
    case EvHeadingMag:
        solo(headingMag, &n2kCallback::NotifyHeadingMag);
        break;
    case EvHeadingTrue:
        solo(headingTrue, &n2kCallback::NotifyHeadingTrue);
        break;
    // The stored flag is a number; any non-zero value reaches the client as true.
    case EvHeater: {
        const auto s = heater.load();
        cb.NotifyHeater(s.source, s.value.first, s.value.second, s.value.flag != 0);
        break;
    }
    case EvHeatIndex:
        d1(heatIndex, &n2kCallback::NotifyHeatIndexC);
        break;
    case EvHumidity:
        d1(humidity, &n2kCallback::NotifyHumidityRel);
        break;
    case EvInfoConfig: {
        const T_N2KINFOCONFIG c = infoConfig.load();
        cb.NotifyInfoConfig(c.sourceAddress, c.installation1, c.installation2, c.manufacturerInfo);
        break;
    }
    // Model, number and version events report just the address of the node, from slots 0, 1 and 2
    // in that order, without the text itself.
    case EvInfoModel:
        platform::debugOutput("Cn2kWxStationData::NotifyThread: InfoModelNotify Callback\n");
        cb.NotifyInfoModel(infoSource[0].load());
        break;
    case EvInfoNumber:
        platform::debugOutput("Cn2kWxStationData::NotifyThread: InfoNumberNotify Callback\n");
        cb.NotifyInfoNumber(infoSource[1].load());
        break;
    case EvInfoProduct: {
        platform::debugOutput("Cn2kWxStationData::NotifyThread: InfoProductNotify Callback\n");
        const T_N2KPRODUCTINFO p = productInfo.load();
        cb.NotifyInfoProduct(&p);
        break;
    }
    case EvInfoVersion:
        platform::debugOutput("Cn2kWxStationData::NotifyThread: InfoVersionNotify Callback\n");
        cb.NotifyInfoVersion(infoSource[2].load());
        break;
    case EvMagneticVar:
        solo(magneticVar, &n2kCallback::NotifyMagneticVar);
        break;
    case EvOffsetAttitude:
        record(offsetAttitude, &n2kCallback::NotifyOffsetAttitude);
        break;
    case EvOffsetTemperature:
        record(offsetTemperature, &n2kCallback::NotifyOffsetTemperature);
        break;
    // No count is passed with the list. ParsePgn_126464 leaves unused entries at 0, so the client
    // can tell where a short list ends, while a full one has no closing zero.
    case EvPgnListRx: {
        const auto s = pgnListRx.load();
        cb.NotifyPgnListRx(s.source, s.value.data());
        break;
    }
    case EvPgnListTx: {
        const auto s = pgnListTx.load();
        cb.NotifyPgnListTx(s.source, s.value.data());
        break;
    }
    // The whole table is copied first, so the gateway thread can go on marking senders while the
    // client reads it.
    case EvPgnNotify: {
        const T_N2KPGNFLAGS_TABLE flags = pgnFlags.load();
        cb.NotifyPgnNotify(flags.data());
        break;
    }
    case EvPgnPassthru: {
        std::deque<T_N2KPASSTHRU> frames;
        // Swapping with an empty queue takes all waiting frames under a brief lock and copies
        // none. The calls then run without the lock, so the gateway thread can keep queueing;
        // frames added meanwhile wait for the next time this event is served.
        passthru.update([&](std::deque<T_N2KPASSTHRU> &queue) { frames.swap(queue); });
        // Runs from the front, keeping the order of arrival. Each data pointer refers to the local
        // queue and ends with it.
        for (const T_N2KPASSTHRU &p : frames)
            cb.NotifyPgnPassthru(p.id, p.pgn, p.tickCount, p.length, p.data);
        break;
    }
    case EvPostResult: {
        const auto s = postResult.load();
        cb.NotifyPOSTResult(s.source, s.value.result);
        break;
    }
    case EvRateOfTurn:
        d1(rateOfTurn, &n2kCallback::NotifyRateOfTurnD);
        break;
    case EvRSense: {
        const auto s = rSense.load();
        cb.NotifyRSense(s.source, s.value);
        break;
    }
    case EvSettingsAltitude: {
        const auto s = altitude.load();
        cb.NotifySettingsAltitude(
            s.source, s.value.altitude, s.value.switch2D, s.value.pressureSetting);
        break;
    }
    case EvSettingsEnable: {
        // Copied whole: 2600 bytes, kept off the notify thread's stack.
        auto s = std::make_unique<Sourced<T_N2KPGNENABLES>>(pgnEnables.load());
        // The pointer is good for the duration of the call; the heap copy is freed on leaving this
        // case.
        cb.NotifySettingsEnable(s->source, &s->value);
        break;
    }
    case EvSettingsOption:
        record(options, &n2kCallback::NotifySettingsOption);
        break;
    case EvWaterDepth:
        // The valid bits travel inside the record, so the client has to test them before using the
        // depth or the offset: ParsePgn_128267 clears a bit but leaves the old number in place.
        record(waterDepth, &n2kCallback::NotifyWaterDepth);
        break;
    case EvWaterSpeed: {
        const auto s = waterSpeed.load();
        // The sequence number was stored in the same update as the speed, so the two belong to one
        // message. It is 255 until a message has set it.
        cb.NotifyWaterSpeedKts(s.source, s.value.speed.value, s.value.sequenceId);
        break;
    }
    case EvWaterSpeedPulse:
        record(speedPulse, &n2kCallback::NotifyWaterSpeedPulse);
        break;
    case EvWaterSpeedCal:
        record(speedCal, &n2kCallback::NotifyWaterSpeedCal);
        break;
    // This record holds a bare double without a time, so it does not fit d1 and is passed
    // directly.
    case EvWaterTemp: {
        const auto s = waterTemp.load();
        cb.NotifyWaterTempC(s.source, s.value);
        break;
    }
    case EvWindChillApp:
        d1(windChillApp, &n2kCallback::NotifyWindChillAppC);
        break;
    case EvWindChillTrue:
        d1(windChillTrue, &n2kCallback::NotifyWindChillTrueC);
        break;
    case EvWindDirApp:
        solo(windDirApp, &n2kCallback::NotifyWindDirAppTBow);
        break;
    case EvWindDirTrueNorth: {
        const auto s = windDirTrueNorth.load();
        cb.NotifyWindDirTrueTNorth(s.source, s.value.trueNorth.value, s.value.magnetic.value);
        break;
    }
    // Direction and speed share one record and go out in one call, whereas EvWindSpeedTrue below
    // reads a record of its own.
    case EvWindDirTrueBow: {
        const auto s = windTrueBow.load();
        cb.NotifyWindDirSpeedTrueTBow(s.source, s.value.direction.value, s.value.speed.value);
        break;
    }
    case EvWindSpeedApp:
        d1(windSpeedApp, &n2kCallback::NotifyWindSpeedAppKts);
        break;
    case EvWindSpeedTrue:
        d1(windSpeedTrue, &n2kCallback::NotifyWindSpeedTrueKts);
        break;
    }
}
