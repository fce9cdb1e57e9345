#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The settings store: two hives (the current user's and the local machine's), each a tree of keys
// holding typed values. Every hive is a SQLite file under the XDG config directory
// ($XDG_CONFIG_HOME/nimbrel, else ~/.config/nimbrel); NIMBREL_USER_HIVE and NIMBREL_MACHINE_HIVE
// name other files. The variables are read whenever a key is opened from a hive, so a test can
// switch hives between keys.
//
// Paths are key names separated by backslashes, relative to the hive ("SOFTWARE\Maker\Product");
// an empty path is the hive's root. Key and value names compare without regard to ASCII letter
// case and keep the spelling they were created with. Subkeys and values enumerate by index in
// creation order; overwriting a value keeps its place.
//
// Every change is one transaction: other processes see it whole or not at all, a process killed
// in the middle leaves the hive as it was, and writers of several processes wait for one another
// (up to a time-out) instead of losing writes. Reads always see what other processes committed.
// Other code of the process may open and close the hive files meanwhile (a file dialog reading
// their folder, a copy): SQLite's locks are held by descriptions of the files that only SQLite
// closes (sqlitelocks.cpp), so the files stay shared with other processes.
// A hive file that is not a hive (damaged, or another program's database) is renamed to
// "<file>.damaged-<UTC time>", with a debugger-output line, and a new hive is started with every
// key and value that could still be read from it. Damage is looked for when a file is opened (a
// quick check of its pages) and in the result of every operation; the operation that met it runs
// again on the new file. The process's damage handler hears of each such file once.
//
// The machine hive also shows read-only keys built from the Linux device tree (see comports.h):
// "SYSTEM\CurrentControlSet\Enum\FTDIBUS", "HARDWARE\DEVICEMAP\SERIALCOMM" and the serial ports'
// class key "SYSTEM\CurrentControlSet\Control\Class\{4d36e978-e325-11ce-bfc1-08002be10318}".
// Creating, writing or deleting there gives AccessDenied. These keys do not appear when their
// parent key is enumerated.
//
// Thread-safe: any thread may use any key; one RegistryKey object is not meant to be shared
// between threads without a lock.
namespace platform {

enum class RegistryHive { CurrentUser, LocalMachine };

enum class RegistryStatus {
    Ok,
    NotFound, // key or value missing, or the key was deleted meanwhile
    NoMoreItems, // enumeration index past the end
    AccessDenied, // read-only key, or a write through a key opened for reading
    InvalidArgument, // malformed path or name, unopened key
    HasSubKeys, // non-recursive delete of a key that has subkeys
    StoreError, // the hive file could not be read or written (busy beyond the time-out, disk)
};

// Short English description, for diagnostic lines.
const char *registryStatusText(RegistryStatus status);

// A damaged hive file and what became of it.
struct RegistryDamageNotice
{
    RegistryHive hive = RegistryHive::CurrentUser;
    std::string path;
    std::string movedTo; // empty: it could not be moved aside, the hive stays unusable
    uint32_t keysSaved = 0; // copied into the new file, the root not counted
    uint32_t valuesSaved = 0;
};
using RegistryDamageHandler = std::function<void(const RegistryDamageNotice &)>;
// Installs the process's one handler (empty: none). It runs on the thread that met the damage
// while the hive is locked: it must not use the registry and should only hand the notice on.
void setRegistryDamageHandler(RegistryDamageHandler handler);
// The notice in a sentence or two for the user.
std::string registryDamageText(const RegistryDamageNotice &notice);

// A change that could not be written to a hive file (a read-only or full disk, a file made
// immutable): the change is lost, and the user is to hear of it.
struct RegistryWriteFailure
{
    RegistryHive hive = RegistryHive::CurrentUser;
    std::string path;
    std::string reason; // SQLite's words for it
};
using RegistryWriteFailureHandler = std::function<void(const RegistryWriteFailure &)>;
// As the damage handler: one per process, run on the writing thread while the hive is locked,
// once for every change that fails.
void setRegistryWriteFailureHandler(RegistryWriteFailureHandler handler);
std::string registryWriteFailureText(const RegistryWriteFailure &failure);

// Type codes are stored in the hive; keep the numbers.
enum class RegistryValueType : uint32_t {
    None = 0,
    Text = 1, // bytes of the text and a terminating NUL
    Binary = 3,
    Number = 4, // 32-bit little-endian
    MultiText = 7, // NUL-terminated texts followed by one more NUL
};

// A value as stored: its type and its raw bytes. The helpers build and read the usual layouts;
// readers that want the raw bytes (a number read from a binary value, say) use `data` directly.
struct RegistryValue
{
    RegistryValueType type = RegistryValueType::None;
    std::vector<uint8_t> data;

