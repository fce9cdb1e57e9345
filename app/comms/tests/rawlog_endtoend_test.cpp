// End to end: the raw data log chosen with the communications dialog's "Select Path" is written
// into a file of its own name in that folder; a log that cannot be written is told at Apply. On
// each bus, over the real station interface, the real station library (and on NMEA 2000 the
// gateway plug-in) and the emulator of that bus.
#include "gatewayemulator.h"
#include "instrumentemulator.h"
#include "interfacedlgendtoend.h"
#include "platform/messages.h"
#include "station0183/wxstationdata.h"
#include "station2000/n2kwxstationdata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>

namespace commstest {
namespace {

struct RawLogBus
{
    const char *name;
    bool nmea2000;
    const char *logName; // the file a chosen folder gets, dated on NMEA 2000
    const char *logged; // a part of every line the log gets of what arrives
};

// Names the case in test listings.
void PrintTo(const RawLogBus &c, std::ostream *os)
{
    *os << c.name;
}

// The dialog over the emulator of one bus, and what the person does with the raw log on it.
class RawLogDialog : public InterfaceDlgEndToEnd
{
protected:
    void startOn(bool nmea2000)
    {
        m_nmea2000 = nmea2000;
        if (nmea2000) {
            n2kemu::EmulatorOptions options;
            options.restartMs = 50;
            gateway = std::make_unique<n2kemu::GatewayEmulator>(options);
            ASSERT_TRUE(endtoend::started(*gateway));
        } else {
            CInstrumentEmulator::Options options;
            options.drift = false;
            instrument = std::make_unique<CInstrumentEmulator>(options);
            ASSERT_TRUE(endtoend::started(*instrument));
        }
        ASSERT_NO_FATAL_FAILURE(startStation());
        openDialog();
    }
    void TearDown() override
    {
        InterfaceDlgEndToEnd::TearDown();
        if (gateway)
            gateway->stop();
        if (instrument)
            instrument->stop();
    }

    // Chooses the item whose text starts so, as the user does.
    void chooseStartingWith(int id, const QString &start) const
    {
        auto *combo = static_cast<QComboBox *>(dlg->Control(id));
        int index = -1;
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i).startsWith(start))
                index = i;
        ASSERT_GE(index, 0) << "no item " << start.toStdString() << " in " << id;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // NMEA 0183: the instrument's port at 4800. NMEA 2000: the emulator's gateway and its weather
    // station.
    void chooseTheEmulator()
    {
        if (!m_nmea2000) {
            button(CInterfaceDlg::IdRadio0183)->click();
            platform::pumpMessages();
            button(CInterfaceDlg::IdRefreshPorts)->click();
            platform::pumpMessages();
            ASSERT_NO_FATAL_FAILURE(choose(CInterfaceDlg::IdPort, instrument->comPort()));
            ASSERT_NO_FATAL_FAILURE(choose(CInterfaceDlg::IdBaud, 4800));
            button(CInterfaceDlg::IdManual)->click();
            return;
        }
        button(CInterfaceDlg::IdRadio2000)->click();
        platform::pumpMessages();
        ASSERT_NO_FATAL_FAILURE(chooseStartingWith(
            CInterfaceDlg::IdDevice, QString::asprintf("COM%02d    Model: ", gateway->comPort())));
        ASSERT_NO_FATAL_FAILURE(
            chooseStartingWith(CInterfaceDlg::kRoleCombos[6], QStringLiteral("Model: ")));
    }
    void apply()
    {
        button(CInterfaceDlg::IdApply)->click();
        platform::pumpMessages();
        ASSERT_EQ(wx.CommBus(), m_nmea2000 ? WxBus2000 : WxBus0183);
    }
    // As the user does it: the emulator chosen, the raw log switched on in the folder that
    // "Select Path" gives, Apply.
    void applyWithRawLogIn(const std::filesystem::path &folder)
    {
        ASSERT_NO_FATAL_FAILURE(chooseTheEmulator());
        static_cast<QCheckBox *>(dlg->Control(CInterfaceDlg::IdLogRaw))->setChecked(true);
        prompter.answerPath(folder.string());
        button(CInterfaceDlg::IdSelectRawPath)->click();
        platform::pumpMessages();
        ASSERT_EQ(static_cast<QLineEdit *>(dlg->Control(CInterfaceDlg::IdRawPath))->text(),
            QString::fromStdString(folder.string()));
        ASSERT_NO_FATAL_FAILURE(apply());
    }
    std::string logBoxes() const
    {
        std::string texts;
        for (const auto &box : prompter.messageBoxes())
            if (box.caption == "Log File Error")
                texts += box.text;
        return texts;
    }
    // Whether a file of the log's name in the folder holds a line of what arrived.
    static bool loggedIn(
        const std::filesystem::path &folder, const std::string &name, const std::string &logged)
    {
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string file = entry.path().filename().string();
            if (file.size() < name.size()
                || file.compare(file.size() - name.size(), name.size(), name))
                continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            if (text.find(logged) != std::string::npos)
                return true;
        }
        return false;
    }

