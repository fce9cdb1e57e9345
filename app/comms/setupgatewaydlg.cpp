/*
 * Shows one gateway's record as text in three boxes of label and value statics. SetDeviceList
 * copies the records and the index to show, and SetInterface must have given a station interface;
 * both belong before DoModal, which fills the values and then runs the dialog. The constructor
 * builds the statics from a table and keeps them in m_statics by id, through which the display
 * methods write. Each display method first sets its values to dashes and replaces them only when
 * device() finds a valid record.
 */
#include "app/comms/setupgatewaydlg.h"

#include "app/comms/commsguard_p.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <cstring>

namespace {

// One row of the table: the ids of a label and its value, and the label's place in dialog units. A
// value of 0 makes a wide label with no value beside it.
struct StaticDef
{
    int label;
    const char *text;
    int value;
    int x, y;
};

// Label and value statics of the three boxes, at their places in the template.
constexpr StaticDef kStatics[] = {
    { 1103, "Serial Number:", 1439, 14, 20 },
    { 1113, "Hardware:", 1105, 14, 34 },
    { 1128, "Model:", 1129, 14, 48 },
    { 1407, "Mode:", 1408, 14, 62 },
    { 1389, "Firmware Versions:", 0, 14, 76 },
    { 1541, "A1/B1:", 1442, 14, 90 },
    { 1423, "Address:", 1135, 14, 132 },
    { 1424, "Unique Number:", 1136, 14, 146 },
    { 1413, "Manufacturer:", 1137, 14, 160 },
    { 1425, "Device Class:", 1138, 14, 174 },
    { 1426, "Device Function:", 1139, 14, 188 },
    { 1427, "Device Instance:", 1140, 14, 202 },
    { 1428, "System Instance:", 1141, 14, 216 },
    { 1429, "Industry Group:", 1142, 14, 230 },
    { 1411, "Database Version:", 1126, 284, 20 },
    { 1421, "Certification:", 1130, 284, 34 },
    { 1412, "Product Code:", 1127, 284, 48 },
    { 1414, "Model:", 1131, 284, 62 },
    { 1415, "Software Versions:", 1435, 284, 76 },
    { 1430, "A1/B1:", 1431, 284, 90 },
    { 1416, "Model Version:", 1437, 284, 104 },
    { 1417, "Part Number:", 1434, 284, 118 },
    { 1418, "Hardware Version:", 1132, 284, 132 },
    { 1419, "OEM:", 1133, 284, 146 },
    { 1420, "Serial Number:", 1134, 284, 160 },
};

// These three lists name the values that each display method sets to dashes first. The order of
// kBusValues also matters: DisplayBusInfo pairs it by position with the fields it reads.
constexpr int kHardwareValues[] = { 1439, 1105, 1129, 1408, 1442 };
constexpr int kBusValues[] = { 1135, 1136, 1137, 1138, 1139, 1140, 1141, 1142 };
constexpr int kProductValues[]
    = { 1126, 1130, 1127, 1131, 1435, 1431, 1437, 1434, 1132, 1133, 1134 };

// Reads a fixed-size field that need not end in a zero byte: the length stops at the first zero,
// at size or at max, whichever comes first. A full 32-byte field with max 39 gives 32 bytes.
QString text(const char *field, size_t size, size_t max = 255)
{
    return QString::fromUtf8(field, int(strnlen(field, std::min(size, max))));
}

QString orDashes(const QString &s)
{
    return s.isEmpty() ? QStringLiteral("--") : s;
}

// The properties are copied into a properly aligned block rather than read through a cast pointer.
// They must hold at least sizeof b bytes.
T_DEVICE_PROPBLOCK block(const T_IFN2KDEVICE &device)
{
    T_DEVICE_PROPBLOCK b;
    std::memcpy(&b, device.properties, sizeof b);
    return b;
}

} // namespace

