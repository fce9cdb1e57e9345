// End to end: the raw data log chosen with the communications dialog's "Select Path" on NMEA 0183
// is written into a file of its own name in that folder; a log that cannot be written is told at
// Apply. Over the real station interface, the real NMEA 0183 library and the instrument emulator.
#include "instrumentemulator.h"
#include "interfacedlgendtoend.h"
#include "platform/messages.h"
#include "station0183/wxstationdata.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace commstest {
namespace {

class RawLogOn0183 : public InterfaceDlgEndToEnd
{
protected:
    void SetUp() override
    {
        CInstrumentEmulator::Options options;
        options.drift = false;
        instrument = std::make_unique<CInstrumentEmulator>(options);
        ASSERT_TRUE(endtoend::started(*instrument));
        ASSERT_NO_FATAL_FAILURE(startStation());
        openDialog();
    }
    void TearDown() override
    {
        InterfaceDlgEndToEnd::TearDown();
        if (instrument)
            instrument->stop();
    }

    // As the user does it: NMEA 0183, the instrument's port at 4800, the raw log switched on in
    // the folder that "Select Path" gives, Apply.
    void applyWithRawLogIn(const std::filesystem::path &folder)
    {
        button(CInterfaceDlg::IdRadio0183)->click();
        platform::pumpMessages();
        button(CInterfaceDlg::IdRefreshPorts)->click();
        platform::pumpMessages();
        ASSERT_NO_FATAL_FAILURE(choose(CInterfaceDlg::IdPort, instrument->comPort()));
        ASSERT_NO_FATAL_FAILURE(choose(CInterfaceDlg::IdBaud, 4800));
        button(CInterfaceDlg::IdManual)->click();
        static_cast<QCheckBox *>(dlg->Control(CInterfaceDlg::IdLogRaw))->setChecked(true);
        prompter.answerPath(folder.string());
        button(CInterfaceDlg::IdSelectRawPath)->click();
        platform::pumpMessages();
        ASSERT_EQ(static_cast<QLineEdit *>(dlg->Control(CInterfaceDlg::IdRawPath))->text(),
            QString::fromStdString(folder.string()));
        button(CInterfaceDlg::IdApply)->click();
        platform::pumpMessages();
    }
    std::string logBoxes() const
    {
        std::string texts;
        for (const auto &box : prompter.messageBoxes())
            if (box.caption == "Log File Error")
                texts += box.text;
        return texts;
    }

    std::unique_ptr<CInstrumentEmulator> instrument;
};

TEST_F(RawLogOn0183, AFolderGetsTheLogFileOfItsOwnName)
{
    const std::filesystem::path folder = hives.dir / "raw logs";
    std::filesystem::create_directory(folder);
    ASSERT_NO_FATAL_FAILURE(applyWithRawLogIn(folder));
    EXPECT_EQ(logBoxes(), "");
    const std::filesystem::path file = folder / CWxStationData::RawLogName;
    const auto logged = [&] {
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        return text.find("$WI") != std::string::npos;
    };
    EXPECT_TRUE(platform::pumpUntil(logged, 60000)) << "nothing logged in " << file;
}

TEST_F(RawLogOn0183, ALogThatCannotBeWrittenIsTold)
{
    // Chosen, then taken away before Apply.
    const std::filesystem::path gone = hives.dir / "removed" / "logs";
    ASSERT_NO_FATAL_FAILURE(applyWithRawLogIn(gone));
    EXPECT_NE(logBoxes().find(gone.string()), std::string::npos)
        << "Apply told nothing of a log that cannot be written";
}

} // namespace
} // namespace commstest
