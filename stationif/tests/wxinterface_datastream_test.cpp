/*
 * Checks how a serial port is opened and its instrument asked for data, through the return code,
 * the port state and the exact commands sent. A fake NMEA 0183 library records each command as
 * text and answers through flags, which a test sets beforehand or from the onQuery hook while a
 * request is under way. The codes seen here are 0 for success, -1 for a port that did not open, -2
 * for no answer, -4 for invalid data and -99 when there is no library or no stored setting to
 * start with.
 */
#include "stationif/wxinterface.h"

#include "platform/tests/registrytestsupport.h"

#include "testinterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

class DataStream : public testing::Test
{
protected:
    DataStream() { wx.SetCommBus(WxBus0183); }
    // Picks the recorded commands that begin with the prefix, in their order. rfind with position
    // 0 can match only at the start, so a name is found whatever its arguments are.
    Calls calls(const std::string &prefix) const
    {
        Calls out;
        std::copy_if(wx.nmea0183.calls.begin(), wx.nmea0183.calls.end(), std::back_inserter(out),
            [&](const std::string &c) { return c.rfind(prefix, 0) == 0; });
        return out;
    }

    testsupport::TempHives hives; // no FTDI ports
    FakeBusInterface wx;
};

TEST_F(DataStream, OpenWithoutRequestSendsNothing)
{
    EXPECT_EQ(wx.StartWxDataStream(3, 4800, false, 0), 0);
    EXPECT_EQ(wx.nmea0183.calls, Calls { "StartWxDataStream(3,4800,false,0)" });
    EXPECT_TRUE(wx.IsPortOpen(3));
    EXPECT_FALSE(wx.IsPortStarted(3));
}

TEST_F(DataStream, PortThatDoesNotOpenIsTriedElevenTimes)
{
    wx.nmea0183.openResult = false;
    EXPECT_EQ(wx.StartWxDataStream(3, 4800, true, -1), -1);
    EXPECT_EQ(calls("StartWxDataStream").size(), 11u);
    EXPECT_FALSE(wx.IsPortOpen(3));
    // The recorded calls add up over the test, so a count still at 11 shows that port 0 was turned
    // down before the library was asked.
    EXPECT_EQ(wx.StartWxDataStream(0, 4800, true, 2), -1);
    EXPECT_EQ(calls("StartWxDataStream").size(), 11u); // port 0 is not tried
}

TEST_F(DataStream, NegativeAttemptsRequestOnce)
{
    // Ten failed openings leave just the eleventh and last try to succeed. The result -2 instead
    // of -1 shows that the port did open and only the answer was missing.
    wx.nmea0183.opensFailing = 10;
    EXPECT_EQ(wx.StartWxDataStream(3, 4800, true, -1), -2);
    EXPECT_EQ(calls("QueryVersionInfo").size(), 1u);
}

TEST_F(DataStream, SilentInstrumentIsProddedAndItsTransmissionRestored)
{
    wx.nmea0183.transmission = true;
    const int64_t start = wx.clock.wallMs();
    EXPECT_EQ(wx.StartWxDataStream(3, 4800, true, 4), -2);
    // Four attempts give four queries, with the transmission switched off after the first and the
    // third. It was on at the start, so it is switched on again at the end. The library is told
    // false for the request, because the queries are sent separately.
    EXPECT_EQ(wx.nmea0183.calls,
        (Calls { "StartWxDataStream(3,4800,false,4)", "QueryVersionInfo()",
            "EnableTransmission(false)", "QueryVersionInfo()", "QueryVersionInfo()",
            "EnableTransmission(false)", "QueryVersionInfo()", "EnableTransmission(true)" }));
    // Each round waits three to four seconds.
    const int64_t elapsed = wx.clock.wallMs() - start;
    // Four rounds take at least 12000 ms; the upper bound of 17200 ms leaves 300 ms of slack for
    // each round.
    EXPECT_GE(elapsed, 4 * 3000);
    EXPECT_LE(elapsed, 4 * 4300);
}

TEST_F(DataStream, StreamSeenEndsTheRequests)
{
    // The flag rises during the first query, so the three attempts left over are not used.
    wx.nmea0183.onQuery = [&] { wx.nmea0183.streamInitiated = true; };
    EXPECT_EQ(wx.StartWxDataStream(4, 9600, true, 4), 0);
    EXPECT_EQ(calls("QueryVersionInfo").size(), 1u);
    EXPECT_TRUE(wx.IsPortStarted(4));
    EXPECT_TRUE(wx.DataStreamInitiated());
}

TEST_F(DataStream, InvalidDataEndsTheStart)
{
    wx.nmea0183.onQuery = [&] { wx.nmea0183.invalidData = true; };
    EXPECT_EQ(wx.StartWxDataStream(3, 4800, true, 4), -4);
    EXPECT_EQ(calls("QueryVersionInfo").size(), 1u);

    // Invalid data already flagged: the open alone counts.
    wx.nmea0183.calls.clear();
    EXPECT_EQ(wx.StartWxDataStream(3, 4800, true, 4), 0);
    EXPECT_TRUE(calls("QueryVersionInfo").empty());
}

TEST_F(DataStream, RestartUsesTheStoredSettings)
{
    // Port and baud rate are not set yet, so the restart gives up before any command goes out.
    EXPECT_EQ(wx.RestartWxDataStream(1), -99);
    EXPECT_TRUE(wx.nmea0183.calls.empty());
    wx.SetCommPort(5);
    wx.SetCommBaud(4800);
    wx.nmea0183.onQuery = [&] { wx.nmea0183.streamInitiated = true; };
    EXPECT_EQ(wx.RestartWxDataStream(2), 0);
    EXPECT_TRUE(wx.IsPortStarted(5));
    EXPECT_EQ(wx.nmea0183.calls.front(), "StartWxDataStream(5,4800,false,2)");
}

TEST_F(DataStream, NoLibrary)
{
    // With nothing bound each call still has a defined result: -99, false or 0.
    wx.BindStationCommands(nullptr, nullptr);
    EXPECT_EQ(wx.StartWxDataStream(3, 4800, true, 1), -99);
    EXPECT_FALSE(wx.DataStreamInitiated());
    EXPECT_EQ(wx.CommDataTime(), 0);
}

TEST_F(DataStream, TransmissionStateOnlyOnNmea0183)
{
    EXPECT_TRUE(wx.TransmissionEnabled());
    wx.SetCommBus(WxBus2000);
    EXPECT_FALSE(wx.TransmissionEnabled());
    EXPECT_EQ(wx.CommDataTime(), 1234);
}

} // namespace
