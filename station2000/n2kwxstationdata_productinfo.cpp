// Product and configuration information of the nodes (PGNs 126996 and 126998), and the store from
// which the client collects what is known of each sensor.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/debugoutput.h"

namespace {

// Both parsers below drop a message whose source lies above this before they store anything or
// raise an event.
constexpr uint8_t HighestNodeAddress = 251;
constexpr uint16_t MakerCode = 1211;
// Also used when the message is too short for the field. The tests below ask for a smaller value,
// so 65534 and 65535 both count as not given.
constexpr uint32_t NotAvailable16 = 65534;
constexpr uint8_t NotAvailable8 = 254;

// 126996: four texts of 32 bytes after the versions and the product code.
constexpr int ProductText = 32;
// Each text starts 32 bytes after the one before it: 4, 36, 68 and 100. The serial therefore ends
// at 132, where the two single bytes follow.
constexpr int ModelIdAt = 4, SoftwareAt = 36, ModelVersionAt = 68, SerialAt = 100;
constexpr int CertificationAt = 132, LoadAt = 133;
constexpr size_t ReportedTextMax = 34; // in T_N2KPRODUCTINFO
constexpr size_t StoredTextMax = 39; // in T_TOLPRODUCT_INFO
constexpr const char *NotGiven = "----";
constexpr int SoftwarePiecesMax = 8;
constexpr int ModelPiecesMax = 6;
// Bits of firmwareEntryBits that tell which of an entry's two version texts has been filled.
constexpr uint32_t FirstTextBit = 0x2, SecondTextBit = 0x1;

// 126998: three texts, each with its length (counting its two header bytes) and a control byte.
constexpr int ConfigTexts = 3;
// The texts are cleared over ConfigTextMax + 1 bytes, so each text array in T_N2KINFOCONFIG must
// hold at least 71.
constexpr int ConfigTextMax = 70;
constexpr uint8_t ControlAscii = 1;

// Copies at most max characters and never more than N - 1, and zeroes the whole array first, so
// the result is terminated even if src has no terminator within that limit. Because of the
// clearing, src must not overlap dst.
template <size_t N> void copyText(char (&dst)[N], const char *src, size_t max)
{
    const size_t n = strnlen(src, std::min(max, N - 1));
    std::memset(dst, 0, N);
    std::memcpy(dst, src, n);
}

bool isBlank(char c)
{
    // The cast is needed because isspace and iscntrl are undefined for negative values, which is
    // what bytes from 0x80 up become where char is signed.
    return std::isspace(static_cast<unsigned char>(c))
        || std::iscntrl(static_cast<unsigned char>(c));
}

// The first word: from the first character that is neither blank nor a control character to
// the next one that is.
std::string firstWord(const char *text)
{
    const char *begin = text;
    while (*begin && isBlank(*begin))
        ++begin;
    const char *end = begin;
    while (*end && !isBlank(*end))
        ++end;
    // For an empty or all-blank text both pointers stand at the terminator, which gives an empty
    // string.
    return std::string(begin, end);
}

} // namespace

// Appends the parts of text between delimiters to pieces, which is not cleared first, and returns
// how many it added, at most max. Two delimiters in a row give an empty piece, but one at the end
// does not: "a,,b," gives "a", "" and "b".
int Cn2kWxStationData::ParseString(const std::string &text, const std::string &delimiter,
    std::vector<std::string> &pieces, int max) const
{
    int appended = 0;
    if (text.empty() || max <= 0)
        return 0;
    // An empty delimiter would be found at p itself and p would never advance, so the loop below
    // would not end.
    if (delimiter.empty()) {
        pieces.push_back(text);
        return 1;
    }
    for (size_t p = 0; p < text.size();) {
        const size_t i = text.find(delimiter, p);
        const size_t end = i == std::string::npos ? text.size() : i;
        // Text beyond the last allowed piece is dropped, not joined to that piece.
        if (appended < max) {
            pieces.push_back(text.substr(p, end - p));
            ++appended;
        }
        if (i == std::string::npos)
            break;
        p = i + delimiter.size();
    }
    return appended;
}

