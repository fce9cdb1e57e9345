// The sensor hardware page: the sensor's setup and calibration dialogs that it runs.
#include "app/setup/setuphardwaredlg.h"

#include "app/common/wxdata.h"
#include "app/setup/notsentmessage_p.h"
#include "platform/heldclose.h"

#include <cstring>

// Runs the sensor's setup and calibration dialogs, which are members reused from one opening to
// the next. Each opener hands over the current data, sensor or tables before the dialog starts,
// since the object may still hold those of an earlier run. The sentence and PGN dialogs edit
// copies and send them through a saveToSensor callback, which restores the page's tables if
// sending fails. SubWindow maps a dialog's identifier to its window and gives an empty handle for
// other values.
platform::MessageHandle CSetupHardwareDlg::SubWindow(SubDialog which) const
{
    switch (which) {
    case SubCompass:
        return m_compassDlg.Window();
    case SubPaddle:
        return m_paddleDlg.Window();
    case SubOffsets:
        return m_offsetDlg.Window();
    case SubOptions:
        return m_optionsDlg.Handle();
    case SubOrientation:
        return m_orientationDlg.Handle();
    default:
        return {};
    }
}

// Loads the stored tables, where kind k sits at index k - 1, and returns the dialog's result.
int CSetupHardwareDlg::OpenSentenceSetup(int baud)
{
    m_sentenceDlg.m_BaudRate = baud;
    for (int kind = KindFactory; kind <= KindPC; ++kind)
        m_sentenceDlg.LoadSentences(kind, &m_sentences[kind - 1]);
    m_sentenceDlg.saveToSensor = [this] {
        // The edited rows are what SaveSentences sends and stores; they are the sensor's tables
        // only once they went out.
        const auto before = m_sentences;
        // Only these two kinds are written back; the factory table is shown but stays as received.
        for (int kind : { KindUser, KindPC }) {
            const SENTENCE_ROWS &rows = m_sentenceDlg.Sentences(kind);
            T_WX0183_ENABLES table = m_sentences[kind - 1];
            // The count is capped at the table's capacity, as the dialog may hold more rows than
            // fit.
            table.count = std::min(rows.count, T_WX0183_ENABLES::MaxRecords);
            for (int i = 0; i < table.count; ++i)
                table.record[i] = rows.row[i].record;
            // Blanks the rest of the table: with a count of 5, records from index 5 on are
            // emptied, so deleted sentences don't linger behind the new ones.
            for (int i = table.count; i < T_WX0183_ENABLES::MaxRecords; ++i)
                table.record[i] = EN_SENTENCE_T {};
            m_sentences[kind - 1] = table;
        }
        if (setupdialogs::sentOrTold(
                SaveSentences(), "CSetupHardwareDlg", "Sentence settings", &m_sentenceDlg))
            return true;
        // SaveSentences works on m_sentences, so the edits had to go in first and are taken back
        // here. Returning false reports the failure to the dialog.
        m_sentences = before;
        return false;
    };
    return m_sentenceDlg.DoModal();
}

// Copies the PGN records of every role into the dialog's own record type, then runs it.
int CSetupHardwareDlg::OpenPgnSetup()
{
    for (int role = 0; role < RoleCount; ++role) {
        for (int i = 0; i < MaxPgns; ++i) {
            const PgnSetting &s = m_pgns[role][i];
            T_PGN_SETTING &d = m_pgnDlg.m_PgnSettings[role][i];
            d.pgn = s.pgn;
            d.subId = s.subId;
            d.priority = s.priority;
            d.interval = s.interval;
            d.defaultInterval = s.defaultInterval;
            d.access = s.access;
            d.modified = s.modified;
        }
    }
    m_pgnDlg.saveToSensor = [this] {
        // The dialog hands back its lists sorted and without repeats: each edited record finds
        // its own PGN and sub-id here, which keep the sensor's order.
        const auto before = m_pgns;
        for (int role = 0; role < RoleCount; ++role) {
            for (const T_PGN_SETTING &s : m_pgnDlg.m_PgnSettings[role]) {
                // A PGN of 0 marks the end of a role's list.
                if (s.pgn == 0)
                    break;
                // The search goes on after a match, so if the sensor lists the same PGN and sub-id
                // twice, both records get the edit. The default interval and access stay as the
                // sensor reported them.
                for (PgnSetting &d : m_pgns[role]) {
                    if (d.pgn == s.pgn && d.subId == s.subId) {
                        d.priority = s.priority;
                        d.interval = s.interval;
                        d.modified = s.modified;
                    }
                }
            }
        }
        if (setupdialogs::sentOrTold(SavePGNs(), "CSetupHardwareDlg", "PGN settings", &m_pgnDlg))
            return true;
        m_pgns = before;
        return false;
    };
    return m_pgnDlg.DoModal();
}

void CSetupHardwareDlg::OpenNmea2000Settings(int sensorIndex)
{
    // The sensor is not asked for a dialog that would not open: the sheet is closing.
    if (!m_settings2000Dlg.WouldOpen())
        return;
    // Requested before DoModal, which returns only after the dialog has closed.
    m_settings2000Dlg.RequestSettings(sensorIndex, false);
    m_settings2000Dlg.DoModal();
}

void CSetupHardwareDlg::OpenCompassWizard(int sensorIndex)
{
    m_compassDlg.SetDataPtr(m_data);
    m_compassDlg.SetSensor(sensorIndex);
    m_compassDlg.exec();
}

void CSetupHardwareDlg::OpenPaddleWizard(int sensorIndex)
{
    m_paddleDlg.SetDataPtr(m_data);
    m_paddleDlg.SetSensor(sensorIndex);
    m_paddleDlg.exec();
}

void CSetupHardwareDlg::OpenOffsetsDialog()
{
    m_offsetDlg.SetDataPtr(m_data);
    m_offsetDlg.exec();
    // The dialog object outlives this run, so it gives up the data pointer once it has closed.
    m_offsetDlg.SetDataPtr(nullptr);
}

// The availabilities are set on every opening, because the sensor may have changed since the last
// one.
void CSetupHardwareDlg::OpenOptionsSheet(int waasAvailability, bool rateGyro)
{
    m_optionsDlg.SetDataPtr(m_data);
    m_optionsDlg.SetWAASAvailability(waasAvailability);
    m_optionsDlg.SetRateGyroAvailability(rateGyro);
    m_optionsDlg.exec();
}

void CSetupHardwareDlg::OpenOrientationDialog()
{
    // Checked before the request, so no offset is asked for when the dialog wouldn't open.
    if (!m_orientationDlg.WouldOpen())
        return;
    m_orientationDlg.SetDataPtr(m_data);
    // The data pointer is already in place when the reply to this request arrives.
    m_orientationDlg.RequestOffset();
    m_orientationDlg.exec();
}