    static RegistryValue number(uint32_t value);
    static RegistryValue text(std::string_view value);
    static RegistryValue multiText(const std::vector<std::string> &values);
    static RegistryValue binary(std::vector<uint8_t> bytes);

    // The number when the type is Number and the data are 4 bytes.
    std::optional<uint32_t> toNumber() const;
    // The text up to its first NUL when the type is Text.
    std::optional<std::string> toText() const;
    // The texts when the type is MultiText (empty texts end the list).
    std::optional<std::vector<std::string>> toMultiText() const;

    bool operator==(const RegistryValue &) const = default;
};

enum class RegistryAccess { Read, Write }; // Write includes reading

struct RegistryKeyInfo
{
    uint32_t subKeyCount = 0;
    uint32_t valueCount = 0;
    uint32_t longestSubKeyName = 0; // bytes
    uint32_t longestValueName = 0; // bytes
    uint32_t longestValueData = 0; // bytes
};

struct HiveDatabase; // private
struct VirtualKeyNode; // private

// An open key. Move-only; closing (or destroying) it releases nothing but memory, because every
// operation is a short transaction of its own.
class RegistryKey
{
public:
    RegistryKey() = default;
    RegistryKey(RegistryKey &&) noexcept = default;
    RegistryKey &operator=(RegistryKey &&) noexcept = default;
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;
    ~RegistryKey();

    // Opens an existing key. On failure `key` is left closed.
    static RegistryStatus open(
        RegistryHive hive, std::string_view path, RegistryAccess access, RegistryKey &key);
    // Opens a key for writing, creating it and any missing parents; *created tells which.
    static RegistryStatus create(
        RegistryHive hive, std::string_view path, RegistryKey &key, bool *created = nullptr);
    // Deletes a key; without `recursive` only a key without subkeys. Its values go with it.
    static RegistryStatus remove(RegistryHive hive, std::string_view path, bool recursive);

    // The same, relative to this key.
    RegistryStatus openSubKey(std::string_view path, RegistryAccess access, RegistryKey &key) const;
    RegistryStatus createSubKey(
        std::string_view path, RegistryKey &key, bool *created = nullptr) const;

    bool isOpen() const { return m_db != nullptr || m_virtual != nullptr; }
    void close();
    RegistryHive hive() const { return m_hive; }
    // The path the key was opened by, in the spelling the caller used.
    const std::string &path() const { return m_path; }
    bool isReadOnly() const { return !m_writable; }

    RegistryStatus queryValue(std::string_view name, RegistryValue &value) const;
    RegistryStatus setValue(std::string_view name, const RegistryValue &value);
    RegistryStatus deleteValue(std::string_view name);

    // Index-based enumeration in creation order; NoMoreItems past the end.
    RegistryStatus enumSubKey(uint32_t index, std::string &name) const;
    RegistryStatus enumValue(
        uint32_t index, std::string &name, RegistryValue *value = nullptr) const;
    RegistryStatus queryInfo(RegistryKeyInfo &info) const;

private:
    static RegistryStatus openPath(RegistryHive hive, const std::vector<std::string> &parts,
        std::string_view spelledPath, RegistryAccess access, bool create, RegistryKey &key,
        bool *created);
    RegistryStatus openRelative(std::string_view path, RegistryAccess access, bool create,
        RegistryKey &key, bool *created) const;

    RegistryHive m_hive = RegistryHive::CurrentUser;
    std::string m_path;
    std::vector<std::string> m_parts;
    bool m_writable = false;
    std::shared_ptr<HiveDatabase> m_db;
    int64_t m_id = 0;
    std::shared_ptr<const VirtualKeyNode> m_virtualRoot;
    const VirtualKeyNode *m_virtual = nullptr;
};

// The file that holds a hive (after the environment overrides).
std::string registryHivePath(RegistryHive hive);

// Groups several changes of one hive into one transaction: other processes see all or none of
// them and cannot change the hive in between. Keys opened before or inside work as usual; the
// changes are committed by commit() and rolled back if the object dies without it. Holds the
// hive's lock for this process, so keep it short and on one thread. A transaction begun inside
// another one of the same thread becomes part of it: its commit keeps its changes for the outer
// commit, its roll-back undoes only its own.
class RegistryTransaction
{
public:
    explicit RegistryTransaction(RegistryHive hive);
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction &) = delete;
    RegistryTransaction &operator=(const RegistryTransaction &) = delete;

    bool isActive() const { return m_active; }
    RegistryStatus commit();

private:
    std::shared_ptr<HiveDatabase> m_db;
    bool m_active = false;
    bool m_nested = false;
};

} // namespace platform
