#include "station0183/proprietarycommandset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using nmea0183::parseHex;
using nmea0183::parseInt;
using nmea0183::SentenceFields;

namespace {

std::string sentence(std::string_view word, std::initializer_list<std::string> fields = {})
{
    std::string body(CProprietaryCommandSet::Address);
    body += ',';
    body += word;
    for (const std::string &f : fields) {
        body += ',';
        body += f;
    }
    return nmea0183::makeSentence(body);
}

std::string num(int64_t v)
{
    return std::to_string(v);
}

void copyText(char *dest, size_t size, std::string_view text)
{
    // A field the sentence left out has no characters behind it at all.
    const size_t n = std::min(size - 1, text.size());
    std::copy_n(text.begin(), n, dest);
    dest[n] = 0;
}

// A decimal field into an int32 record field; empty: the "not carried" mark.
int32_t intOrNotCarried(std::string_view text)
{
    int v = 0;
    return parseInt(text, v) ? v : NOT_CARRIED_0183;
}

} // namespace

uint32_t CProprietaryCommandSet::crc32(std::string_view data)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t {};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : data)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string CProprietaryCommandSet::fieldText(std::string_view text, size_t maxLength)
{
    std::string out;
    for (char c : text) {
        if (out.size() >= maxLength)
            break;
        if (c < 0x20 || c > 0x7E || c == ',' || c == '*' || c == '$' || c == '!')
            continue;
        out.push_back(c);
    }
    return out;
}

CCommandSet::Result CProprietaryCommandSet::command(const Command &c)
{
    Result r;
    auto send = [&r](std::string s) { r.sentences.push_back(std::move(s)); };
    const auto &n = c.n;
    switch (c.op) {
    case Op::QueryInfo:
        send(sentence("QID"));
        break;
    case Op::QueryNumberInfo:
        send(sentence("QNUM"));
        break;
    case Op::QueryVersionInfo:
        send(sentence("QVER"));
        break;
    case Op::QueryPOST:
        send(sentence("QPST"));
        break;
    case Op::QueryFormatCode:
        send(sentence("QFMT"));
        break;
    case Op::QueryEnables:
        send(sentence("QENB"));
        break;
    case Op::EnableSentence: {
        const std::string name = fieldText(
            std::string_view(c.sentence.name, strnlen(c.sentence.name, sizeof c.sentence.name)),
            19);
        if (name.empty())
            break;
        send(sentence("SEN",
            { name, num(c.sentence.flags), num(c.sentence.interval),
                num(c.sentence.fineInterval) }));
        break;
    }
    case Op::LoadEnables:
        send(sentence("LENB", { num(n[0]) }));
        break;
    case Op::SaveEnables:
        send(sentence("SENB"));
        break;
    case Op::DisableAllWxData:
        send(sentence("DALL"));
        break;
    case Op::EnableTransmission:
        send(sentence("TX", { num(n[0] ? 1 : 0) }));
        break;
    case Op::QueryOffsetInfo:
        send(sentence("QOFS", { num(n[0]), num(n[1]) }));
        break;
    case Op::SetOffsetAttitude:
        send(sentence("SOFA", { num(n[0]), num(n[1]), num(n[2]) }));
        break;
    case Op::SetOffsetDepth:
        send(sentence("SOFD", { num(n[0]) }));
        break;
    case Op::SetOffsetTemperature:
        send(sentence("SOFT", { num(n[0]), num(n[1]) }));
        break;
    case Op::QueryOption:
        send(sentence("QOPT", { num(n[0]) }));
        break;
    case Op::SetOption:
        send(sentence("SOPT", { num(n[0]), num(n[1]) }));
        break;
    case Op::QueryFixedAltitude:
        send(sentence("QALT"));
        break;
    case Op::SetFixedAltitude:
        send(sentence("SALT", { num(n[0]), num(n[1]), num(n[2]) }));
        break;
    case Op::QueryHeater:
        send(sentence("QHTR", { num(n[0] ? 1 : 0) }));
        break;
    case Op::EnableAutoHeatLamp:
        send(sentence("AHTR", { num(n[0] ? 1 : 0) }));
        break;
    case Op::CompassCalCommand:
        send(sentence("CCAL", { num(n[0]) }));
        break;
    case Op::CompassCalDampPitchRoll:
        send(sentence("CCDP", { num(n[0]) }));
        break;
    case Op::CompassCalDampRateGyro:
        send(sentence("CCDG", { num(n[0]) }));
        break;
    case Op::CompassCalSetAngular:
        send(sentence("CCAN", { num(n[0]) }));
        break;
    case Op::CompassCalSetGain:
        send(sentence("CCGN", { num(n[0]), num(n[1]), num(n[2]) }));
        break;
    case Op::CompassCalSetLinear:
        send(sentence("CCLN", { num(n[0]), num(n[1]), num(n[2]) }));
        break;
    case Op::CompassCalSetAll:
        send(sentence("CCSA",
            { num(n[0]), num(n[1]), num(n[2]), num(n[3]), num(n[4]), num(n[5]), num(n[6]) }));
        break;
    case Op::ResetEE:
        send(sentence("RSTEE"));
        break;
    case Op::ResetRain:
        send(sentence("RRAIN", { fieldText(c.text, 20) }));
        break;
    case Op::UpdateEEFormat:
        send(sentence("UEEF", { num(n[0]), num(n[1] ? 1 : 0), num(n[2]) }));
        break;
    case Op::BootLoaderQueryVersion:
        send(sentence("BLQ", { num(n[0] & 0xF) }));
        break;
    case Op::BootLoaderStop:
        send(sentence("BLX"));
        break;
    case Op::BootLoaderProgram:
    case Op::BootLoaderVerify: {
        if (!c.dataRead || c.data.empty()) {
            r.localReply = [](IWxNotifyCallback &cb) { cb.NotifyBootLoaderDone(BootFileError); };
            break;
        }
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08X", crc32(c.data));
        const bool program = c.op == Op::BootLoaderProgram;
        send(sentence(program ? "BLS" : "BLV", { num(int64_t(c.data.size())), crc }));
        if (!program)
            break;
        static constexpr char hex[] = "0123456789ABCDEF";
        for (size_t offset = 0; offset < c.data.size(); offset += ImageChunk) {
            std::string bytes;
            const size_t end = std::min(c.data.size(), offset + ImageChunk);
            for (size_t i = offset; i < end; ++i) {
                const auto b = static_cast<unsigned char>(c.data[i]);
                bytes.push_back(hex[b >> 4]);
                bytes.push_back(hex[b & 0xF]);
            }
            r.jobSentences.push_back(sentence("BLW", { num(int64_t(offset)), bytes }));
        }
        r.jobSentences.push_back(sentence("BLE"));
        break;
    }
    }
    return r;
}

