// What the window knows of the current source sensor: its model, identity and versions, the
// title that names it, and the self-test results that say whether its weather group exists.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/nimbreldlg_p.h"

#include "platform/debugoutput.h"
#include "platform/messages.h"
#include "stationif/wxinterface.h"
#include "stationif/wxregistry.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Shown in place of a text while no sensor has reported one; ClearSensorTexts writes it.
constexpr const char *kCleared = "----";
// Texts asked of the station interface and the user name read from the settings.
constexpr int kItemChars = 49;
// Room for characters without the terminator: buffers are declared one byte longer, because the
// reader in OnSensorInfo writes a zero at index size.
constexpr int kVersionItemChars = 259;
constexpr size_t kUserNameChars = 259;

// N comes from the array itself, so a longer text is cut to N - 1 characters and the zero fill
// ends it: "ABCDE" into char[4] gives "ABC". A null text gives an empty field. Zeroing the whole
// field also matters to NotifyInfoVersion, which compares entire arrays with memcmp and would take
// stale bytes after the terminator for a change. Since the field is wiped first, text must not
// point into out.
template <size_t N> void copyText(char (&out)[N], const char *text)
{
    std::memset(out, 0, N);
    if (text)
        std::memcpy(out, text, strnlen(text, N - 1));
}

// The sensor-information items of each record.
enum Item : uint32_t {
    ItemNumber = 0,
    ItemModel = 1,
    ItemIdentity2 = 2,
    ItemSerial = 3,
    ItemIdentity4 = 4,
    ItemVersion5 = 5,
    ItemVersion6 = 6,
    ItemVersion7 = 7,
    // First of four consecutive items, 8 to 11, one for each version pair.
    ItemPairSecond = 8,
    // First of four consecutive items, 13 to 16; item 13 + i belongs with item 8 + i.
    ItemPairFirst = 13,
};

} // namespace

// Each record is replaced by a fresh one before its marks and dashes go in, so nothing of the
// previous sensor survives in the other fields. The serial number's slot, id.text[1], gets no
// dashes.
void CNimbrelDlg::ClearSensorTexts()
{
    auto &id = m_replies.identity;
    id = ReplyIdentity();
    id.valid = 1;
    copyText(id.text[0], kCleared);
    copyText(id.text[2], kCleared);

    auto &model = m_replies.model;
    model = ReplyModel();
    model.valid = 1;
    copyText(model.model, kCleared);

    auto &version = m_replies.version;
    version = ReplyVersion();
    // Stays set until NotifyInfoVersion takes in a version that differs from the kept one.
    version.clearedFlag = 1;
    for (auto &pair : version.pairs)
        for (auto &text : pair)
            copyText(text, kCleared);
}

// The serial number is the key under "Identifiers". An empty serial is not looked up at all, and a
// failed read gives an empty name, which callers take as the sign to show the serial number
// instead.
std::string CNimbrelDlg::ReadSensorUserName(const std::string &serial)
{
    std::string name;
    if (serial.empty() || !m_registry->ReadString("Identifiers", serial, name, kUserNameChars, -1))
        name.clear();
    return name;
}

// The names page changed the names: the title and the identity box take the sensor's name
// anew, else its serial number.
void CNimbrelDlg::SetSensorTitle()
{
    const std::string name = ReadSensorUserName(m_sensorSerial);
    copyText(m_replies.model.userName, name.c_str());
    const std::string &shown = name.empty() ? m_sensorSerial : name;
    setWindowTitle(QString::fromStdString("TOLVEK Sensor " + shown));
}

