// The main window with the real station interface: values reported on an NMEA 0183 station's
// thread reach the window's handlers on the GUI thread, and the window shuts down while the
// station interface still has reports to deliver.
#include "mainwindowtestsupport.h"
#include "registrytestsupport.h"

#include "station0183/wxnotifycallback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace mwtest;

namespace {

// The program's link, with a reporting thread standing in for the NMEA 0183 library's reader:
// the library stops its thread when the station interface releases it.
class ReportingLink : public StationLink
{
public:
    ReportingLink()
        : m_real(CreateWxInterfaceLink())
    {
    }
    // A std::thread destroyed while still joinable ends the program, so the thread is joined here
    // even when Clean was not called.
    ~ReportingLink() override { stopReporting(); }

    // To be called once per link: m_stop is not reset afterwards, and assigning to a thread that
    // still runs would end the program.
    void startReporting()
    {
        m_real->Interface()->SetCommBus(WxBus0183);
        m_thread = std::thread([this] {
            IWxNotifyCallback &station = *m_real->Interface();
            for (int i = 0; !m_stop; ++i) {
                // The values go round, 10 to 29 for the temperature and 40 to 49 for the humidity,
                // so successive reports always differ.
                station.NotifyAirTempC(10 + i % 20);
                station.NotifyHumidityRel(40 + i % 10);
                ++reports;
                std::this_thread::yield();
            }
        });
    }
    // May be called again, as Clean and then the destructor do: after the first join the thread is
    // no longer joinable.
    void stopReporting()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    bool Init(void *window, const char *startDirectory, WxIFCallbacks *callbacks, int connection,
        bool simulating, bool dataStore, const char *productName) override
    {
        return m_real->Init(
            window, startDirectory, callbacks, connection, simulating, dataStore, productName);
    }
    void InitApplicationInfo(
        const char *a, const char *b, const char *c, const char *d, const char *e) override
    {
        m_real->InitApplicationInfo(a, b, c, d, e);
    }
    void InitAddressInfo(int a, int b, int c, int d, int e, int f, int g, int h) override
    {
        m_real->InitAddressInfo(a, b, c, d, e, f, g, h);
    }
    void LoadEnables(int which) override { m_real->LoadEnables(which); }
    void WaitTransmit(int ms) override { m_real->WaitTransmit(ms); }
    void SaveCommPreferences(int connection, int role) override
    {
        m_real->SaveCommPreferences(connection, role);
    }
    void Clean() override
    {
        // The thread calls into the interface of m_real, so it must have ended before the real
        // link is cleaned.
        stopReporting();
        m_real->Clean();
    }
    int CommBus() const override { return m_real->CommBus(); }
    CWxInterface *Interface() override { return m_real->Interface(); }

    // Counted on the reporting thread and read by the test's wait, hence atomic.
    std::atomic<int> reports = 0;

private:
    std::unique_ptr<StationLink> m_real;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
};

TEST(EndToEnd, ReportsReachTheGuiThreadAndShutdownEnds)
{
    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    prompter.answer(platform::MessageAnswer::Ok);
    Log log;
    TestDlg dlg(log);
    // Only a borrowed pointer: the factory hands ownership of the link to the window, so it is not
    // used after dlg.Clean().
    ReportingLink *link = nullptr;
    dlg.SetStationLinkFactory([&] {
        auto made = std::make_unique<ReportingLink>();
        link = made.get();
        return made;
    });
    dlg.OnInitDialog();
    ASSERT_NE(link, nullptr);
    ASSERT_NE(dlg.GetInterface(), nullptr);
    link->startReporting();
    // Pumping messages lets the handlers run on this thread; the wait ends after 60 s even if the
    // reports never arrive.
    platform::pumpUntil(
        [&] { return dlg.airTempsSeen.size() >= 20 && link->reports > 200; }, 60000);
    ASSERT_GE(dlg.airTempsSeen.size(), 20u);
    for (const auto id : dlg.handlerThreads)
        ASSERT_EQ(id, std::this_thread::get_id());
    EXPECT_TRUE(dlg.Groups().weather);

    dlg.Clean();
    EXPECT_EQ(dlg.GetInterface(), nullptr);
    // Counted after Clean, so that a report still queued at that moment would show as growth once
    // the messages are pumped.
    const size_t after = dlg.airTempsSeen.size();
    platform::pumpMessages();
    EXPECT_EQ(dlg.airTempsSeen.size(), after);
}

} // namespace
