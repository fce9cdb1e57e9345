// The sensor hardware page: the sensor's NMEA 0183 sentence tables and NMEA 2000 PGN lists, and
// the buttons that open the sensor's dialogs.
#include "app/setup/setuphardwaredlg.h"

#include "app/common/utility.h"
#include "app/common/utility0183.h"
#include "app/common/windowmessages.h"
#include "app/common/wxdata.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"
#include "station2000/n2krecords.h"
#include "stationif/wxinterface.h"

#include <QThread>

#include <cstdio>
#include <cstring>

// Closes a try block: logs the method's name, swallows the exception and lets control run on to
// the statement after it, so methods with a result place their fallback return there. The name
// must be a string literal, because it is joined to its neighbours at compile time.
#define HW_CATCH(name)                                                                             \
    catch (...)                                                                                    \
    {                                                                                              \
        platform::debugOutput("EXCEPTION THROWN: CSetupHardwareDlg::" name "\n");                  \
    }

namespace {

// Blocks the calling thread and handles no messages meanwhile; callers that expect replies pump
// the queue right after it.
void sleepMs(int ms)
{
    QThread::msleep(ms);
}

} // namespace

// Forgets everything known about the sensor's sentence sets. With m_sensorHasOwnSet cleared, the
// next SendOwnSentences transmits again instead of trusting an earlier send.
void CSetupHardwareDlg::InitializeSentences()
{
    for (auto &table : m_sentences)
        table = T_WX0183_ENABLES {};
    m_sentencesReceived.fill(false);
    m_orientationDlg.ClearSentences();
    m_sensorHasOwnSet = false;
    m_sensorSetKind = KindPC;
}

// Empties the lists and their received flags together, so that no role counts as received while
// its list is blank.
void CSetupHardwareDlg::ClearPgnLists()
{
    for (auto &list : m_pgns)
        list.fill(PgnSetting {});
    m_pgnReceived.fill(false);
}

// Handles messages until the flag turns true, the time is up or m_functionsSupported is cleared.
// The flag is taken by reference because a reply handler sets it from inside the pumping; the
// return value is its state at the end, whichever condition stopped the wait.
bool CSetupHardwareDlg::WaitFor(const bool &flag, int seconds)
{
    // The clock counts whole seconds, so one is added to keep the wait from falling short: 10
    // seconds asked at 100.9 end at 111, not at 110. The limit given to pumpUntil, 12000 for the
    // same request, lies beyond that and acts as a backstop.
    const uint32_t end = platform::wallSeconds() + uint32_t(seconds) + 1;
    platform::pumpUntil(
        [&] { return flag || platform::wallSeconds() >= end || !m_functionsSupported; },
        (seconds + 2) * 1000);
    return flag;
}

// Fetches one sentence set: request 1 is the program's, 2 the user's and 3 the factory's. The
// answer arrives through ProcessSentences while messages are pumped here, and true means that it
// came in time. Requests 2 and 3 leave the sensor switched to that set, so the caller has to
// follow them with SendOwnSentences.
bool CSetupHardwareDlg::RequestSentences(int request, int seconds)
{
    try {
        CWxInterface *wx = Interface();
        const bool simulating = Simulating();
        if (!wx && !simulating)
            return false;
        // A live interface decides the bus; when simulating, the choice kept in m_simulated0183
        // does.
        const bool bus0183 = wx && !simulating ? wx->CommBus() == WxBus0183 : m_simulated0183;
        int kind = 0;
        switch (request) {
        case 1:
            kind = KindPC;
            break;
        case 2:
            kind = KindUser;
            break;
        case 3:
            kind = KindFactory;
            break;
        }
        // Cleared before the bus is checked, so that a request refused on NMEA 2000 does not leave
        // an older table marked as received.
        if (kind)
            m_sentencesReceived[kind - 1] = false;
        if (!bus0183)
            return false;
        EnableTransmissions(false);
        bool received = false;
        // What the sensor sends is the program's own set only once it has been given that set.
        const bool ownSetSent = kind != KindPC || SendOwnSentences();
        if (kind && ownSetSent) {
            // The old rows go before the question is sent, so a missing reply leaves an empty
            // table rather than a stale one.
            m_sentences[kind - 1] = T_WX0183_ENABLES {};
            if (kind == KindPC)
                m_orientationDlg.ClearSentences();
            // The query carries no set number, so the sensor is first switched to the wanted set
            // and given 3 seconds before it is asked. The own-set flag drops before the switch,
            // which keeps ProcessSentences from taking a user or factory table for the program's.
            if (kind != KindPC && wx && !simulating) {
                m_sensorHasOwnSet = false;
                m_sensorSetKind = kind;
                wx->LoadEnables(kind);
                CUtility::WaitSeconds(3);
            }
            // Must be set before the query goes out: the reply does not say which set it holds,
            // and ProcessSentences files it under this kind.
            m_awaitedKind = kind;
            if (wx && !simulating) {
                wx->QueryTxInfo();
            } else {
                PostToSheet(WM_SIMULATE_MSG, 1, kind);
                CUtility::PumpMessage();
            }
            // With 0 seconds the request is sent without waiting; the result is then true only if
            // the reply was already handled.
            if (seconds > 0) {
                PostToSheet(WM_BROADCAST_MSG, 4, 2);
                CUtility::PumpMessage();
                WaitFor(m_sentencesReceived[kind - 1], seconds);
            }
            received = m_sentencesReceived[kind - 1];
        }
        PostToSheet(WM_BROADCAST_MSG, 5, 2);
        CUtility::PumpMessage();
        EnableTransmissions(true);
        return received;
    }
    HW_CATCH("RequestSentences")
    return false;
}

