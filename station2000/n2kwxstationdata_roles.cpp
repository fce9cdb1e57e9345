// Sensor roles, PGN-notification marks, product records and receive filters.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include <cstdlib>
#include <cstring>

#include "platform/debugoutput.h"
#include "platform/numbertext.h"

namespace {

// Lies above bits 0 to 7, which roles 0 to 7 occupy, so the negative role can share one mask with
// them.
constexpr uint32_t CurrentSensorBit = 0x100;
constexpr uint32_t WeatherStationProductCode = 6402;
constexpr double VersionNotAvailable = 65.535;

// Every negative role gives the same bit: role 3 yields 8, role -1 yields 0x100. The role must be
// below 8 here and in roleName, whose table has eight entries; SetSensor turns larger values away
// before calling either.
uint32_t roleBit(int role)
{
    return role < 0 ? CurrentSensorBit : 1u << role;
}

const char *roleName(int role)
{
    static constexpr const char *names[] = { "ATTITUDE", "COMPASS", "GPS", "WATERDEPTH",
        "WATERSPEED", "WATERTEMP", "WEATHER", "WIND" };
    return role < 0 ? "CURRENT" : names[role];
}

// At most 39 characters are taken, so a source that fills all 40 bytes still ends in a terminator.
// Bytes of dst behind the terminator keep what they held before.
void copyText(char (&dst)[40], const char (&src)[40])
{
    const size_t n = strnlen(src, sizeof dst - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

} // namespace

void Cn2kWxStationData::SetSensor(const T_ADDRESSCLAIM_DATA *sensor, int role)
{
    if (role >= 8 || !sensor || !d->addressTable)
        return;
    const uint32_t bit = roleBit(role);
    {
        std::lock_guard lock(d->roleMutex);
        bool placed = false;
        // A single pass moves the role. An entry with the sensor's name takes over its current
        // address and gains the bit, a free entry is filled while nothing has been placed yet, and
        // the others lose the bit. Other bits stay, so one sensor can hold several roles: 0x04
        // plus role 7 becomes 0x84.
        for (T_N2KROLEENTRY &entry : d->roles) {
            if (sameName(entry.sensor, *sensor)) {
                entry.sensor.sourceAddress = sensor->sourceAddress;
                entry.roleBits |= bit;
            } else if (entry.sensor.sourceAddress == NO_ADDRESS && !placed) {
                entry.sensor = *sensor;
                entry.roleBits |= bit;
            } else {
                entry.roleBits &= ~bit;
                // Skips the placed mark and the log line, which belong only to an entry that
                // received the role.
                continue;
            }
            placed = true;
            platform::debugOutputF(
                "Cn2kWxStationData::SetSensor: Set %d %s\n", sensor->sourceAddress, roleName(role));
        }
    }
    // Has to wait until the lock scope above has closed, because refreshRoleCache locks roleMutex
    // itself. Without this call FindPgnSourceAddress would go on returning the previous holder.
    d->refreshRoleCache();
    UpdateMonitorAddresses();
}

// Rebuilds the whole address cache from the role table. The first entry that has the role's bit
// and a usable address wins; a role nobody holds is cached as NO_ADDRESS.
void Cn2kWxStationDataPrivate::refreshRoleCache()
{
    std::lock_guard lock(roleMutex);
    for (int role = RoleCurrent; role <= RoleWind; ++role) {
        uint8_t address = NO_ADDRESS;
        for (const T_N2KROLEENTRY &entry : roles) {
            if ((entry.roleBits & roleBit(role)) && entry.sensor.sourceAddress != NO_ADDRESS) {
                address = entry.sensor.sourceAddress;
                break;
            }
        }
        // The address is settled in a local and stored once, so a reader without the lock sees the
        // old or the new holder and no value in between. The shift by one puts role 0 in slot 1
        // and leaves slot 0 to the negative role.
        roleAddress[size_t(role + 1)].store(address, std::memory_order_relaxed);
    }
}

// Reads the cache without roleMutex, which keeps it cheap for the decoders that ask on each
// message. Any negative role is folded onto RoleCurrent so that the index stays in range.
uint8_t Cn2kWxStationData::FindPgnSourceAddress(int role) const
{
    if (role >= 8)
        return NO_ADDRESS;
    if (role < 0)
        role = RoleCurrent;
    return d->roleAddress[size_t(role + 1)].load(std::memory_order_relaxed);
}

void Cn2kWxStationData::EnablePgnNotification(bool on)
{
    if (on) {
        // The table is replaced before the flag goes up, so marks of an earlier session don't mix
        // with new ones. Switching off leaves the table as it is.
        d->pgnFlags.store(T_N2KPGNFLAGS_TABLE {});
        d->pgnNotifyOn = true;
    } else {
        d->pgnNotifyOn = false;
    }
}

// Entries fill from the front and -1 marks a free one, so reaching -1 proves the address is not
// listed and that slot is claimed for it. Returns -1 when the table is full. It may write to the
// table, hence the call from inside update in markKind.
int Cn2kWxStationDataPrivate::findSensorPgnFlags(T_N2KPGNFLAGS_TABLE &table, uint8_t address)
{
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].sourceAddress == address)
            return int(i);
        if (table[i].sourceAddress == -1) {
            table[i].sourceAddress = address;
            return int(i);
        }
    }
    return -1;
}

