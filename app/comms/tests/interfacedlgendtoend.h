#pragma once
// The communications dialog of connection 1 over the real station interface and station
// libraries, for the end-to-end tests over the emulators: the test starts its emulators, then
// the station interface, sets it up as it needs and opens the dialog on it; the user's clicks
// and choices go through the dialog's own controls.

#include "app/comms/interfacedlg.h"
#include "endtoendtest.h"
#include "platform/messages.h"
#include "recordinglink.h"
#include "stationif/tests/recordingcallbacks.h"
#include "stationif/wxinterface.h"

#include <QAbstractButton>
#include <QComboBox>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace commstest {

class InterfaceDlgEndToEnd : public endtoend::EndToEndTest
{
protected:
    // The station interface of connection 1 with fresh settings: no bus, no port.
    void startStation()
    {
        const std::string start = std::filesystem::current_path().string();
        ASSERT_TRUE(wx.Init(nullptr, start.c_str(), &callbacks, 1, false, false, "Nimbrel"));
    }
    // Opens the dialog on the station interface's settings as they are now.
    void openDialog()
    {
        dlg = std::make_unique<CInterfaceDlg>();
        dlg->SetParentDlg(host.target.handle());
        dlg->SetConnection(1);
        dlg->InitializeIFSettings(&wx, true);
        platform::pumpMessages();
    }
    void closeDialog()
    {
        if (dlg)
            dlg->InitializeIFSettings(nullptr, false);
        dlg.reset();
    }
    // Closes the dialog and the station interface; a test stops its emulators after this.
    void TearDown() override
    {
        closeDialog();
        wx.Clean();
    }

    QAbstractButton *button(int id) const
    {
        return static_cast<QAbstractButton *>(dlg->Control(id));
    }
    // Chooses the item with that data in a list as the user does.
    void choose(int id, int data) const
    {
        auto *combo = static_cast<QComboBox *>(dlg->Control(id));
        const int index = combo->findData(data);
        ASSERT_GE(index, 0) << "no item " << data << " in " << id;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    RecordingCallbacks callbacks;
    CWxInterface wx;
    RecordingHost host;
    std::unique_ptr<CInterfaceDlg> dlg;
};

} // namespace commstest
