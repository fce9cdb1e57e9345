#pragma once

// Test helpers of the setup sheet: the main window's accessor with settable answers, and the
// station interface over recording station libraries.

#include "app/common/wxdata.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/tests/registrytestsupport.h"
#include "stationif/tests/fakestations.h"
#include "stationif/tests/testinterface.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace setuptest {

// The NMEA 0183 library, with a hook that runs inside each firmware job call.
class Station0183 : public FakeStation0183
{
public:
    std::function<void()> onJob;
    // Runs inside each wait for the line to drain, where the real library handles the caller's
    // messages.
    std::function<void(int ms)> onWaitTransmit;
    bool combiner = false;
    bool commStatus = true;

    bool CombinerStreamInitiated() const override { return combiner; }
    bool GetCommStatus() const override { return commStatus; }
    void WaitTransmit(int ms) override
    {
        FakeStation0183::WaitTransmit(ms);
        if (onWaitTransmit)
            onWaitTransmit(ms);
    }
    void BootLoaderProgram(const char *f, int b, int c) override
    {
        FakeStation0183::BootLoaderProgram(f, b, c);
        if (onJob)
            onJob();
    }
    void BootLoaderVerify(const char *f, int b, int c) override
    {
        FakeStation0183::BootLoaderVerify(f, b, c);
        if (onJob)
            onJob();
    }
    void BootLoaderQueryVersion(int r, int c) override
    {
        FakeStation0183::BootLoaderQueryVersion(r, c);
        if (onJob)
            onJob();
    }
};

// CWxInterface itself, over recording station libraries.
class RecordingInterface : public TestInterface
{
public:
    explicit RecordingInterface(int bus = WxBus0183)
    {
        BindStationCommands(&nmea0183, &nmea2000);
        SetCommBus(bus);
    }
    ~RecordingInterface() override { BindStationCommands(nullptr, nullptr); }

    // The calls of the library of the selected bus.
    const std::vector<std::string> &calls() const
    {
        return CommBus() == WxBus2000 ? nmea2000.calls : nmea0183.calls;
    }
    bool called(const std::string &call) const
    {
        const auto &c = calls();
        return std::find(c.begin(), c.end(), call) != c.end();
    }
    int count(const std::string &call) const
    {
        const auto &c = calls();
        return int(std::count(c.begin(), c.end(), call));
    }
    void clear()
    {
        nmea0183.calls.clear();
        nmea2000.calls.clear();
    }
    void assign(uint32_t role, uint8_t address)
    {
        T_IFN2KSENSOR sensor;
        sensor.sensor.sourceAddress = address;
        sensor.sensor.uniqueNumber = address;
        SetSensor(role, sensor);
    }

    Station0183 nmea0183;
    FakeStation2000 nmea2000;
};

// The main window's accessor.
class FakeWxData : public CWxData
{
public:
    int GetConnection() override { return connection; }
    const char *GetQZPath() override { return qzPath.c_str(); }
    T_WX0183_ENABLES *GetEnables0183() override { return &enables; }
    CInterfaceDlg *GetInterfaceDlg() override { return interfaceDlg; }
    QWidget *GetMainWnd() override { return &mainWnd; }
    const char *GetSavePath() override { return savePath.c_str(); }
    const char *GetStartDirectory() override { return startDirectory.c_str(); }
    int GetUnits(int) override { return 0; }
    CWxInterface *GetInterface() override { return wx; }
    bool IsSimulating() override { return simulating; }
    void SetQZPath(const char *path) override { qzPath = path; }
    void SetSavePath(const char *path) override { savePath = path; }

    int connection = 1;
    std::string qzPath, savePath, startDirectory;
    T_WX0183_ENABLES enables {};
    CInterfaceDlg *interfaceDlg = nullptr;
    QWidget mainWnd;
    CWxInterface *wx = nullptr;
    bool simulating = false;
};

// The main window's message target: records what reaches it.
struct MainWindowStandIn
{
    struct Message
    {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Message> received;
    platform::MessageTarget target { [this](uint32_t m, uintptr_t w, intptr_t l) {
        received.push_back({ m, w, l });
        return intptr_t(0);
    } };
    bool got(uint32_t message, uintptr_t wParam) const
    {
        return std::any_of(received.begin(), received.end(),
            [&](const Message &m) { return m.message == message && m.wParam == wParam; });
    }
};

// Closes (rejects) each modal dialog that opens, noting its class, while it lives.
class ModalCloser
{
public:
    ModalCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                closed.push_back(dialog);
                dialog->reject();
            }
        });
        m_timer.start(20);
    }
    std::vector<QDialog *> closed;

private:
    QTimer m_timer;
};

// Shows each message box as Qt does, in a loop of its own that runs the caller's messages, and
// answers it cautiously after a moment (a file dialog with `path`); notes what it was asked and
// whether the sheet was still open beneath it.
class ModalBoxes : public platform::Prompter
{
public:
    explicit ModalBoxes(QWidget &sheet)
        : m_sheet(sheet)
        , m_previous(&platform::prompter())
    {
        platform::setPrompter(this);
    }
    ~ModalBoxes() override { platform::setPrompter(m_previous); }

    platform::MessageAnswer messageBox(const platform::MessageBoxRequest &request) override
    {
        shown.push_back(request.text);
        captions.push_back(request.caption);
        runLoop();
        return platform::cautiousAnswer(request.buttons);
    }
    std::optional<std::string> fileDialog(const platform::FileDialogRequest &) override
    {
        runLoop();
        return path;
    }

    std::vector<std::string> shown;
    std::vector<std::string> captions;
    bool sheetOpenBeneath = true;
    // The file dialogs' answer.
    std::optional<std::string> path;

private:
    void runLoop()
    {
        sheetOpenBeneath = sheetOpenBeneath && m_sheet.isVisible();
        QEventLoop box;
        QTimer::singleShot(50, &box, [&] { box.quit(); });
        box.exec();
        sheetOpenBeneath = sheetOpenBeneath && m_sheet.isVisible();
    }

    QWidget &m_sheet;
    platform::Prompter *m_previous;
};

} // namespace setuptest
