/*
 * Moves the sentence preferences between the registry, a built-in defaults text and the fixed
 * table of records, and looks up help on single sentences in a text. ReadPreferences empties the
 * table, tries the registry through Read_Version1 and falls back to ParseSentenceTable when
 * nothing was read. The in-registry flag links reading and saving: Read_Version1 sets it on its
 * records, and SavePreference passes over records without it. The methods that touch the registry
 * share one registry member and choose the user's master key before they use it. Exceptions in
 * reading, saving and the help search end in a debug message and a neutral result.
 */
#include "app/common/utility0183.h"

#include "app/common/numbertext_p.h"
#include "platform/registry.h"

#include <QStringList>

#include <array>
#include <cctype>
#include <limits>
#include <vector>

namespace {

// Bounds both the name and the data of a stored value; Read_Version1 skips a value that exceeds
// it.
constexpr size_t MaxValueData = 260;
// These three limits count characters. Longer lines and fields are cut there and the rest is
// ignored; they are not rejected.
constexpr qsizetype MaxTableLine = 499;
constexpr qsizetype MaxHelpLine = 1999;
constexpr qsizetype MaxField = 29;

// Callers multiply in 64 bits first, so an interval of 300000000 times 10 arrives here as
// 3000000000 and becomes the largest int instead of overflowing.
int saturate(int64_t v)
{
    return static_cast<int>(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        // The casts are needed because tolower is undefined for negative char values other than
        // EOF.
        return std::tolower(static_cast<unsigned char>(x))
            == std::tolower(static_cast<unsigned char>(y));
    });
}

// Up to three numbers as "%d,%d,%d" reads them: white space before a number is skipped, the
// commas must follow the numbers directly. Numbers not read stay 0.
std::array<int, 3> readThree(const QString &text)
{
    // "1, 30,300" gives 1, 30 and 300. "1 ,30" gives 1, 0 and 0, because a blank stands where the
    // comma has to be and reading stops there.
    std::array<int, 3> numbers {};
    qsizetype i = 0;
    for (int n = 0; n < 3; ++n) {
        if (n > 0) {
            if (i >= text.size() || text.at(i) != QLatin1Char(','))
                break;
            ++i;
        }
        i = numbertext::skipSpace(text, i);
        qsizetype j = i;
        if (j < text.size() && (text.at(j) == QLatin1Char('-') || text.at(j) == QLatin1Char('+')))
            ++j;
        const qsizetype digitsStart = j;
        while (j < text.size() && numbertext::isDigit(text.at(j)))
            ++j;
        // A sign without digits is no number: "1,-" leaves the second and third number at 0.
        if (j == digitsStart)
            break;
        numbers[n] = numbertext::leadingInt(text.mid(i, j - i));
        i = j;
    }
    return numbers;
}

QString threeNumbers(int a, int b, int c)
{
    return QString::asprintf("%d,%d,%d", a, b, c);
}

QString withoutSpace(const QString &line)
{
    QString out;
    for (const QChar c : line)
        if (!c.isSpace())
            out.append(c);
    return out;
}

} // namespace

CUtility0183::CUtility0183()
{
    m_registry.SetMasterKeyType(CRegistry::KeyTypeUser);
}

std::string CUtility0183::recordName(const EN_SENTENCE_T &record)
{
    // A name that fills its whole field has no terminator; the search then finds nothing and the
    // size of the field ends the name.
    const char *end = static_cast<const char *>(std::memchr(record.name, 0, sizeof record.name));
    return std::string(record.name, end ? end : record.name + sizeof record.name);
}

void CUtility0183::setRecordName(EN_SENTENCE_T &record, std::string_view name)
{
    // Clearing the whole field first ends a shorter name with zeros and removes what is left of a
    // longer earlier one.
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, name.data(), std::min(name.size(), MaxNameLength));
}

bool CUtility0183::IsSentenceValueName(std::string_view name)
{
    if (name.empty())
        return false;
    // These names are settings that lie under the same key as the sentences. Both reading and
    // saving ask here, so a new setting under that key has to be added to this list, or it would
    // be read as a sentence.
    for (std::string_view reserved : { "Version", "WxPort", "WxBaud", "WxIFDetect" })
        if (equalsIgnoringCase(name, reserved))
            return false;
    return true;
}

