#pragma once

#include "app/setup/setuphelp.h"

#include "platform/messages.h"
#include "platform/prompter.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class CEnTabCtrl;
class CWxData;
class CWxInterface;
class QLabel;
class QPushButton;

// What the four pages of the options sheet share: Save, Cancel, Help, a hidden Default button and
// the message text that tells what the sensor does not support; the page's own window (the
// handle the sheet posts the sensor's replies to), and the wait for a reply.
class COptionsPage : public QWidget
{
public:
    // The value that stands for a setting the sensor does not support or has not reported.
    static constexpr int NoValue = 999999;

    explicit COptionsPage(const char *className, QWidget *parent = nullptr);
    ~COptionsPage() override;

    void SetDataPtr(CWxData *data) { m_data = data; }
    void SetTabCtrl(CEnTabCtrl *tabs) { m_tabs = tabs; }
    CWxData *DataPtr() const { return m_data; }

    // The page's own window: set by OnInitDialog, cleared when the sheet destroys its pages.
    platform::MessageHandle Handle() const;
    bool HasOwnWindow() const { return m_ownWindow != nullptr; }
    void ClearOwnWindow() { m_ownWindow.reset(); }

    virtual bool OnInitDialog() = 0;
    // Save: sends what changed. False when something of it did not go out (the person has been
    // told, and it stays an edit of theirs); true when nothing is left unsaved, in simulation too,
    // where the person has been told that nothing is saved.
    virtual bool OnOK() = 0;
    virtual void OnCancel() = 0;

    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *helpButton() const { return m_help; }
    QLabel *messageText() const { return m_message; }
    CSetupHelp &helpBox() { return m_helpBox; }

protected:
    virtual intptr_t OnInfoMsg(uintptr_t code, intptr_t record) = 0;

    void recordOwnWindow();
    // The station interface and the simulation flag; no CWxData counts as simulating.
    CWxInterface *stationInterface() const;
    bool isSimulating() const;
    // Handles messages until `received` is set or two seconds have passed.
    void waitForReply(const bool &received);
    void showMessage(const QString &text);
    void hideMessage();
    // The exit question; Yes, No or Cancel.
    platform::MessageAnswer askToSave(const QString &text, const QString &caption);
    // The shared exit check: asks (when `ask` and `changed`) with the page's text followed by the
    // three choices; Yes saves, No discards, Cancel keeps the sheet open (false). A Yes whose save
    // did not go out keeps the sheet open too, with the edits, as Save leaves them.
    bool exitCheck(bool ask, bool changed, const QString &text, const QString &caption);
    void showSimulatorMessage(const QString &what);
    // A Save whose commands did not go out: the person is told, and a line is logged.
    void showNotSentMessage(const QString &what);
    void showHelp(const QString &title, const QString &text);
    void applyFont(std::initializer_list<QWidget *> widgets);
    // Runs the operation; an exception is reported as "EXCEPTION THROWN: <class>::<op>".
    void guarded(const char *operation, const std::function<void()> &body) const;

    CWxData *m_data = nullptr;
    CEnTabCtrl *m_tabs = nullptr;
    CSetupHelp m_helpBox;
    QFont m_font;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_help = nullptr;
    QPushButton *m_default = nullptr;
    QLabel *m_message = nullptr;

private:
    const char *m_className;
    std::unique_ptr<platform::MessageTarget> m_ownWindow;
};