void Cn2kWxStationDataPrivate::markKind(uint8_t sender, uint32_t kindBit, const char *reporter)
{
    if (!pgnNotifyOn.load(std::memory_order_relaxed))
        return;
    pgnFlags.update([&](T_N2KPGNFLAGS_TABLE &table) {
        const int index = findSensorPgnFlags(table, sender);
        if (index >= 0)
            table[size_t(index)].kindBits |= kindBit;
    });
    // Goes out even if the table had no room for the sender or the bit was already set.
    notify(EvPgnNotify, reporter);
}

// Hands out one finished product record per call; callers repeat until it returns false.
bool Cn2kWxStationData::GetNextSensorInfo(T_TOLPRODUCT_INFO *out)
{
    if (!out)
        return false;
    std::lock_guard lock(d->productMutex);
    for (ProductRecord &record : d->products) {
        const uint32_t wanted = ProductRecord::InUse | ProductRecord::Complete;
        // Needs both wanted bits set and Reported clear. Including Reported in the mask makes a
        // record with all three bits differ from wanted, so it is passed over.
        if ((record.state & (wanted | ProductRecord::Reported)) != wanted)
            continue;
        const T_TOLPRODUCT_INFO &in = record.info;
        *out = T_TOLPRODUCT_INFO {};
        const uint32_t valid = in.validBits;
        if (valid & TOLVALID_ADDRESS)
            out->sourceAddress = in.sourceAddress;
        if (valid & TOLVALID_DATABASE_VERSION)
            out->databaseVersion = in.databaseVersion;
        if (valid & TOLVALID_PRODUCT_CODE)
            out->productCode = in.productCode;
        struct Text
        {
            uint32_t bit;
            char (T_TOLPRODUCT_INFO::*field)[40];
        };
        static constexpr Text texts[] = {
            { TOLVALID_PART_NUMBER, &T_TOLPRODUCT_INFO::partNumber },
            { TOLVALID_MODEL_WORD2, &T_TOLPRODUCT_INFO::modelWord2 },
            { TOLVALID_MODEL_WORD3, &T_TOLPRODUCT_INFO::modelWord3 },
            { TOLVALID_SOFTWARE_WORD_A, &T_TOLPRODUCT_INFO::softwareWordA },
            { TOLVALID_SERIAL_CODE, &T_TOLPRODUCT_INFO::serialCode },
            { TOLVALID_SOFTWARE_WORD_B, &T_TOLPRODUCT_INFO::softwareWordB },
            { TOLVALID_MODEL_ID, &T_TOLPRODUCT_INFO::modelId },
            { TOLVALID_MODEL_VERSION, &T_TOLPRODUCT_INFO::modelVersion },
            { TOLVALID_RESERVED_TEXT, &T_TOLPRODUCT_INFO::reservedText },
        };
        for (const Text &t : texts) {
            if (valid & t.bit)
                copyText(out->*t.field, in.*t.field);
        }
        // Version and firmware texts are copied without looking at a valid bit; the fields above
        // stay at their defaults when theirs is missing.
        copyText(out->softwareVersion, in.softwareVersion);
        for (size_t i = 0; i < 4; ++i) {
            copyText(out->firmware[i].first, in.firmware[i].first);
            copyText(out->firmware[i].second, in.firmware[i].second);
            out->firmwareEntryBits[i] = in.firmwareEntryBits[i];
        }
        out->validBits = valid;
        // Plain assignment also drops InUse and Complete, so the next call moves on to another
        // record.
        record.state = ProductRecord::Reported;
        return true;
    }
    return false;
}

