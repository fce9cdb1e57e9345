#pragma once

#include <QDialog>

class QLabel;

// The small modeless box shown while the program searches for hardware or opens communications:
// a title line and a detail line, centred.
class CStatusDlg : public QDialog
{
public:
    static constexpr const char *Caption = "Auto-Detecting Sensor Data...";
    static constexpr const char *DefaultTitle = "DETECTING HARDWARE";
    static constexpr const char *DefaultDetail
        = "Trying Communications Port X using a Baud Rate of X";

    // The sunken edge that the platform draws around a text control, on each side.
    static constexpr int EdgeSize = 2;

    explicit CStatusDlg(QWidget *parent);

    QLabel *titleControl() const { return m_title; }
    QLabel *detailControl() const { return m_detail; }

    // Puts the box 200 pixels above the centre of the screen, its size unchanged.
    void OnInitDialog();

    // Closing the box (its close box, Alt+F4, Escape) gives up the search it tells of.
    void reject() override;

private:
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
};