CSetupGatewayDlg::CSetupGatewayDlg(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8("NMEA 2000® Device Information"));
    setFixedSize(dlu(0, 0, 550, 318).size());
    auto *gateway = new QGroupBox(QStringLiteral("Gateway Information"), this);
    gateway->setObjectName(QStringLiteral("control1409"));
    gateway->setGeometry(dlu(7, 7, 266, 100));
    auto *bus = new QGroupBox(QStringLiteral("Bus Identification"), this);
    bus->setObjectName(QStringLiteral("control1422"));
    bus->setGeometry(dlu(7, 118, 266, 130));
    auto *product = new QGroupBox(QStringLiteral("Product Information"), this);
    product->setObjectName(QStringLiteral("control1410"));
    product->setGeometry(dlu(277, 7, 266, 170));
    for (const StaticDef &s : kStatics) {
        auto *label = new QLabel(QString::fromUtf8(s.text), this);
        label->setObjectName(QStringLiteral("control%1").arg(s.label));
        // A line of the 12-point font is taller than the template's 10 units, and the values
        // need the width that the labels can spare.
        label->setGeometry(dlu(s.x, s.y - 1, s.value ? 100 : 252, 13));
        m_statics[s.label] = label;
        // The value starts 102 units to the right of its label: for x 14 and y 20 the label goes
        // to (14, 19) and the value to (116, 19).
        if (s.value) {
            auto *value = new QLabel(QStringLiteral("--"), this);
            value->setObjectName(QStringLiteral("control%1").arg(s.value));
            value->setGeometry(dlu(s.x + 102, s.y - 1, 150, 13));
            m_statics[s.value] = value;
        }
    }
    auto *functionality = new QPushButton(QStringLiteral("Enable/Disable Functionality"), this);
    functionality->setObjectName(QStringLiteral("control1110"));
    functionality->setGeometry(dlu(7, 296, 120, 14));
    functionality->setVisible(false);
    functionality->setEnabled(false);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("control1"));
    close->setGeometry(dlu(488, 296, 55, 14));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

CSetupGatewayDlg::~CSetupGatewayDlg()
{
    CanExit();
}

void CSetupGatewayDlg::SetDeviceList(int index, const T_IFN2KDEVICE *list, int count)
{
    m_deviceIndex = index;
    m_deviceCount = count;
    // Blanking the whole array first keeps records of an earlier, longer list from remaining
    // behind the new ones.
    m_devices.fill(T_IFN2KDEVICE());
    if (list && count > 0 && count <= MaxDevices)
        std::copy(list, list + count, m_devices.begin());
}

// The values are filled before exec starts, so a device list set while the dialog is open does not
// show until the display methods run again.
int CSetupGatewayDlg::DoModal()
{
    OnInitDialog();
    const int result = exec();
    CanExit();
    return result;
}

// Only resets the font. DoModal and the destructor both call it, and a second call changes
// nothing. It returns true even after an exception.
bool CSetupGatewayDlg::CanExit()
{
    return guarded("CSetupGatewayDlg::CanExit: EXCEPTION THROWN\n", true, [&] {
        m_font = QFont();
        return true;
    });
}

bool CSetupGatewayDlg::OnInitDialog()
{
    m_font = QFont(QStringLiteral("MS Sans Serif"));
    m_font.setPointSize(12);
    for (auto &[id, label] : m_statics)
        label->setFont(m_font);
    DisplayHardwareInfo();
    DisplayBusInfo();
    DisplayProductInfo();
    return true;
}

// Gives null for an unknown id; setValue and ValueText test for that, so an unknown id is ignored
// or reads as empty text.
QLabel *CSetupGatewayDlg::Static(int id) const
{
    const auto it = m_statics.find(id);
    return it == m_statics.end() ? nullptr : it->second;
}

QString CSetupGatewayDlg::ValueText(int id) const
{
    const QLabel *label = Static(id);
    return label ? label->text() : QString();
}

void CSetupGatewayDlg::setValue(int id, const QString &value)
{
    if (QLabel *label = Static(id))
        label->setText(value);
}

// The record to show: only with a station interface and an index inside the list. A count
// beyond the list's room is not trusted.
const T_IFN2KDEVICE *CSetupGatewayDlg::device() const
{
    // The interface is only tested here, not called: without one the values stay dashes even when
    // the list holds a record.
    if (!m_interface || m_deviceIndex < 0 || m_deviceIndex >= m_deviceCount
        || m_deviceIndex >= MaxDevices)
        return nullptr;
    return &m_devices[size_t(m_deviceIndex)];
}

