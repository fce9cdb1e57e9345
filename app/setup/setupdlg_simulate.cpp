// The setup sheet in simulation: fixed replies in place of the sensor's.
#include "app/setup/setupdlg.h"

#include "app/common/utility.h"
#include "platform/debugoutput.h"

#include <array>
#include <cstring>

namespace {

// One row of a simulated sentence table; SimulateNMEA0183Functionality turns it into a record of
// the kind the pages receive.
struct SimSentence
{
    const char *name;
    bool on;
    int interval;
};
using SimTable = std::array<SimSentence, 16>;

// Factory and user tables are the same.
constexpr SimTable kSensorTable { {
    { "GGA", true, 100 },
    { "GLL", false, 10 },
    { "GSA", false, 100 },
    { "GSV", false, 100 },
    { "HDG", false, 5 },
    { "MDA", true, 100 },
    { "MWD", true, 100 },
    { "MWVR", true, 5 },
    { "MWVT", true, 50 },
    { "RMC", true, 100 },
    { "ROT", true, 10 },
    { "VTG", false, 100 },
    { "VWR", false, 100 },
    { "VWT", false, 10 },
    { "XDR", false, 100 },
    { "ZDA", true, 100 },
} };

// Used for kind 3 only. It differs from the sensor table in rows such as GSV, on at 450 here and
// off at 100 there, so the pages show which table was asked for.
constexpr SimTable kPCTable { {
    { "GGA", true, 510 },
    { "GLL", false, 10 },
    { "GSA", false, 100 },
    { "GSV", true, 450 },
    { "HDG", true, 3 },
    { "MDA", true, 140 },
    { "MWD", true, 100 },
    { "MWVR", true, 5 },
    { "MWVT", false, 100 },
    { "RMC", true, 230 },
    { "ROT", true, 10 },
    { "VTG", false, 100 },
    { "VWR", false, 100 },
    { "VWT", true, 37 },
    { "XDR", true, 70 },
    { "ZDA", false, 100 },
} };

// Copies at most size - 1 characters and always ends the text: a field of 20 bytes takes 19
// characters. The size must be at least 1.
void copyText(char *to, size_t size, const char *text)
{
    std::strncpy(to, text, size - 1);
    to[size - 1] = 0;
}

} // namespace

// Fills the simulated replies and sends them the way real ones arrive, through the sheet's own
// OnMessage. They are members rather than locals because the posts carry their addresses and are
// read later.
void CSetupDlg::SimulateMessages()
{
    try {
        m_simModel = ReplyModel {};
        m_simNumber = ReplyIdentity {};
        m_simVersion = ReplyVersion {};
        m_simPOST = T_N2KPOSTRESULT {};
        std::memset(m_simPOST.result, 0, sizeof m_simPOST.result);

        m_simModel.valid = 1;
        copyText(m_simModel.model, sizeof m_simModel.model, "SIM KX410");
        m_simNumber.flags = 3;
        m_simNumber.valid = 1;
        copyText(m_simNumber.text[0], kReplyTextBytes, "Stelvane");
        copyText(m_simNumber.text[1], kReplyTextBytes, "SIMULATE");
        m_simVersion.clearedFlag = 1;
        m_simVersion.item0 = 2;
        copyText(m_simVersion.text[1], kReplyTextBytes, "SIM GPS");
        copyText(m_simVersion.text[2], kReplyTextBytes, "2.0");
        copyText(m_simVersion.pairs[0][0], kReplyTextBytes, "1.050");
        copyText(m_simVersion.pairs[0][1], kReplyTextBytes, "1.000");
        copyText(m_simVersion.pairs[1][0], kReplyTextBytes, "1.060");
        copyText(m_simVersion.pairs[1][1], kReplyTextBytes, "1.000");

        // Without a published sheet the replies are filled in but not posted.
        if (!m_slot || !*m_slot)
            return;
        m_target.post(WM_INFO_MSG, InModel, reinterpret_cast<intptr_t>(&m_simModel));
        // Each reply is handled before the next is posted; the last is left for the caller's loop.
        CUtility::PumpMessage();
        m_target.post(WM_INFO_MSG, InVersion, reinterpret_cast<intptr_t>(&m_simVersion));
        CUtility::PumpMessage();
        m_target.post(WM_INFO_MSG, InIdentity, reinterpret_cast<intptr_t>(&m_simNumber));
        CUtility::PumpMessage();
        m_target.post(WM_INFO_MSG, InPOST, reinterpret_cast<intptr_t>(&m_simPOST));
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CSetupDlg::SimulateMessages\n");
    }
}

// Builds one of the two tables and delivers it as an enables reply. Kinds 1 and 2 give the sensor
// table, 3 the other; different kinds do nothing.
void CSetupDlg::SimulateNMEA0183Functionality(int kind)
{
    try {
        if (!m_slot || !*m_slot || kind < 1 || kind > 3)
            return;
        const SimTable &rows = kind == 3 ? kPCTable : kSensorTable;
        T_WX0183_ENABLES table {};
        for (const SimSentence &row : rows) {
            // Skips unnamed rows and stops filling at MaxRecords, so the index below stays inside
            // the record array.
            if (!row.name[0] || table.count >= T_WX0183_ENABLES::MaxRecords)
                continue;
            EN_SENTENCE_T &r = table.record[table.count++];
            copyText(r.name, 20, row.name);
            // InRegistry is set for each row, whether the sentence is on or off; only Enabled
            // follows the row.
            r.flags = (row.on ? EN_SENTENCE_T::Enabled : 0) | EN_SENTENCE_T::InRegistry;
            r.interval = row.interval;
        }
        // Tells RelayToPage to size the record as an NMEA 0183 table.
        m_sendingSimulatedTable = true;
        // Sent, not posted, because the table is a local: RelayToPage must copy it before this
        // function returns.
        m_target.send(WM_ENABLE_MSG, EnTable, reinterpret_cast<intptr_t>(&table));
        m_sendingSimulatedTable = false;
        CUtility::PumpMessage();
    } catch (...) {
        // Without this reset, later real replies would be sized as simulated ones.
        m_sendingSimulatedTable = false;
        platform::debugOutput("EXCEPTION THROWN: SimulateNMEA0183Functionality:");
    }
}