    std::unique_ptr<CInstrumentEmulator> instrument;
    std::unique_ptr<n2kemu::GatewayEmulator> gateway;

private:
    bool m_nmea2000 = false;
};

class RawLog : public RawLogDialog, public testing::WithParamInterface<RawLogBus>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startOn(GetParam().nmea2000)); }

    bool loggedIn(const std::filesystem::path &folder) const
    {
        return RawLogDialog::loggedIn(folder, GetParam().logName, GetParam().logged);
    }
};

TEST_P(RawLog, AFolderGetsTheLogFileOfItsOwnName)
{
    const std::filesystem::path folder = hives.dir / "raw logs";
    std::filesystem::create_directory(folder);
    ASSERT_NO_FATAL_FAILURE(applyWithRawLogIn(folder));
    EXPECT_EQ(logBoxes(), "");
    EXPECT_TRUE(platform::pumpUntil([&] { return loggedIn(folder); }, 60000))
        << "nothing logged in " << folder << " as " << GetParam().logName;
}

TEST_P(RawLog, ALogThatCannotBeWrittenIsTold)
{
    // Chosen, then taken away before Apply.
    const std::filesystem::path gone = hives.dir / "removed" / "logs";
    ASSERT_NO_FATAL_FAILURE(applyWithRawLogIn(gone));
    EXPECT_NE(logBoxes().find(gone.string()), std::string::npos)
        << "Apply told nothing of a log that cannot be written";
}

INSTANTIATE_TEST_SUITE_P(EitherBus, RawLog,
    testing::Values(RawLogBus { "Nmea0183", false, CWxStationData::RawLogName, "$WI" },
        RawLogBus { "Nmea2000", true, Cn2kWxStationData::TrafficLogName, " <- " }),
    [](const testing::TestParamInfo<RawLogBus> &info) { return std::string(info.param.name); });

// The person on NMEA 2000 tries NMEA 0183, where no instrument answers, goes back to the dialog
// (Abort) and cancels: the raw log stays switched on in the folder chosen, shown so, and the
// gateway writes it again once NMEA 2000 is applied again without touching the log.
class AnotherBusTried : public RawLogDialog
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startOn(true)); }
};

TEST_F(AnotherBusTried, CancelLeavesTheRawLogOnAsChosen)
{
    const std::filesystem::path folder = hives.dir / "raw logs";
    std::filesystem::create_directory(folder);
    ASSERT_NO_FATAL_FAILURE(applyWithRawLogIn(folder));

    button(CInterfaceDlg::IdRadio0183)->click();
    platform::pumpMessages();
    button(CInterfaceDlg::IdAuto)->click();
    ASSERT_TRUE(button(CInterfaceDlg::IdApply)->isEnabled());
    prompter.answer(platform::MessageAnswer::Abort);
    button(CInterfaceDlg::IdApply)->click();
    platform::pumpMessages();
    ASSERT_EQ(prompter.answersLeft(), 0u) << "no sensor was found and nothing asked";
    button(CInterfaceDlg::IdCancel)->click();
    platform::pumpMessages();

    EXPECT_TRUE(static_cast<QCheckBox *>(dlg->Control(CInterfaceDlg::IdLogRaw))->isChecked());
    EXPECT_EQ(
        static_cast<QLineEdit *>(dlg->Control(CInterfaceDlg::IdRawPath))->text().toStdString(),
        folder.string());
    EXPECT_EQ(wx.GetLogSettings(WxLogRaw), (WxLogSettings { true, folder.string() }));

    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    ASSERT_NO_FATAL_FAILURE(chooseTheEmulator());
    ASSERT_NO_FATAL_FAILURE(apply());
    EXPECT_EQ(logBoxes(), "");
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return loggedIn(folder, Cn2kWxStationData::TrafficLogName, " <- "); }, 60000))
        << "nothing logged in " << folder << " once NMEA 2000 was applied again";
}

} // namespace
} // namespace commstest