void CSetupGatewayDlg::DisplayHardwareInfo()
{
    guarded("CSetupGatewayDlg::DisplayHardwareInfo: EXCEPTION THROWN\n", [&] {
        for (int id : kHardwareValues)
            setValue(id, QStringLiteral("--"));
        const T_IFN2KDEVICE *d = device();
        if (!d)
            return;
        const T_DEVICE_PROPBLOCK b = block(*d);
        setValue(1439, orDashes(text(d->serial, sizeof d->serial)));
        setValue(1105, orDashes(text(b.hardwareText, sizeof b.hardwareText)));
        setValue(1129, QStringLiteral("%1-%2").arg(b.hardwareNumber1).arg(b.hardwareNumber2));
        setValue(1408, QString::number(b.hardwareNumber3));
        // The second version is joined on only if there is one: "1.2" and "1.3" give "1.2/1.3",
        // while an empty first with "1.3" gives "--/1.3".
        QString firmware = orDashes(text(b.versionA, sizeof b.versionA));
        const QString second = text(b.versionB, sizeof b.versionB);
        if (!second.isEmpty())
            firmware += QStringLiteral("/") + second;
        setValue(1442, firmware);
    });
}

void CSetupGatewayDlg::DisplayBusInfo()
{
    guarded("CSetupGatewayDlg::DisplayBusInfo: EXCEPTION THROWN\n", [&] {
        for (int id : kBusValues)
            setValue(id, QStringLiteral("--"));
        const T_IFN2KDEVICE *d = device();
        if (!d)
            return;
        const T_ADDRESSCLAIM_DATA c = block(*d).addressClaim;
        // Same order as kBusValues, eight of each; a field added to one must be added at the same
        // place in the other.
        const unsigned values[] = { c.sourceAddress, c.uniqueNumber, c.manufacturerCode,
            c.deviceClass, c.deviceFunction, c.deviceInstance, c.systemInstance, c.industryGroup };
        for (size_t i = 0; i < std::size(kBusValues); ++i)
            setValue(kBusValues[i], QString::number(values[i]));
    });
}

void CSetupGatewayDlg::DisplayProductInfo()
{
    guarded("CSetupGatewayDlg::DisplayProductInfo: EXCEPTION THROWN\n", [&] {
        for (int id : kProductValues)
            setValue(id, QStringLiteral("--"));
        const T_IFN2KDEVICE *d = device();
        if (!d)
            return;
        const T_N2KGATEWAYPRODUCTINFO p = block(*d).productInfo;
        // The version is held in thousandths: 2100 shows as 2.100.
        setValue(1126, QString::asprintf("%.3f", p.databaseVersion / 1000.0));
        setValue(1130, p.certificationLevel != 0 ? QStringLiteral("B") : QStringLiteral("A"));
        setValue(1127, QString::number(p.productCode));
        setValue(1131, text(p.modelId, sizeof p.modelId));
        auto piece = [](const QStringList &pieces, int i) {
            return i < pieces.size() && !pieces[i].isEmpty() ? pieces[i] : QStringLiteral("--");
        };

        const QString software = text(p.softwareVersion, sizeof p.softwareVersion, 39);
        if (!software.isEmpty()) {
            setValue(1435, software);
            // The second part is shown before the first: "1.0,2.0" gives "2.0/1.0", "1.0" alone
            // gives "--/1.0" and ",2.0" gives "2.0". Taking pieces[0] unchecked works because
            // split returns at least one part.
            const QStringList pieces = software.split(QLatin1Char(','));
            const QString suffix
                = pieces[0].isEmpty() ? QString() : QStringLiteral("/") + pieces[0];
            setValue(1431, piece(pieces, 1) + suffix);
        }
        const QString model = text(p.modelVersion, sizeof p.modelVersion, 39);
        if (!model.isEmpty()) {
            setValue(1437, model);
            // Three values come from this one field: "123,HW2,OEM7" shows 123, 2 and 7. The
            // prefixes come off in any letter case, and a missing or empty part shows as dashes.
            const QStringList pieces = model.split(QLatin1Char(','));
            setValue(1434, piece(pieces, 0));
            QString hardware = piece(pieces, 1);
            if (pieces.size() > 1 && hardware.startsWith(QStringLiteral("HW"), Qt::CaseInsensitive))
                hardware = hardware.mid(2);
            setValue(1132, hardware);
            QString oem = piece(pieces, 2);
            if (pieces.size() > 2 && oem.startsWith(QStringLiteral("OEM"), Qt::CaseInsensitive))
                oem = oem.mid(3);
            setValue(1133, oem);
        }
        setValue(1134, text(p.serialCode, sizeof p.serialCode));
    });
}
