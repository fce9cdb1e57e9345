// Who the sensors are: one product and version record per role, filled by either library.
#include "stationif/wxinterface.h"

#include "stationif/stationcommands2000.h"
#include "stationif/wxifutility.h"

#include "platform/debugoutput.h"

#include "stationif/guarded_p.h"
#include "stationif/wxiftext_p.h"

using stationif_detail::copyText;
using stationif_detail::guarded;

namespace {

// clearSensorInfo puts these two into fields that no report has filled yet. The valid bits, not
// these values, decide what GetSensorInfo returns.
constexpr const char *NoText = "----";
constexpr uint32_t NoNumber = 888888;

// The text of item `item` of GetSensorInfo and whether the record marks it valid.
const char *itemText(const T_TOLPRODUCT_INFO &info, uint32_t item, bool &valid)
{
    // Callers of GetSensorInfo pass these numbers, so a case cannot be renumbered without them.
    // softwareVersion and modelVersion have no item, and 12 lies between the two firmware ranges
    // and ends in default.
    switch (item) {
    case 0:
        valid = info.validBits & TOLVALID_MODEL_WORD3;
        return info.modelWord3;
    case 1:
        valid = info.validBits & TOLVALID_MODEL_ID;
        return info.modelId;
    case 2:
        valid = info.validBits & TOLVALID_RESERVED_TEXT;
        return info.reservedText;
    case 3:
        valid = info.validBits & TOLVALID_SERIAL_CODE;
        return info.serialCode;
    case 4:
        valid = info.validBits & TOLVALID_PART_NUMBER;
        return info.partNumber;
    case 5:
        valid = info.validBits & TOLVALID_SOFTWARE_WORD_B;
        return info.softwareWordB;
    case 6:
        valid = info.validBits & TOLVALID_SOFTWARE_WORD_A;
        return info.softwareWordA;
    case 7:
        valid = info.validBits & TOLVALID_MODEL_WORD2;
        return info.modelWord2;
    case 8:
    case 9:
    case 10:
    case 11:
        // Items 8 to 11 give the second text of firmware entries 0 to 3 and depend on bit 0x1;
        // items 13 to 16 give the first text and depend on bit 0x2. So item 9 is
        // firmware[1].second and item 14 is firmware[1].first.
        valid = info.firmwareEntryBits[item - 8] & 0x1;
        return info.firmware[item - 8].second;
    case 13:
    case 14:
    case 15:
    case 16:
        valid = info.firmwareEntryBits[item - 13] & 0x2;
        return info.firmware[item - 13].first;
    default:
        valid = false;
        // A terminated text and not null, because GetSensorInfo hands the result straight to
        // strnlen.
        return "";
    }
}

} // namespace

void CWxInterface::clearSensorInfo()
{
    std::lock_guard lock(m_tableMutex);
    for (size_t role = 0; role < m_sensorInfo.size(); ++role) {
        T_TOLPRODUCT_INFO &info = m_sensorInfo[role];
        // The reset has to come first, as it would wipe out the marks written below.
        info = T_TOLPRODUCT_INFO {};
        info.sourceAddress = NO_ADDRESS;
        info.databaseVersion = NoNumber;
        info.productCode = NoNumber;
        // The loop sees plain pointers, which no longer carry the array size, so 40 is given by
        // hand and must follow the declaration of these fields. The firmware texts are passed as
        // arrays and need no size.
        for (char *text : { info.partNumber, info.softwareVersion, info.modelWord2, info.serialCode,
                 info.modelWord3, info.softwareWordA, info.softwareWordB, info.modelId,
                 info.modelVersion, info.reservedText })
            copyText(text, 40, NoText);
        for (T_TOLPRODUCT_FIRMWARE_VERSION &f : info.firmware) {
            copyText(f.first, NoText);
            copyText(f.second, NoText);
        }
        // With the name emptied, SensorDataStoreName returns an empty string until a record or a
        // number report brings a serial code.
        m_dataStoreNames[role].fill(0);
    }
}

