/*
 * Stores a tree of named keys with typed values in one SQLite file per hive, and serves it through
 * key handles that hold a row id or a node of a virtual tree. A call splits its backslash path,
 * looks for a virtual mount, and otherwise runs a lambda as a read or write transaction on the
 * process's shared connection. That wrapper takes the hive's mutex, moves the connection to the
 * file now at the path, and runs the lambda again if a damaged file was replaced. Failing SQL goes
 * through storeError, which marks damage. RegistryTransaction keeps the same mutex for its whole
 * life, so operations of its thread join it.
 */
#include "platform/registry.h"

#include "platform/debugoutput.h"
#include "platform/registry_p.h"
#include "platform/sqlitelocks_p.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// Counted in bytes, not letters, and for one part of a path rather than the whole: 200 letters of
// two bytes each make 400 and are refused by splitPath.
constexpr size_t MaxKeyNameLength = 255;
constexpr size_t MaxValueNameLength = 16383;
// Used twice: as SQLite's own wait for a lock and as the time openHiveFile goes on starting over.
// An attempt begun just before that deadline can still wait by itself, so an open may take longer
// than this.
constexpr int BusyTimeoutMs = 10000;
// Pauses between attempts to open a hive that another connection holds: short at first, as the
// other is usually done within milliseconds.
constexpr int FirstOpenRetryMs = 1;
// The pause doubles up to this limit: 1, 2, 4, 8, 16, then 20 ms for each further attempt.
constexpr int LongestOpenRetryMs = 20;

// Run at each open, so each statement must do nothing on a hive that already has it. NOCASE with
// the UNIQUE rules makes "Foo" and "foo" one key under a parent. Deleting a key takes its subkeys
// and values along through the cascades, which work only while foreign_keys is on for the
// connection.
constexpr const char *Schema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY,
    parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL COLLATE NOCASE,
    UNIQUE(parent, name));
CREATE TABLE IF NOT EXISTS vals(
    id INTEGER PRIMARY KEY,
    key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL COLLATE NOCASE,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, name));
INSERT OR IGNORE INTO keys(id, parent, name) VALUES(1, NULL, '');
)sql";
// Must equal the id that the schema inserts. Paths are searched from here, and an empty path means
// this key itself.
constexpr int64_t RootId = 1;

