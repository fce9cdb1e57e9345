// Decoders of the maker's proprietary PGNs.

#include "station2000/tests/decodertest.h"

namespace {

using Proprietary = DecoderFixture<>;

// Bytes 0-1: the maker (1211, marine), another maker, the maker in another industry group.
Frame maker()
{
    // The low 11 bits are 0x4BB, which is 1211, and the top three bits hold industry group 4,
    // marine.
    return Frame().u16(0x9CBB);
}
Frame otherMaker()
{
    // The low 11 bits are 0x087, which is 135. The marine group is kept, so that the manufacturer
    // code alone makes the difference.
    return Frame().u16(0x9887);
}
Frame otherGroup()
{
    // The code is 1211 as in maker(), but the top three bits are zero. This shows which decoders
    // also look at the industry group.
    return Frame().u16(0x1CBB);
}
// The function code is the third byte, right behind the maker's two. Tests append the fields of
// that function to the returned frame.
Frame function(uint8_t f)
{
    return maker().u8(f);
}

TEST_F(Proprietary, SenseValueComesFromTheCurrentSensorOnly)
{
    // 0xFE is 11111110 in binary and is expected as 2, so just the low two bits count.
    ASSERT_TRUE(access.decode(65281, RoleNodes::Current, maker().u8(0xFE)));
    EXPECT_EQ(access.takeSignals(), signals({ EvRSense }));
    EXPECT_EQ(d.rSense.load().value, 2u);
    // Each frame breaks one condition: the sender, the industry group, the manufacturer code and,
    // last, the presence of the value byte.
    for (const auto &[sender, frame] : { std::pair { RoleNodes::Weather, maker().u8(1) },
             std::pair { RoleNodes::Current, otherGroup().u8(1) },
             std::pair { RoleNodes::Current, otherMaker().u8(1) },
             std::pair { RoleNodes::Current, maker() } }) {
        access.decode(65281, sender, frame);
        EXPECT_TRUE(access.takeSignals().none());
    }
    EXPECT_EQ(d.rSense.load().value, 2u);
}

TEST_F(Proprietary, BootStateOfAnyNodeAndTheKindMark)
{
    station.EnablePgnNotification(true);
    // Here the manufacturer code is enough: another industry group and a node without a role are
    // both accepted, unlike for the sense value. 0xF9 gives state 1, because its upper bits are
    // ignored.
    ASSERT_TRUE(access.decode(65285, 77, otherGroup().u8(0xF9).fill(5, 0xFF)));
    EXPECT_EQ(access.takeSignals(), signals({ EvBootState, EvPgnNotify }));
    EXPECT_EQ(d.bootState.load().value, 1);
    EXPECT_EQ(d.bootState.load().source, 77);
    // Two bytes: no state, but the node is marked as one of the maker's.
    access.decode(65285, 78, maker());
    EXPECT_EQ(access.takeSignals(), signals({ EvPgnNotify }));
    const T_N2KPGNFLAGS_TABLE flags = d.pgnFlags.load();
    // Nodes are entered in order of arrival, so 77 has index 0 and 78 has index 1.
    EXPECT_EQ(flags[1].sourceAddress, 78);
    EXPECT_EQ(flags[1].kindBits, uint32_t(PGNKIND_BOOTSTATE));
    access.decode(65285, 79, otherMaker().u8(1));
    EXPECT_TRUE(access.takeSignals().none());
}

TEST_F(Proprietary, AccessLevelAnswersOfTheCurrentSensorReachTheHandshake)
{
    const Frame answer = maker().u8(1).u8(5).u32(0xA1B2C3D4);
    // The same bytes come from the wrong node first. The seed must still be 0 at that point, or
    // the second half would prove nothing about the sender.
    access.decode(65287, RoleNodes::Weather, answer);
    EXPECT_EQ(d.accessLevel->Seed(), 0u);
    access.decode(65287, RoleNodes::Current, answer);
    EXPECT_EQ(d.accessLevel->Seed(), 0xA1B2C3D4u);
    EXPECT_EQ(d.accessLevel->Level(), 5u);
}

TEST_F(Proprietary, WaterSpeedPulses)
{
    // The first value arrives in thousandths, so 1500 becomes 1.5, while the second is passed on
    // as the plain count 42.
    ASSERT_TRUE(
        access.decode(65409, RoleNodes::WaterSpeed, maker().u8(7).u16(1500).u16(42).u8(0xFF)));
    EXPECT_EQ(access.takeSignals(), signals({ EvWaterSpeedPulse }));
    const auto pulse = d.speedPulse.load();
    EXPECT_EQ(pulse.value.sequence, 7);
    EXPECT_DOUBLE_EQ(pulse.value.first, 1.5);
    EXPECT_EQ(pulse.value.second, 42u);
    struct Case
    {
        const char *name;
        uint8_t sender;
        Frame frame;
    };
    // A pulse is reported whole or not at all. One byte of the second value is not enough, and a
    // first value of 0xFFFE counts as not available.
    for (const Case &c :
        { Case { "second value missing", RoleNodes::WaterSpeed, maker().u8(7).u16(1500).u8(0) },
            Case { "first value not available", RoleNodes::WaterSpeed,
                maker().u8(7).u16(0xFFFE).u16(1) },
            Case { "another node", RoleNodes::Current, maker().u8(7).u16(1).u16(1) },
            Case { "another maker", RoleNodes::WaterSpeed, otherMaker().u8(7).u16(1).u16(1) } }) {
        access.decode(65409, c.sender, c.frame);
        EXPECT_TRUE(access.takeSignals().none()) << c.name;
    }
    // PGN 65410 is accepted, even with an empty message, but raises no signal.
    EXPECT_TRUE(access.decode(65410, RoleNodes::WaterSpeed, maker().u8(0).u16(1).u16(2)));
    EXPECT_TRUE(access.decode(65410, RoleNodes::WaterSpeed, Frame()));
    EXPECT_TRUE(access.takeSignals().none());
}

TEST_F(Proprietary, FunctionsAreTakenFromTheCurrentSensorOfTheMakerOnly)
{
    const Frame option = function(34).u8(1);
    // decode() returns true for each of these frames, so its result does not tell whether the
    // content was used; the signals do. The option sent by the current sensor afterwards shows
    // that the frame itself was good.
    for (const auto &[sender, frame] : { std::pair { RoleNodes::Weather, option },
             std::pair { RoleNodes::Current, otherMaker().u8(34).u8(1) },
             std::pair { RoleNodes::Current, otherGroup().u8(34).u8(1) },
             std::pair { RoleNodes::Current, function(35).u8(1) },
             std::pair { RoleNodes::Current, maker() } }) {
        ASSERT_TRUE(access.decode(126720, sender, frame));
        EXPECT_TRUE(access.takeSignals().none());
    }
    access.decode(126720, RoleNodes::Current, option);
    EXPECT_EQ(access.takeSignals(), signals({ EvSettingsOption }));
}

TEST_F(Proprietary, AttitudeOffsetsInWholeDegrees)
{
    struct Case
    {
        const char *name;
        Frame frame;
        // One bit for each offset: 0x1 azimuth, 0x2 pitch, 0x4 roll. An offset that is absent or
        // not available keeps its bit clear and its value 0.
        uint32_t valid;
        int32_t azimuth, pitch, roll;
    };
    // The expected numbers fit raw thousandths of a radian rounded to the nearest degree: 174 is
    // 9.97 degrees and gives 10, -8 is -0.46 and gives 0. The signal is raised even when no offset
    // is present.
    const Case cases[] = {
        { "azimuth only", function(32).i16(-900), 0x1, -52, 0, 0 },
        { "all three", function(32).i16(900).i16(174).i16(-8), 0x7, 52, 10, 0 },
        { "pitch not available", function(32).i16(10).i16(0x7FFF).i16(20), 0x5, 1, 0, 1 },
        { "none", function(32), 0x0, 0, 0, 0 },
    };
    for (const Case &c : cases) {
        access.decode(126720, RoleNodes::Current, c.frame);
        EXPECT_EQ(access.takeSignals(), signals({ EvOffsetAttitude })) << c.name;
        const T_N2KOFFSETS o = d.offsetAttitude.load().value;
        EXPECT_EQ(o.validBits, c.valid) << c.name;
        EXPECT_EQ(o.value[0], c.azimuth) << c.name;
        EXPECT_EQ(o.value[1], c.pitch) << c.name;
        EXPECT_EQ(o.value[2], c.roll) << c.name;
    }
}

TEST_F(Proprietary, CompassCalibrationStatus)
{
    struct Case
    {
        uint8_t status;
        int32_t state, reason;
    };
    // Status 2, 3 and 4 all become state 2 and differ in the failure reason, 1 to 3. The other
    // statuses are passed on as the state, with 999999 standing for a reason that was not given.
    for (const Case &c : { Case { 0, 0, 999999 }, Case { 1, 1, 999999 }, Case { 2, 2, 1 },
             Case { 3, 2, 2 }, Case { 4, 2, 3 }, Case { 5, 5, 999999 } }) {
        access.decode(126720, RoleNodes::Current, function(33).u8(0).u8(c.status));
        EXPECT_EQ(access.takeSignals(), signals({ EvCompassCal })) << int(c.status);
        const T_N2KCOMPASSCAL cal = d.compassCal.load().value;
        EXPECT_EQ(cal.state, c.state) << int(c.status);
        EXPECT_EQ(cal.failureReason, c.reason) << int(c.status);
        EXPECT_EQ(cal.gain1, 999999);
        EXPECT_EQ(cal.statusByte, 999999);
    }
    // A status above 5 or an absent one drops the message, so the state 5 of the last good one
    // must remain.
    for (const Frame &f :
        { function(33).u8(0).u8(6), function(33).u8(0).u8(255), function(33).u8(0) }) {
        access.decode(126720, RoleNodes::Current, f);
        EXPECT_TRUE(access.takeSignals().none());
    }
    EXPECT_EQ(d.compassCal.load().value.state, 5);

    // Every field, the last one cut short.
    Frame full = function(33).u8(1).u8(1).u8(7);
    // In message order: three gains, three linear values, the angular value and the pitch and roll
    // damping, each 16 bits wide.
    for (int v : { 100, 200, 300, -1, -2, -3, 3600, 50 })
        full.i16(int16_t(v));
    // This is one byte of the two that dampRateGyro needs, so that field stays at 999999 while the
    // fields before it are kept.
    full.u8(0xFB);
    access.decode(126720, RoleNodes::Current, full);
    const T_N2KCOMPASSCAL cal = d.compassCal.load().value;
    EXPECT_EQ(cal.statusByte, 7);
    EXPECT_EQ(cal.gain3, 300);
    EXPECT_EQ(cal.linear1, -1);
    EXPECT_EQ(cal.linear3, -3);
    EXPECT_EQ(cal.angular, 3600);
    EXPECT_EQ(cal.dampPitchRoll, 50);
    EXPECT_EQ(cal.dampRateGyro, 999999);
}

TEST_F(Proprietary, TrueWindOption)
{
    access.decode(126720, RoleNodes::Current, function(34).u8(0xFE));
    EXPECT_EQ(access.takeSignals(), signals({ EvSettingsOption }));
    const T_N2KOPTIONS o = d.options.load().value;
    EXPECT_EQ(o.validBits, uint32_t(T_N2KOPTIONS::TrueWindValid));
    EXPECT_EQ(o.trueWindOption, 2);
    // An option of 3 and an absent option byte are both ignored.
    access.decode(126720, RoleNodes::Current, function(34).u8(3));
    access.decode(126720, RoleNodes::Current, function(34));
    EXPECT_TRUE(access.takeSignals().none());
}

TEST_F(Proprietary, WaterSpeedCalibrationTable)
{
    // Three pairs announced, two complete in the message.
    access.decode(126720, RoleNodes::Current,
        function(41).u8(3).u16(125).u16(250).u16(0xFFFF).u16(500).u16(9));
    EXPECT_EQ(access.takeSignals(), signals({ EvWaterSpeedCal }));
    const T_N2KSPEEDCAL cal = d.speedCal.load().value;
    // pairCount repeats the announced number, not the number of complete pairs. Frequencies come
    // in tenths and speeds in hundredths, so 125 and 250 give 12.5 and 2.5. An unavailable
    // frequency reads 0 while its speed is kept; the third pair lacks its speed, so both its
    // values stay 0.
    EXPECT_EQ(cal.pairCount, 3u);
    EXPECT_DOUBLE_EQ(cal.frequency[0], 12.5);
    EXPECT_DOUBLE_EQ(cal.speed[0], 2.5);
    EXPECT_DOUBLE_EQ(cal.frequency[1], 0.0);
    EXPECT_DOUBLE_EQ(cal.speed[1], 5.0);
    EXPECT_DOUBLE_EQ(cal.frequency[2], 0.0);
    EXPECT_DOUBLE_EQ(cal.speed[2], 0.0);

    Frame many = function(41).u8(40);
    for (int i = 0; i < 40; ++i)
        many.u16(uint16_t(10 * i)).u16(uint16_t(i));
    access.decode(126720, RoleNodes::Current, many);
    EXPECT_EQ(d.speedCal.load().value.pairCount, 40u);
    EXPECT_DOUBLE_EQ(d.speedCal.load().value.speed[29], 0.29);
    access.takeSignals();
    // Counts of 0 and 254 are refused although data follows, and so is a count of 1 without any
    // pair.
    for (const Frame &f :
        { function(41).u8(0).u32(1), function(41).u8(254).u32(1), function(41).u8(1) }) {
        access.decode(126720, RoleNodes::Current, f);
        EXPECT_TRUE(access.takeSignals().none());
    }
}

TEST_F(Proprietary, TemperatureOffsetsPerInstance)
{
    access.decode(126720, RoleNodes::Current, function(42).u8(1).i16(-1500));
    EXPECT_EQ(access.takeSignals(), signals({ EvOffsetTemperature }));
    // The low two bits of 0xFC are 0, so this is instance 0. Its offset joins the one of instance
    // 1 instead of replacing it, hence the valid bits 0x3.
    access.decode(126720, RoleNodes::Current, function(42).u8(0xFC).i16(-32763));
    T_N2KOFFSETS o = d.offsetTemperature.load().value;
    EXPECT_EQ(o.validBits, 0x3u);
    EXPECT_EQ(o.value[1], -1500);
    EXPECT_EQ(o.value[0], -32763); // exactly as received
    access.takeSignals();
    // Refused are a value that is not available, instance 3 and a value of one byte. None of them
    // may change the valid bits collected so far.
    for (const Frame &f :
        { function(42).u8(2).i16(0x7FFF), function(42).u8(3).i16(5), function(42).u8(2).u8(1) }) {
        access.decode(126720, RoleNodes::Current, f);
        EXPECT_TRUE(access.takeSignals().none());
    }
    EXPECT_EQ(d.offsetTemperature.load().value.validBits, 0x3u);
}

// Builds one frame of the list. Each entry takes 14 bytes, and its PGN counts up from firstPgn.
// Passing announced makes the count byte differ from the entries written, so that a test can
// append entries of its own.
Frame enableFrame(int frames, int index, int entries, uint32_t firstPgn, int announced = -1)
{
    Frame f = function(45).u8(uint8_t(frames)).u8(uint8_t(index));
    f.u8(uint8_t(announced < 0 ? entries : announced));
    for (int k = 0; k < entries; ++k)
        f.u24(firstPgn + uint32_t(k)).u8(0xFF).u8(1).u32(1000).u32(2).u8(3);
    return f;
}

TEST_F(Proprietary, PgnEnableSettingsArriveInFrames)
{
    access.decode(126720, RoleNodes::Current, enableFrame(3, 0, 10, 130000));
    access.decode(126720, RoleNodes::Current, enableFrame(3, 1, 10, 130100));
    EXPECT_TRUE(access.takeSignals().none());
    // The last frame has one entry not available and one cut short.
    Frame last = enableFrame(3, 2, 5, 130200, 7);
    last.u24(0xFFFFFF).u8(0).u8(0).u32(0).u32(0).u8(0);
    last.u24(130300).u8(0);
    access.decode(126720, RoleNodes::Current, last);
    // Nothing is signalled until the last of the three frames is in. The count is then 10 + 10 + 5
    // = 25, without the two unusable entries, and a PGN of 0 at index 25 marks the end.
    EXPECT_EQ(access.takeSignals(), signals({ EvSettingsEnable }));
    auto table = d.pgnEnables.load().value;
    EXPECT_EQ(d.pgnEnableCount.load(), 25u);
    EXPECT_EQ(table.entry[0].pgn, 130000u);
    EXPECT_EQ(table.entry[0].settingA, -1);
    EXPECT_EQ(table.entry[0].settingC, 1000u);
    EXPECT_EQ(table.entry[24].pgn, 130204u);
    EXPECT_EQ(table.entry[25].pgn, 0u);

    // A list in a single frame replaces the whole table. Entry 2 must read 0, or entries of the
    // longer list would still follow the new ones.
    access.decode(126720, RoleNodes::Current, enableFrame(1, 0, 2, 127000));
    EXPECT_EQ(access.takeSignals(), signals({ EvSettingsEnable }));
    table = d.pgnEnables.load().value;
    EXPECT_EQ(d.pgnEnableCount.load(), 2u);
    EXPECT_EQ(table.entry[1].pgn, 127001u);
    EXPECT_EQ(table.entry[2].pgn, 0u);

    // The table holds 129 entries and its end mark.
    for (int frame = 0; frame < 14; ++frame)
        access.decode(126720, RoleNodes::Current, enableFrame(14, frame, 10, 100000 + 100 * frame));
    // Fourteen frames of 10 bring 140 entries. The first 129 are counted, and index 129 is left
    // for the end mark.
    EXPECT_EQ(d.pgnEnableCount.load(), 129u);
    EXPECT_EQ(d.pgnEnables.load().value.entry[129].pgn, 0u);
}

TEST_F(Proprietary, AltitudeSettings)
{
    struct Case
    {
        const char *name;
        Frame frame;
        bool reported;
        int32_t altitude, switch2D, pressure;
    };
    // The altitude is divided by 10 and cut towards zero, so -99999 gives -9999; the out-of-range
    // 5000000 stays undivided. In the settings byte the low two bits are switch2D and the next
    // three the pressure setting: 0x19 is 11001 in binary and gives 1 and 6. 999999 stands for a
    // value that was not given.
    const Case cases[] = {
        { "out-of-range altitude is passed on", function(48).i32(5000000).u8(0x01), true, 5000000,
            1, 0 },
        { "altitude in tenths of a metre", function(48).i32(123456).u8(0xFF), true, 12345, 3, 7 },
        { "negative altitude", function(48).i32(-99999).u8(0x1E), true, -9999, 2, 7 },
        { "settings only", function(48).i32(0x7FFFFFFF).u8(0x19), true, 999999, 1, 6 },
        { "altitude alone", function(48).i32(1000), true, 100, 999999, 999999 },
        { "nothing that counts", function(48).i32(0x7FFFFFFF).u8(0xFF), false, 0, 0, 0 },
        { "too short", function(48).u8(1).u8(2), false, 0, 0, 0 },
    };
    for (const Case &c : cases) {
        access.decode(126720, RoleNodes::Current, c.frame);
        const auto signalled = access.takeSignals();
        EXPECT_EQ(signalled.any(), c.reported) << c.name;
        // An ignored message leaves the previous case's settings in d.altitude, so there is
        // nothing to compare.
        if (!c.reported)
            continue;
        const AltitudeSettings a = d.altitude.load().value;
        EXPECT_EQ(a.altitude, c.altitude) << c.name;
        EXPECT_EQ(a.switch2D, c.switch2D) << c.name;
        EXPECT_EQ(a.pressureSetting, c.pressure) << c.name;
    }
}

TEST_F(Proprietary, SelfTestResults)
{
    // 0x04BB holds the code 1211 with the upper bits zero, and is still accepted. After the count
    // of 3 come pairs of test number and result: 13 passes 0, while numbers 40 and 254 leave the
    // checked entries at 0xFF.
    const Frame results = Frame().u16(0x04BB).u8(1).u8(3).u8(13).u8(0).u8(40).u8(1).u8(254).u8(9);
    ASSERT_TRUE(access.decode(130944, RoleNodes::Current, results));
    EXPECT_EQ(access.takeSignals(), signals({ EvPostResult }));
    const T_N2KPOSTRESULT r = d.postResult.load().value;
    EXPECT_EQ(r.result[13], 0);
    EXPECT_EQ(r.result[0], 0xFF);
    EXPECT_EQ(r.result[29], 0xFF);
    // Without one usable pair there is no signal: number 254 alone does not count, and neither
    // does a number whose result is cut off.
    for (const auto &[sender, frame] : { std::pair { RoleNodes::Weather, results },
             std::pair { RoleNodes::Current, Frame().u16(0x04BB).u8(0).u8(1).u8(254).u8(1) },
             std::pair { RoleNodes::Current, otherMaker().u8(0).u8(1).u8(2).u8(1) },
             std::pair { RoleNodes::Current, Frame().u16(0x04BB).u8(0).u8(2).u8(3) } }) {
        access.decode(130944, sender, frame);
        EXPECT_TRUE(access.takeSignals().none());
    }
    EXPECT_TRUE(access.decode(130945, RoleNodes::Current, maker()));
}

} // namespace
