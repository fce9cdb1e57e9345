/*
 * Sets up a CInterfaceDlg with a host and a filled RecordingLink, which each test can still adjust
 * before it initializes the dialog, since SetUp does not call InitializeIFSettings. Tests then act
 * through the control helpers, let queued messages run with flush(), and check the control states,
 * the host's notices and the link's recorded calls.
 */
#pragma once

#include "app/comms/interfacedlg.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "recordinglink.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace commstest {

// A communications dialog over a recording station interface, its notices going to a
// recording host. The bus: two gateways (the maker's on channel 0), four sensors.
class InterfaceDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        link.devices = { device("COM5", "NVG-3", "100-1", "S5", 0, 1211),
            device("COM6", "Other", "200-2", "S6", 1, 273) };
        link.sensors = { sensor(10, "KX420", "P10", "S10"), sensor(20, "CMP", "P20", "S20"),
            sensor(30, "TLV", "P30", "S30"), sensor(40, "FOREIGN", "P40", "S40", 9, 99) };
        // Bit n stands for role n: sensor 10 can fill roles 6 and 7, sensor 20 roles 0 and 1, and
        // sensors 30 and 40 none.
        link.abilities = { { 10, 1u << 6 | 1u << 7 }, { 20, 1u << 0 | 1u << 1 } };
        link.tolvek = { 10, 20, 30 };
        dlg.SetParentDlg(host.target.handle());
        dlg.SetConnection(3);
    }

    // Writes the applied state straight into the link, so no setter call lands in the record.
    void applyNmea2000()
    {
        link.bus = 2;
        link.applied = link.devices[0];
        link.applied.connected = 1;
        link.connectedChannels = { 0 };
        link.roles[6] = link.sensors[0];
    }

    void flush() { platform::pumpMessages(); }

    QAbstractButton *button(int id) { return static_cast<QAbstractButton *>(dlg.Control(id)); }
    QComboBox *combo(int id) { return static_cast<QComboBox *>(dlg.Control(id)); }
    QComboBox *roleCombo(int role) { return combo(CInterfaceDlg::kRoleCombos[size_t(role)]); }
    bool enabled(int id) { return dlg.Control(id)->isEnabled(); }
    // Asks for the control's own hidden flag, because isVisible() would also be false while a
    // parent window is not shown.
    bool shown(int id) { return !dlg.Control(id)->isHidden(); }
    QStringList items(QComboBox *c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    // Chooses an item as the user does (CBN_SELCHANGE follows).
    void choose(QComboBox *c, int index)
    {
        // setCurrentIndex() does not emit activated(), so the signal is sent by hand.
        c->setCurrentIndex(index);
        emit c->activated(index);
    }
    void choose(QComboBox *c, const QString &text) { choose(c, c->findText(text)); }
    void click(int id) { button(id)->click(); }

    // Calls that change something, in order.
    std::vector<std::string> changes()
    {
        // take() empties the record, so the calls filtered out here are gone as well.
        std::vector<std::string> out;
        for (const auto &c : link.take())
            if (c.rfind("Set", 0) == 0 || c.rfind("Save", 0) == 0 || c.rfind("Connect", 0) == 0
                || c.rfind("Disconnect", 0) == 0 || c.rfind("InitWx", 0) == 0
                || c.rfind("EnableLogging", 0) == 0 || c.rfind("StartWx", 0) == 0
                || c.rfind("StopWx", 0) == 0)
                out.push_back(c);
        return out;
    }

    platform::ApplicationScope app;
    platform::ScriptedPrompter prompter;
    RecordingLink link;
    RecordingHost host;
    CInterfaceDlg dlg;
};

using Codes = std::vector<uintptr_t>;

} // namespace commstest