// Owns one prepared statement and remembers the first failure: after a failed prepare or bind the
// later binds do nothing and step() returns that code. Callers can therefore chain the binds and
// test only step(). Made inside a transaction's body, a statement is finalized before that
// transaction is committed or rolled back.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        // If preparing fails, m_stmt stays null, which sqlite3_finalize accepts in the destructor.
        m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    // A copy would finalize the same statement a second time.
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, int64_t value)
    {
        if (m_rc == SQLITE_OK)
            m_rc = sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the text may be gone before step() runs.
    Statement &bind(int index, std::string_view text)
    {
        if (m_rc == SQLITE_OK)
            m_rc
                = sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bindBlob(int index, const std::vector<uint8_t> &data)
    {
        // An empty vector may have no storage; SQLite then stores NULL, which the schema refuses.
        static const uint8_t none = 0;
        // A non-null pointer with size 0 gives a blob of length zero, which NOT NULL accepts.
        if (m_rc == SQLITE_OK)
            m_rc = sqlite3_bind_blob(m_stmt, index, data.empty() ? &none : data.data(),
                int(data.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step()
    {
        // A row or the end does not block the next step, but an error stays and is returned again
        // without calling SQLite.
        if (m_rc != SQLITE_OK && m_rc != SQLITE_ROW && m_rc != SQLITE_DONE)
            return m_rc;
        m_rc = sqlite3_step(m_stmt);
        return m_rc;
    }
    int64_t int64At(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string textAt(int column) const
    {
        // The text is fetched before its byte count, because fetching may convert the column and
        // change its size. A NULL column gives an empty string.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return text ? std::string(text, size_t(sqlite3_column_bytes(m_stmt, column)))
                    : std::string();
    }
    std::vector<uint8_t> blobAt(int column) const
    {
        // SQLite returns a null pointer for a blob of length zero, so an empty value comes back as
        // an empty vector. The bytes are copied because the pointer is good only until the next
        // step or the finalizing.
        const auto *blob = static_cast<const uint8_t *>(sqlite3_column_blob(m_stmt, column));
        const int size = sqlite3_column_bytes(m_stmt, column);
        return blob ? std::vector<uint8_t>(blob, blob + size) : std::vector<uint8_t>();
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// Tells storeError whether a failure loses a change: a failed read is logged, a failed write can
// also be told to the user.
enum class Operation { Reading, Writing };

NoticeHandler<RegistryWriteFailure> &writeFailureHandler()
{
    static NoticeHandler<RegistryWriteFailure> handler;
    return handler;
}

// A damaged file is replaced and the operation tried again on the new one; any other failure of
// a change loses it, which the user is told of.
RegistryStatus storeError(HiveDatabase &hive, const char *what, Operation operation)
{
    // SQLite keeps only the latest error of a connection, so storeError has to be called right
    // after the failing call, before a rollback or other SQL replaces the code and the message.
    if (hive.db && isDamage(sqlite3_extended_errcode(hive.db)))
        hive.damaged = true;
    const char *reason = hive.db ? sqlite3_errmsg(hive.db) : "no database";
    debugOutputF("Registry: %s failed: %s\n", what, reason);
    // A write that met damage is not announced here, since withCurrentFile may still carry it out
    // on a new file.
    if (operation == Operation::Writing && !hive.damaged)
        writeFailureHandler().tell({ hive.hive, hive.path, reason });
    return RegistryStatus::StoreError;
}

// Device and inode together identify the file that is open. A file put in its place at the same
// path has another pair, which is how renewConnection notices the change.
void noteFile(HiveDatabase &hive)
{
    struct stat st
    {
    };
    if (::stat(hive.path.c_str(), &st) == 0) {
        hive.device = st.st_dev;
        hive.inode = st.st_ino;
    }
}

// Opens the file, replacing it first when it is damaged.
int openHive(RegistryHive which, const std::string &path, sqlite3 **db)
{
    // At most one replacement is tried: if the new file fails too, its code goes to the caller,
    // and if replacing fails, the first code does.
    int rc = openHiveFile(path, db);
    if (isDamage(rc) && replaceDamagedHive(which, path))
        rc = openHiveFile(path, db);
    return rc;
}

// Outside any transaction: a connection whose file was replaced (by another process that found
// it damaged, say), that met damage itself or that has no file yet moves to the file now at its
// path. True when it did. Keys keep their ids in a replaced file, so open keys stay usable.
bool renewConnection(HiveDatabase &hive)
{
    bool replace = false;
    if (hive.db) {
        // Autocommit is off inside a transaction or savepoint. Changing the file there would drop
        // the changes made so far, so the connection stays even if it is damaged.
        if (sqlite3_get_autocommit(hive.db) == 0)
            return false;
        struct stat st
        {
        };
        // A path with no file counts as changed, so a deleted hive is made anew by the open below.
        const bool sameFile = ::stat(hive.path.c_str(), &st) == 0 && st.st_dev == hive.device
            && st.st_ino == hive.inode;
        if (sameFile && !hive.damaged)
            return false;
        // Only a damaged file that is still at the path is replaced. When two processes meet the
        // same damage, the second one finds another inode, leaves this false and simply opens the
        // new file instead of throwing it away.
        replace = sameFile;
        // The damaged file is kept as it is: no checkpoint into it on the way out.
        sqlite3_db_config(hive.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close_v2(hive.db);
        // Cleared before the steps that can fail. After a failure the hive has no connection,
        // operations answer StoreError, and the next call tries to open the file again.
        hive.db = nullptr;
    }
    hive.damaged = false;
    if (replace && !replaceDamagedHive(hive.hive, hive.path))
        return false;
    sqlite3 *db = nullptr;
    if (openHive(hive.hive, hive.path, &db) != SQLITE_OK)
        return false;
    hive.db = db;
    // Read after the open, which may have created or replaced the file.
    noteFile(hive);
    return true;
}

// Commits if the body returns Ok and undoes everything for any other status. If createBelow makes
// "A" and "B" but fails on "C", neither of the first two remains.
template <class Body> RegistryStatus writeOnce(HiveDatabase &hive, Body &body)
{
    // True when no transaction is open yet. BEGIN IMMEDIATE then takes the write lock before the
    // body reads, so nothing another process writes can come between a body's check and its
    // change. Inside a transaction a second BEGIN is an error, so a savepoint takes its place.
    const bool outer = sqlite3_get_autocommit(hive.db) != 0;
    if (sqlite3_exec(hive.db, outer ? "BEGIN IMMEDIATE" : "SAVEPOINT op", nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return storeError(hive, "starting a change", Operation::Writing);
    const RegistryStatus status = body();
    if (status == RegistryStatus::Ok) {
        if (sqlite3_exec(hive.db, outer ? "COMMIT" : "RELEASE op", nullptr, nullptr, nullptr)
            == SQLITE_OK)
            return status;
        // Comes before the rollback, which would overwrite the error that storeError reads.
        storeError(hive, "committing a change", Operation::Writing);
        sqlite3_exec(
            hive.db, outer ? "ROLLBACK" : "ROLLBACK TO op; RELEASE op", nullptr, nullptr, nullptr);
        return RegistryStatus::StoreError;
    }
    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it, so
    // that the outer transaction goes on as before.
    sqlite3_exec(
        hive.db, outer ? "ROLLBACK" : "ROLLBACK TO op; RELEASE op", nullptr, nullptr, nullptr);
    return status;
}

// Inside an open transaction the body simply joins it and sees its uncommitted changes; no
// savepoint is needed, as there is nothing to undo. The result of COMMIT is not used because the
// body has written nothing.
template <class Body> RegistryStatus readOnce(HiveDatabase &hive, Body &body)
{
    const bool outer = sqlite3_get_autocommit(hive.db) != 0;
    if (outer && sqlite3_exec(hive.db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return storeError(hive, "starting a read", Operation::Reading);
    const RegistryStatus status = body();
    if (outer)
        sqlite3_exec(hive.db, "COMMIT", nullptr, nullptr, nullptr);
    return status;
}

// Runs one operation on the file now at the hive's path; an operation that meets damage runs
// again on the file that replaces it.
template <class Once, class Body>
RegistryStatus withCurrentFile(HiveDatabase &hive, Once once, Body &body)
{
    // Held over the renewal, the run and the second run, so no other thread can use or swap the
    // connection in between. A RegistryTransaction of the same thread already holds this mutex, so
    // it must be one that its owner can lock again.
    std::lock_guard lock(hive.mutex);
    renewConnection(hive);
    if (!hive.db)
        return RegistryStatus::StoreError;
    const RegistryStatus status = once(hive, body);
    // The body can run twice, so it must set its results afresh and not build on those of the
    // first run. Inside an open transaction renewConnection returns false, and the first status is
    // returned.
    if (hive.damaged && renewConnection(hive))
        return once(hive, body);
    return status;
}

// Runs `body` as one write transaction, or as a savepoint inside a RegistryTransaction.
template <class Body> RegistryStatus writeTransaction(HiveDatabase &hive, Body body)
{
    return withCurrentFile(
        hive, [](HiveDatabase &h, Body &b) { return writeOnce(h, b); }, body);
}

// Several reads that must see one state of the hive.
template <class Body> RegistryStatus readTransaction(HiveDatabase &hive, Body body)
{
    return withCurrentFile(
        hive, [](HiveDatabase &h, Body &b) { return readOnce(h, b); }, body);
}

// Splits at backslashes: "A\B" gives "A" and "B", and an empty path gives an empty list, the root.
// A leading, trailing or doubled backslash makes an empty part and refuses the whole path, as does
// a part that is too long.
std::optional<std::vector<std::string>> splitPath(std::string_view path)
{
    std::vector<std::string> parts;
    if (path.empty())
        return parts;
    size_t start = 0;
    while (true) {
        const size_t end = path.find('\\', start);
        const std::string_view part = path.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part.size() > MaxKeyNameLength)
            return std::nullopt;
        parts.emplace_back(part);
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Finds the mount that a path names or lies below, comparing part by part without regard to ASCII
// case; the first match in the list wins. Keys above a mount are ordinary stored keys.
const VirtualMount *mountFor(RegistryHive hive, const std::vector<std::string> &parts)
{
    if (hive != RegistryHive::LocalMachine)
        return nullptr;
    for (const auto &mount : deviceViewMounts()) {
        // A shorter path cannot be inside the mount, and std::equal below would read past its end.
        if (parts.size() < mount.path.size())
            continue;
        if (std::equal(mount.path.begin(), mount.path.end(), parts.begin(), namesEqual))
            return &mount;
    }
    return nullptr;
}

// XDG_CONFIG_HOME counts only as an absolute path; a relative or empty one is passed over for
// HOME. With HOME set to /home/me the user hive is /home/me/.config/nimbrel/user-registry.db.
std::string defaultHivePath(RegistryHive hive)
{
    std::filesystem::path base;
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = "/tmp";
    return (base / "nimbrel"
        / (hive == RegistryHive::CurrentUser ? "user-registry.db" : "machine-registry.db"))
        .string();
}

// Damaged pages anywhere in the file, found before they fail an operation.
int quickCheck(sqlite3 *db)
{
    // The argument 1 ends the check at the first problem found. A sound file gives one row, "ok";
    // damage shows either as another text or as an error from step() itself.
    Statement check(db, "PRAGMA quick_check(1)");
    const int rc = check.step();
    if (rc != SQLITE_ROW)
        return rc;
    return check.textAt(0) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
}

// A file that is no SQLite database gives SQLITE_NOTADB; so does a sound database that another
// program laid out (tables of other names, or ours with other columns): it is no hive either.
int checkHiveLayout(sqlite3 *db)
{
    // A new, empty file has no tables and passes. A table added to the schema must be named here
    // as well: otherwise existing hives would give SQLITE_NOTADB, which counts as damage and gets
    // the file replaced.
    Statement foreign(db,
        "SELECT count(*) FROM sqlite_master WHERE type = 'table' "
        "AND name NOT IN ('keys', 'vals')");
    const int rc = foreign.step();
    if (rc != SQLITE_ROW)
        return rc;
    if (foreign.int64At(0) > 0)
        return SQLITE_NOTADB;
    // Preparing a probe is enough to check the column names, so it is not run. A new column in the
    // schema would have to be matched here with care, as a hive lacking it would count as no hive.
    static constexpr std::pair<const char *, const char *> Tables[] = {
        { "keys", "SELECT id, parent, name FROM keys LIMIT 0" },
        { "vals", "SELECT id, key, name, type, data FROM vals LIMIT 0" },
    };
    for (const auto &[table, probe] : Tables) {
        Statement exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
        exists.bind(1, table);
        // A table that is not there yet is no fault; the schema creates it later in the open.
        if (exists.step() != SQLITE_ROW)
            continue;
        sqlite3_stmt *stmt = nullptr;
        const int prepared = sqlite3_prepare_v2(db, probe, -1, &stmt, nullptr);
        sqlite3_finalize(stmt);
        if (prepared != SQLITE_OK)
            return SQLITE_NOTADB;
    }
    return SQLITE_OK;
}

// The current connection of one hive. This mutex guards the choice and opening of the connection,
// so two threads do not open two; the work on it is guarded by the mutex in HiveDatabase.
struct HiveSlot
{
    std::mutex mutex;
    std::shared_ptr<HiveDatabase> current;
};

HiveSlot &slot(RegistryHive hive)
{
    static HiveSlot slots[2];
    return slots[hive == RegistryHive::CurrentUser ? 0 : 1];
}

// The process's connection to the hive's current file; null when the file cannot be opened.
std::shared_ptr<HiveDatabase> hiveDatabase(RegistryHive hive)
{
    const std::string path = registryHivePath(hive);
    HiveSlot &s = slot(hive);
    std::lock_guard lock(s.mutex);
    // The path is compared each time because the environment can change it between calls. The
    // process id is compared because an SQLite connection must not be used across fork(): a child
    // opens its own.
    if (s.current && s.current->path == path && s.current->owner == getpid())
        return s.current;

    // The error is ignored because a missing folder makes the open below fail, and that failure is
    // reported.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    sqlite3 *db = nullptr;
    if (openHive(hive, path, &db) != SQLITE_OK)
        return nullptr;
    auto hiveDb = std::make_shared<HiveDatabase>();
    hiveDb->db = db;
    hiveDb->hive = hive;
    hiveDb->path = path;
    hiveDb->owner = getpid();
    noteFile(*hiveDb);
    // A connection that was here before lives on until the last key or transaction that shares it
    // is gone.
    s.current = hiveDb;
    return hiveDb;
}

// Walks from `from` down `parts`: Ok with the last key's id, NotFound, or StoreError when the
// file fails (a damaged page is not a missing key).
RegistryStatus findKey(
    HiveDatabase &hive, int64_t from, const std::vector<std::string> &parts, int64_t &id)
{
    // With no parts the answer is `from` itself, without a query, so Ok does not then prove that
    // the key still exists. Callers that need to know ask keyStatus. Names match without regard to
    // ASCII case through the column's NOCASE.
    id = from;
    for (const auto &part : parts) {
        Statement st(hive.db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
        st.bind(1, id).bind(2, part);
        const int rc = st.step();
        if (rc == SQLITE_DONE) {
            id = 0;
            return RegistryStatus::NotFound;
        }
        if (rc != SQLITE_ROW)
            return storeError(hive, "finding a key", Operation::Reading);
        id = st.int64At(0);
    }
    return RegistryStatus::Ok;
}

// A handle holds just an id, and its key can be deleted behind it. The listing calls ask here
// first; otherwise a deleted key would look like an empty one and give NoMoreItems instead of
// NotFound.
RegistryStatus keyStatus(HiveDatabase &hive, int64_t id)
{
    Statement st(hive.db, "SELECT 1 FROM keys WHERE id = ?1");
    st.bind(1, id);
    const int rc = st.step();
    if (rc == SQLITE_ROW)
        return RegistryStatus::Ok;
    return rc == SQLITE_DONE ? RegistryStatus::NotFound
                             : storeError(hive, "finding a key", Operation::Reading);
}

// `from` skips the parts already covered: with a mount path of three parts and a full path of
// five, the walk starts at index 3 and goes down two levels. The result points into the tree, so
// the caller must keep the tree's root alive.
const VirtualKeyNode *findVirtual(
    const VirtualKeyNode *node, const std::vector<std::string> &parts, size_t from)
{
    for (size_t i = from; i < parts.size() && node; ++i) {
        const auto it = std::find_if(node->children.begin(), node->children.end(),
            [&](const VirtualKeyNode &c) { return namesEqual(c.name, parts[i]); });
        node = it == node->children.end() ? nullptr : &*it;
    }
    return node;
}

// Walks `parts` below `start`, creating the keys that are missing; `id` is the last one's.
RegistryStatus createBelow(HiveDatabase &hive, int64_t start, const std::vector<std::string> &parts,
    int64_t &id, bool *created)
{
    // Must run in a write transaction: its lock keeps another process from adding the same name
    // between the search and the insert, and its rollback removes keys made before a failure.
    id = start;
    for (const auto &part : parts) {
        int64_t child = 0;
        const RegistryStatus found = findKey(hive, id, { part }, child);
        if (found == RegistryStatus::Ok) {
            id = child;
            continue;
        }
        if (found != RegistryStatus::NotFound)
            return found;
        Statement st(hive.db, "INSERT INTO keys(parent, name) VALUES(?1, ?2)");
        st.bind(1, id).bind(2, part);
        if (st.step() != SQLITE_DONE)
            return storeError(hive, "creating a key", Operation::Writing);
        // The id column is an INTEGER PRIMARY KEY and thus the row id itself, so this is the new
        // key's id and the parent of the next part.
        id = sqlite3_last_insert_rowid(hive.db);
        // Once one part had to be created, those below it are new too, so true also means that the
        // last key is new.
        if (created)
            *created = true;
    }
    return RegistryStatus::Ok;
}

} // namespace

// The low byte of an extended code is the basic code. SQLITE_CORRUPT_INDEX, for one, is 779, and
// 779 & 0xff is 11, SQLITE_CORRUPT.
bool isDamage(int rc)
{
    return (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT;
}

namespace {

// The same masking catches the finer busy codes: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5,
// SQLITE_BUSY.
bool isBusy(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// One attempt; on failure the connection is closed again and `error` says why.
int tryOpenHiveFile(const std::string &path, sqlite3 **out, std::string &error)
{
    *out = nullptr;
    sqlite3 *db = nullptr;
    // NOMUTEX leaves out SQLite's own locking of the connection, so each use of it by several
    // threads has to hold the hive's mutex.
    int rc = sqlite3_open_v2(path.c_str(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        // setValue depends on extended codes: without them a deleted key would give plain
        // SQLITE_CONSTRAINT and be taken for a store failure.
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, BusyTimeoutMs);
        // This setting belongs to the connection, not the file, so each open has to make it.
        // Without it a deleted key would leave its subkeys and values behind.
        rc = sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    }
    // Checked before anything is written, so that a file that is not ours stays as it was.
    if (rc == SQLITE_OK)
        rc = checkHiveLayout(db);
    if (rc == SQLITE_OK)
        rc = quickCheck(db);
    if (rc == SQLITE_OK) {
        // WAL lets readers run beside a writer; NORMAL syncing is still safe against a killed
        // process (only a power cut may lose the newest changes, never consistency).
        rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        // Of two processes creating the same hive, one waits here and then finds the tables and
        // the root already made.
        rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(db, Schema, nullptr, nullptr, nullptr);
            // A failed COMMIT has to fail the open as well, while after a failed schema the
            // schema's own code is kept rather than that of the rollback.
            const int end = sqlite3_exec(
                db, rc == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                rc = end;
        }
    }
    if (rc != SQLITE_OK) {
        // The message belongs to the connection and is copied before closing. SQLite may hand back
        // a connection even when opening failed, so it is closed here too; it is null when there
        // was no memory for one.
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return rc;
    }
    *out = db;
    return SQLITE_OK;
}

} // namespace

int openHiveFile(const std::string &path, sqlite3 **out)
{
    // Taken when the library loaded; said once if SQLite refused, as then any other code of the
    // process that closes a hive file takes the process's locks away.
    static const bool lockedByDescription = [] {
        const bool done = lockSqliteFilesByDescription();
        if (!done)
            debugOutput("Registry: SQLite's locks stay the process's: reading a hive file "
                        "elsewhere in the process releases them\n");
        return done;
    }();
    (void)lockedByDescription;
    // A new file's switch to WAL reads before it writes. SQLite refuses such an upgrade at once,
    // without its busy wait, while another connection holds the write lock (another process
    // creating the same hive, say): waiting could deadlock, as the other may need this
    // connection's read lock gone. So the whole open starts over, its locks released, until the
    // busy time-out.
    using Clock = std::chrono::steady_clock;
    // A steady clock, so that setting the system time neither shortens nor lengthens the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(BusyTimeoutMs);
    auto pause = std::chrono::milliseconds(FirstOpenRetryMs);
    std::string error;
    int rc = tryOpenHiveFile(path, out, error);
    // Only a lock held by others is worth another attempt; damage and other errors go back to the
    // caller at once.
    while (isBusy(rc) && Clock::now() < deadline) {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(LongestOpenRetryMs));
        rc = tryOpenHiveFile(path, out, error);
    }
    // Damage is not logged here because openHive may replace the file and succeed.
    if (rc != SQLITE_OK && !isDamage(rc))
        debugOutputF("Registry: cannot open hive %s: %s\n", path.c_str(), error.c_str());
    return rc;
}

// ---------------------------------------------------------------------------------------------

HiveDatabase::~HiveDatabase()
{
    // A child process after fork() must not close its parent's connection.
    if (owner == getpid())
        sqlite3_close_v2(db);
}

// Returns the child of that name, added at the end if there is none. An existing child keeps its
// first spelling, and the order of adding is the order in which enumSubKey lists them.
VirtualKeyNode &VirtualKeyNode::child(std::string childName)
{
    for (auto &c : children)
        if (namesEqual(c.name, childName))
            return c;
    children.push_back(VirtualKeyNode { std::move(childName), {}, {} });
    return children.back();
}

// Setting a name again changes the value in place, so its spelling and its index in enumValue stay
// the same.
void VirtualKeyNode::set(std::string valueName, RegistryValue value)
{
    for (auto &[n, v] : values)
        if (namesEqual(n, valueName)) {
            v = std::move(value);
            return;
        }
    values.emplace_back(std::move(valueName), std::move(value));
}

// Folds only A to Z, like SQLite's NOCASE, so that virtual and stored keys match names by one
// rule: "ABC" equals "abc", but an accented capital differs from its small letter. The sizes are
// compared first because std::equal reads as many bytes of b as a has.
bool namesEqual(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

const char *registryStatusText(RegistryStatus status)
{
    switch (status) {
    case RegistryStatus::Ok:
        return "The operation completed successfully.";
    case RegistryStatus::NotFound:
        return "The system cannot find the file specified.";
    case RegistryStatus::NoMoreItems:
        return "No more data is available.";
    case RegistryStatus::AccessDenied:
        return "Access is denied.";
    case RegistryStatus::InvalidArgument:
        return "The parameter is incorrect.";
    case RegistryStatus::HasSubKeys:
        return "The key has subkeys.";
    case RegistryStatus::StoreError:
        return "The registry store could not be read or written.";
    }
    // Reached for a number outside the enum. The switch has no default, so a compiler can warn
    // when a new status lacks its text.
    return "Unknown registry status.";
}

// The environment is read at each call and an empty variable counts as unset. A change moves later
// opens by full path to another file, while keys already open keep theirs.
std::string registryHivePath(RegistryHive hive)
{
    const char *override = std::getenv(
        hive == RegistryHive::CurrentUser ? "NIMBREL_USER_HIVE" : "NIMBREL_MACHINE_HIVE");
    return override && *override ? std::string(override) : defaultHivePath(hive);
}

// --- values ------------------------------------------------------------------------------------

RegistryValue RegistryValue::number(uint32_t value)
{
    return { RegistryValueType::Number,
        { uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24) } };
}

// The closing zero is part of the data: "ab" is stored as 61 62 00, and queryInfo counts it as
// three bytes.
RegistryValue RegistryValue::text(std::string_view value)
{
    RegistryValue v { RegistryValueType::Text, { value.begin(), value.end() } };
    v.data.push_back(0);
    return v;
}

// Each text ends in a zero and one more zero ends the list: "a" and "bc" become 61 00 62 63 00 00,
// and an empty list becomes a single 00. Texts after the first empty one are not stored.
RegistryValue RegistryValue::multiText(const std::vector<std::string> &values)
{
    RegistryValue v { RegistryValueType::MultiText, {} };
    for (const auto &text : values) {
        if (text.empty())
            break; // an empty text would end the list early
        v.data.insert(v.data.end(), text.begin(), text.end());
        v.data.push_back(0);
    }
    v.data.push_back(0);
    return v;
}

RegistryValue RegistryValue::binary(std::vector<uint8_t> bytes)
{
    return { RegistryValueType::Binary, std::move(bytes) };
}

std::optional<uint32_t> RegistryValue::toNumber() const
{
    // Any size other than four bytes gives no number, which also keeps the reads below within the
    // data.
    if (type != RegistryValueType::Number || data.size() != 4)
        return std::nullopt;
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16
        | uint32_t(data[3]) << 24;
}

std::optional<std::string> RegistryValue::toText() const
{
    if (type != RegistryValueType::Text)
        return std::nullopt;
    // Data without a closing zero is taken whole; with a zero inside, the text ends there.
    const auto end = std::find(data.begin(), data.end(), uint8_t(0));
    return std::string(data.begin(), end);
}

std::optional<std::vector<std::string>> RegistryValue::toMultiText() const
{
    if (type != RegistryValueType::MultiText)
        return std::nullopt;
    std::vector<std::string> texts;
    auto it = data.begin();
    // Ends at an empty text, which is the closing zero of the list, or at the end of the data. A
    // last text without its zero is still taken, and the step below then stays at the end instead
    // of going past it.
    while (it != data.end()) {
        const auto end = std::find(it, data.end(), uint8_t(0));
        if (end == it)
            break;
        texts.emplace_back(it, end);
        it = end == data.end() ? end : end + 1;
    }
    return texts;
}

// --- keys ----------------------------------------------------------------------------------------

RegistryKey::~RegistryKey() = default;

// Assigning an empty key drops this handle's share in the connection or the virtual tree.
void RegistryKey::close()
{
    *this = RegistryKey();
}

RegistryStatus RegistryKey::open(
    RegistryHive hive, std::string_view path, RegistryAccess access, RegistryKey &key)
{
    const auto parts = splitPath(path);
    const RegistryStatus status = parts ? openPath(hive, *parts, path, access, false, key, nullptr)
                                        : RegistryStatus::InvalidArgument;
    // openPath leaves `key` alone when it fails. Closing it here keeps a reused handle from still
    // standing for the key it had before.
    if (status != RegistryStatus::Ok)
        key.close();
    return status;
}

// Opens the key if it is there and creates it with its missing parents if not; the handle can
// write in both cases.
RegistryStatus RegistryKey::create(
    RegistryHive hive, std::string_view path, RegistryKey &key, bool *created)
{
    const auto parts = splitPath(path);
    const RegistryStatus status = parts
        ? openPath(hive, *parts, path, RegistryAccess::Write, true, key, created)
        : RegistryStatus::InvalidArgument;
    if (status != RegistryStatus::Ok)
        key.close();
    return status;
}

RegistryStatus RegistryKey::openPath(RegistryHive hive, const std::vector<std::string> &parts,
    std::string_view spelledPath, RegistryAccess access, bool create, RegistryKey &key,
    bool *created)
{
    if (created)
        *created = false;
    RegistryKey result;
    result.m_hive = hive;
    result.m_path = std::string(spelledPath);
    result.m_parts = parts;

    // Mounts come before the file, so a stored key at the same path would be hidden. They are
    // read-only: creating or asking for write access is refused before the tree is built.
    if (const VirtualMount *mount = mountFor(hive, parts)) {
        if (create || access == RegistryAccess::Write)
            return RegistryStatus::AccessDenied;
        // The tree is built at each open and does not change afterwards, so the handle shows the
        // state at that moment; opening the path again gives a new one.
        auto tree = mount->build();
        if (!tree)
            return RegistryStatus::NotFound;
        auto root = std::make_shared<const VirtualKeyNode>(std::move(*tree));
        const VirtualKeyNode *node = findVirtual(root.get(), parts, mount->path.size());
        if (!node)
            return RegistryStatus::NotFound;
        // The node lies inside the shared tree. Moving the shared pointer does not move the tree,
        // so the node stays valid for as long as the handle keeps the root.
        result.m_virtualRoot = std::move(root);
        result.m_virtual = node;
        key = std::move(result);
        return RegistryStatus::Ok;
    }

    auto hiveDb = hiveDatabase(hive);
    if (!hiveDb)
        return RegistryStatus::StoreError;
    int64_t id = 0;
    RegistryStatus status;
    if (!create) {
        status = readTransaction(*hiveDb, [&] { return findKey(*hiveDb, RootId, parts, id); });
    } else {
        status = writeTransaction(
            *hiveDb, [&] { return createBelow(*hiveDb, RootId, parts, id, created); });
    }
    // The rollback has removed whatever was created, so a true set along the way must be taken
    // back.
    if (status != RegistryStatus::Ok) {
        if (created)
            *created = false;
        return status;
    }
    result.m_db = std::move(hiveDb);
    result.m_id = id;
    // Tested by setValue and deleteValue before they touch the file.
    result.m_writable = access == RegistryAccess::Write;
    key = std::move(result);
    return RegistryStatus::Ok;
}

RegistryStatus RegistryKey::openSubKey(
    std::string_view path, RegistryAccess access, RegistryKey &key) const
{
    const RegistryStatus status = openRelative(path, access, false, key, nullptr);
    if (status != RegistryStatus::Ok)
        key.close();
    return status;
}

RegistryStatus RegistryKey::createSubKey(
    std::string_view path, RegistryKey &key, bool *created) const
{
    if (created)
        *created = false;
    const RegistryStatus status = openRelative(path, RegistryAccess::Write, true, key, created);
    if (status != RegistryStatus::Ok) {
        key.close();
        if (created)
            *created = false;
    }
    return status;
}

// Goes one of three ways: a virtual handle searches its own tree, a stored handle whose full path
// enters a mount goes through openPath, and otherwise the search starts at this handle's row.
RegistryStatus RegistryKey::openRelative(std::string_view path, RegistryAccess access, bool create,
    RegistryKey &key, bool *created) const
{
    if (!isOpen())
        return RegistryStatus::InvalidArgument;
    const auto rel = splitPath(path);
    if (!rel)
        return RegistryStatus::InvalidArgument;
    auto parts = m_parts;
    // The full list is needed because a mount is recognized from the root down, not from the
    // relative part.
    parts.insert(parts.end(), rel->begin(), rel->end());
    std::string spelled = m_path;
    // The backslash is left out below the root: "A\B" with "C" gives "A\B\C", but an empty path
    // with "C" gives "C". An empty relative path keeps the spelling as it is.
    if (!path.empty())
        spelled += (spelled.empty() ? "" : "\\") + std::string(path);

    RegistryKey result;
    result.m_hive = m_hive;
    result.m_path = spelled;
    if (m_virtual) {
        if (create || access == RegistryAccess::Write)
            return RegistryStatus::AccessDenied;
        const VirtualKeyNode *node = findVirtual(m_virtual, *rel, 0);
        if (!node)
            return RegistryStatus::NotFound;
        result.m_parts = std::move(parts);
        // The new handle shares the same tree, so both show one state and the tree lives until the
        // last of them is closed.
        result.m_virtualRoot = m_virtualRoot;
        result.m_virtual = node;
        key = std::move(result);
        return RegistryStatus::Ok;
    }
    if (mountFor(m_hive, parts))
        return openPath(m_hive, parts, spelled, access, create, key, created);

    int64_t id = 0;
    const RegistryStatus status = create
        ? writeTransaction(*m_db,
            [&] {
                // A key deleted behind this handle gets no new children.
                const RegistryStatus exists = keyStatus(*m_db, m_id);
                if (exists != RegistryStatus::Ok)
                    return exists;
                return createBelow(*m_db, m_id, *rel, id, created);
            })
        : readTransaction(*m_db, [&] { return findKey(*m_db, m_id, *rel, id); });
    if (status != RegistryStatus::Ok)
        return status;
    result.m_parts = std::move(parts);
    // Takes over this handle's connection instead of asking hiveDatabase, so a subkey stays in its
    // parent's hive even if the environment now names another path.
    result.m_db = m_db;
    result.m_id = id;
    result.m_writable = access == RegistryAccess::Write;
    key = std::move(result);
    return RegistryStatus::Ok;
}

RegistryStatus RegistryKey::remove(RegistryHive hive, std::string_view path, bool recursive)
{
    const auto parts = splitPath(path);
    // The root cannot be removed; the other keys hang from it and paths are searched from its
    // fixed id.
    if (!parts || parts->empty())
        return RegistryStatus::InvalidArgument;
    if (mountFor(hive, *parts))
        return RegistryStatus::AccessDenied;
    auto hiveDb = hiveDatabase(hive);
    if (!hiveDb)
        return RegistryStatus::StoreError;
    return writeTransaction(*hiveDb, [&] {
        int64_t id = 0;
        const RegistryStatus found = findKey(*hiveDb, RootId, *parts, id);
        if (found != RegistryStatus::Ok)
            return found;
        // The delete below would take subkeys along silently, so a plain removal looks for one
        // first. Both steps share one write transaction, so no subkey can appear between them.
        if (!recursive) {
            Statement children(hiveDb->db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
            children.bind(1, id);
            const int rc = children.step();
            if (rc == SQLITE_ROW)
                return RegistryStatus::HasSubKeys;
            if (rc != SQLITE_DONE)
                return storeError(*hiveDb, "deleting a key", Operation::Writing);
        }
        // One row is enough: the cascades remove its values and the whole subtree.
        Statement st(hiveDb->db, "DELETE FROM keys WHERE id = ?1");
        st.bind(1, id);
        if (st.step() != SQLITE_DONE)
            return storeError(*hiveDb, "deleting a key", Operation::Writing);
        return RegistryStatus::Ok;
    });
}

RegistryStatus RegistryKey::queryValue(std::string_view name, RegistryValue &value) const
{
    if (!isOpen() || name.size() > MaxValueNameLength)
        return RegistryStatus::InvalidArgument;
    if (m_virtual) {
        // A name that is not found leaves `value` as the caller had it, here and in the stored
        // case.
        for (const auto &[n, v] : m_virtual->values)
            if (namesEqual(n, name)) {
                value = v;
                return RegistryStatus::Ok;
            }
        return RegistryStatus::NotFound;
    }
    return readTransaction(*m_db, [&] {
        Statement st(m_db->db, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
        st.bind(1, m_id).bind(2, name);
        const int rc = st.step();
        if (rc == SQLITE_DONE)
            return RegistryStatus::NotFound;
        if (rc != SQLITE_ROW)
            return storeError(*m_db, "reading a value", Operation::Reading);
        // The type is stored as the enum's number, so changing the numbers of RegistryValueType
        // would change the meaning of existing files.
        value.type = RegistryValueType(st.int64At(0));
        value.data = st.blobAt(1);
        return RegistryStatus::Ok;
    });
}

RegistryStatus RegistryKey::setValue(std::string_view name, const RegistryValue &value)
{
    if (!isOpen() || name.size() > MaxValueNameLength)
        return RegistryStatus::InvalidArgument;
    // openPath sets m_writable for stored keys alone, so this test has to come before m_db is
    // used.
    if (!m_writable)
        return RegistryStatus::AccessDenied;
    return writeTransaction(*m_db, [&] {
        // An existing value is updated in its row, which keeps its id and with it its place in
        // enumValue. The name also keeps its first spelling: setting "PORT" over "Port" changes
        // the data but still lists "Port".
        Statement st(m_db->db,
            "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
            "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, "
            "data = excluded.data");
        st.bind(1, m_id).bind(2, name).bind(3, int64_t(value.type)).bindBlob(4, value.data);
        const int rc = st.step();
        if (rc == SQLITE_CONSTRAINT_FOREIGNKEY)
            return RegistryStatus::NotFound; // the key was deleted meanwhile
        if (rc != SQLITE_DONE)
            return storeError(*m_db, "writing a value", Operation::Writing);
        return RegistryStatus::Ok;
    });
}

RegistryStatus RegistryKey::deleteValue(std::string_view name)
{
    if (!isOpen() || name.size() > MaxValueNameLength)
        return RegistryStatus::InvalidArgument;
    if (!m_writable)
        return RegistryStatus::AccessDenied;
    return writeTransaction(*m_db, [&] {
        Statement st(m_db->db, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
        st.bind(1, m_id).bind(2, name);
        if (st.step() != SQLITE_DONE)
            return storeError(*m_db, "deleting a value", Operation::Writing);
        // No row deleted means that the value was not there, or that the key itself is gone along
        // with its values.
        return sqlite3_changes(m_db->db) > 0 ? RegistryStatus::Ok : RegistryStatus::NotFound;
    });
}

// Lists in order of id. Each call is a transaction of its own and the index is counted anew: with
// a, b and c, deleting a after index 0 makes index 1 give c and skips b. A caller that deletes
// while listing should keep asking for index 0 or collect the names first.
RegistryStatus RegistryKey::enumSubKey(uint32_t index, std::string &name) const
{
    if (!isOpen())
        return RegistryStatus::InvalidArgument;
    if (m_virtual) {
        if (index >= m_virtual->children.size())
            return RegistryStatus::NoMoreItems;
        name = m_virtual->children[index].name;
        return RegistryStatus::Ok;
    }
    return readTransaction(*m_db, [&] {
        if (const RegistryStatus exists = keyStatus(*m_db, m_id); exists != RegistryStatus::Ok)
            return exists;
        Statement st(
            m_db->db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
        st.bind(1, m_id).bind(2, int64_t(index));
        const int rc = st.step();
        if (rc == SQLITE_DONE)
            return RegistryStatus::NoMoreItems;
        if (rc != SQLITE_ROW)
            return storeError(*m_db, "listing subkeys", Operation::Reading);
        name = st.textAt(0);
        return RegistryStatus::Ok;
    });
}

RegistryStatus RegistryKey::enumValue(uint32_t index, std::string &name, RegistryValue *value) const
{
    if (!isOpen())
        return RegistryStatus::InvalidArgument;
    if (m_virtual) {
        if (index >= m_virtual->values.size())
            return RegistryStatus::NoMoreItems;
        name = m_virtual->values[index].first;
        // `value` may be null when only the names are wanted.
        if (value)
            *value = m_virtual->values[index].second;
        return RegistryStatus::Ok;
    }
    return readTransaction(*m_db, [&] {
        if (const RegistryStatus exists = keyStatus(*m_db, m_id); exists != RegistryStatus::Ok)
            return exists;
        Statement st(m_db->db,
            "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id "
            "LIMIT 1 OFFSET ?2");
        st.bind(1, m_id).bind(2, int64_t(index));
        const int rc = st.step();
        if (rc == SQLITE_DONE)
            return RegistryStatus::NoMoreItems;
        if (rc != SQLITE_ROW)
            return storeError(*m_db, "listing values", Operation::Reading);
        name = st.textAt(0);
        if (value) {
            value->type = RegistryValueType(st.int64At(1));
            value->data = st.blobAt(2);
        }
        return RegistryStatus::Ok;
    });
}

RegistryStatus RegistryKey::queryInfo(RegistryKeyInfo &info) const
{
    if (!isOpen())
        return RegistryStatus::InvalidArgument;
    if (m_virtual) {
        info = {};
        info.subKeyCount = uint32_t(m_virtual->children.size());
        info.valueCount = uint32_t(m_virtual->values.size());
        for (const auto &c : m_virtual->children)
            info.longestSubKeyName = std::max(info.longestSubKeyName, uint32_t(c.name.size()));
        for (const auto &[n, v] : m_virtual->values) {
            info.longestValueName = std::max(info.longestValueName, uint32_t(n.size()));
            info.longestValueData = std::max(info.longestValueData, uint32_t(v.data.size()));
        }
        return RegistryStatus::Ok;
    }
    return readTransaction(*m_db, [&] {
        if (const RegistryStatus exists = keyStatus(*m_db, m_id); exists != RegistryStatus::Ok)
            return exists;
        // The length of a text counts letters, so the name is cast to a blob to get bytes, as the
        // virtual branch does: "é" is one letter but two bytes. max() over no rows is NULL, which
        // coalesce turns into 0.
        Statement keys(m_db->db,
            "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) "
            "FROM keys WHERE parent = ?1");
        keys.bind(1, m_id);
        Statement vals(m_db->db,
            "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), "
            "coalesce(max(length(data)), 0) FROM vals WHERE key = ?1");
        vals.bind(1, m_id);
        // If the first query fails the second is not run, so storeError still finds the right
        // error. `info` is filled after both succeed, and the shared read transaction makes the
        // two counts fit together.
        if (keys.step() != SQLITE_ROW || vals.step() != SQLITE_ROW)
            return storeError(*m_db, "querying a key", Operation::Reading);
        info.subKeyCount = uint32_t(keys.int64At(0));
        info.longestSubKeyName = uint32_t(keys.int64At(1));
        info.valueCount = uint32_t(vals.int64At(0));
        info.longestValueName = uint32_t(vals.int64At(1));
        info.longestValueData = uint32_t(vals.int64At(2));
        return RegistryStatus::Ok;
    });
}

// --- transactions --------------------------------------------------------------------------------

RegistryTransaction::RegistryTransaction(RegistryHive hive)
    : m_db(hiveDatabase(hive))
{
    if (!m_db)
        return;
    // Kept until the destructor, so other threads wait for this hive meanwhile, and the object
    // must be destroyed on the thread that made it. Single operations of this thread lock it again
    // and become savepoints inside.
    m_db->mutex.lock();
    renewConnection(*m_db);
    // Inside another transaction of this thread, this one becomes a part of it.
    m_nested = m_db->db && sqlite3_get_autocommit(m_db->db) == 0;
    if (!m_db->db
        || sqlite3_exec(
               m_db->db, m_nested ? "SAVEPOINT tx" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)
            != SQLITE_OK) {
        // Reported before renewConnection, which may close the connection that holds the error.
        // After a failed start the object lets go of the hive, and commit() has nothing to act on.
        storeError(*m_db, "starting a transaction", Operation::Writing);
        if (!m_nested)
            renewConnection(*m_db);
        m_db->mutex.unlock();
        m_db.reset();
        return;
    }
    m_active = true;
}

RegistryTransaction::~RegistryTransaction()
{
    if (!m_db)
        return;
    // Leaving the scope without commit() undoes everything. A nested transaction undoes its own
    // part only and leaves the outer one open.
    if (m_active)
        sqlite3_exec(m_db->db, m_nested ? "ROLLBACK TO tx; RELEASE tx" : "ROLLBACK", nullptr,
            nullptr, nullptr);
    // Damage met inside: the file is replaced now that the transaction is over.
    if (!m_nested && m_db->damaged)
        renewConnection(*m_db);
    // The member m_db is released after this body, so the mutex still exists while it is unlocked.
    m_db->mutex.unlock();
}

RegistryStatus RegistryTransaction::commit()
{
    if (!m_active)
        return RegistryStatus::InvalidArgument;
    // Cleared before the attempt, so the destructor does not roll back again and a second commit()
    // gives InvalidArgument. The mutex stays held until the object is destroyed.
    m_active = false;
    // A nested commit merely hands its changes to the outer transaction; they reach the file when
    // that one commits and are lost if it rolls back.
    if (sqlite3_exec(m_db->db, m_nested ? "RELEASE tx" : "COMMIT", nullptr, nullptr, nullptr)
        != SQLITE_OK) {
        storeError(*m_db, "committing a transaction", Operation::Writing);
        sqlite3_exec(m_db->db, m_nested ? "ROLLBACK TO tx; RELEASE tx" : "ROLLBACK", nullptr,
            nullptr, nullptr);
        return RegistryStatus::StoreError;
    }
    return RegistryStatus::Ok;
}

void setRegistryWriteFailureHandler(RegistryWriteFailureHandler handler)
{
    writeFailureHandler().set(std::move(handler));
}

// Names the hive, its path and SQLite's reason in one sentence for the user; storeError supplies
// all three when a change is lost.
std::string registryWriteFailureText(const RegistryWriteFailure &failure)
{
    const std::string which = failure.hive == RegistryHive::CurrentUser
        ? "The settings file "
        : "The machine-wide settings file ";
    return which + failure.path + " could not be written (" + failure.reason
        + "): settings changed in this run are not saved.";
}

} // namespace platform
