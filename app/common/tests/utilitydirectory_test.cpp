/*
 * Exercises changing the current directory through CUtilityDirectory: there and back, by a
 * relative path, and to a target that does not exist. Each test works in its own temporary tree
 * with Skins/T1 inside. The current directory belongs to the whole process, so the fixture notes
 * it on construction and returns to it at the end.
 */
#include "app/common/utilitydirectory.h"

#include "platform/debugoutput.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class UtilityDirectory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(QDir(m_temp.path()).mkpath(QStringLiteral("Skins/T1")));
    }
    // Runs before m_temp is destroyed. Windows refuses to remove a directory that is still the
    // current one.
    void TearDown() override { QDir::setCurrent(m_start); }

    QString path(const QString &relative) const { return QDir(m_temp.path()).filePath(relative); }
    static QString current() { return QDir::currentPath(); }

    QString m_start = QDir::currentPath();
    QTemporaryDir m_temp;
};

TEST_F(UtilityDirectory, SwitchesAndGoesBack)
{
    QString previous;
    ASSERT_TRUE(CUtilityDirectory::SwitchToDirectory(path(QStringLiteral("Skins")), &previous));
    EXPECT_EQ(previous, m_start);
    // Canonical paths are compared because the temporary directory may be reached through a
    // symbolic link, and then the two spellings differ.
    EXPECT_EQ(QDir(current()).canonicalPath(), QDir(path(QStringLiteral("Skins"))).canonicalPath());
    ASSERT_TRUE(CUtilityDirectory::SetDirectory(previous));
    EXPECT_EQ(current(), m_start);
}

TEST_F(UtilityDirectory, RelativeWindowsPathsUseBackslashes)
{
    // Sets the base against which the relative path below is resolved.
    ASSERT_TRUE(CUtilityDirectory::SetDirectory(m_temp.path()));
    ASSERT_TRUE(CUtilityDirectory::SwitchToDirectory(QStringLiteral("Skins\\T1"), nullptr));
    EXPECT_EQ(
        QDir(current()).canonicalPath(), QDir(path(QStringLiteral("Skins/T1"))).canonicalPath());
}

TEST_F(UtilityDirectory, MissingDirectoryFailsWithOneLineAndStaysPut)
{
    const struct
    {
        bool switching;
        const char *line;
    } cases[] = {
        { false, "CUtilityDirectory::SetDirectory:  " },
        { true, "CUtilityDirectory::SwitchToDirectory: SetCurrentDirectory(" },
    };
    for (const auto &c : cases) {
        platform::DebugOutputCapture capture;
        const QString missing = path(QStringLiteral("nowhere"));
        QString previous;
        const bool ok = c.switching ? CUtilityDirectory::SwitchToDirectory(missing, &previous)
                                    : CUtilityDirectory::SetDirectory(missing);
        EXPECT_FALSE(ok);
        EXPECT_EQ(current(), m_start);
        EXPECT_TRUE(capture.contains(c.line)) << capture.text();
        EXPECT_TRUE(capture.contains("failed\n"));
        // An empty path must fail too, not count as staying in place.
        EXPECT_FALSE(CUtilityDirectory::SetDirectory(QString()));
    }
}

} // namespace