int CUtility0183::ReadPreferences(int connection, T_WX0183_ENABLES *table)
{
    try {
        if (!table)
            return 0;
        // Resets all records, not only those about to be filled, because SavePreferences walks the
        // whole array and takes an empty name as the mark of an unused record.
        for (EN_SENTENCE_T &record : table->record)
            record = EN_SENTENCE_T {};
        table->count = 0;
        m_registry.SetMasterKeyType(CRegistry::KeyTypeUser);
        // A version that cannot be read counts as 1. A stored version other than 1 skips the
        // registry records, leaves the count at 0 and so leads to the defaults.
        int32_t version = 1;
        if (!m_registry.ReadNumber(SubKey, "Version", version, connection))
            version = 1;
        int count = 0;
        if (version == 1)
            count = Read_Version1(connection, table->record, MaxRecords);
        // A count of 0 also stands for a missing key, a key that cannot be opened and an exception
        // in Read_Version1, so each of these ends in the defaults too.
        if (count == 0) {
            count = ParseSentenceTable(QString::fromLatin1(PcDefaults), table->record, MaxRecords);
            table->count = count;
            SavePreferences(connection, table);
        }
        table->count = count;
        return count;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CUtility0183::ReadPreferences\n");
        return 0;
    }
}

int CUtility0183::Read_Version1(int connection, EN_SENTENCE_T *records, int max)
{
    try {
        m_registry.SetMasterKeyType(CRegistry::KeyTypeUser);
        if (!m_registry.KeyExists(SubKey, connection)) {
            platform::debugOutput("CUtility0183::Version: Key does not exist\n");
            return 0;
        }
        platform::RegistryKey key;
        if (!m_registry.OpenMasterKey(SubKey, connection, key, true)) {
            platform::debugOutput("CUtility0183::Version: Unable to open key\n");
            return 0;
        }
        platform::RegistryKeyInfo info;
        const platform::RegistryStatus status = key.queryInfo(info);
        if (status != platform::RegistryStatus::Ok) {
            platform::debugOutputF(
                "CUtility0183::Read_Version1: RegQueryInfoKey = %d\n", static_cast<int>(status));
            return 0;
        }
        const size_t limit = static_cast<size_t>(std::clamp(max, 0, MaxRecords));
        // Records are gathered here and copied at the end, so an exception on the way leaves the
        // caller's array as it was.
        std::vector<EN_SENTENCE_T> found;
        for (uint32_t i = 0; i < info.valueCount && found.size() < limit; ++i) {
            std::string name;
            platform::RegistryValue value;
            // An error ends the enumeration but keeps the records gathered up to that point.
            if (key.enumValue(i, name, &value) != platform::RegistryStatus::Ok)
                break;
            if (!IsSentenceValueName(name) || name.size() >= MaxValueData
                || value.data.size() > MaxValueData)
                continue;
            EN_SENTENCE_T record;
            setRecordName(record, name);
            if (const std::optional<std::string> text = value.toText()) {
                const QString typed = QString::fromStdString(*text);
                const std::array<int, 3> n = readThree(typed);
                // The numbers are written out again below and compared with the stored text, so
                // the third number counts only when the text has exactly the saved form. "1,30"
                // reads as 1, 30 and 0, is written as "1,30,0", differs, and gets the fine
                // interval 30 * 10 = 300.
                record.interval = n[1];
                record.fineInterval = n[2];
                // Older texts carry no fine interval (or are written with blanks): derive it.
                if (typed != threeNumbers(n[0], n[1], n[2]))
                    record.fineInterval = saturate(int64_t { n[1] } * 10);
                record.flags = (n[0] != 0 ? EN_SENTENCE_T::Enabled : 0) | EN_SENTENCE_T::InRegistry;
            } else if (value.type == platform::RegistryValueType::Number
                && value.data.size() >= 2) {
                // Bytes 30 and 1 give the interval 30, enabled. This form holds no fine interval,
                // and none is derived for it.
                record.interval = static_cast<int8_t>(value.data[0]);
                record.flags = ((value.data[1] & 1) ? EN_SENTENCE_T::Enabled : 0)
                    | EN_SENTENCE_T::InRegistry;
                record.fineInterval = 0;
            } else {
                continue;
            }
            found.push_back(record);
        }
        // Without a target array the call only counts the sentences, still up to the limit.
        if (records)
            std::copy(found.begin(), found.end(), records);
        return static_cast<int>(found.size());
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CUtility0183::Read_Version1\n");
        return 0;
    }
}

int CUtility0183::ParseSentenceTable(const QString &text, EN_SENTENCE_T *records, int max)
{
    if (!records)
        return 0;
    int count = 0;
    for (const QString &fullLine : text.split(QLatin1Char('\n'))) {
        if (count >= max)
            break;
        // "GGA, 1, 30" becomes the fields GGA, 1 and 30: enabled, interval 30, fine interval 300.
        // Splitting yields at least one field even for an empty line, so the access to field 0
        // below is valid.
        const QStringList fields
            = withoutSpace(fullLine.left(MaxTableLine)).split(QLatin1Char(','));
        const QString name = fields.at(0).left(MaxField);
        // Skipped before a record is taken, so blank lines leave no gaps in the table.
        if (name.isEmpty())
            continue;
        EN_SENTENCE_T &record = records[count++];
        record = EN_SENTENCE_T {};
        setRecordName(record, name.left(MaxNameLength).toStdString());
        // A number other than 0 enables the sentence. A field the line lacks keeps the value of a
        // fresh record.
        if (fields.size() >= 2 && numbertext::leadingInteger(fields.at(1).left(MaxField)) != 0)
            record.flags |= EN_SENTENCE_T::Enabled;
        if (fields.size() >= 3)
            record.interval = numbertext::leadingInt(fields.at(2).left(MaxField));
        record.fineInterval = saturate(int64_t { record.interval } * 10);
    }
    return count;
}