// Files a reply under the kind that RequestSentences awaits. It overwrites the stored table as a
// whole and raises the received flag that ends the wait.
void CSetupHardwareDlg::ProcessSentences(const T_WX0183_ENABLES *table)
{
    try {
        // The kind serves as index kind - 1 into three-element arrays, so values outside 1 to 3
        // must not get past this point.
        if (!table || m_awaitedKind < KindFactory || m_awaitedKind > KindPC)
            return;
        const int kind = m_awaitedKind;
        // A table accepted as the program's replaces the main window's table below, and that table
        // is what gets transmitted later. Taking a foreign set here would therefore make it the
        // program's own for good. Without a real sensor there is no such doubt.
        if (kind == KindPC && !m_sensorHasOwnSet && Interface() && !Simulating()) {
            platform::debugOutput("CSetupHardwareDlg::ProcessSentences: the sensor may send "
                                  "another set than the program's own, not taken as it\n");
            return;
        }
        if (kind == KindPC && m_data && m_data->GetEnables0183())
            *m_data->GetEnables0183() = *table;
        // The order follows SentenceKind, from KindFactory = 1 to KindPC = 3.
        static constexpr const char *kNames[] = { "FACTORY", "USER", "NIMBREL" };
        // The count comes with the reply, so it is capped at the size of the record array.
        const int count = std::min<int>(table->count, T_WX0183_ENABLES::MaxRecords);
        for (int i = 0; i < count; ++i) {
            const EN_SENTENCE_T &r = table->record[i];
            if (!r.name[0])
                continue;
            char line[160];
            // The precision limits the name to its field, which may be filled without a
            // terminating zero.
            std::snprintf(line, sizeof line, "%s Sentence #%d (%.*s) is %s at %d\n",
                kNames[kind - 1], i, int(sizeof r.name), r.name,
                (r.flags & EN_SENTENCE_T::Enabled) ? "Enabled" : "Disabled", r.interval);
            platform::debugOutput(line);
        }
        // The sentence dialog takes its three tables from here when it opens.
        m_sentences[kind - 1] = *table;
        if (kind == KindPC)
            m_orientationDlg.SetSentences(table);
        // Raised last: whoever waits on this flag reads the table as soon as it is set.
        m_sentencesReceived[kind - 1] = true;
    }
    HW_CATCH("ProcessSentences")
}

