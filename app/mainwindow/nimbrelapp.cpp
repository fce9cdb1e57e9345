#include "app/mainwindow/nimbrelapp.h"

#include "app/mainwindow/nimbreldlg.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"

// Numbered locks are tried in order; a bound keeps a broken runtime directory from spinning.
static constexpr int kMaxCopies = 1000;

std::string CNimbrelApp::NumberedName(int n)
{
    return std::string(kInstanceName)
        .insert(std::string(kInstanceName).size() - 1, "-" + std::to_string(n));
}

std::optional<CNimbrelApp::Instance> CNimbrelApp::AcquireInstance()
{
    Instance instance;
    instance.lock = std::make_unique<platform::NamedLock>(kInstanceName);
    if (instance.lock->tryLock()) {
        instance.connection = 1;
        return instance;
    }
    instance.lock.reset();
    platform::debugOutput("Not first instance\n");
    if (platform::messageBox(kAnotherCopyQuestion, "Nimbrel", platform::MessageButtons::YesNo)
        != platform::MessageAnswer::Yes) {
        platform::debugOutput("User selected exit\n");
        return std::nullopt;
    }
    // The copy that held it may have ended while the question was up (an ending copy holds its
    // lock a little after its window has gone): this copy is then the first after all, with the
    // set-up of connection 1.
    instance.lock = std::make_unique<platform::NamedLock>(kInstanceName);
    if (instance.lock->tryLock()) {
        platform::debugOutput("CNimbrelApp::AcquireInstance: the first copy has ended\n");
        instance.connection = 1;
        return instance;
    }
    instance.lock.reset();
    for (int n = 1; n <= kMaxCopies; ++n) {
        auto lock = std::make_unique<platform::NamedLock>(NumberedName(n));
        if (lock->tryLock()) {
            instance.lock = std::move(lock);
            instance.connection = n + 1;
            return instance;
        }
    }
    platform::debugOutput("CNimbrelApp::AcquireInstance: no free instance number\n");
    return std::nullopt;
}

bool CNimbrelApp::InitInstance(const std::function<void(CNimbrelDlg &)> &beforeRun)
{
    m_instance = AcquireInstance();
    if (!m_instance)
        return false;
    CNimbrelDlg dialog;
    dialog.SetConnection(m_instance->connection);
    platform::debugOutputF("CNimbrelApp::InitInstance: Connection %d\n", m_instance->connection);
    if (beforeRun)
        beforeRun(dialog);
    dialog.RunModal();
    return false;
}
