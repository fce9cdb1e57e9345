// The hives stay shared with other processes while other code of this process opens and closes
// their files: the program's own file dialog listing their folder, or anything else that reads
// them.
#include "platform/prompter.h"
#include "platform/qtprompter.h"
#include "platform/registry.h"

#include "childprocess.h"
#include "registrytestsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

using namespace platform;
using testsupport::ChildProcess;
using testsupport::TempHives;
namespace fs = std::filesystem;

namespace {

constexpr auto User = RegistryHive::CurrentUser;
constexpr auto Machine = RegistryHive::LocalMachine;
constexpr int ReadDeadlineMs = 60000;

// Tells which files of a folder some code opened and closed again without writing.
class FolderWatch
{
public:
    explicit FolderWatch(const fs::path &dir)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, dir.c_str(), IN_CLOSE_NOWRITE);
    }
    ~FolderWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // The names read so far.
    const std::set<std::string> &read()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t size = 0;
        while (m_fd >= 0 && (size = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0)
                    m_read.insert(event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_read;
    }
    bool hasRead(const std::set<std::string> &names)
    {
        const auto &seen = read();
        return std::includes(seen.begin(), seen.end(), names.begin(), names.end());
    }

private:
    int m_fd = -1;
    std::set<std::string> m_read;
};

std::set<std::string> filesIn(const fs::path &dir)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.is_regular_file())
            names.insert(entry.path().filename().string());
    return names;
}

// Other code of the process reads each file: opened, its first bytes read, closed.
void openAndClose(const fs::path &dir, FolderWatch &)
{
    for (const std::string &name : filesIn(dir)) {
        const int fd = ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
        char head[512];
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t got = ::read(fd, head, sizeof head);
            ::close(fd);
        }
    }
}

// The program's own file dialog of that kind lists the folder until it has read its files, then
// is cancelled. Qt's dialog reads the files to learn their types, even when it shows folders only.
void listInFileDialog(const fs::path &dir, FolderWatch &watch, FileDialogKind kind)
{
    const std::set<std::string> listed = filesIn(dir);
    QElapsedTimer shown;
    QObject scope; // the poll goes with this function even if the dialog never shows
    auto *poll = new QTimer(&scope);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (!shown.isValid())
            shown.start();
        if (!watch.hasRead(listed) && !shown.hasExpired(ReadDeadlineMs))
            return;
        poll->stop();
        dialog->reject();
    });
    poll->start(10);
    QtPrompter prompter;
    FileDialogRequest request;
    request.kind = kind;
    request.title = "Hives";
    request.initialPath = dir.string();
    EXPECT_EQ(prompter.fileDialog(request), std::nullopt);
}

struct FolderReader
{
    const char *name;
    bool qtsFileDialog;
    std::function<void(const fs::path &, FolderWatch &)> read;
};

void PrintTo(const FolderReader &reader, std::ostream *out)
{
    *out << reader.name;
}

const FolderReader Readers[] = {
    { "OpenedAndClosedByOtherCode", false, openAndClose },
    // Select Path in the communications page.
    { "ListedByTheFolderBrowser", true,
        [](const fs::path &dir, FolderWatch &watch) {
            listInFileDialog(dir, watch, FileDialogKind::Folder);
        } },
    // Update Flash.
    { "ListedByTheOpenDialog", true,
        [](const fs::path &dir, FolderWatch &watch) {
            listInFileDialog(dir, watch, FileDialogKind::Open);
        } },
    // Saving the self-test.
    { "ListedByTheSaveDialog", true,
        [](const fs::path &dir, FolderWatch &watch) {
            listInFileDialog(dir, watch, FileDialogKind::Save);
        } },
};

// Files of the folder that this process still holds open although they were deleted: a
// write-ahead log or shared memory that another process took away from under the connection.
std::vector<std::string> deletedFilesHeldOpen(const fs::path &dir)
{
    const std::string folder = fs::canonical(dir).string() + "/";
    std::vector<std::string> gone;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (!error && target.rfind(folder, 0) == 0 && target.ends_with(" (deleted)"))
            gone.push_back(target);
    }
    return gone;
}

std::string textOf(RegistryHive hive, const std::string &name)
{
    RegistryKey key;
    RegistryValue value;
    if (RegistryKey::open(hive, "Exchange", RegistryAccess::Read, key) != RegistryStatus::Ok
        || key.queryValue(name, value) != RegistryStatus::Ok)
        return "missing";
    return value.toText().value_or("not a text");
}

void setParentText(const std::string &text)
{
    for (RegistryHive hive : { User, Machine }) {
        RegistryKey key;
        ASSERT_EQ(RegistryKey::create(hive, "Exchange", key), RegistryStatus::Ok);
        ASSERT_EQ(key.setValue("Parent", RegistryValue::text(text)), RegistryStatus::Ok);
    }
}

// Another process reads what this one wrote last into both hives, writes its own and ends.
void exchangeWithAnotherProcess(const std::string &expected, const std::string &childName)
{
    ChildProcess child(REGISTRY_TEST_CHILD, { "exchange", childName });
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.readLine(), expected) << "the other process does not see the user hive";
    EXPECT_EQ(child.readLine(), expected) << "the other process does not see the machine hive";
    EXPECT_EQ(child.wait(), 0);
    for (RegistryHive hive : { User, Machine })
        EXPECT_EQ(textOf(hive, childName), "from " + childName)
            << "this process does not see the other's write to the "
            << (hive == User ? "user" : "machine") << " hive";
}

class HiveFilesReadByOtherCode : public ::testing::TestWithParam<FolderReader>
{
protected:
    TempHives hives;
};

} // namespace

TEST_P(HiveFilesReadByOtherCode, KeepTheHivesSharedWithOtherProcesses)
{
#if defined(__SANITIZE_THREAD__)
    // The dialog's file-system model hands memory between Qt's own threads under locks that
    // ThreadSanitizer cannot see; the plain reader still checks the locks under it.
    if (GetParam().qtsFileDialog)
        GTEST_SKIP() << "Qt's file dialog is not checked by ThreadSanitizer";
#endif
    // This process's connections are open from here on, their logs and shared memory in use.
    setParentText("before");
    FolderWatch watch(hives.dir);
    const std::set<std::string> files = filesIn(hives.dir);
    GetParam().read(hives.dir, watch);
    ASSERT_TRUE(watch.hasRead(files)) << "the reader did not read every file of the folder";

    // The other process's connection is the last to close: unless this process still holds its
    // locks, the other takes itself for the last user and deletes the logs under this one.
    exchangeWithAnotherProcess("before", "first");
    EXPECT_EQ(deletedFilesHeldOpen(hives.dir), std::vector<std::string>());
    setParentText("after");
    exchangeWithAnotherProcess("after", "second");
    EXPECT_EQ(deletedFilesHeldOpen(hives.dir), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Registry, HiveFilesReadByOtherCode, ::testing::ValuesIn(Readers),
    [](const auto &info) { return std::string(info.param.name); });