bool CSetupHardwareDlg::SendOwnSentences()
{
    try {
        // Nothing is sent twice: the flag stays true until the user or factory set is loaded or
        // InitializeSentences runs.
        if (m_sensorHasOwnSet)
            return true;
        CWxInterface *wx = Interface();
        if (!wx || Simulating()) {
            // No sensor to switch: the simulated tables answer.
            m_sensorHasOwnSet = true;
            return true;
        }
        if (wx->CommBus() != WxBus0183 || !MainEnables())
            return false;
        platform::debugOutput(
            "CSetupHardwareDlg::SendOwnSentences: the program's own sentence set to the sensor\n");
        // Everything is switched off first, so that sentences of the former set which the new
        // table does not mention do not keep running.
        wx->DisableAllWxData();
        // The sending waits and handles messages: both are looked up again after each wait.
        CUtility0183::TransmitEnables(
            [this] { return Interface(); }, [this] { return MainEnables(); });
        // Checked again after the sending: if the interface or the table went away during its
        // waits, the sensor cannot be counted as having the set.
        m_sensorHasOwnSet = Interface() && MainEnables();
        m_sensorSetKind = KindPC;
        return m_sensorHasOwnSet;
    }
    HW_CATCH("SendOwnSentences")
    return false;
}

// Fetches the PGN list of one role; ProcessPgns fills it in while messages are pumped here. The
// role's sensor stays addressed afterwards, so a caller that goes through several roles has to
// restore the source itself.
bool CSetupHardwareDlg::RequestPgns(int role, int seconds)
{
    try {
        CWxInterface *wx = Interface();
        const bool simulating = Simulating();
        const bool bus2000 = wx && !simulating ? wx->CommBus() == WxBus2000 : !m_simulated0183;
        if (!(wx || (simulating && bus2000)) || !bus2000 || role < 0 || role >= RoleCount)
            return false;
        m_pgnReceived[role] = false;
        // The source is switched only for a role whose address is at most 251; otherwise the
        // sensor addressed before stays selected.
        if (wx && !simulating && wx->GetSensorUsed(role) <= 251)
            wx->SetSourceSensor(uint32_t(role));
        // ProcessPgns stores the reply under this role, since the table itself names none. The
        // list is emptied as well, because ProcessPgns does not clear rows beyond those it copies.
        m_awaitedRole = role;
        m_pgns[role].fill(PgnSetting {});
        if (wx && !simulating) {
            wx->QueryTxInfo();
        } else {
            PostToSheet(WM_SIMULATE_MSG, 2, role);
            CUtility::PumpMessage();
        }
        if (seconds > 0) {
            PostToSheet(WM_BROADCAST_MSG, 4, 2);
            CUtility::PumpMessage();
            WaitFor(m_pgnReceived[role], seconds);
        }
        PostToSheet(WM_BROADCAST_MSG, 5, 2);
        CUtility::PumpMessage();
        return m_pgnReceived[role];
    }
    HW_CATCH("RequestPgns")
    return false;
}

// Copies the reply into the awaited role's list. The pointer must be to a T_N2KPGNENABLES, as the
// cast is unchecked. An empty table still counts as received.
void CSetupHardwareDlg::ProcessPgns(const void *table)
{
    if (!table || m_awaitedRole < 0 || m_awaitedRole >= RoleCount)
        return;
    const auto *entries = static_cast<const T_N2KPGNENABLES *>(table);
    auto &list = m_pgns[m_awaitedRole];
    int copied = 0;
    for (const T_N2KPGNENABLE &e : entries->entry) {
        // A PGN of 0 ends the reply, and rows beyond the 50 that a list holds are dropped.
        if (e.pgn == 0 || copied >= MaxPgns)
            break;
        // This PGN is left out and takes no slot, so positions shift: entries 127250, 130945,
        // 130306 become list rows 0 and 1.
        if (e.pgn == 130945)
            continue;
        PgnSetting &s = list[copied++];
        s.pgn = e.pgn;
        s.subId = uint8_t(e.settingA);
        // Current and default priority stay packed in one byte: 0x32 means current 2 and default
        // 3.
        s.priority = e.settingB;
        s.interval = int32_t(e.settingC);
        s.defaultInterval = int32_t(e.settingD);
        s.access = uint8_t(e.settingE);
    }
    m_pgnReceived[m_awaitedRole] = true;
}