bool CProprietaryCommandSet::handleProprietary(
    const SentenceFields &f, IWxNotifyCallback &cb, const ReaderClock &)
{
    if (f[0] != Address)
        return false;
    const std::string_view word = f[1];
    int a = 0, b = 0, c = 0;
    if (word == "MDL") {
        const std::string model(f[2]);
        cb.NotifyInfoModel(model.c_str());
        return true;
    }
    if (word == "NUM") {
        if (!parseInt(f[2], a))
            return false;
        const std::string first(f[3]), second(f[4]), third(f[5]);
        cb.NotifyInfoNumber(uint8_t(a & 7), first.c_str(), second.c_str(), third.c_str());
        return true;
    }
    if (word == "FWV") {
        if (!parseInt(f[2], a) || a < 1 || a > 4 || !parseInt(f[3], b))
            return false;
        m_version.firmwareValid[a - 1] = uint32_t(b & 3);
        copyText(m_version.firmwareFirst[a - 1], 260, f[4]);
        copyText(m_version.firmwareSecond[a - 1], 260, f[5]);
        return true;
    }
    if (word == "VER") {
        if (!parseInt(f[2], a))
            return false;
        m_version.validBits = uint32_t(a & 0xF);
        copyText(m_version.textA, 260, f[3]);
        copyText(m_version.textB, 260, f[4]);
        copyText(m_version.textC, 260, f[5]);
        copyText(m_version.textD, 260, f[6]);
        cb.NotifyInfoVersion(&m_version);
        m_version = {};
        return true;
    }
    if (word == "PST") {
        uint8_t results[POST_RESULT_SIZE_0183];
        const std::string_view hex = f[2];
        if (hex.size() != 2 * POST_RESULT_SIZE_0183)
            return false;
        for (int i = 0; i < POST_RESULT_SIZE_0183; ++i) {
            uint32_t v = 0;
            if (!parseHex(hex.substr(2 * i, 2), v))
                return false;
            results[i] = uint8_t(v);
        }
        cb.NotifyPOSTResult(results);
        return true;
    }
    if (word == "FMT") {
        if (!parseInt(f[2], a) || !parseInt(f[3], b))
            return false;
        cb.NotifyFormatCodeApp(a);
        cb.NotifyFormatCodeEE(b);
        return true;
    }
    if (word == "ENB") {
        uint32_t flags = 0;
        if (!parseInt(f[3], a) || a < 0 || a > T_WX0183_ENABLES::MaxRecords || !parseInt(f[4], b))
            return false;
        flags = uint32_t(b);
        m_enables = {};
        m_enables.flags = flags;
        m_enablesExpected = a;
        if (a == 0) {
            cb.NotifySettingsEnable(&m_enables);
            m_enablesExpected = -1;
        }
        return true;
    }
    if (word == "SEN") {
        int interval = 0, fine = 0;
        if (m_enablesExpected < 0 || !parseInt(f[2], a) || a != m_enables.count
            || !parseInt(f[4], b) || !parseInt(f[5], interval) || !parseInt(f[6], fine))
            return false;
        EN_SENTENCE_T &rec = m_enables.record[m_enables.count++];
        copyText(rec.name, 20, f[3]);
        rec.flags = uint32_t(b);
        rec.interval = interval;
        rec.fineInterval = fine;
        if (m_enables.count == m_enablesExpected) {
            cb.NotifySettingsEnable(&m_enables);
            m_enablesExpected = -1;
        }
        return true;
    }
    if (word == "OFA") {
        int az = 0, pitch = 0, roll = 0;
        if (!parseInt(f[2], a) || !parseInt(f[3], az) || !parseInt(f[4], pitch)
            || !parseInt(f[5], roll))
            return false;
        m_offsets.validBits = uint32_t(a & 7);
        m_offsets.value[0] = az;
        m_offsets.value[1] = pitch;
        m_offsets.value[2] = roll;
        cb.NotifyOffsetAttitude(&m_offsets);
        return true;
    }
    if (word == "OPT") {
        if (!parseInt(f[2], a))
            return false;
        m_options.validBits = uint32_t(a & 0x1F);
        for (int i = 0; i < 5; ++i) {
            int v = 0;
            m_options.value[i] = parseInt(f[3 + i], v) ? v : 0;
        }
        cb.NotifySettingsOption(&m_options);
        return true;
    }
    if (word == "ALT") {
        if (!parseInt(f[2], a) || !parseInt(f[3], b) || !parseInt(f[4], c))
            return false;
        cb.NotifySettingsAltitude(a, b, c);
        return true;
    }
    if (word == "HTR") {
        if (!parseInt(f[2], a) || !parseInt(f[3], b) || !parseInt(f[4], c))
            return false;
        cb.NotifyHeater(a, b, c != 0);
        return true;
    }
    if (word == "CCL") {
        if (!parseInt(f[2], a) || (a != 0 && a != 1))
            return false;
        auto *fields = reinterpret_cast<int32_t *>(&m_compass);
        for (int i = 0; i < 6; ++i)
            fields[a * 6 + i] = intOrNotCarried(f[3 + i]);
        if (a == 0) {
            m_compassFirstHalf = true;
            return true;
        }
        if (!m_compassFirstHalf)
            return false;
        m_compassFirstHalf = false;
        cb.NotifyCompassCal(&m_compass);
        return true;
    }
    if (word == "BLP") {
        double percent = 0;
        if (!nmea0183::parseDouble(f[2], percent) || !parseInt(f[3], a))
            return false;
        cb.NotifyBootLoaderProgram(percent, a);
        return true;
    }
    if (word == "BLD") {
        if (!parseInt(f[2], a))
            return false;
        cb.NotifyBootLoaderDone(a);
        return true;
    }
    if (word == "BLI") {
        if (!parseInt(f[2], a) || !parseInt(f[3], b) || b < 0 || b > 2)
            return false;
        uint32_t *row = b == 0 ? m_bootInfo.firstVersion
            : b == 1           ? m_bootInfo.secondVersion
                               : m_bootInfo.imageId;
        for (int i = 0; i < 4; ++i) {
            uint32_t v = 0;
            if (!parseHex(f[4 + i], v))
                return false;
            row[i] = v;
        }
        m_bootParts |= 1u << b;
        if (b == 2) {
            if (m_bootParts == 7)
                cb.NotifyBootLoaderInfo(a, &m_bootInfo);
            m_bootInfo = {};
            m_bootParts = 0;
        }
        return true;
    }
    if (word == "ACK")
        return true;
    return false;
}
