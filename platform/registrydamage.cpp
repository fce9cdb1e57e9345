// A damaged hive file: moved aside for inspection, every key and value that can still be read
// copied into a new file at the old place, and the user told through the process's handler.
#include "platform/registry.h"

#include "platform/debugoutput.h"
#include "platform/registry_p.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr int64_t RootId = 1;
constexpr size_t MaxKeyNameLength = 255;

struct SalvagedKey
{
    int64_t parent = 0;
    std::string name;
};

struct SalvagedValue
{
    int64_t key = 0;
    std::string name;
    int64_t type = 0;
    std::vector<uint8_t> data;
};

// What a damaged file still gives, by row id (the ids are kept, so keys opened before the damage
// was met still name the same keys in the new file).
struct Salvage
{
    std::map<int64_t, SalvagedKey> keys;
    std::map<int64_t, SalvagedValue> values;
    size_t rows() const { return keys.size() + values.size(); }
};

NoticeHandler<RegistryDamageNotice> &damageHandler()
{
    static NoticeHandler<RegistryDamageNotice> handler;
    return handler;
}

void tell(const RegistryDamageNotice &notice)
{
    debugOutputF("Registry: %s\n", registryDamageText(notice).c_str());
    damageHandler().tell(notice);
}

// Steps through the rows of one query until the end or the first error; a damaged page ends a
// scan, so each table is read from both ends (and the keys also from their index).
template <class Row> void scan(sqlite3 *db, const char *sql, Row row)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            row(stmt);
    }
    sqlite3_finalize(stmt);
}

std::string textColumn(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, size_t(sqlite3_column_bytes(stmt, column))) : std::string();
}

void readRows(sqlite3 *db, Salvage &out)
{
    const auto key = [&](sqlite3_stmt *s) {
        if (sqlite3_column_type(s, 0) != SQLITE_INTEGER || sqlite3_column_type(s, 2) != SQLITE_TEXT)
            return;
        const int64_t id = sqlite3_column_int64(s, 0);
        std::string name = textColumn(s, 2);
        if (id == RootId || name.empty() || name.size() > MaxKeyNameLength
            || name.find('\\') != std::string::npos)
            return;
        out.keys.try_emplace(id, SalvagedKey { sqlite3_column_int64(s, 1), std::move(name) });
    };
    for (const char *sql : {
             "SELECT id, parent, name FROM keys NOT INDEXED ORDER BY id",
             "SELECT id, parent, name FROM keys NOT INDEXED ORDER BY id DESC",
             "SELECT id, parent, name FROM keys INDEXED BY sqlite_autoindex_keys_1 "
             "ORDER BY parent, name",
             "SELECT id, parent, name FROM keys INDEXED BY sqlite_autoindex_keys_1 "
             "ORDER BY parent DESC, name DESC",
         })
        scan(db, sql, key);
    const auto value = [&](sqlite3_stmt *s) {
        if (sqlite3_column_type(s, 0) != SQLITE_INTEGER
            || sqlite3_column_type(s, 1) != SQLITE_INTEGER
            || sqlite3_column_type(s, 3) != SQLITE_INTEGER)
            return;
        const auto *blob = static_cast<const uint8_t *>(sqlite3_column_blob(s, 4));
        const int size = sqlite3_column_bytes(s, 4);
        out.values.try_emplace(sqlite3_column_int64(s, 0),
            SalvagedValue { sqlite3_column_int64(s, 1), textColumn(s, 2),
                sqlite3_column_int64(s, 3),
                blob ? std::vector<uint8_t>(blob, blob + size) : std::vector<uint8_t>() });
    };
    for (const char *sql : {
             "SELECT id, key, name, type, data FROM vals NOT INDEXED ORDER BY id",
             "SELECT id, key, name, type, data FROM vals NOT INDEXED ORDER BY id DESC",
         })
        scan(db, sql, value);
}

void putBigEndian(uint8_t *at, uint32_t v)
{
    at[0] = uint8_t(v >> 24);
    at[1] = uint8_t(v >> 16);
    at[2] = uint8_t(v >> 8);
    at[3] = uint8_t(v);
}