// Sends the edited user set and has the sensor store it, then puts the program's own set back in
// force with its edits merged in. The order matters: SaveTxInfo has to come while the user set is
// the one just transmitted. Without page data or a real sensor there is nothing to send, which
// counts as success.
bool CSetupHardwareDlg::SaveSentences()
{
    try {
        CWxInterface *wx = Interface();
        if (!m_data || !wx || Simulating())
            return true;
        // The first command tells whether the instrument is there at all.
        if (!wx->EnableTransmission(false))
            return false;
        wx->DisableAllWxData();
        // Sending waits for the line and handles messages meanwhile: the interface and the
        // main window's table are looked up again after every wait, never kept across one.
        const auto currentInterface = [this] { return Interface(); };
        // Replies handled during the waits may overwrite m_sentences, so the sending works from a
        // copy.
        T_WX0183_ENABLES user = m_sentences[KindUser - 1];
        CUtility0183::TransmitEnables(currentInterface, [&user] { return &user; });
        // Storing the user set is what makes it the sensor's: without it nothing was saved.
        if (!(wx = Interface()) || !wx->SaveTxInfo())
            return false;
        wx->DisableAllWxData();
        if (T_WX0183_ENABLES *main = MainEnables()) {
            const T_WX0183_ENABLES &pc = m_sentences[KindPC - 1];
            CUtility0183 utility;
            // Edits are matched by sentence name, not by position, as the two tables may be
            // ordered differently. The first empty name ends the list, and a sentence that the
            // main table lacks is skipped.
            for (int i = 0; i < T_WX0183_ENABLES::MaxRecords && pc.record[i].name[0]; ++i) {
                const int at = CUtility0183::FindSentence(main,
                    QString::fromLatin1(pc.record[i].name,
                        int(strnlen(pc.record[i].name, sizeof pc.record[i].name))));
                if (at < 0 || at >= T_WX0183_ENABLES::MaxRecords)
                    continue;
                main->record[at] = pc.record[i];
                // The row is marked and written to the preferences of this connection, so the edit
                // lasts beyond the session.
                main->record[at].flags |= EN_SENTENCE_T::InRegistry;
                utility.SavePreference(m_data->GetConnection(), &main->record[at]);
            }
            CUtility0183::TransmitEnables(currentInterface, [this] { return MainEnables(); });
            m_sensorHasOwnSet = Interface() && MainEnables();
            m_sensorSetKind = KindPC;
        }
        if ((wx = Interface()))
            wx->EnableTransmission(true);
        return true;
    }
    HW_CATCH("SaveSentences")
    return false;
}

// Transmits the main window's table whatever m_sensorHasOwnSet says, unlike SendOwnSentences. That
// is needed after a factory reset, when the flag may still be true although the sensor's settings
// were replaced.
void CSetupHardwareDlg::ResendSentences()
{
    try {
        CWxInterface *wx = Interface();
        if (!wx)
            return;
        wx->EnableTransmission(false);
        wx->DisableAllWxData();
        // The sending waits and handles messages: both are looked up again after each wait.
        CUtility0183::TransmitEnables(
            [this] { return Interface(); }, [this] { return MainEnables(); });
        if ((wx = Interface()))
            wx->EnableTransmission(true);
    }
    HW_CATCH("ResendSentences")
}