// Copies the text of one item of a role's record and returns whether that item is valid. The two
// early refusals leave the buffer untouched. An item that is merely not valid still puts its text
// there, for example "----" after clearSensorInfo, together with the result false.
bool CWxInterface::GetSensorInfo(uint32_t role, uint32_t item, char *buffer, int size) const
{
    if (role >= uint32_t(WxRoleCount) || !buffer || size < 1)
        return false;
    // On NMEA 2000 a role whose address is not 0 to 251 has no node behind it, so its record is
    // not shown whatever it still holds. The NMEA 0183 reports name no node, so there the address
    // is not asked for.
    if (m_commBus == WxBus2000 && m_roleAddress[role].load() >= 252)
        return false;
    // Held until the copy is done, because text points into the shared record and not to a copy of
    // it.
    std::lock_guard lock(m_tableMutex);
    bool valid = false;
    const char *text = itemText(m_sensorInfo[role], item, valid);
    const size_t n = strnlen(text, size_t(size));
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return valid;
}

// Gives the role's serial code in the form made fit for a file name, at most 39 characters of it.
// An unknown role gives an empty string.
std::string CWxInterface::SensorDataStoreName(uint32_t role) const
{
    if (role >= uint32_t(WxRoleCount))
        return {};
    std::lock_guard lock(m_tableMutex);
    return std::string(m_dataStoreNames[role].data(), strnlen(m_dataStoreNames[role].data(), 39));
}

// Stores one record for a role and then passes its version texts to the sensor table under the
// record's source address. UpdateSensorVersions locks m_tableMutex again in the same thread, so it
// has to be a recursive mutex.
void CWxInterface::SaveSensorInfo(uint32_t role, const T_TOLPRODUCT_INFO *in)
{
    if (role >= uint32_t(WxRoleCount) || !in)
        return;
    std::lock_guard lock(m_tableMutex);
    T_TOLPRODUCT_INFO &info = m_sensorInfo[role];
    info.sourceAddress = in->sourceAddress;
    info.databaseVersion = in->databaseVersion;
    info.productCode = in->productCode;
    // Empties the field before looking at the bit, so that a text missing from this record does
    // not leave the one of an earlier record behind.
    auto copyIf = [&](char(&out)[40], const char *text, uint32_t bit) {
        out[0] = 0;
        if (in->validBits & bit)
            copyText(out, text);
    };
    copyIf(info.partNumber, in->partNumber, TOLVALID_PART_NUMBER);
    copyIf(info.softwareVersion, in->softwareVersion, TOLVALID_SOFTWARE_VERSION);
    copyIf(info.modelWord2, in->modelWord2, TOLVALID_MODEL_WORD2);
    for (int k = 0; k < 4; ++k) {
        // Only the low eight bits are kept, so 0x103 is stored as 0x03. itemText looks at 0x1 and
        // 0x2 of them.
        info.firmwareEntryBits[k] = in->firmwareEntryBits[k] & 0xFF;
        copyText(info.firmware[k].first, in->firmware[k].first);
        copyText(info.firmware[k].second, in->firmware[k].second);
    }
    copyText(info.serialCode, in->serialCode);
    // The conversion works on a copy, since info.serialCode has to stay as reported for item 3.
    char name[50] = {};
    copyText(name, in->serialCode);
    CWxIFUtility().ConvertStrToValidFileName(name);
    copyText(m_dataStoreNames[role].data(), 40, name);
    copyText(info.modelWord3, in->modelWord3);
    copyText(info.softwareWordA, in->softwareWordA);
    copyText(info.softwareWordB, in->softwareWordB);
    copyText(info.modelId, in->modelId);
    copyText(info.modelVersion, in->modelVersion);
    // Without the bit the earlier text stays in place, but the next assignment takes over the
    // cleared bit, so item 2 is then reported as not valid.
    if (in->validBits & TOLVALID_RESERVED_TEXT)
        copyText(info.reservedText, in->reservedText);
    info.validBits = in->validBits;
    T_TOLPRODUCT_VALID valid;
    valid.validBits = in->validBits;
    std::copy(std::begin(in->firmwareEntryBits), std::end(in->firmwareEntryBits),
        valid.firmwareEntryBits);
    // This runs for each saved record, even when collectSensorInfo was called with updateTable
    // false: that switch governs only the product code, part number and serial code. An address
    // that has no row yet gets one here through LocateSensor.
    UpdateSensorVersions(valid, in->sourceAddress, in->databaseVersion, in->softwareVersion,
        in->modelVersion, in->modelWord2, in->modelWord3, in->softwareWordA, in->softwareWordB,
        in->firmware);
}

