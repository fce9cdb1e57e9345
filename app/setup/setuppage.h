#pragma once

#include "platform/messages.h"

#include <QString>
#include <QWidget>

#include <cstdint>

class CEnTabCtrl;
class CReplyCopies;
class CWxData;
class QAbstractButton;
class QLabel;

// What the pages of the setup sheet share: a message target that the sheet posts the replies
// to, the window they publish while they exist, the sheet's tab control, and the accessor of the
// main window. A page is created (OnInitDialog) each time the sheet opens and destroyed when it
// closes; the object lives as long as the sheet.
class CSetupPage : public QWidget
{
public:
    explicit CSetupPage(QWidget *parent = nullptr);
    ~CSetupPage() override;

    virtual void SetDataPtr(CWxData *data) { m_data = data; }
    CWxData *DataPtr() const { return m_data; }
    void SetTabCtrl(CEnTabCtrl *tabs) { m_tabs = tabs; }
    void SetSheet(platform::MessageHandle sheet) { m_sheet = sheet; }
    void SetMainWindow(platform::MessageHandle main) { m_main = main; }
    void SetReplyCopies(CReplyCopies *copies) { m_copies = copies; }

    // Builds the page's state for one opening of the sheet and publishes its window.
    bool Create();
    // Ends the opening: the page is hidden and no longer published.
    void Destroy();
    // Published while the page exists; the sheet relays only to existing pages.
    bool Exists() const { return m_published; }
    platform::MessageHandle Handle() const { return m_target.handle(); }

    // The control with that template id (object name "control<id>"), or null.
    QWidget *Control(int id) const;

protected:
    virtual bool OnInitDialog() = 0;
    virtual void OnDestroy() { }
    virtual intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;

    // Names a control by its template id so that it can be found again.
    template <class W> W *Named(W *widget, int id)
    {
        widget->setObjectName(QStringLiteral("control%1").arg(id));
        return widget;
    }
    void SetText(int id, const QString &text);
    QString Text(int id) const;
    void Enable(int id, bool on);
    void Show(int id, bool on);

    void PostToSheet(uint32_t message, uintptr_t wParam, intptr_t lParam) const;
    void Publish(bool on) { m_published = on; }

    CWxData *m_data = nullptr;
    CEnTabCtrl *m_tabs = nullptr;
    platform::MessageHandle m_sheet;
    platform::MessageHandle m_main;
    CReplyCopies *m_copies = nullptr;

private:
    bool m_published = false;
    platform::MessageTarget m_target;
};