// Sends the edited PGN settings sensor by sensor. A setting that fails does not stop the others;
// it stays marked as modified and makes the result false, so a later save tries it again.
bool CSetupHardwareDlg::SavePGNs()
{
    bool allSent = true;
    try {
        CWxInterface *wx = Interface();
        if (!wx || Simulating())
            return true;
        // The addresses are read once up front, because messages handled between the commands
        // could change them halfway through the comparison below.
        std::array<int, RoleCount> address {};
        for (int r = 0; r < RoleCount; ++r)
            address[r] = wx->GetSensorUsed(r);
        for (int r = 0; r < RoleCount; ++r) {
            if (address[r] == 254)
                continue;
            bool repeated = false;
            // Roles with the same address share one sensor, which is served once, from the list of
            // the first such role.
            for (int e = 0; e < r; ++e)
                repeated = repeated || address[e] == address[r];
            if (repeated)
                continue;
            wx->SetSourceSensor(uint32_t(r));
            bool sent = false;
            for (PgnSetting &s : m_pgns[r]) {
                if (s.pgn == 0)
                    break;
                // Only what the sensor lets be changed is sent: access 0x10 allows the interval
                // alone, 0x01 the priority alone, and 0 skips the row even if it was edited.
                const bool priorityAccess = s.access & 0x03;
                const bool intervalAccess = s.access & 0x30;
                if (!s.modified || !(priorityAccess || intervalAccess))
                    continue;
                char line[120];
                std::snprintf(line, sizeof line, "CSetupHardwareDlg::SavePGNs: %u: %d %d\n", s.pgn,
                    intervalAccess ? s.interval : -1, priorityAccess ? (s.priority & 0x0F) : -1);
                platform::debugOutput(line);
                bool settingSent = true;
                if (priorityAccess) {
                    platform::debugOutput("CSetupHardwareDlg::SavePGNs: SetPgnPriority\n");
                    // Just the current priority goes out; the default in the high bits is masked
                    // off, so 0x35 sends 5.
                    settingSent = wx->SetPgnPriority(s.pgn, uint8_t(s.priority & 0x0F), s.subId);
                    sleepMs(100);
                    CUtility::PumpMessage();
                }
                // The interval follows only if the priority went out or needed no sending. If the
                // interval then fails, the row stays modified and a later save sends both again.
                if (intervalAccess && settingSent) {
                    platform::debugOutput("CSetupHardwareDlg::SavePGNs: SetPgnRate\n");
                    settingSent = wx->SetPgnRate(s.pgn, uint32_t(s.interval), s.subId, 0xFFFF);
                    sleepMs(100);
                    CUtility::PumpMessage();
                }
                // A setting that did not go out stays an edit.
                if (!settingSent) {
                    allSent = false;
                    continue;
                }
                s.modified = 0;
                sent = true;
            }
            // The sensor is asked for its list again only when at least one of its settings went
            // out.
            if (sent) {
                platform::debugOutput("CSetupHardwareDlg::SavePGNs: QueryTxInfo\n");
                wx->QueryTxInfo();
                sleepMs(100);
                CUtility::PumpMessage();
            }
        }
    }
    HW_CATCH("SavePGNs")
    return allSent;
}