// Writes a plausible file header for the page size over the copy's first 100 bytes: the rest of
// the first page (the table of tables) is what matters for reading.
bool writeHeader(const std::string &file, uint32_t pageSize, bool wal)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    if (error || size < pageSize)
        return false;
    uint8_t h[100] = {};
    std::memcpy(h, "SQLite format 3", 16);
    h[16] = uint8_t(pageSize == 65536 ? 0 : pageSize >> 8);
    h[17] = uint8_t(pageSize == 65536 ? 1 : pageSize & 0xFF);
    h[18] = h[19] = wal ? 2 : 1;
    h[21] = 64;
    h[22] = 32;
    h[23] = 32;
    putBigEndian(h + 24, 1); // change counter, equal to the version-valid-for number below
    putBigEndian(h + 28, uint32_t(size / pageSize));
    putBigEndian(h + 40, 1); // schema cookie
    putBigEndian(h + 44, 4); // schema format
    putBigEndian(h + 56, 1); // UTF-8
    putBigEndian(h + 92, 1);
    putBigEndian(h + 96, SQLITE_VERSION_NUMBER);
    FILE *out = std::fopen(file.c_str(), "r+b");
    if (!out)
        return false;
    const bool written = std::fwrite(h, 1, sizeof h, out) == sizeof h;
    return std::fclose(out) == 0 && written;
}

// The page size the damaged header still names, when it is a valid one.
uint32_t namedPageSize(const std::string &file)
{
    uint8_t h[18] = {};
    FILE *in = std::fopen(file.c_str(), "rb");
    if (!in)
        return 0;
    const bool read = std::fread(h, 1, sizeof h, in) == sizeof h;
    std::fclose(in);
    if (!read)
        return 0;
    const uint32_t size = uint32_t(h[16]) << 8 | h[17];
    if (size == 1)
        return 65536;
    return size >= 512 && size <= 32768 && (size & (size - 1)) == 0 ? size : 0;
}

Salvage readCopy(const std::string &copy)
{
    Salvage salvage;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        == SQLITE_OK) {
        sqlite3_exec(db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
        readRows(db, salvage);
    }
    sqlite3_close_v2(db);
    return salvage;
}

// Reads a scratch copy of the damaged file (and of its write-ahead log), so that the file kept
// for inspection stays exactly as it was found. A header that hides the rest is replaced by one
// for each possible page size in turn; the richest reading wins.
Salvage salvageFrom(const std::string &damaged)
{
    const std::string copy = damaged + ".salvage";
    const auto copyFiles = [&] {
        std::error_code error;
        fs::copy_file(damaged, copy, fs::copy_options::overwrite_existing, error);
        if (error)
            return false;
        fs::remove(copy + "-shm", error);
        fs::remove(copy + "-wal", error);
        if (fs::exists(damaged + "-wal"))
            fs::copy_file(
                damaged + "-wal", copy + "-wal", fs::copy_options::overwrite_existing, error);
        return true;
    };
    const auto removeCopy = [&] {
        std::error_code ignored;
        for (const char *suffix : { "", "-wal", "-shm" })
            fs::remove(copy + suffix, ignored);
    };
    Salvage best;
    if (!copyFiles())
        return best;
    best = readCopy(copy);
    if (best.keys.empty()) {
        const bool wal = fs::exists(damaged + "-wal");
        std::vector<uint32_t> sizes;
        if (const uint32_t named = namedPageSize(damaged))
            sizes.push_back(named);
        for (uint32_t size : { 4096u, 1024u, 2048u, 8192u, 16384u, 32768u, 65536u, 512u })
            if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
                sizes.push_back(size);
        for (uint32_t size : sizes) {
            if (!copyFiles() || !writeHeader(copy, size, wal))
                continue;
            Salvage tried = readCopy(copy);
            if (tried.rows() > best.rows())
                best = std::move(tried);
        }
    }
    removeCopy();
    return best;
}

