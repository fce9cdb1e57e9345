// The connections of one process share their locks on a file as POSIX locks let them, with the
// locks held by one description of the file: the process's last connection to close finds itself
// the last user and folds the write-ahead log back into the file.
#include "registrytestsupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

struct FirstConnection
{
    const char *name;
    int flags;
};

void PrintTo(const FirstConnection &first, std::ostream *out)
{
    *out << first.name;
}

const FirstConnection FirstConnections[] = {
    { "ReadOnly", SQLITE_OPEN_READONLY },
    { "ReadWrite", SQLITE_OPEN_READWRITE },
};

int64_t rowCount(sqlite3 *db)
{
    sqlite3_stmt *count = nullptr;
    int64_t rows = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &count, nullptr) == SQLITE_OK
        && sqlite3_step(count) == SQLITE_ROW)
        rows = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    return rows;
}

class SqliteLocksOfOneProcess : public ::testing::TestWithParam<FirstConnection>
{
protected:
    testsupport::TempHives folder;
    const std::string path = (folder.dir / "shared.db").string();
};

} // namespace

TEST_P(SqliteLocksOfOneProcess, TheLastConnectionToCloseFoldsTheLogBack)
{
    // A file in WAL mode whose log and shared memory stay after this first connection, so that
    // a read-only connection can open it.
    sqlite3 *setup = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &setup), SQLITE_OK);
    int persist = 1;
    sqlite3_file_control(setup, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    ASSERT_EQ(
        sqlite3_exec(setup, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1)",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(setup);
    ASSERT_TRUE(fs::exists(path + "-wal"));

    // The first connection locks first; the second writes, and is the last to close.
    sqlite3 *first = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &first, GetParam().flags, nullptr), SQLITE_OK);
    EXPECT_EQ(rowCount(first), 1);
    sqlite3 *second = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &second, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(second, "INSERT INTO t VALUES(2)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(rowCount(first), 2);
    sqlite3_close(first);
    EXPECT_EQ(rowCount(second), 2);
    sqlite3_close(second);
    EXPECT_FALSE(fs::exists(path + "-wal"))
        << "the process's last connection could not take the file for itself";

    sqlite3 *again = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &again, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(rowCount(again), 2);
    sqlite3_close(again);
}

INSTANTIATE_TEST_SUITE_P(Registry, SqliteLocksOfOneProcess, ::testing::ValuesIn(FirstConnections),
    [](const auto &info) { return std::string(info.param.name); });