// Gathers the sensor's sentence tables or PGN lists, then opens the matching dialog. Gathering
// pumps messages for many seconds, so m_inFunction turns away a second press, and the enabled
// state of the Defaults button stands for that of the page.
void CSetupHardwareDlg::OnBnClickedFunction()
{
    if (m_inFunction || !Control(IdDefaults)->isEnabled())
        return;
    m_inFunction = true;
    try {
        const bool simulating = Simulating();
        CWxInterface *wx = Interface();
        EnableWindows(false);
        IndicateWaiting(true);
        int bus = WxBus0183;
        if (wx) {
            bus = wx->CommBus();
        } else if (simulating) {
            const bool use2000
                = platform::messageBox("Use NMEA 2000?\n\nSelect YES for NMEA 2000\nSelect NO for "
                                       "NMEA 0183\n",
                      "Select IF Bus to simulate", platform::MessageButtons::YesNo,
                      platform::MessageIcon::None, this)
                == platform::MessageAnswer::Yes;
            m_simulated0183 = !use2000;
            bus = use2000 ? WxBus2000 : WxBus0183;
        }
        int savedRole = m_role;
        int baud = 4800;
        bool gathered0183 = false;
        if (bus != WxBus2000 && !m_mainEnabling) {
            // The program's set is read first, before the other two requests switch the sensor
            // away from it. Each request may wait about 11 seconds for its reply.
            const bool pc = RequestSentences(1, 10);
            const bool user = RequestSentences(2, 10);
            const bool factory = RequestSentences(3, 10);
            // Reading the user and factory sets switched the sensor to them: it is given the
            // program's own set again before the dialog opens, whichever way that then ends.
            gathered0183 = true;
            // RequestSentences ends by turning transmissions on, so they are turned off again
            // before the set is sent.
            EnableTransmissions(false);
            const bool restored = SendOwnSentences();
            // All three tables and the restored set are required here, whereas on NMEA 2000 one
            // role's list is enough.
            m_functionData = pc && user && factory && restored;
            if (wx)
                baud = std::max(4800, wx->GetCommBaud());
        } else if (bus == WxBus2000 && !m_mainEnabling) {
            std::array<int, RoleCount> address {};
            // Simulated roles 3 to 5 get address 1 and the rest 0, so only roles 0 and 3 are
            // requested and the others copy from them.
            for (int r = 0; r < RoleCount; ++r)
                address[r] = wx ? wx->GetSensorUsed(r) : (r >= 3 && r <= 5 ? 1 : 0);
            savedRole = wx ? int(wx->GetSourceSensor()) : m_role;
            bool any = false;
            for (int r = 0; r < RoleCount; ++r) {
                int earlier = -1;
                for (int e = 0; e < r && earlier < 0; ++e)
                    if (address[e] == address[r])
                        earlier = e;
                if (earlier >= 0) {
                    m_pgns[r] = m_pgns[earlier];
                    m_pgnReceived[r] = m_pgnReceived[earlier];
                } else if (address[r] == 254) {
                    // An empty list is the whole answer for such a role, so no 10-second wait is
                    // spent on it.
                    m_pgns[r].fill(PgnSetting {});
                    m_pgnReceived[r] = true;
                } else if (!RequestPgns(r, 10)) {
                    char line[120];
                    std::snprintf(line, sizeof line,
                        "CSetupHardwareDlg::OnBnClickedFunction: PGN data not received from %d\n",
                        address[r]);
                    platform::debugOutput(line);
                }
                any = any || m_pgnReceived[r];
            }
            m_functionData = any;
        }
        IndicateWaiting(false);
        EnableWindows(true);
        // The communications page is usable again from here: it may have changed the bus while
        // the tables came, and the tables are then another bus's.
        wx = Interface();
        if (wx && !simulating && wx->CommBus() != bus) {
            platform::debugOutput(
                "CSetupHardwareDlg::OnBnClickedFunction: the bus changed, nothing opened\n");
        } else if (!m_functionData && !simulating) {
            // WaitFor also gives up when this flag is cleared, so an unsupported function and a
            // silent sensor both end here and need different texts.
            if (m_functionsSupported)
                platform::messageBox("Enable/Disable Functionality currently UNAVAILABLE\n-- "
                                     "Unable to communicate with Stelvane\n\nPlease check your "
                                     "connection",
                    "Communication Error", platform::MessageButtons::Ok,
                    platform::MessageIcon::None, this);
            else
                platform::messageBox("Enable/Disable Functionality currently UNAVAILABLE\n-- "
                                     "Stelvane does not support this function\n\nUnsupported "
                                     "Feature",
                    {}, platform::MessageButtons::Ok, platform::MessageIcon::None, this);
        } else {
            EnableTransmissions(false);
            const bool use2000 = wx && bus == WxBus2000;
            if (use2000)
                OpenPgnSetup();
            else
                OpenSentenceSetup(baud);
            // The dialog's Save sent its settings before it closed, addressing each role's sensor
            // in turn: the role shown before is addressed again, also when the dialog closed
            // without a save after a Save that did not go out.
            if (use2000 && !simulating && (wx = Interface()))
                wx->SetSourceSensor(uint32_t(savedRole));
        }
        // A sensor that could not be given its set back before is tried once more.
        if (gathered0183)
            SendOwnSentences();
    }
    HW_CATCH("OnBnClickedFunction")
    m_inFunction = false;
    // Reached after an exception too, so transmissions do not stay off once the gathering has
    // begun.
    EnableTransmissions(true);
}

void CSetupHardwareDlg::OnBnClickedDefaults()
{
    try {
        if (platform::messageBox("Are you sure you want to reset the sensor EEPROM\nto the "
                                 "factory defaults?",
                "CONFIRM RESET", platform::MessageButtons::OkCancel,
                platform::MessageIcon::Question, this)
            != platform::MessageAnswer::Ok)
            return;
        CWxInterface *wx = Interface();
        if (wx && !Simulating()) {
            // If the command cannot go out, the page is cleared and the person told; no sentences
            // are sent and m_functionData stays as it was.
            if (!wx->ResetEE(5, 1)) {
                ClearSensorInfo();
                TellSensorUnreachable("Restore Factory Defaults");
                return;
            }
            sleepMs(100);
            // The reset affects the sensor's stored settings, so the program's set is transmitted
            // again and the gathered tables no longer count.
            ResendSentences();
            m_functionData = false;
        }
    }
    HW_CATCH("OnBnClickedDefaults")
}

void CSetupHardwareDlg::OnBnClickedRetest()
{
    try {
        CWxInterface *wx = Interface();
        if (wx && !Simulating()) {
            m_postReceived = false;
            Enable(IdDetails, false);
            // Set before the query so that a quick reply already finds it, and taken back if the
            // query cannot be sent.
            m_retestPending = true;
            // The former result is no longer current; the new one shows when it comes.
            SetText(IdPOSTStatus, QStringLiteral("--"));
            if (!wx->QueryPOSTInfo(1)) {
                m_retestPending = false;
                ClearSensorInfo();
                TellSensorUnreachable("Retest");
            }
        }
    }
    HW_CATCH("OnBnClickedRetest")
}

