#pragma once

#include "platform/registry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The settings access of the station interface and of the program: numbers and texts under one
// of the two hives, chosen by the master key type:
//
//   type | writes go to                     | reads look in        | deletes work in
//   0    | user hive (keys created on ask)  | user, then machine   | values: user hive; keys:
//        |                                  |                      | machine hive, else user hive
//   3    | user hive (keys created on ask)  | user, then machine   | user hive
//   4    | machine hive (never created)     | machine              | machine hive
//
// Every operation opens and closes its key itself. Paths are relative to the hive, never empty
// (the hive's root is not a settings key) and at most MaxKeyPathLength characters; a longer one
// is refused, never shortened. Trace reports go to the diagnostic output; errors, creations and
// writes only while debug strings are on.
//
// Keeps no shared state: one object per thread, or a lock around it.
class CRegistry
{
public:
    static constexpr int KeyTypeDefault = 0;
    static constexpr int KeyTypeUser = 3;
    static constexpr int KeyTypeMachine = 4;
    static constexpr size_t MaxKeyPathLength = 1299;
    static constexpr std::string_view MakerKeyName = "SOFTWARE\\TOLVEK";

    struct StringValue
    {
        std::string name;
        std::string value;
        bool operator==(const StringValue &) const = default;
    };

    CRegistry() = default;
    virtual ~CRegistry() = default;

    // Keeps 3 or 4; anything else becomes 0.
    void SetMasterKeyType(int type);
    int MasterKeyType() const { return m_masterKeyType; }
    void EnableDebugStrings(bool on) { m_debug = on; }
    bool DebugStrings() const { return m_debug; }

    // The maker key and the product below it ("SOFTWARE\TOLVEK\<product>"); the maker key alone
    // for an empty product; empty when the result would be longer than MaxKeyPathLength.
    static std::string SoftwareKeyName(std::string_view product);
    // "first\second", or the one that is not empty; empty when both are, or when the result
    // would be longer than MaxKeyPathLength.
    static std::string KeyName(std::string_view first, std::string_view second);

    // Opens the key by the master key type; with `create`, a missing key is created in the user
    // hive (types 0 and 3).
    bool OpenMasterKey(
        std::string_view path, platform::RegistryKey &key, bool readOnly, bool create) const;
    bool KeyExists(std::string_view path) const;
    // The number of values in the key (0 when it cannot be opened); `longestValueName`, when
    // given, receives the length of the longest value name.
    int KeyExists(std::string_view path, uint32_t *longestValueName) const;

    // Numbers are the value's first four bytes (shorter data leaves the upper bytes zero) whatever
    // its type; longer data is refused. The output is written only on success.
    bool ReadNumber(std::string_view path, std::string_view name, int32_t &value) const;
    bool ReadNumber(std::string_view path, std::string_view name, uint32_t &value) const;
    bool ReadNumber(std::string_view path, std::string_view name, uint16_t &value) const;
    // The low 16 bits, zero-extended.
    bool ReadNumberLow16(std::string_view path, std::string_view name, int32_t &value) const;

    // A text value, cut to `maxLength` characters; values of other types give false.
    bool ReadString(
        std::string_view path, std::string_view name, std::string &value, size_t maxLength) const;
    // The key's text values in order, names and texts cut to `maxLength`, at most `maxCount`;
    // stops at the first value without a name; values of other types are skipped.
    std::vector<StringValue> ReadStrings(
        std::string_view path, size_t maxLength, int maxCount) const;

    // Every form stores a 4-byte number.
    bool WriteNumber(std::string_view path, std::string_view name, int32_t value);
    bool WriteNumber(std::string_view path, std::string_view name, uint32_t value);
    bool WriteNumber(std::string_view path, std::string_view name, uint16_t value);
    // An empty name is refused: the key's unnamed value is never written.
    bool WriteString(std::string_view path, std::string_view name, std::string_view text);

    bool DeleteValue(std::string_view path, std::string_view name);
    // Deletes the key in the hive of the master key type (type 0: in the machine hive when the
    // key is there and can go, else in the user hive). A missing key counts as deleted when
    // `recurse` is set.
    bool DeleteSubKey(std::string_view path, bool recurse);
    bool DeleteNode(platform::RegistryHive hive, std::string_view path, bool recurse);

private:
    bool readNumber(
        std::string_view path, std::string_view name, uint32_t &value, const char *function) const;
    bool writeNumber(std::string_view path, std::string_view name, uint32_t value);
    bool openForReading(std::string_view path, platform::RegistryKey &key) const;

    int m_masterKeyType = KeyTypeDefault;
    bool m_debug = true;
};