void CUtility0183::SavePreference(int connection, const EN_SENTENCE_T *record)
{
    try {
        if (!record || !(record->flags & EN_SENTENCE_T::InRegistry))
            return;
        const std::string name = recordName(*record);
        // The key's own settings share the sentences' value names; a record never overwrites them.
        if (!IsSentenceValueName(name))
            return;
        const QString text = threeNumbers((record->flags & EN_SENTENCE_T::Enabled) ? 1 : 0,
            record->interval, record->fineInterval);
        m_registry.SetMasterKeyType(CRegistry::KeyTypeUser);
        // A failed write is only logged; the caller does not learn of it.
        if (!m_registry.WriteString(SubKey, name.substr(0, 199), text.toStdString(), connection))
            platform::debugOutputF(
                "CUtility0183::SavePreference: Error saving %s to registry as %s\n", name.c_str(),
                qPrintable(text));
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CUtility0183::SavePreference\n");
    }
}

void CUtility0183::SavePreferences(int connection, const T_WX0183_ENABLES *table)
{
    if (!table)
        return;
    // Goes by the names and not by the table's count, so the count need not be set before saving.
    for (const EN_SENTENCE_T &record : table->record)
        if (!recordName(record).empty())
            SavePreference(connection, &record);
}

int CUtility0183::FindSentence(const T_WX0183_ENABLES *table, const QString &name)
{
    if (!table || name.isEmpty())
        return -1;
    const std::string wanted = name.toStdString();
    // Clamped so that a wrong count in the table cannot lead the search past the end of the array.
    const int count = std::clamp<int>(table->count, 0, MaxRecords);
    for (int i = 0; i < count; ++i)
        if (equalsIgnoringCase(recordName(table->record[i]), wanted))
            return i;
    return -1;
}

bool CUtility0183::InputHelp(const QString &helpText, const QString &key, SENTENCE_HELP_T *help)
{
    try {
        if (helpText.isEmpty() || key.isEmpty() || !help)
            return false;
        *help = SENTENCE_HELP_T {};
        // Within a block the first line that is not blank holds the key, the next one the title,
        // and the lines after it are the text. Blocks of other keys pass through the same states
        // without being stored, so their titles and texts are never taken for keys.
        enum class Expect { Key, Title, Text };
        bool inBlock = false;
        bool matched = false;
        Expect expect = Expect::Key;
        QStringList lines = helpText.split(QLatin1Char('\n'));
        if (helpText.endsWith(QLatin1Char('\n')))
            lines.removeLast(); // a final line feed ends the last line, it starts none
        for (const QString &fullLine : lines) {
            QString line = fullLine.left(MaxHelpLine);
            if (line.startsWith(QLatin1String("+++++"))) {
                if (inBlock && matched)
                    return true;
                // Opening and closing markers look alike, so each one switches the state. A
                // missing marker would turn the following blocks inside out.
                inBlock = !inBlock;
                expect = Expect::Key;
                continue;
            }
            if (!inBlock)
                continue;
            const bool blank = line.trimmed().isEmpty();
            switch (expect) {
            case Expect::Key: {
                if (blank)
                    break;
                const QStringList fields = withoutSpace(line).split(QLatin1Char(','));
                const QString lineKey = fields.at(0).left(MaxField);
                if (lineKey.compare(key, Qt::CaseInsensitive) == 0) {
                    matched = true;
                    help->key = lineKey;
                    // "GGA,3" gives the number 3; a key line without a second field gives 255.
                    help->number = fields.size() >= 2
                        ? numbertext::leadingInt(fields.at(1).left(MaxField))
                        : 255;
                }
                expect = Expect::Title;
                break;
            }
            case Expect::Title:
                if (blank)
                    break;
                // Also removes the carriage return that a text with CR LF line ends leaves behind.
                while (!line.isEmpty() && line.back().isSpace())
                    line.chop(1);
                if (matched)
                    help->title = line;
                expect = Expect::Text;
                break;
            case Expect::Text:
                // Blank lines are not skipped in this state, so the paragraphs of a help text stay
                // apart.
                if (!matched)
                    break;
                // Each line ends in one line feed, whether or not it brought a trailing blank
                // or carriage return of its own.
                if (!line.isEmpty() && line.back().isSpace())
                    line.back() = QLatin1Char('\n');
                else
                    line.append(QLatin1Char('\n'));
                help->text.append(line);
                break;
            }
        }
        return false;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CUtility0183::InputHelp\n");
        return false;
    }
}