// Writes what was saved into the new file: keys from the root down (a key whose parent was lost
// has no path any more), then the values of the keys that made it.
void restore(sqlite3 *db, const Salvage &salvage, RegistryDamageNotice &notice)
{
    std::map<int64_t, std::vector<int64_t>> children;
    for (const auto &[id, key] : salvage.keys)
        children[key.parent].push_back(id);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    std::set<int64_t> kept { RootId };
    std::vector<int64_t> pending { RootId };
    sqlite3_stmt *insertKey = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO keys(id, parent, name) VALUES(?1, ?2, ?3)", -1,
        &insertKey, nullptr);
    while (!pending.empty()) {
        const int64_t parent = pending.back();
        pending.pop_back();
        const auto found = children.find(parent);
        if (found == children.end())
            continue;
        for (int64_t id : found->second) {
            if (kept.count(id))
                continue; // a loop in a damaged table
            const SalvagedKey &key = salvage.keys.at(id);
            sqlite3_reset(insertKey);
            sqlite3_bind_int64(insertKey, 1, id);
            sqlite3_bind_int64(insertKey, 2, parent);
            sqlite3_bind_text(insertKey, 3, key.name.data(), int(key.name.size()), SQLITE_STATIC);
            if (sqlite3_step(insertKey) != SQLITE_DONE || sqlite3_changes(db) == 0)
                continue;
            kept.insert(id);
            pending.push_back(id);
            ++notice.keysSaved;
        }
    }
    sqlite3_finalize(insertKey);
    sqlite3_stmt *insertValue = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT OR IGNORE INTO vals(id, key, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)", -1,
        &insertValue, nullptr);
    static const uint8_t none = 0;
    for (const auto &[id, value] : salvage.values) {
        if (!kept.count(value.key))
            continue;
        sqlite3_reset(insertValue);
        sqlite3_bind_int64(insertValue, 1, id);
        sqlite3_bind_int64(insertValue, 2, value.key);
        sqlite3_bind_text(insertValue, 3, value.name.data(), int(value.name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insertValue, 4, value.type);
        sqlite3_bind_blob(insertValue, 5, value.data.empty() ? &none : value.data.data(),
            int(value.data.size()), SQLITE_STATIC);
        if (sqlite3_step(insertValue) == SQLITE_DONE && sqlite3_changes(db) > 0)
            ++notice.valuesSaved;
    }
    sqlite3_finalize(insertValue);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        notice.keysSaved = notice.valuesSaved = 0;
    }
}

} // namespace

MoveAside moveAside(const std::string &path, std::string &target)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    target = path + ".damaged-" + stamp;
    for (int n = 2; fs::exists(target); ++n)
        target = path + ".damaged-" + stamp + "-" + std::to_string(n);
    if (::rename(path.c_str(), target.c_str()) != 0) {
        if (errno == ENOENT)
            return MoveAside::Gone;
        debugOutputF("Registry: hive %s is not a valid database and cannot be moved aside (%s); "
                     "leaving it untouched\n",
            path.c_str(), std::strerror(errno));
        return MoveAside::Failed;
    }
    for (const char *suffix : { "-wal", "-shm" }) {
        const std::string side = path + suffix;
        if (fs::exists(side))
            ::rename(side.c_str(), (target + suffix).c_str());
    }
    debugOutputF("Registry: hive %s is not a valid database; moved it aside to %s and started a "
                 "new one\n",
        path.c_str(), target.c_str());
    return MoveAside::Moved;
}

bool replaceDamagedHive(RegistryHive hive, const std::string &path)
{
    RegistryDamageNotice notice;
    notice.hive = hive;
    notice.path = path;
    switch (moveAside(path, notice.movedTo)) {
    case MoveAside::Gone:
        return true; // another process moved it first and starts the new one
    case MoveAside::Failed: {
        // Told once per file: every later use of the hive meets the same damage.
        static std::mutex mutex;
        static std::set<std::string> told;
        std::lock_guard lock(mutex);
        if (told.insert(path).second) {
            notice.movedTo.clear();
            tell(notice);
        }
        return false;
    }
    case MoveAside::Moved:
        break;
    }
    const Salvage salvage = salvageFrom(notice.movedTo);
    sqlite3 *db = nullptr;
    if (openHiveFile(path, &db) == SQLITE_OK)
        restore(db, salvage, notice);
    sqlite3_close_v2(db);
    tell(notice);
    return true;
}

void setRegistryDamageHandler(RegistryDamageHandler handler)
{
    damageHandler().set(std::move(handler));
}

std::string registryDamageText(const RegistryDamageNotice &notice)
{
    const std::string which = notice.hive == RegistryHive::CurrentUser
        ? "The settings file "
        : "The machine-wide settings file ";
    if (notice.movedTo.empty())
        return which + notice.path
            + " is damaged and could not be moved aside: settings cannot be read or saved.";
    return which + notice.path + " was damaged. It was moved aside to " + notice.movedTo
        + " and a new one was started with the " + std::to_string(notice.keysSaved) + " keys and "
        + std::to_string(notice.valuesSaved)
        + " values that could still be read; other settings are back at their defaults.";
}

} // namespace platform