// Takes every record the station library holds. Each goes to the roles whose node sent it (only
// the source role when sourceOnly) and, when updateTable, into the sensor table.
void CWxInterface::collectSensorInfo(bool sourceOnly, bool updateTable)
{
    StationCommands2000 *station = m_station2000;
    if (!station)
        return;
    T_TOLPRODUCT_INFO info;
    // Reads on until the library has no further record. m_tableMutex is not held during this call
    // but taken anew for each record.
    while (station->GetNextSensorInfo(&info)) {
        if (info.sourceAddress >= 252)
            continue;
        if (sourceOnly) {
            const uint32_t role = m_sourceRole.load();
            // m_sourceRole may hold a value that is no role, so the range is tested before it
            // serves as an index.
            if (role < uint32_t(WxRoleCount) && m_roleAddress[role].load() == info.sourceAddress)
                SaveSensorInfo(role, &info);
        } else {
            // One node can serve several roles, so the search goes on after a match: if node 35
            // serves roles 0 and 2, both get the record.
            for (uint32_t role = 0; role < uint32_t(WxRoleCount); ++role) {
                if (m_roleAddress[role].load() == info.sourceAddress)
                    SaveSensorInfo(role, &info);
            }
        }
        if (!updateTable)
            continue;
        std::lock_guard lock(m_tableMutex);
        // Changes only rows that exist already, where LocateSensor would add one.
        for (int i = 0; i < m_sensorCount; ++i) {
            if (m_sensors[size_t(i)].def.sensor.sourceAddress != info.sourceAddress)
                continue;
            T_2000SENSOR_DEF &d = m_sensors[size_t(i)].def;
            d.productCode = info.productCode;
            copyText(d.partNumber, info.partNumber);
            copyText(d.serialCode, info.serialCode);
            d.infoBits |= SENSORINFO_NUMBERS;
        }
    }
}

// ---- the handlers of both libraries --------------------------------------------------------

// Each of the three reports means the station library has new texts for a sensor: they are
// collected, and all three kinds are signalled.
void CWxInterface::infoReported(const char *handler, bool sourceOnly, bool updateTable)
{
    if (!onBus(WxBus2000))
        return;
    guarded(handler, [&] {
        platform::debugOutputF("%s:\n", handler);
        // Collecting comes before signalling, so that a thread woken by one of the events finds
        // the new texts in GetSensorInfo.
        collectSensorInfo(sourceOnly, updateTable);
        signal(EvInfoModel, handler);
        signal(EvInfoNumber, handler);
        signal(EvInfoVersion, handler);
    });
}

// The argument plays no part; which roles are filled follows from the source address in each
// collected record.
void CWxInterface::NotifyInfoModel(uint8_t)
{
    infoReported("CWxInterface::NotifyInfoModel", false, true);
}

void CWxInterface::NotifyInfoNumber(uint8_t)
{
    infoReported("CWxInterface::NotifyInfoNumber", false, true);
}

// Fills the source role alone and leaves the numbers in the sensor table as they are, while
// SaveSensorInfo still passes on that role's version texts.
void CWxInterface::NotifyInfoVersion(uint8_t)
{
    infoReported("CWxInterface::NotifyInfoVersion", true, false);
}

// The pointer has to lead to a T_N2KPRODUCTINFO, which its type cannot express. The product goes
// into the sensor table directly, not into a role's record.
void CWxInterface::NotifyInfoProduct(const void *product)
{
    if (!product)
        return;
    guarded("CWxInterface::NotifyInfoProduct", [&] {
        platform::debugOutput("CWxInterface::NotifyInfoProduct: entered\n");
        const auto &p = *static_cast<const T_N2KPRODUCTINFO *>(product);
        if (p.sourceAddress < 252)
            UpdateSensorProduct(p.sourceAddress, p.productCode, p.modelId, p.softwareVersion,
                p.modelVersion, p.modelSerialCode, p.databaseVersion, p.certificationLevel,
                p.loadEquivalency);
        // Comes after UpdateSensorProduct, so where a collected record has the same address, its
        // product code and serial code replace those just written.
        collectSensorInfo(false, true);
        signal(EvInfoModel, "CWxInterface::NotifyInfoProduct");
        signal(EvInfoNumber, "CWxInterface::NotifyInfoProduct");
        signal(EvInfoVersion, "CWxInterface::NotifyInfoProduct");
    });
}