// The station interface has news of the source sensor: its texts are read here and handed to the
// window's own operation of the same kind.
void CNimbrelDlg::OnSensorInfo(int kind)
{
    if (!m_station)
        return;
    const uint32_t source = m_station->GetSourceSensor();
    // Values from WxRoleNone upward stand for no source sensor, so there is nothing to ask.
    if (source >= WxRoleNone)
        return;
    // The buffer needs size + 1 bytes. Its first byte is cleared before the call and its last one
    // after it, so an item that is not found reads as empty and a text that fills the buffer still
    // ends.
    auto ask = [&](uint32_t item, char *buffer, int size) {
        buffer[0] = '\0';
        const bool found = m_station->GetSensorInfo(source, item, buffer, size);
        buffer[size] = '\0';
        return found;
    };
    switch (kind) {
    case InModel: {
        char model[kItemChars + 1];
        const bool found = ask(ItemModel, model, kItemChars);
        // A missing model only drops the valid mark; the old text stays in the record. An item
        // found but empty counts as valid, yet is not passed on.
        m_replies.model.valid = found ? 1 : 0;
        if (found && model[0])
            NotifyInfoModel(model);
        break;
    }
    case InIdentity: {
        char item4[kItemChars + 1], serial[kItemChars + 1], item2[kItemChars + 1];
        // One bit for each text that arrived: serial and item 2 without item 4 give 2 + 4 = 6.
        // NotifyInfoNumber uses the bits to decide which kept texts to overwrite.
        int flags = 0;
        flags |= ask(ItemIdentity4, item4, kItemChars) ? 1 : 0;
        flags |= ask(ItemSerial, serial, kItemChars) ? 2 : 0;
        flags |= ask(ItemIdentity2, item2, kItemChars) ? 4 : 0;
        if (flags)
            NotifyInfoNumber(flags, item4, serial, item2);
        break;
    }
    case InVersion: {
        platform::debugOutput("CNimbrelDlg::NotifyInfoVersion: received notification\n");
        // Starts from the kept record, so fields not asked for here keep their values. The texts
        // below are overwritten even when an item is not found, and are then empty.
        ReplyVersion version = m_replies.version;
        std::array<char, kVersionItemChars + 1> text {};
        int flags = 0;
        if (ask(ItemVersion7, text.data(), kVersionItemChars))
            flags |= 4;
        copyText(version.text[2], text.data());
        if (ask(ItemNumber, text.data(), kVersionItemChars))
            flags |= 8;
        // An item that was not found leaves an empty text, which atoi turns into 0.
        version.item0 = std::atoi(text.data());
        // For i = 2 this asks items 15 and 10. The pair's mark becomes 1 for the first alone, 2
        // for the second alone and 3 for both.
        for (int i = 0; i < 4; ++i) {
            int pair = 0;
            if (ask(ItemPairFirst + i, text.data(), kVersionItemChars))
                pair |= 1;
            copyText(version.pairs[i][0], text.data());
            if (ask(ItemPairSecond + i, text.data(), kVersionItemChars))
                pair |= 2;
            copyText(version.pairs[i][1], text.data());
            version.pairValid[i] = pair & 0xFF;
            flags |= pair;
        }
        if (ask(ItemVersion6, text.data(), kVersionItemChars))
            flags |= 2;
        copyText(version.text[1], text.data());
        ask(ItemVersion5, text.data(), kVersionItemChars);
        copyText(version.text[0], text.data());
        // Only zero or not zero matters here, so it does no harm that several items share a bit.
        // Item 5 sets none, so it cannot cause a notification by itself.
        if (flags)
            NotifyInfoVersion(version);
        break;
    }
    default:
        break;
    }
}

void CNimbrelDlg::NotifyInfoModel(const char *model)
{
    try {
        auto &record = m_replies.model;
        copyText(record.model, model);
        record.valid = 1;
        SendRecordToSetup(WM_INFO_MSG, InModel, record, ReplyModel(record));
        InvalidateText(TxModel, true);
    }
    NIMBREL_CATCH_ALL("NotifyInfoModel")
}