bool Cn2kWxStationData::IsValidProduct(uint32_t productCode) const
{
    return productCode == WeatherStationProductCode;
}

// An empty text, or one whose leading number is 65.535 or more, is replaced by "---".
void Cn2kWxStationData::SaveVersionString(const char *text, char *out, unsigned length) const
{
    if (!text || !out || length == 0)
        return;
    const char *value
        = (*text && platform::leadingNumber(text) < VersionNotAvailable) ? text : "---";
    const size_t n = std::min<size_t>(std::strlen(value), length);
    std::memcpy(out, value, n);
    out[n] = '\0';
}

void Cn2kWxStationData::FilterCommonPGNs(bool on)
{
    d->filterCommonPgns = on;
}

void Cn2kWxStationData::FilterSensorAdd(int channel, const T_ADDRESSCLAIM_DATA *sensor)
{
    if (!sensor)
        return;
    std::lock_guard lock(d->filterMutex);
    int index = -1;
    for (int i = 0; i < d->filterCount; ++i) {
        const T_N2KSENSORFILTER &f = d->filters[size_t(i)];
        if (f.channel == channel && sameName(f.sensor, *sensor)) {
            index = i;
            break;
        }
    }
    // A known pair of channel and name is overwritten in place, which brings in the sensor's
    // present source address for FilterSensorFind. A new pair is appended, and dropped without
    // notice once the table is full.
    if (index < 0) {
        if (d->filterCount >= int(d->filters.size()))
            return;
        index = d->filterCount++;
    }
    d->filters[size_t(index)] = { channel, *sensor };
}

void Cn2kWxStationData::FilterSensorDelete(int channel, const T_ADDRESSCLAIM_DATA *sensor)
{
    if (!sensor)
        return;
    std::lock_guard lock(d->filterMutex);
    for (int i = 0; i < d->filterCount; ++i) {
        const T_N2KSENSORFILTER &f = d->filters[size_t(i)];
        if (f.channel != channel || !sameName(f.sensor, *sensor))
            continue;
        // Closes the gap so that used entries stay contiguous from index 0, as the searches up to
        // filterCount require. With three entries, deleting index 0 moves 1 to 0 and 2 to 1, then
        // blanks index 2.
        for (int j = i; j + 1 < d->filterCount; ++j)
            d->filters[size_t(j)] = d->filters[size_t(j + 1)];
        --d->filterCount;
        d->filters[size_t(d->filterCount)] = T_N2KSENSORFILTER {};
        return;
    }
}

void Cn2kWxStationData::FilterSensorClear()
{
    std::lock_guard lock(d->filterMutex);
    d->filterCount = 0;
    d->filters.fill(T_N2KSENSORFILTER {});
}

int Cn2kWxStationData::FilterSensorFind(int channel, uint16_t address) const
{
    // Only entries in use: a cleared entry holds channel 0 and address 0 and must not let
    // frames from address 0 pass.
    std::lock_guard lock(d->filterMutex);
    for (int i = 0; i < d->filterCount; ++i) {
        const T_N2KSENSORFILTER &f = d->filters[size_t(i)];
        if (f.channel == channel && f.sensor.sourceAddress == address)
            return i;
    }
    return -1;
}