// Decodes the message into locals once, then publishes it twice: in the single d->productInfo, and
// in a free record of d->products for the client to collect. The events follow after both stores
// are done and the product lock is released. A short message is not rejected; what it lacks counts
// as not available or stays an empty text.
void Cn2kWxStationData::ParsePgn_126996(uint8_t source, int length, const uint8_t *data)
{
    if (source > HighestNodeAddress)
        return;
    const uint32_t databaseVersion = length > 1 ? Cn2kWxUtilityParse::Get16(data) : NotAvailable16;
    const uint32_t productCode = length > 3 ? Cn2kWxUtilityParse::Get16(data + 2) : NotAvailable16;
    // The extra zeroed byte leaves room for a terminator behind a text that uses all 32
    // characters.
    char modelId[ProductText + 1] = {};
    char software[ProductText + 1] = {};
    char modelVersion[ProductText + 1] = {};
    char serial[ProductText + 1] = {};
    const struct
    {
        int at;
        char *text;
    } texts[] = { { ModelIdAt, modelId }, { SoftwareAt, software },
        { ModelVersionAt, modelVersion }, { SerialAt, serial } };
    for (const auto &t : texts) {
        // A text cut off by the end of the message is left empty as a whole; the serial, for
        // example, needs a length of at least 132.
        if (length >= t.at + ProductText)
            d->parse.GetAString(ProductText, data + t.at, t.text);
    }
    const uint8_t certification = length > CertificationAt ? data[CertificationAt] : NotAvailable8;
    const uint8_t load = length > LoadAt ? data[LoadAt] : NotAvailable8;

    // The maker's own sensors split their version texts into pieces.
    bool maker = false;
    T_ADDRESSCLAIM_DATA claim;
    if (d->addressTable && d->addressTable->GetAddressClaim(source, &claim))
        maker = claim.manufacturerCode == MakerCode;
    // When the address claim is not there or names another maker, the boot state kind decides.
    // ParsePgn_065285 hands that kind to markKind only after the maker code has matched.
    if (!maker) {
        d->pgnFlags.update([&](T_N2KPGNFLAGS_TABLE &table) {
            const int index = Cn2kWxStationDataPrivate::findSensorPgnFlags(table, source);
            maker = index >= 0 && (table[size_t(index)].kindBits & PGNKIND_BOOTSTATE);
        });
    }

    d->productInfo.update([&](T_N2KPRODUCTINFO &p) {
        if (databaseVersion < NotAvailable16) {
            p.databaseVersion = uint16_t(databaseVersion);
            p.sourceAddress = source;
        }
        if (productCode < NotAvailable16) {
            p.productCode = uint16_t(productCode);
            p.sourceAddress = source;
        }
        copyText(p.modelId, modelId, ReportedTextMax);
        p.sourceAddress = source;
        copyText(p.softwareVersion, software, ReportedTextMax);
        copyText(p.modelVersion, modelVersion, ReportedTextMax);
        copyText(p.modelSerialCode, serial, ReportedTextMax);
        p.certificationLevel = certification;
        p.loadEquivalency = load;
    });

    bool markModel = false, markVersion = false, markNumber = false;
    std::string partNumber, serialCode;
    {
        // Choosing the record, filling it and marking it Complete happen under one lock, so
        // whoever takes the same mutex never meets a half-filled record.
        std::lock_guard lock(d->productMutex);
        const auto free
            = std::find_if(d->products.begin(), d->products.end(), [](const ProductRecord &r) {
                  // A record may be overwritten if it is not in use or its content has been
                  // reported. One that is complete but not yet reported is kept.
                  return !(r.state & ProductRecord::InUse) || (r.state & ProductRecord::Reported);
              });
        // With no free record the three mark flags stay false, so EvInfoProduct is the only event
        // raised for this message.
        if (free != d->products.end()) {
            ProductRecord &entry = *free;
            entry = ProductRecord {};
            entry.state = ProductRecord::InUse;
            T_TOLPRODUCT_INFO &info = entry.info;
            uint32_t mask = TOLVALID_ADDRESS;
            info.sourceAddress = source;
            if (databaseVersion < NotAvailable16) {
                info.databaseVersion = databaseVersion;
                mask |= TOLVALID_DATABASE_VERSION;
            }
            if (productCode < NotAvailable16) {
                info.productCode = productCode;
                mask |= TOLVALID_PRODUCT_CODE;
                markNumber = true;
            }

            markModel = true;
            if (*modelId) {
                // Only the first word is kept: "AB 12" is stored as "AB".
                copyText(info.modelId, firstWord(modelId).c_str(), StoredTextMax);
                mask |= TOLVALID_MODEL_ID;
            }

            markVersion = true;
            if (*software) {
                // A text that is present but yields no words shows ---- in the word fields. For
                // the maker's own sensors the pieces below may replace it.
                copyText(info.softwareWordA, NotGiven, StoredTextMax);
                copyText(info.softwareWordB, NotGiven, StoredTextMax);
                mask |= TOLVALID_SOFTWARE_WORD_A | TOLVALID_SOFTWARE_WORD_B;
            }
            if (*software && maker) {
                std::vector<std::string> pieces;
                const int n = ParseString(software, ",", pieces, SoftwarePiecesMax);
                // Returns an empty text for a piece the message did not have, which version and
                // word then skip, leaving the field as it was.
                const auto piece = [&](int i) -> const std::string & {
                    static const std::string none;
                    return i < n ? pieces[size_t(i)] : none;
                };
                const auto version = [&](int index, bool first, const std::string &text) {
                    if (text.empty())
                        return;
                    T_TOLPRODUCT_FIRMWARE_VERSION &v = info.firmware[index];
                    SaveVersionString(
                        text.c_str(), first ? v.first : v.second, unsigned(StoredTextMax));
                    info.firmwareEntryBits[index] |= first ? FirstTextBit : SecondTextBit;
                };
                const auto word = [&](char(&field)[40], const std::string &text) {
                    if (!text.empty())
                        copyText(field, text.c_str(), StoredTextMax);
                };
                // The number of pieces selects the layout, and from two on the second text of a
                // firmware entry comes before the first. "A,B,C,D" puts A in firmware[0].second, B
                // in firmware[0].first, and C and D in the two words. From five pieces on,
                // firmware[1] takes pieces 2 and 3, the words move to 4 and 5, and 6 and 7 go to
                // firmware[2].
                if (n == 1) {
                    version(0, true, piece(0));
                } else if (n >= 2 && n <= 4) {
                    version(0, false, piece(0));
                    version(0, true, piece(1));
                    word(info.softwareWordA, piece(2));
                    word(info.softwareWordB, piece(3));
                } else if (n >= 5) {
                    version(0, false, piece(0));
                    version(0, true, piece(1));
                    version(1, false, piece(2));
                    version(1, true, piece(3));
                    word(info.softwareWordA, piece(4));
                    word(info.softwareWordB, piece(5));
                    version(2, false, piece(6));
                    version(2, true, piece(7));
                }
            }
            // Stored and marked valid even when empty, unlike the model id, whose bit is set only
            // when there is a text.
            copyText(info.softwareVersion, software, StoredTextMax);
            mask |= TOLVALID_SOFTWARE_VERSION;

            copyText(info.modelVersion, modelVersion, StoredTextMax);
            mask |= TOLVALID_MODEL_VERSION;
            if (*modelVersion) {
                copyText(info.partNumber, NotGiven, StoredTextMax);
                copyText(info.modelWord2, NotGiven, StoredTextMax);
                copyText(info.modelWord3, NotGiven, StoredTextMax);
            }
            if (*modelVersion && maker) {
                std::vector<std::string> pieces;
                const int n = ParseString(modelVersion, ",", pieces, ModelPiecesMax);
                // Pairs the destination of a piece with its valid bit; the position in the table
                // is the position of the piece in the text.
                struct Field
                {
                    char (T_TOLPRODUCT_INFO::*text)[40];
                    uint32_t bit;
                };
                static constexpr Field fields[] = {
                    { &T_TOLPRODUCT_INFO::partNumber, TOLVALID_PART_NUMBER },
                    { &T_TOLPRODUCT_INFO::modelWord2, TOLVALID_MODEL_WORD2 },
                    { &T_TOLPRODUCT_INFO::modelWord3, TOLVALID_MODEL_WORD3 },
                };
                // With fewer than three pieces the remaining fields keep ----; pieces after the
                // third are not stored.
                for (int i = 0; i < 3 && i < n; ++i) {
                    const std::string &text = pieces[size_t(i)];
                    // The copy comes before the test for an empty piece, so "P,,R" clears the ----
                    // from modelWord2 yet leaves its valid bit unset.
                    copyText(info.*fields[i].text, text.c_str(), StoredTextMax);
                    if (text.empty())
                        continue;
                    mask |= fields[i].bit;
                    markNumber |= i == 0;
                }
            }

            copyText(info.serialCode, serial, StoredTextMax);
            mask |= TOLVALID_SERIAL_CODE;
            markNumber = true;

            info.validBits = mask;
            // Copied out because the debug line below runs after the lock is released, when the
            // client may already have collected the record.
            partNumber = info.partNumber;
            serialCode = info.serialCode;
            // Complete only now: the client may collect the entry from here on.
            entry.state = ProductRecord::InUse | ProductRecord::Complete;
        }
    }

    platform::debugOutput("ParsPgn_126996: Setting InfoProductEvent\n");
    d->notify(EvInfoProduct, "126996");
    if (markModel) {
        platform::debugOutput("ParsePgn_126996: Setting InfoModelEvent\n");
        // The slots are 0 for model, 1 for number and 2 for version. The source is written before
        // the event is raised, so it is in place for whoever reacts to it.
        d->infoSource[0] = source;
        d->notify(EvInfoModel, "126996");
    }
    if (markVersion) {
        platform::debugOutput("ParsePgn_126996: Setting InfoVersionEvent\n");
        d->infoSource[2] = source;
        d->notify(EvInfoVersion, "126996");
    }
    if (markNumber) {
        platform::debugOutput("ParsePgn_126996: Setting InfoNumberEvent\n");
        platform::debugOutputF("ParsePgn_126996: %d -> PN: %s SN: %s\n", source, partNumber.c_str(),
            serialCode.c_str());
        d->infoSource[1] = source;
        d->notify(EvInfoNumber, "126996");
    }
}

