#include "tools/registry/registryeditor.h"

#include "platform/registry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

using namespace platform;

namespace {

constexpr int Refused = 1;
constexpr int BadUsage = 2;

struct TypeName
{
    RegistryValueType type;
    const char *name;
};

constexpr TypeName TypeNames[] = {
    { RegistryValueType::None, "none" },
    { RegistryValueType::Text, "text" },
    { RegistryValueType::Binary, "binary" },
    { RegistryValueType::Number, "number" },
    { RegistryValueType::MultiText, "multi-text" },
};

std::string typeName(RegistryValueType type)
{
    for (const auto &t : TypeNames)
        if (t.type == type)
            return t.name;
    return "type-" + std::to_string(uint32_t(type));
}

std::string hex(const std::vector<uint8_t> &bytes)
{
    std::string text;
    char byte[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", bytes[i]);
        text += byte;
    }
    return text;
}

// The data as text, each of a multi-text's texts on a line of its own.
std::vector<std::string> dataLines(const RegistryValue &value)
{
    if (auto number = value.toNumber())
        return { std::to_string(*number) };
    if (auto text = value.toText())
        return { *text };
    if (auto texts = value.toMultiText())
        return *texts;
    return { hex(value.data) };
}

std::optional<uint32_t> parseNumber(const std::string &text)
{
    if (text.empty())
        return std::nullopt;
    const bool negative = text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0])))
        return std::nullopt;
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), &end, 0);
    if (*end || errno)
        return std::nullopt;
    if (negative) {
        if (value > 0x80000000ull)
            return std::nullopt;
        return uint32_t(-int64_t(value));
    }
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return uint32_t(value);
}

std::optional<std::vector<uint8_t>> parseHex(const std::string &text)
{
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == ':')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        digits += c;
    }
    if (digits.size() % 2)
        return std::nullopt;
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

class Command
{
public:
    Command(RegistryHive hive, std::ostream &out, std::ostream &err)
        : m_hive(hive)
        , m_out(out)
        , m_err(err)
    {
    }

    int list(const std::string &path)
    {
        RegistryKey key;
        if (!open(path, RegistryAccess::Read, key))
            return Refused;
        std::string name;
        RegistryStatus status = RegistryStatus::Ok;
        for (uint32_t i = 0; (status = key.enumSubKey(i, name)) == RegistryStatus::Ok; ++i)
            m_out << name << "\\\n";
        if (status != RegistryStatus::NoMoreItems)
            return fail("cannot list the subkeys of " + shown(path), status);
        RegistryValue value;
        for (uint32_t i = 0; (status = key.enumValue(i, name, &value)) == RegistryStatus::Ok;
             ++i) {
            const auto lines = dataLines(value);
            std::string data;
            for (size_t l = 0; l < lines.size(); ++l)
                data += (l ? " | " : "") + lines[l];
            m_out << (name.empty() ? "(default)" : name) << '\t' << typeName(value.type) << '\t'
                  << data << '\n';
        }
        if (status != RegistryStatus::NoMoreItems)
            return fail("cannot list the values of " + shown(path), status);
        return 0;
    }

    int get(const std::string &path, const std::string &name)
    {
        RegistryKey key;
        if (!open(path, RegistryAccess::Read, key))
            return Refused;
        RegistryValue value;
        const RegistryStatus status = key.queryValue(name, value);
        if (status != RegistryStatus::Ok)
            return fail("cannot read value \"" + name + "\" of " + path, status);
        for (const auto &line : dataLines(value))
            m_out << line << '\n';
        return 0;
    }

    int set(const std::string &path, const std::string &name, const std::string &type,
        const std::string &data)
    {
        RegistryValue value;
        if (type == "number") {
            const auto number = parseNumber(data);
            if (!number)
                return usageError("not a 32-bit number: " + data);
            value = RegistryValue::number(*number);
        } else if (type == "text") {
            value = RegistryValue::text(data);
        } else if (type == "binary") {
            const auto bytes = parseHex(data);
            if (!bytes)
                return usageError("not hex bytes: " + data);
            value = RegistryValue::binary(*bytes);
        } else {
            return usageError("unknown type " + type + " (number, text or binary)");
        }
        RegistryKey key;
        RegistryStatus status = RegistryKey::create(m_hive, path, key);
        if (status != RegistryStatus::Ok)
            return fail("cannot create or open " + path, status);
        status = key.setValue(name, value);
        if (status != RegistryStatus::Ok)
            return fail("cannot write value \"" + name + "\" of " + path, status);
        return 0;
    }