void CSetupHardwareDlg::OnBnClickedPOST()
{
    try {
        m_postDlg.exec();
    }
    HW_CATCH("OnBnClickedPOST")
}

void CSetupHardwareDlg::OnBnClickedNmea2000Settings()
{
    OpenSubDialog("OnBnClickedNmea2000Settings", [&] {
        // The sensor's table keeps what it last reported: with the link down that would show as
        // current, and nothing saved would reach the sensor.
        if (!SensorReachableFor("NMEA 2000 Settings"))
            return;
        CWxInterface *wx = Interface();
        int index = -1;
        if (wx) {
            wx->EnableTransmission(false);
            // Two steps lead to the sensor: the role gives its bus address, and the address gives
            // the sensor number that the dialog takes. It stays -1 without an interface.
            index = wx->GetSensorNumFromAddress(uint8_t(wx->GetSensorUsed(m_role)));
        }
        OpenNmea2000Settings(index);
    });
}

void CSetupHardwareDlg::OnBnClickedCompass()
{
    OpenSubDialog("OnBnClickedCompass", [&] {
        EnableTransmissions(false);
        CWxInterface *wx = Interface();
        const int index = wx ? wx->GetSensorNumFromAddress(uint8_t(wx->GetSensorUsed(m_role))) : -1;
        OpenCompassWizard(index);
        EnableTransmissions(true);
    });
}

void CSetupHardwareDlg::OnBnClickedPaddle()
{
    OpenSubDialog("OnBnClickedPaddle", [&] {
        CWxInterface *wx = Interface();
        // Without an interface this falls back to sensor 0, whereas the compass and NMEA 2000
        // settings buttons pass -1.
        const int index = wx ? wx->GetSensorNumFromAddress(uint8_t(wx->GetSensorUsed(m_role))) : 0;
        OpenPaddleWizard(index);
    });
}

void CSetupHardwareDlg::OnBnClickedOffsets()
{
    OpenSubDialog("OnBnClickedOffsets", [&] {
        platform::debugOutput("CSetupHardwareDlg::OnBnClickedOffsets: Entered\n");
        if (SensorReachableFor("Sensor Offsets"))
            OpenOffsetsDialog();
        platform::debugOutput("CSetupHardwareDlg::OnBnClickedOffsets: Exiting\n");
    });
}

void CSetupHardwareDlg::OnBnClickedOptions()
{
    OpenSubDialog("OnBnClickedOptions", [&] {
        if (!SensorReachableFor("Sensor Options"))
            return;
        if (CWxInterface *wx = Interface())
            wx->EnableTransmission(false);
        // The mask yields 0x40 or 0, which becomes true or false; before a self-test record has
        // set any features it is false.
        OpenOptionsSheet(m_waas, m_features & FeatRateGyro);
    });
}

void CSetupHardwareDlg::OnBnClickedOrientation()
{
    OpenSubDialog("OnBnClickedOrientation", [&] {
        if (!SensorReachableFor("Sensor Orientation"))
            return;
        EnableWindows(false);
        IndicateWaiting(true);
        // Refreshes the program's sentence table, which ProcessSentences hands on to the
        // orientation dialog. The result is not checked: the dialog opens even if no table came.
        if (!Simulating() && !m_mainEnabling)
            RequestSentences(1, 10);
        // Needed again although RequestSentences turned transmissions off at its start, since it
        // turns them on before returning.
        EnableTransmissions(false);
        IndicateWaiting(false);
        OpenOrientationDialog();
        EnableTransmissions(true);
        EnableWindows(true);
    });
}

void CSetupHardwareDlg::OpenSubDialog(const char *handler, const std::function<void()> &open)
{
    if (m_openingDialog)
        return;
    // The exchange inside open() handles messages, so another button press can arrive here before
    // it returns. One flag serves all the buttons that use this method, so such a press on a
    // different one is ignored too.
    m_openingDialog = true;
    try {
        open();
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: CSetupHardwareDlg::%s\n", handler);
    }
    // Placed after the catch, so an exception in one dialog does not leave the buttons blocked.
    m_openingDialog = false;
}

#undef HW_CATCH
