#pragma once

#include "stationif/wxifrecords.h"

#include <QDialog>
#include <QFont>

#include <array>
#include <map>

class CommsLink;
class QLabel;

// "NMEA 2000® Device Information": what the station interface knows of one gateway device, its
// hardware, its claim on the bus and its product information. It only displays.
class CSetupGatewayDlg : public QDialog
{
public:
    static constexpr int MaxDevices = 50;

    explicit CSetupGatewayDlg(QWidget *parent = nullptr);
    ~CSetupGatewayDlg() override;

    // Copies the first count records of list (none for a count above MaxDevices).
    void SetDeviceList(int index, const T_IFN2KDEVICE *list, int count);
    void SetInterface(CommsLink *link) { m_interface = link; }
    CommsLink *Interface() const { return m_interface; }
    int DoModal();
    bool CanExit();

    // Fills the values; run when the dialog opens.
    bool OnInitDialog();
    void DisplayHardwareInfo();
    void DisplayBusInfo();
    void DisplayProductInfo();

    // The text of a value or label static.
    QString ValueText(int id) const;
    QLabel *Static(int id) const;

private:
    void setValue(int id, const QString &text);
    const T_IFN2KDEVICE *device() const;

    int m_deviceIndex = -1;
    std::array<T_IFN2KDEVICE, MaxDevices> m_devices {};
    int m_deviceCount = 0;
    QFont m_font;
    CommsLink *m_interface = nullptr;
    std::map<int, QLabel *> m_statics;
};