// Walks three texts of varying length, so the place of each depends on the lengths before it. A
// text that is absent, empty or runs past the message is cleared, while one with a control byte
// other than ControlAscii leaves the stored text as it was.
void Cn2kWxStationData::ParsePgn_126998(uint8_t source, int length, const uint8_t *data)
{
    if (source > HighestNodeAddress)
        return;
    d->infoConfig.update([&](T_N2KINFOCONFIG &c) {
        c.sourceAddress = source;
        char *texts[ConfigTexts] = { c.installation1, c.installation2, c.manufacturerInfo };
        int pos = 0;
        for (char *text : texts) {
            // Both header bytes must be there to be read. Once they are not, pos no longer moves
            // and the remaining texts are cleared too.
            if (length < pos + 2) {
                std::memset(text, 0, ConfigTextMax + 1);
                continue;
            }
            const int size = data[pos];
            const uint8_t control = data[pos + 1];
            // A text is taken only when it lies wholly within the message.
            if (size > 2 && pos + size <= length) {
                if (control == ControlAscii) {
                    std::memset(text, 0, ConfigTextMax + 1);
                    // A length of 12 means 10 characters, as the header is counted in. Text beyond
                    // 70 characters is cut, but pos still moves on by the full length to reach the
                    // next header.
                    d->parse.GetAString(std::min(size - 2, ConfigTextMax), data + pos + 2, text);
                }
            } else {
                std::memset(text, 0, ConfigTextMax + 1);
            }
            pos += size;
        }
    });
    d->notify(EvInfoConfig, "126998");
}
