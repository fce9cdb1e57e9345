#pragma once

#include "app/common/helddialog.h"

#include <QFont>
#include <QString>

class CSetupHelpText;
class QPushButton;

// The help box of the setup pages: a title and one text in a scrolling white pane, closed with
// OK. The page sets the text and the title before each Exec; empty ones give the box's own.
class CSetupHelp : public CHeldDialog
{
public:
    static constexpr int Width = 567;
    static constexpr int Height = 366;

    explicit CSetupHelp(QWidget *parent = nullptr);
    ~CSetupHelp() override;

    // Set by the opening page before DoModal.
    QString m_HelpText;
    QString m_Title;

    int DoModal();

    // Builds the box's contents as it opens; public so that tests can open it without a loop.
    void OnInitDialog();
    CSetupHelpText *pane() const { return m_pane; }
    QPushButton *okButton() const { return m_ok; }
    void done(int result) override;

protected:
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CanExit();

    QPushButton *m_ok = nullptr;
    QRect m_placeholder;
    CSetupHelpText *m_pane = nullptr;
    QFont m_font;
    bool m_initialised = false;
};
