#pragma once

#include "stationif/registry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The product's settings layout over CRegistry:
//
//   program key       SOFTWARE\TOLVEK\<product>                 (product "Nimbrel" by default)
//   connections key   <program key>\Connections
//   connection n      <program key>\Connections\Connect<n>      (n = 1, 2, ...)
//
// Operations that take a connection number n work under connection key n when n is 1 or more
// and under the program key otherwise (-1 by convention). A sub key is empty (the value sits in
// that key) or a relative path ("NMEA 2000\Device"). A full path longer than
// CRegistry::MaxKeyPathLength is refused.
//
// Failures come back as false or 0; an exception inside an operation is reported to the
// diagnostic output and counts as a failure. One object per thread.
class CWxRegistry
{
public:
    static constexpr std::string_view DefaultProductKeyName = "Nimbrel";
    static constexpr size_t MaxProductKeyNameLength = 259;

    CWxRegistry() = default;
    virtual ~CWxRegistry() = default;

    // An empty name puts the program key on the maker key itself. A name longer than
    // MaxProductKeyNameLength is refused (false) and the previous name stays.
    bool SetProductKeyName(std::string_view name);
    const std::string &ProductKeyName() const { return m_productKeyName; }
    void EnableDebugStrings(bool on);
    // Keeps 3 or 4, anything else becomes 0 (see CRegistry).
    void SetMasterKeyType(int type);
    int MasterKeyType() const { return m_masterKeyType; }

    std::string SoftwareKeyName() const;
    std::string ConnectionsKeyName() const;
    // Ends in "Connect" without a number for n of 0 or less.
    std::string ConnectedKeyName(int n) const;

    // True when no program key is left in the machine hive.
    bool ConvertedToUser();
    bool KeyExists(std::string_view subKey, int n);
    int KeyExists(std::string_view subKey, uint32_t *longestValueName, int n);
    // Opens a full path, creating it in the user hive when writing (types 0 and 3).
    bool OpenMasterKey(std::string_view fullPath, platform::RegistryKey &key, bool readOnly);
    bool OpenMasterKey(std::string_view subKey, int n, platform::RegistryKey &key, bool readOnly);

    bool ReadNumber(std::string_view subKey, std::string_view name, int32_t &value, int n);
    bool ReadNumber(std::string_view subKey, std::string_view name, uint32_t &value, int n);
    bool ReadNumber(std::string_view subKey, std::string_view name, uint16_t &value, int n);
    bool ReadNumberLow16(std::string_view subKey, std::string_view name, int32_t &value, int n);
    bool ReadString(std::string_view subKey, std::string_view name, std::string &value,
        size_t maxLength, int n);
    std::vector<CRegistry::StringValue> ReadStrings(
        std::string_view subKey, size_t maxLength, int maxCount, int n);

    bool WriteNumber(std::string_view subKey, std::string_view name, int32_t value, int n);
    bool WriteNumber(std::string_view subKey, std::string_view name, uint32_t value, int n);
    bool WriteNumber(std::string_view subKey, std::string_view name, uint16_t value, int n);
    bool WriteString(std::string_view subKey, std::string_view name, std::string_view text, int n);

    bool DeleteValue(std::string_view subKey, std::string_view name, int n);
    // Deletes the key and everything below it; without a sub key the connection key or the
    // program key itself.
    bool DeleteSubKey(std::string_view subKey, int n);
    // Deletes any key path with everything below it.
    bool DeleteKey(std::string_view fullPath);
    // Deletes the maker key, only once no product key is left below it.
    bool DeleteCompanyKey();

private:
    std::string fullPath(std::string_view subKey, int n) const;
    template <class T>
    bool readNumber(std::string_view subKey, std::string_view name, T &value, int n);
    template <class T>
    bool writeNumber(std::string_view subKey, std::string_view name, T value, int n);

    int m_masterKeyType = CRegistry::KeyTypeDefault;
    std::string m_productKeyName { DefaultProductKeyName };
    bool m_debug = true;
    CRegistry m_registry;
};