    int remove(const std::string &path, const std::optional<std::string> &name)
    {
        if (!name) {
            const RegistryStatus status = RegistryKey::remove(m_hive, path, true);
            return status == RegistryStatus::Ok ? 0 : fail("cannot delete " + path, status);
        }
        RegistryKey key;
        if (!open(path, RegistryAccess::Write, key))
            return Refused;
        const RegistryStatus status = key.deleteValue(*name);
        return status == RegistryStatus::Ok
            ? 0
            : fail("cannot delete value \"" + *name + "\" of " + path, status);
    }

    int usageError(const std::string &text)
    {
        m_err << "nimbrel-registry: " << text << '\n';
        return BadUsage;
    }

private:
    bool open(const std::string &path, RegistryAccess access, RegistryKey &key)
    {
        const RegistryStatus status = RegistryKey::open(m_hive, path, access, key);
        if (status == RegistryStatus::Ok)
            return true;
        fail("cannot open " + shown(path), status);
        return false;
    }
    static std::string shown(const std::string &path)
    {
        return path.empty() ? std::string("the hive's root") : path;
    }

    int fail(const std::string &what, RegistryStatus status)
    {
        m_err << "nimbrel-registry: " << what << ": " << registryStatusText(status) << '\n';
        return Refused;
    }

    RegistryHive m_hive;
    std::ostream &m_out;
    std::ostream &m_err;
};

} // namespace

std::string RegistryEditor::usage()
{
    return "usage: nimbrel-registry [--machine] list KEY\n"
           "       nimbrel-registry [--machine] get KEY VALUE\n"
           "       nimbrel-registry [--machine] set KEY VALUE number|text|binary DATA\n"
           "       nimbrel-registry [--machine] delete KEY [VALUE]\n"
           "KEY is a backslash-separated path in the current user's hive (the machine hive with\n"
           "--machine); \"\" as VALUE is the key's default value. Deleting a key deletes its "
           "subkeys.\n";
}

int RegistryEditor::run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    RegistryHive hive = RegistryHive::CurrentUser;
    std::vector<std::string> words;
    for (const auto &arg : args) {
        // Options come before the command; later words are taken as they stand.
        if (!words.empty() || arg.empty() || arg[0] != '-') {
            words.push_back(arg);
        } else if (arg == "--machine") {
            hive = RegistryHive::LocalMachine;
        } else if (arg == "--help" || arg == "-h") {
            out << usage();
            return 0;
        } else {
            err << "nimbrel-registry: unknown option " << arg << '\n' << usage();
            return BadUsage;
        }
    }
    Command command(hive, out, err);
    const std::string verb = words.empty() ? "" : words[0];
    const size_t count = words.size();
    const auto runCommand = [&]() -> std::optional<int> {
        if (verb == "list" && count == 2)
            return command.list(words[1]);
        if (verb == "get" && count == 3)
            return command.get(words[1], words[2]);
        if (verb == "set" && count == 5)
            return command.set(words[1], words[2], words[3], words[4]);
        if (verb == "delete" && (count == 2 || count == 3))
            return command.remove(words[1], count == 3 ? std::optional(words[2]) : std::nullopt);
        return std::nullopt;
    };
    // A damaged settings file is replaced on the way; the command then works on the new one,
    // but the user hears of it and the exit code says that not all went well.
    std::vector<RegistryDamageNotice> damage;
    std::mutex damageMutex;
    setRegistryDamageHandler([&](const RegistryDamageNotice &notice) {
        std::lock_guard lock(damageMutex);
        damage.push_back(notice);
    });
    const std::optional<int> result = runCommand();
    setRegistryDamageHandler({});
    if (!result) {
        err << (verb.empty() ? "nimbrel-registry: no command given\n"
                             : "nimbrel-registry: wrong command or arguments: " + verb + "\n")
            << usage();
        return BadUsage;
    }
    for (const RegistryDamageNotice &notice : damage)
        err << "nimbrel-registry: " << registryDamageText(notice) << '\n';
    return damage.empty() ? *result : std::max(*result, Refused);
}
