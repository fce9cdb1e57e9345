#pragma once

#include "platform/messages.h"

#include <QWidget>

#include <cstdint>

class CTabParent;
class CWxData;

// What the depth and temperature pages of the sensor offsets dialog share: the window the dialog
// forwards offset and measurement messages to while the page is open, and the save-or-discard
// question asked when the dialog closes over edited offsets.
class CSetupOffsetPage : public QWidget
{
public:
    void SetTabParent(CTabParent *parent) { m_tabParent = parent; }
    // Stops the page taking messages; the dialog calls it as it closes.
    void CanExit();
    platform::MessageHandle Window() const { return m_ownWindow; }

    // Asks (when `ask` and the offsets were edited) whether to save or discard them; false keeps
    // the dialog open: Cancel, or a Yes whose save did not go out (the edits stay, as Save leaves
    // them).
    bool Restore(bool ask);

    virtual bool CompareOffsets() = 0;
    // Save: sends what changed. False when something of it did not go out (the person has been
    // told, and it stays an edit of theirs); true when nothing is left unsaved, in simulation too,
    // where the person has been told that nothing is saved.
    virtual bool OnOK() = 0;
    virtual void OnCancel() = 0;
    virtual intptr_t OnOffsetMsg(uintptr_t wParam, intptr_t lParam) = 0;
    virtual intptr_t OnMeasuredDataMsg(uintptr_t wParam, intptr_t lParam) = 0;

protected:
    // `subject` names the offset in the question ("Depth", "Temperature"); `className` names the
    // page in the debug output.
    CSetupOffsetPage(QWidget *parent, const char *subject, const char *className);
    ~CSetupOffsetPage() override;

    bool HasInterface() const;
    // A save whose commands did not reach the sensor; `what` names the offsets as the page's
    // other boxes do.
    void showNotSentMessage(const char *what);
    // Starts taking messages; OnInitDialog calls it once the page is ready.
    void Listen() { m_ownWindow = m_target.handle(); }

    CWxData *m_data = nullptr;
    bool m_simulating = true;
    CTabParent *m_tabParent = nullptr;

private:
    intptr_t onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    const char *m_subject;
    const char *m_className;
    platform::MessageHandle m_ownWindow;
    platform::MessageTarget m_target;
};