// Texts whose bit is missing from flags keep their previous value, so a partial report does not
// wipe what is known.
void CNimbrelDlg::NotifyInfoNumber(
    int flags, const char *item4, const char *serial, const char *item2)
{
    try {
        auto &id = m_replies.identity;
        if (flags & 1)
            copyText(id.text[0], item4);
        if (flags & 2) {
            char newSerial[kReplyTextBytes];
            // Cut to the stored length before the comparison; otherwise an overlong serial would
            // differ from its own kept copy at each report and look like a replaced sensor.
            copyText(newSerial, serial);
            // A replaced sensor's entry goes while the old number is still known.
            if (!m_sensorSerial.empty() && m_sensorSerial != newSerial)
                RemoveSerialNumber();
            m_sensorSerial = newSerial;
            copyText(id.text[1], newSerial);
        }
        if (flags & 4)
            copyText(id.text[2], item2);
        m_sensorItem2Reported = (flags & 4) != 0;
        // Bit 0 follows item 2 of this very report and is cleared when the item is missing; the
        // other bits stay. With flags 6 and the item present the result is 7.
        m_enables0183.flags = (m_enables0183.flags & ~1u) | (m_sensorItem2Reported ? 1u : 0u);
        id.flags = flags;
        id.valid = 1;
        m_sensorIdentityValid = true;
        // Must follow the update of m_sensorSerial, which is the key of the lookup. A report
        // without a serial uses the number already kept.
        const std::string name = ReadSensorUserName(m_sensorSerial);
        copyText(m_replies.model.userName, name.c_str());

        SetDataStore();
        const std::string &shown = name.empty() ? m_sensorSerial : name;
        setWindowTitle(QString::asprintf(kSensorTitle, shown.c_str()));

        if (m_setupWindow) {
            SendRecordToSetup(WM_INFO_MSG, InIdentity, id, ReplyIdentity(id));
        } else {
            // A sensor found outside the setup sheet gets its sentences and is asked for its
            // heater.
            EnableDataSentences();
            platform::pumpOneMessage();
            if (m_station)
                m_station->QueryHeater(false);
        }
        InvalidateText(TxSerial, true);
    }
    NIMBREL_CATCH_ALL("NotifyInfoNumber")
}

// A repeated report causes no redraw, but an open setup sheet is sent the kept record whether or
// not anything changed.
void CNimbrelDlg::NotifyInfoVersion(const ReplyVersion &version)
{
    try {
        auto &kept = m_replies.version;
        // Comparing raw bytes works because copyText fills the rest of each text with zeros.
        bool changed = version.item0 != kept.item0
            || std::memcmp(version.text, kept.text, sizeof kept.text) != 0
            || std::memcmp(version.pairs, kept.pairs, sizeof kept.pairs) != 0;
        for (int i = 0; i < 4; ++i)
            changed |= (version.pairValid[i] & 0xFF) != (kept.pairValid[i] & 0xFF);
        if (changed) {
            std::memcpy(kept.text, version.text, sizeof kept.text);
            std::memcpy(kept.pairs, version.pairs, sizeof kept.pairs);
            for (int i = 0; i < 4; ++i)
                kept.pairValid[i] = version.pairValid[i] & 0xFF;
            kept.item0 = version.item0;
            kept.clearedFlag = 0;
            InvalidateText(TxVersions, true);
        }
        if (m_setupWindow) {
            platform::debugOutput("CNimbrelDlg::NotifyInfoVersion: posting message\n");
            SendRecordToSetup(WM_INFO_MSG, InVersion, kept, ReplyVersion(kept));
        } else {
            platform::pumpOneMessage();
        }
    }
    NIMBREL_CATCH_ALL("NotifyInfoVersion")
}

void CNimbrelDlg::OnPOSTResult(const T_N2KPOSTRESULT &results)
{
    // Entry 11 set to 0xFF means that there is no weather group; any other value, 0 included,
    // means that there is one. HeatIndexModeFromAir relies on this flag.
    const bool weather = results.result[11] != 0xFF;
    if (weather == m_groups.weather)
        return;
    m_groups.weather = weather;
    // Reached only when the group comes or goes, so repeated self-tests with the same outcome do
    // not ask for a new layout.
    m_relayout = true;
    InvalidateGaugeRect(Gauge::Humidity);
}

void CNimbrelDlg::ClearSensorInfo()
{
    try {
        m_commChanges = true;
        m_records.heater.first = kNoDataInt;
        m_records.heater.second = kNoDataInt;
        m_records.heater.on = false;
        ClearSensorTexts();
        // With the number forgotten, the next serial that NotifyInfoNumber receives does not count
        // as a replacement, and RemoveSerialNumber is not called for it.
        m_sensorSerial.clear();
        update();
        platform::pumpOneMessage();
    }
    NIMBREL_CATCH_ALL("ClearSensorInfo")
}
