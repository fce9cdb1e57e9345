// One copy per connection number, across processes.
#include "mainwindowtestsupport.h"

#include "app/mainwindow/nimbrelapp.h"
#include "app/mainwindow/unattendedprompter.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <functional>
#include <memory>
#include <utility>

using namespace mwtest;

namespace {

class Instances : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = TestRuntimeDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        for (auto &p : m_copies)
            end(*p);
        std::filesystem::remove_all(m_dir);
    }

    // Starts a copy and returns what it printed.
    std::string start(const char *answer, QProcess **copy = nullptr)
    {
        auto process = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NIMBREL_RUNTIME_DIR"), QString::fromStdString(m_dir.string()));
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(INSTANCE_HELPER), { QString::fromLatin1(answer) });
        EXPECT_TRUE(process->waitForStarted(30000));
        std::string line;
        while (line.find('\n') == std::string::npos && process->waitForReadyRead(30000))
            line += process->readAll().toStdString();
        if (line.rfind("declined", 0) == 0)
            process->waitForFinished(30000);
        if (copy)
            *copy = process.get();
        m_copies.push_back(std::move(process));
        return line.substr(0, line.find('\n'));
    }
    static void end(QProcess &copy)
    {
        if (copy.state() == QProcess::NotRunning)
            return;
        copy.closeWriteChannel();
        copy.waitForFinished(30000);
    }

    std::filesystem::path m_dir;
    std::vector<std::unique_ptr<QProcess>> m_copies;
};

TEST_F(Instances, EachFurtherCopyTakesTheNextNumber)
{
    EXPECT_EQ(start("yes"), "connection 1 0"); // the first copy asks nothing
    EXPECT_EQ(start("yes"), "connection 2 1");
    EXPECT_EQ(start("yes"), "connection 3 1");
    EXPECT_TRUE(std::filesystem::exists(m_dir / "{5C1F0A93-2B7E-4D68-9A41-E07B3C2D9F15}.lock"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "{5C1F0A93-2B7E-4D68-9A41-E07B3C2D9F15-2}.lock"));
}

TEST_F(Instances, AnsweringNoEndsTheCopy)
{
    EXPECT_EQ(start("no"), "connection 1 0");
    EXPECT_EQ(start("no"), "declined 1");
}

TEST_F(Instances, AFreedNumberIsTakenAgain)
{
    QProcess *second = nullptr;
    EXPECT_EQ(start("yes"), "connection 1 0");
    EXPECT_EQ(start("yes", &second), "connection 2 1");
    EXPECT_EQ(start("yes"), "connection 3 1");
    end(*second);
    EXPECT_EQ(start("yes"), "connection 2 1");
}

TEST_F(Instances, TheFirstNameFreedMakesTheNextCopyTheFirst)
{
    QProcess *first = nullptr;
    EXPECT_EQ(start("yes", &first), "connection 1 0");
    EXPECT_EQ(start("yes"), "connection 2 1");
    end(*first);
    EXPECT_EQ(start("yes"), "connection 1 0");
}

// Answers "yes" to the another-copy question, but only once `meanwhile` has run.
class AnswerAfter : public platform::ScriptedPrompter
{
public:
    explicit AnswerAfter(std::function<void()> meanwhile)
        : m_meanwhile(std::move(meanwhile))
    {
        answer(platform::MessageAnswer::Yes);
    }
    platform::MessageAnswer messageBox(const platform::MessageBoxRequest &request) override
    {
        if (m_meanwhile)
            std::exchange(m_meanwhile, nullptr)();
        return ScriptedPrompter::messageBox(request);
    }

private:
    std::function<void()> m_meanwhile;
};

// A copy that is ending still holds connection 1 when the next one starts; by the time the user
// answers the question it has gone. The new copy is then the first, not connection 2 with a set-up
// of its own that nobody made.
TEST_F(Instances, TheFirstCopyEndingWhileTheQuestionIsUpLeavesConnectionOneToTheNext)
{
    QProcess *first = nullptr;
    EXPECT_EQ(start("yes", &first), "connection 1 0");
    // This test's process is the new copy, in the same runtime folder.
    struct RuntimeDir
    {
        const bool had = qEnvironmentVariableIsSet("NIMBREL_RUNTIME_DIR");
        const QByteArray before = qgetenv("NIMBREL_RUNTIME_DIR");
        ~RuntimeDir()
        {
            if (had)
                qputenv("NIMBREL_RUNTIME_DIR", before);
            else
                qunsetenv("NIMBREL_RUNTIME_DIR");
        }
    } restore;
    qputenv("NIMBREL_RUNTIME_DIR", QByteArray::fromStdString(m_dir.string()));
    AnswerAfter prompter([&] { end(*first); });
    const auto instance = CNimbrelApp::AcquireInstance();
    ASSERT_TRUE(instance);
    EXPECT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(first->state(), QProcess::NotRunning);
    EXPECT_EQ(instance->connection, 1);
    EXPECT_EQ(instance->lock->name(), CNimbrelApp::kInstanceName);
    // Held by this copy now: the next one is asked and takes connection 2.
    EXPECT_EQ(start("yes"), "connection 2 1");
}

TEST(InstanceNames, NumberedNames)
{
    EXPECT_EQ(CNimbrelApp::NumberedName(1), "{5C1F0A93-2B7E-4D68-9A41-E07B3C2D9F15-1}");
    EXPECT_EQ(CNimbrelApp::NumberedName(12), "{5C1F0A93-2B7E-4D68-9A41-E07B3C2D9F15-12}");
}

// An unattended run answers in advance only the questions that offer the answer.
TEST(UnattendedAnswers, ServeTheQuestionsThatOfferThemInOrder)
{
    using platform::MessageAnswer;
    using platform::MessageButtons;
    CUnattendedPrompter prompter;
    ASSERT_TRUE(prompter.SetAnswers(" Yes ,no"));
    EXPECT_EQ(prompter.AnswersLeft(), 2u);
    const auto ask = [&](MessageButtons buttons) {
        return prompter.messageBox({ CNimbrelApp::kAnotherCopyQuestion, "Nimbrel", buttons });
    };
    EXPECT_EQ(ask(MessageButtons::Ok), MessageAnswer::Ok); // the disclaimer: not a yes
    EXPECT_EQ(ask(MessageButtons::YesNo), MessageAnswer::Yes);
    EXPECT_EQ(ask(MessageButtons::RetryCancel), MessageAnswer::Cancel);
    EXPECT_EQ(ask(MessageButtons::YesNoCancel), MessageAnswer::No);
    EXPECT_EQ(ask(MessageButtons::YesNo), MessageAnswer::No); // the list is used up
    EXPECT_EQ(prompter.fileDialog({}), std::nullopt);

    EXPECT_FALSE(prompter.SetAnswers("yes,maybe"));
    EXPECT_EQ(prompter.AnswersLeft(), 0u);
    EXPECT_TRUE(prompter.SetAnswers(""));
}

} // namespace