// The NMEA 0183 report names neither node nor role, so each role gets the same model text.
void CWxInterface::NotifyInfoModel(const char *model)
{
    if (!onBus(WxBus0183))
        return;
    {
        std::lock_guard lock(m_tableMutex);
        for (T_TOLPRODUCT_INFO &info : m_sensorInfo) {
            copyText(info.modelId, model);
            info.validBits |= TOLVALID_MODEL_ID;
        }
    }
    signal(EvInfoModel, "CWxInterface::NotifyInfoModel");
}

void CWxInterface::NotifyInfoNumber(
    uint8_t mask, const char *first, const char *second, const char *third)
{
    if (!onBus(WxBus0183))
        return;
    char name[260] = {};
    copyText(name, second);
    CWxIFUtility().ConvertStrToValidFileName(name);
    {
        std::lock_guard lock(m_tableMutex);
        for (size_t role = 0; role < m_sensorInfo.size(); ++role) {
            T_TOLPRODUCT_INFO &info = m_sensorInfo[role];
            // Takes a text only if its mask bit is set; otherwise the old text stays but loses its
            // valid bit. With mask 0x5 the part number and the reserved text are replaced, and the
            // serial code is marked as not valid.
            auto take = [&](char(&out)[40], const char *text, uint8_t maskBit, uint32_t bit) {
                if (mask & maskBit) {
                    copyText(out, text);
                    info.validBits |= bit;
                } else {
                    info.validBits &= ~bit;
                }
            };
            take(info.partNumber, first, 0x1, TOLVALID_PART_NUMBER);
            take(info.serialCode, second, 0x2, TOLVALID_SERIAL_CODE);
            take(info.reservedText, third, 0x4, TOLVALID_RESERVED_TEXT);
            copyText(m_dataStoreNames[role].data(), 40, name);
        }
    }
    // Signalled after the block has released the table lock, so a woken reader need not wait for
    // it.
    signal(EvInfoNumber, "CWxInterface::NotifyInfoNumber");
}

void CWxInterface::NotifyInfoVersion(const T_WX0183_VERSIONINFO *version)
{
    if (!version || !onBus(WxBus0183))
        return;
    {
        std::lock_guard lock(m_tableMutex);
        // Unlike take in NotifyInfoNumber, this stores the text in either case and lets the bit
        // alone tell whether it counts.
        auto put = [](T_TOLPRODUCT_INFO &info, char(&out)[40], const char *text, bool valid,
                       uint32_t bit) {
            copyText(out, text);
            info.validBits = valid ? info.validBits | bit : info.validBits & ~bit;
        };
        const uint32_t v = version->validBits;
        for (T_TOLPRODUCT_INFO &info : m_sensorInfo) {
            put(info, info.modelWord2, version->textC, v & 0x4, TOLVALID_MODEL_WORD2);
            put(info, info.modelWord3, version->textD, v & 0x8, TOLVALID_MODEL_WORD3);
            for (int k = 0; k < 4; ++k) {
                const uint32_t entry = version->firmwareValid[k];
                copyText(info.firmware[k].first, version->firmwareFirst[k]);
                copyText(info.firmware[k].second, version->firmwareSecond[k]);
                // The report marks the first text with 0x1 and the second with 0x2, while itemText
                // expects the opposite, so the bits change places: 0x1 becomes 0x2, 0x2 becomes
                // 0x1 and 0x3 stays 0x3.
                info.firmwareEntryBits[k] = (entry & 0x1 ? 0x2 : 0) | (entry & 0x2 ? 0x1 : 0);
            }
            put(info, info.softwareWordA, version->textB, v & 0x2, TOLVALID_SOFTWARE_WORD_A);
            put(info, info.softwareWordB, version->textA, v & 0x1, TOLVALID_SOFTWARE_WORD_B);
        }
    }
    signal(EvInfoVersion, "CWxInterface::NotifyInfoVersion");
}
