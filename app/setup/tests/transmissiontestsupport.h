/*
 * Stands in for the sensor and the main window while the transmission dialogs are tested.
 * Questions are answered from tables that the test fills beforehand, and commands are logged in
 * the order they come, whether or not they are then reported as sent. Two settings decide that
 * result: one fails every command that returns a result, the other fails chosen commands by name.
 * Small helpers build sentence records and tables and put text into an edit field.
 */
#pragma once

#include "app/common/utility0183.h"
#include "app/common/wxdata.h"
#include "app/setup/transmissionstation.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace transmissiontest {

// The main window as the dialogs see it: simulating or not, no interface of its own (the tests
// hand the dialogs a recording station instead).
class FakeWxData : public CWxData
{
public:
    int GetConnection() override { return 1; }
    const char *GetQZPath() override { return ""; }
    T_WX0183_ENABLES *GetEnables0183() override { return &enables; }
    CInterfaceDlg *GetInterfaceDlg() override { return nullptr; }
    QWidget *GetMainWnd() override { return nullptr; }
    const char *GetSavePath() override { return ""; }
    const char *GetStartDirectory() override { return ""; }
    int GetUnits(int) override { return 0; }
    CWxInterface *GetInterface() override { return nullptr; }
    bool IsSimulating() override { return simulating; }
    void SetQZPath(const char *) override { }
    void SetSavePath(const char *) override { }

    bool simulating = false;
    T_WX0183_ENABLES enables;
};

// Answers the dialogs' questions from tables and records every command.
class RecordingStation : public CTransmissionStation
{
public:
    struct Help
    {
        // GetPGNHelp hands weight over as the help's size and fastRate as its singleFrame.
        int weight = 0;
        bool fastRate = false;
        std::string title;
        std::string text;
    };
    struct ConfigCall
    {
        // The Given flags keep a null pointer apart from an empty string, since both are stored as
        // "".
        bool text1Given;
        std::string text1;
        bool text2Given;
        std::string text2;
    };

    int CommBus() const override { return bus; }
    int GetSensorUsed(int role) const override
    {
        // Roles outside 0 to 7 get 254, the same answer as a role that the test has not set.
        return role >= 0 && role < 8 ? roleAddress[role] : 254;
    }
    bool GetPGNHelp(uint32_t pgn, uint8_t subId, PGN_HELP_T *help, bool fallback) override
    {
        // Logged before the lookup, so requests that find nothing are seen as well.
        helpRequests.push_back({ pgn, subId, fallback });
        const auto found = helps.find({ pgn, subId });
        if (found != helps.end()) {
            help->pgn = pgn;
            help->subId = subId;
            help->size = found->second.weight;
            help->singleFrame = found->second.fastRate;
            help->title = found->second.title;
            help->text = found->second.text;
            return true;
        }
        if (fallback) {
            char title[32];
            // Pads to six digits: PGN 59904 becomes "059904". The pgn and subId fields are left as
            // the caller had them, unlike in the found case.
            std::snprintf(title, sizeof title, "%06u", pgn);
            help->title = title;
            help->text = "PGN " + std::to_string(pgn) + ":\n\nNo HELP Available";
            help->size = fallbackWeight;
            help->singleFrame = false;
            return true;
        }
        return false;
    }
    void GetSensor(int index, T_2000SENSOR_DEF *sensor) const override
    {
        if (!sensor)
            return;
        // Set first, so an index outside the list leaves 254 as the address and the other fields
        // untouched. A valid index overwrites the whole structure, this address included.
        sensor->sensor.sourceAddress = 254;
        if (index >= 0 && index < static_cast<int>(sensors.size()))
            *sensor = sensors[index];
    }
    bool SetSensorConfigInfo(const char *text1, const char *text2) override
    {
        configCalls.push_back(
            { text1 != nullptr, text1 ? text1 : "", text2 != nullptr, text2 ? text2 : "" });
        // The attempt is logged before its result is decided, so a test can see a command that was
        // refused.
        commands.push_back("SetSensorConfigInfo");
        return goesOut("SetSensorConfigInfo");
    }
    void QueryConfigInfo() override { commands.push_back("QueryConfigInfo"); }
    bool SetSensorDeviceInstance(uint8_t instance) override
    {
        instances.push_back(instance);
        commands.push_back("SetSensorDeviceInstance");
        return goesOut("SetSensorDeviceInstance");
    }

    // What CUtility0183::TransmitEnables sends.
    void EnableSentence(const EN_SENTENCE_T *record) { sentences.push_back(*record); }
    // Notes the wait without sleeping, so tests can check the pauses and still run fast.
    void WaitTransmit(int ms) { waits.push_back(ms); }

    struct HelpRequest
    {
        uint32_t pgn;
        uint8_t subId;
        bool fallback;
    };

    int bus = 1;
    bool commandsGoOut = true; // false: the sensor or its gateway is gone
    // Commands the sensor does not take, the others going out (a sensor that answers one command
    // and not the next).
    std::set<std::string> refused;
    int roleAddress[8] = { 254, 254, 254, 254, 254, 254, 254, 254 };
    std::map<std::pair<uint32_t, uint8_t>, Help> helps;
    int fallbackWeight = 0;
    std::vector<T_2000SENSOR_DEF> sensors;
    std::vector<HelpRequest> helpRequests;
    std::vector<ConfigCall> configCalls;
    std::vector<int> instances;
    std::vector<std::string> commands;
    std::vector<EN_SENTENCE_T> sentences;
    std::vector<int> waits;

private:
    bool goesOut(const std::string &command) const
    {
        return commandsGoOut && refused.count(command) == 0;
    }
};

// A negative hundredths means the fine interval is derived: 15 tenths give 150 hundredths. Zero or
// more is taken as it is, so the two intervals can be made to disagree. A disabled sentence keeps
// both.
inline EN_SENTENCE_T sentence(
    const char *name, bool enabled, int tenths, int hundredths = -1, bool fine = false)
{
    EN_SENTENCE_T r;
    CUtility0183::setRecordName(r, name);
    r.flags = (enabled ? EN_SENTENCE_T::Enabled : 0) | (fine ? EN_SENTENCE_T::UseFineInterval : 0);
    r.interval = tenths;
    r.fineInterval = hundredths < 0 ? tenths * 10 : hundredths;
    return r;
}

// Fills the table from its first record in the order given; the list must not be longer than the
// record array.
inline T_WX0183_ENABLES table(std::initializer_list<EN_SENTENCE_T> records)
{
    T_WX0183_ENABLES t;
    for (const EN_SENTENCE_T &r : records)
        t.record[t.count++] = r;
    return t;
}

// Replaces the edit's text in one edit, as pasting over a selection of everything does (typing
// runs the edit's checks after every key).
inline void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    // With everything selected, whichever branch follows replaces the old text. One character is a
    // single edit even as a real key press, while a longer text such as "12" goes in whole and
    // never passes through "1".
    edit->selectAll();
    if (text.size() == 1)
        QTest::keyClicks(edit, text);
    else if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        edit->insert(text);
}

} // namespace transmissiontest
