// The communications dialog's controls, their groups and handlers, the lists and how they are
// selected, and the borrowing by its hosts.
#include "app/comms/interfacedlg.h"

#include "app/common/setuptooltip.h"
#include "app/common/utility.h"
#include "app/common/windowmessages.h"
#include "app/comms/commsguard_p.h"
#include "app/comms/commslink.h"
#include "app/comms/droplistcombobox.h"
#include "app/comms/searchnotices_p.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char *kFilterTip
    = "When checked, Nimbrel uses the selected NMEA 2000 device to filter out PGNs that Nimbrel "
      "does not normally monitor. Otherwise, Nimbrel performs all filtering.\n\nIf checked, some "
      "PGNs may not be received/processed (ex. 130312, 130313, etc.).\n\nNOTE: Modification of "
      "this setting is automatically saved.";
// The position in this list is the role number. The same number indexes kRoleLabels, kRoleCombos,
// m_roles and the link's WxModelId, WxPartNum, WxSerialNum and WxSensorId, so reordering one of
// them alone would pair a label with another role's sensor.
constexpr const char *kRoleNames[CInterfaceDlg::kRoles] = { "Attitude:", "Compass:", "GPS:",
    "Water Depth:", "Water Speed:", "Water Temp:", "Weather:", "Wind:" };
// SelectSensor looks for the sensor instruction by its text when a role is empty, so the list
// entry and that search must go on using the same constant.
constexpr const char *kDeviceInstruction = "--Click on arrow to the right to select device--";
constexpr const char *kSensorInstruction = "--Click on arrow to the right to select sensor--";

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Copies at most CInterfaceDlg::kTextMax characters, always terminated.
void copyText(char (&out)[40], const char *text)
{
    // The whole array is cleared first, so a null text gives an empty one and nothing of a longer
    // earlier text remains. The source must not be the destination itself, because its text would
    // be wiped before the copy.
    std::memset(out, 0, sizeof out);
    if (text)
        std::strncpy(out, text, CInterfaceDlg::kTextMax);
}

void copyText(char (&out)[40], const std::string &text)
{
    copyText(out, text.c_str());
}

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace interfacedlg {

// A role without a sensor: no address, no table index, empty texts.
T_IFN2KSENSOR noneRecord()
{
    return T_IFN2KSENSOR();
}

} // namespace interfacedlg

} // namespace

// Builds the dialog hidden and in a fixed order: the device, sensor and role records are reset,
// then the controls are created, then OnInitDialog sets them up. OnInitDialog looks controls up by
// id and uses some without a null check, so it cannot run before createControls.
CInterfaceDlg::CInterfaceDlg(QWidget *parent)
    : QWidget(parent)
    , m_deviceDlg(this)
    , m_target([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return onMessage(message, wParam, lParam);
    })
{
    setVisible(false);
    for (auto &device : m_devices)
        device = T_IFN2KDEVICE();
    m_sensors.fill(interfacedlg::noneRecord());
    m_roles.fill(interfacedlg::noneRecord());
    createControls();
    OnInitDialog();
}

CInterfaceDlg::~CInterfaceDlg()
{
    if (m_toolTip)
        m_toolTip->hide();
    m_toolTip.reset();
    m_controlsDisplayed = false;
    // Deleted by hand while the members of this object, among them the message target the view was
    // told to notify, still exist. The pointer is then cleared because hideEvent and onMessage
    // test it.
    delete m_busView;
    m_busView = nullptr;
}

void CInterfaceDlg::createControls()
{
    resize(dlu(0, 0, 430, 280).size());
    // Registers the control under its id as well as placing it. Control, showCtl, enableCtl and
    // setCheck find controls through this map, so one created without place would be silently
    // skipped by them.
    auto place = [this](QWidget *w, int id, QRect rect) {
        w->setObjectName(QStringLiteral("control%1").arg(id));
        w->setGeometry(rect);
        m_controls[id] = w;
        return w;
    };
    auto group = [&](int id, const char *text, QRect rect) {
        // The group boxes are siblings of the controls drawn inside them, not their parents.
        // Lowering each box keeps it behind those controls, so it neither covers them nor takes
        // their clicks.
        place(new QGroupBox(u(text), this), id, rect)->lower();
    };
    auto label = [&](int id, const char *text, QRect rect, Qt::Alignment align) {
        auto *l = new QLabel(u(text), this);
        l->setAlignment(align | Qt::AlignVCenter);
        place(l, id, rect);
    };
    auto push = [&](int id, const char *text, QRect rect) {
        auto *b = new QPushButton(u(text), this);
        place(b, id, rect);
        return b;
    };
    auto radio = [&](int id, const char *text, QRect rect) {
        auto *b = new QRadioButton(u(text), this);
        place(b, id, rect);
        return b;
    };
    auto check = [&](int id, const char *text, QRect rect) {
        auto *b = new QCheckBox(u(text), this);
        place(b, id, rect);
        return b;
    };

    group(IdGroupInterface, "Select Interface", dlu(7, 4, 416, 28));
    // Qt makes radio buttons with the same parent exclusive by default. The bus pair and the
    // detect pair share this dialog as parent, so without separate groups choosing a detect mode
    // would clear the bus choice.
    m_busGroup = new QButtonGroup(this);
    m_busGroup->addButton(radio(IdRadio2000, "Using NMEA 2000® (ex: KX420)", dlu(15, 16, 180, 10)));
    m_busGroup->addButton(radio(IdRadio0183, "Using NMEA 0183 (ex: KX415)", dlu(215, 16, 180, 10)));

    group(IdGroup0183, "Setup NMEA 0183 Communications Port", dlu(7, 38, 416, 50));
    m_detectGroup = new QButtonGroup(this);
    m_detectGroup->addButton(radio(IdAuto, "Auto Detect", dlu(15, 52, 80, 10)));
    m_detectGroup->addButton(radio(IdManual, "Manually Select", dlu(15, 68, 92, 10)));
    label(IdPortLabel, "Comm.Port", dlu(112, 50, 100, 10), Qt::AlignHCenter);
    m_portCombo = new CDropListComboBox(this);
    place(m_portCombo, IdPort, dlu(112, 64, 100, 14));
    label(IdBaudLabel, "Baud Rate", dlu(220, 50, 80, 10), Qt::AlignHCenter);
    m_baudCombo = new QComboBox(this);
    place(m_baudCombo, IdBaud, dlu(220, 64, 80, 14));
    push(IdRefreshPorts, "Refresh Comm Ports", dlu(315, 63, 95, 14));

    // Has the same rectangle as the NMEA 0183 group above. The two sets of controls are shown in
    // turn by Show0183Controls and Show2000Controls, so a handler that shows one has to hide the
    // other.
    group(IdGroupDevice, "Select NMEA 2000 Device", dlu(7, 38, 416, 50));
    m_deviceCombo = new CDropListComboBox(this, true);
    place(m_deviceCombo, IdDevice, dlu(15, 50, 330, 14));
    push(IdRefreshDevices, "Refresh", dlu(350, 49, 60, 14));
    check(IdFilterMode, "Legacy/Hardware Filter Mode", dlu(15, 70, 144, 10));
    push(IdViewDevice, "NMEA 2000® Device View", dlu(160, 67, 115, 14));
    push(IdViewBus, kDiagViewText, dlu(280, 67, 130, 14));
    label(IdMessageLine, "", dlu(280, 69, 130, 10), Qt::AlignHCenter);

    group(IdGroupSources, "Select Sources", dlu(7, 92, 416, 126));
    for (int r = 0; r < kRoles; ++r) {
        // Rows are 14 units apart: role 0 starts at 103 and role 7 at 103 + 98 = 201. That last
        // list ends at 215, just inside the group box, which ends at 92 + 126 = 218; another row
        // would not fit.
        const int y = 103 + 14 * r;
        // The lists are as wide as a sensor's model, part and serial texts need at the
        // dialog's font; their labels and the button beside them give up what is spare.
        label(kRoleLabels[size_t(r)], kRoleNames[r], dlu(7, y + 2, 60, 10), Qt::AlignRight);
        m_roleCombos[size_t(r)] = new CDropListComboBox(this, true);
        place(m_roleCombos[size_t(r)], kRoleCombos[size_t(r)], dlu(69, y, 286, 14));
    }
    push(IdRefreshSensors, "Refresh\nSensors", dlu(359, 140, 56, 30));

    check(IdLogRaw, "Log Raw Data to", dlu(7, 226, 90, 10));
    m_rawPathEdit = new QLineEdit(this);
    place(m_rawPathEdit, IdRawPath, dlu(98, 224, 242, 13));
    push(IdSelectRawPath, "Select Path", dlu(345, 223, 65, 14));
    check(IdLogData, "Log Data to", dlu(7, 242, 90, 10));
    m_dataPathEdit = new QLineEdit(this);
    place(m_dataPathEdit, IdDataPath, dlu(98, 240, 242, 13));
    push(IdSelectDataPath, "Select Path", dlu(345, 239, 65, 14));
    push(IdApply, "Apply", dlu(300, 260, 55, 14))->setDefault(true);
    push(IdCancel, "Cancel", dlu(360, 260, 55, 14));

    // The template's initial state.
    for (int id : { IdAuto, IdManual, IdPort, IdBaud, IdDevice, IdViewBus, IdViewDevice })
        enableCtl(id, false);
    // The bus-dependent controls stay hidden until a bus is chosen. ShowLogControls later covers
    // the raw log row but not the three data log controls hidden here.
    for (int id : { IdRefreshPorts, IdGroupDevice, IdDevice, IdRefreshDevices, IdMessageLine,
             IdFilterMode, IdViewBus, IdViewDevice, IdGroupSources, IdRefreshSensors, IdLogData,
             IdDataPath, IdSelectDataPath })
        showCtl(id, false);
    for (int r = 0; r < kRoles; ++r) {
        showCtl(kRoleLabels[size_t(r)], false);
        showCtl(kRoleCombos[size_t(r)], false);
        enableCtl(kRoleCombos[size_t(r)], false);
    }

    // The clicked signal comes from the user and is not sent by setChecked. setCheck can therefore
    // adjust the radios and boxes from inside a handler without starting another handler.
    auto onClick = [this](int id, void (CInterfaceDlg::*handler)()) {
        connect(
            button(id), &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    onClick(IdRadio2000, &CInterfaceDlg::OnBnClickedIf2000Radio);
    onClick(IdRadio0183, &CInterfaceDlg::OnBnClickedIf0183Radio);
    onClick(IdAuto, &CInterfaceDlg::OnBnClickedAutoRadio);
    onClick(IdManual, &CInterfaceDlg::OnBnClickedManualRadio);
    onClick(IdRefreshPorts, &CInterfaceDlg::OnBnClickedRefreshPorts);
    onClick(IdRefreshDevices, &CInterfaceDlg::OnBnClickedRefreshDevices);
    onClick(IdRefreshSensors, &CInterfaceDlg::OnBnClickedRefreshSensors);
    onClick(IdViewBus, &CInterfaceDlg::OnBnClickedViewBus);
    onClick(IdViewDevice, &CInterfaceDlg::OnBnClickedViewDevice);
    onClick(IdFilterMode, &CInterfaceDlg::OnBnClickedFilterMode);
    onClick(IdLogRaw, &CInterfaceDlg::OnBnClickedLogRaw);
    onClick(IdSelectRawPath, &CInterfaceDlg::OnBnClickedSelectRawPath);
    onClick(IdApply, &CInterfaceDlg::OnOK);
    onClick(IdCancel, &CInterfaceDlg::OnCancel);
    // The activated signal is sent for a choice made by the user, not for setCurrentIndex.
    // SelectPort, SelectBaud, SelectDevice and SelectSensor rely on this to move a selection
    // without running these handlers.
    connect(m_portCombo, &QComboBox::activated, this, [this] { OnCbnSelChangePort(); });
    connect(m_baudCombo, &QComboBox::activated, this, [this] { OnCbnSelChangeBaudrate(); });
    connect(m_deviceCombo, &QComboBox::activated, this, [this] { OnCbnSelChangeDevice(); });
    for (int r = 0; r < kRoles; ++r)
        connect(roleCombo(r), &QComboBox::activated, this, [this, r] { SetSelectedSensor(r); });
}

void CInterfaceDlg::OnInitDialog()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnInitDialog\n", [&] {
        enableCtl(IdApply, false);
        // The order of these three steps matters: InitializeTips copies the font set here, and
        // hands the tool tip the address of the filter box rectangle filled in on the next line.
        InitializeFont();
        m_filterRect = Control(IdFilterMode)->geometry();
        InitializeTips();
        m_registeredPorts = 0;
        // Comes after the tips are set up so that the filter box's tip, if it was registered, is
        // switched off together with the box.
        ShowQ710Controls(false);
        m_controlsDisplayed = false;
        m_busView = new CDiag2kDlg(this);
        // The view sends its closing notice to this handle, and onMessage then puts the button's
        // caption back.
        m_busView->SetParentDlg(Handle());
        m_busView->SetDebug(m_debug);
        for (int id : { IdRadio2000, IdRadio0183, IdGroupInterface })
            showCtl(id, true);
        Show0183Controls(false);
        Show2000Controls(false);
        // While this flag is set, OnBnClickedFilterMode leaves m_filterMode alone, so showing the
        // stored setting is not taken for a change by the user.
        m_checkGuard = true;
        setCheck(IdFilterMode, m_filterMode);
        m_checkGuard = false;
        m_rawPathEdit->setText(m_rawLogPath);
        m_dataPathEdit->setText(m_dataLogPath);
    });
}

void CInterfaceDlg::SetDebug(bool on)
{
    m_debug = on;
    if (m_busView)
        m_busView->SetDebug(on);
}

void CInterfaceDlg::InitializeFont()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::InitializeFont\n", [&] {
        m_font = QFont(QStringLiteral("MS Sans Serif"));
        m_font.setPointSize(10);
        // Each id listed here must already have a control, since the loop below uses the result of
        // Control without testing it for null.
        std::vector<int> ids { IdGroupInterface, IdRadio2000, IdRadio0183, IdGroup0183, IdAuto,
            IdManual, IdPortLabel, IdPort, IdBaudLabel, IdBaud, IdGroupDevice, IdDevice,
            IdFilterMode, IdGroupSources, IdMessageLine, IdLogRaw, IdRawPath, IdLogData,
            IdDataPath };
        ids.insert(ids.end(), kRoleCombos.begin(), kRoleCombos.end());
        ids.insert(ids.end(), kRoleLabels.begin(), kRoleLabels.end());
        for (int id : ids)
            Control(id)->setFont(m_font);
    });
}

void CInterfaceDlg::InitializeTips()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::InitializeTips\n", [&] {
        const QColor background = QToolTip::palette().color(QPalette::ToolTipBase);
        m_toolTip = std::make_unique<CSetupToolTip>();
        if (!m_toolTip->Create(this))
            return;
        // The tool tip keeps a pointer to m_filterRect, a member, so the rectangle has to live as
        // long as the tip. If adding the tool fails, the return skips setting m_toolId, and
        // ShowQ710Controls leaves the tip alone while that id is negative.
        if (m_toolTip->AddTool(this, u(kFilterTip), &m_filterRect, 0) != 1)
            return;
        m_toolId = 0;
        m_toolTip->showDelay = 500;
        m_toolTip->hideCheckInterval = 1000;
        m_toolTip->textFont = m_font;
        m_toolTip->update();
        m_toolTip->maxTextWidth = 400;
        m_toolTip->fillColour = background;
        m_toolTip->active = 1;
        // Without mouse tracking Qt reports movement only while a button is held down, and the tip
        // would not notice a pointer merely resting on the box. The filter goes on both the box
        // and the dialog because the pointer's events go to whichever of them it is over.
        setMouseTracking(true);
        Control(IdFilterMode)->setMouseTracking(true);
        Control(IdFilterMode)->installEventFilter(this);
        installEventFilter(this);
    });
}

bool CInterfaceDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Events are shown to the tip and then passed on as usual, so the controls still receive them.
    // The test is needed because InitializeTips creates the tip late and the destructor resets it
    // early.
    if (m_toolTip)
        m_toolTip->RelayEvent(event, 0, 0);
    return QWidget::eventFilter(watched, event);
}

QWidget *CInterfaceDlg::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

QComboBox *CInterfaceDlg::roleCombo(int role) const
{
    return m_roleCombos[size_t(role)];
}

QAbstractButton *CInterfaceDlg::button(int id) const
{
    // Gives null for an unknown id and also for a control that is not a button. isChecked then
    // answers false and setCheck does nothing, but the callers that use the result directly need
    // an id that names a button.
    return qobject_cast<QAbstractButton *>(Control(id));
}

QComboBox *CInterfaceDlg::combo(int id) const
{
    return qobject_cast<QComboBox *>(Control(id));
}

void CInterfaceDlg::showCtl(int id, bool show)
{
    if (auto *w = Control(id))
        w->setVisible(show);
}

void CInterfaceDlg::enableCtl(int id, bool enable)
{
    if (auto *w = Control(id))
        w->setEnabled(enable);
}

bool CInterfaceDlg::isEnabled(int id) const
{
    const auto *w = Control(id);
    return w && w->isEnabled();
}

bool CInterfaceDlg::isChecked(int id) const
{
    const auto *b = button(id);
    return b && b->isChecked();
}

// A radio of a pair may be cleared too, which an exclusive group refuses.
void CInterfaceDlg::setCheck(int id, bool checked)
{
    auto *b = button(id);
    if (!b)
        return;
    QButtonGroup *group = b->group();
    // With exclusivity off, checking one radio does not clear its partner. That is why
    // SetDetectCtrls and SetBusCtrls set both radios of a pair, one to false and one to true.
    if (group)
        group->setExclusive(false);
    b->setChecked(checked);
    if (group)
        group->setExclusive(true);
}

int CInterfaceDlg::selectedData(const QComboBox *combo)
{
    // Returns the number stored with the item, not its row: a port number, a baud rate, or an
    // index into the device or sensor table. The rows differ from those indexes because
    // instruction entries come first. No selection and a value that is not a number both give -1,
    // which callers treat as nothing chosen.
    if (!combo || combo->currentIndex() < 0)
        return -1;
    bool ok = false;
    const int data = combo->itemData(combo->currentIndex()).toInt(&ok);
    return ok ? data : -1;
}

// A search's closing notice goes where its opening notice went: a host that gives the dialog
// back while a search runs (closing the sheet gives the search up) keeps its Close button
// disabled until it hears the search end.
void CInterfaceDlg::notify(uintptr_t code, bool sync)
{
    // Targets of open searches are kept as a stack, so nested searches close in reverse order. If
    // a search opens while host A is set and SetParentDlg then installs host B, the opening notice
    // went to A, and the closing one takes A from the stack although m_broadcast is now B. Other
    // codes go to the current host.
    platform::MessageHandle target = m_broadcast;
    if (code == kSearchStarts) {
        m_searchTargets.push_back(m_broadcast);
    } else if (code == kSearchEnds && !m_searchTargets.empty()) {
        target = m_searchTargets.back();
        m_searchTargets.pop_back();
    }
    if (sync)
        target.send(WM_BROADCAST_MSG, code, kNoticeParam);
    else
        target.post(WM_BROADCAST_MSG, code, kNoticeParam);
    CUtility::PumpMessage();
}

intptr_t CInterfaceDlg::onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_PASSTHRU_MSG) {
        // Frames are handed on to the bus view by posting, so this call returns before the view
        // has redrawn anything. The parameter and the count are recorded just for frames that are
        // handed on.
        if (m_busView) {
            m_lastPassthru = lParam;
            ++m_passthruNotices;
            m_busView->Handle().post(message, wParam, lParam);
        }
        return 0;
    }
    if (message == WM_BROADCAST_MSG) {
        // Code 3 counts only when lParam identifies our own bus view. Its caption must go back
        // here because OnBnClickedViewBus reads the caption to decide between showing and hiding.
        if (wParam == 3 && m_busView && lParam == m_busView->OwnWindow())
            button(IdViewBus)->setText(u(kDiagViewText));
        return 0;
    }
    return 0;
}

void CInterfaceDlg::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
}

void CInterfaceDlg::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The bus view is a top-level window and would otherwise stay on the screen when this dialog
    // is hidden. The caption is reset with it so that the next click shows the view.
    if (m_busView)
        m_busView->hide();
    if (auto *b = button(IdViewBus))
        b->setText(u(kDiagViewText));
}

void CInterfaceDlg::SetParentDlg(platform::MessageHandle target)
{
    // An empty handle is ignored and the previous target stays in use, so a host cannot switch the
    // notices off by passing one.
    if (target)
        m_broadcast = target;
}

void CInterfaceDlg::InitializeIFSettings(CWxInterface *wxInterface, bool display)
{
    auto link = CreateCommsLink(wxInterface);
    InitializeIFSettings(link.get(), display);
    // Stored last on purpose. The other overload first points m_wxif at the new link and then
    // drops the old owned one; assigning earlier would destroy the old link while m_wxif still
    // pointed at it.
    m_ownedLink = std::move(link);
}

// Without a station interface nothing is applied: no bus, gateway or port is chosen.
void CInterfaceDlg::ClearSelections()
{
    // Roles and the sensor and device tables are left as they are. The -1 for port and baud means
    // no preference, which SelectPort and SelectBaud answer with a registered port and a default
    // rate.
    m_bus = 0;
    m_selectedDevice = T_IFN2KDEVICE();
    m_baud = -1;
    m_detectMode = 0;
    m_port = -1;
}

void CInterfaceDlg::InitializeIFSettings(CommsLink *link, bool display)
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::InitializeIFSettings\n", [&] {
        m_wxif = link;
        // A link passed in by a caller stays the caller's property, so an owned link from an
        // earlier call is released here. The comparison protects the owned link when that same
        // link is passed in again.
        if (m_ownedLink.get() != link)
            m_ownedLink.reset();
        if (m_busView)
            m_busView->SetInterface(m_wxif);
        if (m_wxif) {
            m_bus = m_wxif->CommBus();
            readAppliedDevice();
            readAppliedRoles();
            m_baud = m_wxif->CommBaud();
            m_detectMode = m_wxif->CommDetect();
            m_port = m_wxif->CommPort();
        } else {
            ClearSelections();
        }
        PopulateLogCtrls();
        if (display) {
            platform::debugOutput("CInterfaceDlg::InitializeIFSettings: Display controls\n");
            // The controls are laid out once. A later call refreshes the stored settings and the
            // log controls, but does not move the bus, port or sensor selections on the screen
            // until m_controlsDisplayed is cleared.
            if (!m_controlsDisplayed)
                DisplayControls();
        }
    });
}

// Needs a link: m_wxif is not tested here, so callers must do it. Only the four texts are
// replaced; the channel, the connected mark and the properties in m_selectedDevice keep their
// earlier values.
void CInterfaceDlg::readAppliedDevice()
{
    copyText(m_selectedDevice.location, m_wxif->CommDevLocation());
    copyText(m_selectedDevice.model, m_wxif->CommDevModelId());
    copyText(m_selectedDevice.part, m_wxif->CommDevPartNum());
    copyText(m_selectedDevice.serial, m_wxif->CommDevSerialNum());
}

void CInterfaceDlg::readAppliedRoles()
{
    // Like readAppliedDevice this needs a non-null m_wxif. The role's sensorIndex is not touched,
    // so it does not refer to the settings just read until GetSelectedSensor sets it.
    for (int r = 0; r < kRoles; ++r) {
        T_IFN2KSENSOR &record = m_roles[size_t(r)];
        copyText(record.model, m_wxif->WxModelId(r));
        copyText(record.part, m_wxif->WxPartNum(r));
        m_wxif->WxSensorId(r, record.sensor);
        copyText(record.serial, m_wxif->WxSerialNum(r));
    }
}

bool CInterfaceDlg::GetSoftwareMode() const
{
    // The box asks for filtering in the device, so software mode is its opposite: a cleared box
    // gives true. SetSoftwareMode makes the same inversion when it stores the value.
    return !isChecked(IdFilterMode);
}

void CInterfaceDlg::SetSoftwareMode(bool mode)
{
    m_filterMode = !mode;
    if (Control(IdFilterMode)) {
        m_checkGuard = true;
        setCheck(IdFilterMode, m_filterMode);
        m_checkGuard = false;
    }
}

void CInterfaceDlg::OnBnClickedFilterMode()
{
    if (!m_checkGuard)
        m_filterMode = isChecked(IdFilterMode);
}

// Control groups.

void CInterfaceDlg::Show0183Controls(bool show)
{
    for (int id :
        { IdGroup0183, IdAuto, IdManual, IdPort, IdBaud, IdPortLabel, IdBaudLabel, IdRefreshPorts })
        showCtl(id, show);
}

void CInterfaceDlg::Enable0183Controls(bool enable)
{
    for (int id : { IdGroup0183, IdAuto, IdManual, IdPort, IdBaud, IdRefreshPorts })
        enableCtl(id, enable);
    if (!isEnabled(IdPort))
        platform::debugOutput("Port disabled\n");
}

void CInterfaceDlg::Show2000Controls(bool show)
{
    for (int id :
        { IdGroupDevice, IdDevice, IdRefreshDevices, IdGroupSources, IdRefreshSensors, IdViewBus })
        showCtl(id, show);
    for (int r = 0; r < kRoles; ++r) {
        showCtl(kRoleLabels[size_t(r)], show);
        showCtl(kRoleCombos[size_t(r)], show);
    }
    // Hiding takes the device view and filter controls along, but showing does not bring them
    // back. Whether they belong on the screen depends on the chosen device, which SelectDevice and
    // OnCbnSelChangeDevice decide through isQ710.
    if (!show) {
        showCtl(IdMessageLine, false);
        ShowQ710Controls(false);
    }
}

void CInterfaceDlg::Enable2000Controls(bool enable)
{
    for (int id : { IdGroupDevice, IdDevice, IdRefreshDevices })
        enableCtl(id, enable);
    // Sensor refresh and the bus view also need a device with a channel, so enabling the group may
    // leave these two disabled. Handlers that have just selected a device enable them afterwards
    // themselves.
    const bool channel = m_selectedDevice.channel >= 0;
    enableCtl(IdRefreshSensors, channel && enable);
    enableCtl(IdViewBus, channel && enable);
    if (!enable)
        EnableQ710Controls(false);
}

void CInterfaceDlg::EnableSensorControls(bool enable)
{
    enableCtl(IdGroupSources, enable);
    for (int id : kRoleCombos)
        enableCtl(id, enable);
}

void CInterfaceDlg::EnableBusControls(bool enable)
{
    for (int id : { IdRadio2000, IdRadio0183, IdCancel })
        enableCtl(id, enable);
    // Disabling takes Apply along, but enabling does not restore it, because whether Apply is
    // allowed depends on the selections and is worked out by the individual handlers.
    if (!enable)
        enableCtl(IdApply, false);
}

void CInterfaceDlg::ShowQ710Controls(bool show)
{
    // Visibility, enabled state and the filter tip change together, so the tip cannot appear over
    // a box that is hidden.
    EnableQ710Controls(show);
    showCtl(IdViewDevice, show);
    if (m_toolTip && m_toolId >= 0)
        m_toolTip->EnableTool(this, m_toolId, show);
    showCtl(IdFilterMode, show);
}

void CInterfaceDlg::EnableQ710Controls(bool enable)
{
    enableCtl(IdViewDevice, enable);
    enableCtl(IdFilterMode, enable);
}

void CInterfaceDlg::GetQ710ControlStatus(bool &deviceView, bool &filter) const
{
    deviceView = isEnabled(IdViewDevice);
    filter = isEnabled(IdFilterMode);
}

void CInterfaceDlg::ShowLogControls(bool show)
{
    for (int id : { IdLogRaw, IdRawPath, IdSelectRawPath })
        showCtl(id, show);
}

void CInterfaceDlg::SetDetectCtrls()
{
    // Mode 1 checks Auto; both 2 and the unset 0 check Manual. Apply is allowed at once in
    // automatic mode, since no port has to be picked. In the other modes it stays off until the
    // caller has found a port and a baud rate.
    const bool automatic = m_detectMode == 1;
    setCheck(automatic ? IdManual : IdAuto, false);
    setCheck(automatic ? IdAuto : IdManual, true);
    enableCtl(IdApply, automatic);
}

void CInterfaceDlg::SetBusCtrls()
{
    // Bus 1 is NMEA 0183 and 2 is NMEA 2000. For another value neither radio is checked and both
    // sets of controls are hidden and disabled, which is the state before a bus is chosen. For 1
    // and 2 only the radios change; the caller shows the matching controls.
    if (m_bus == 1) {
        setCheck(IdRadio2000, false);
        setCheck(IdRadio0183, true);
    } else if (m_bus == 2) {
        setCheck(IdRadio2000, true);
        setCheck(IdRadio0183, false);
    } else {
        setCheck(IdRadio2000, false);
        setCheck(IdRadio0183, false);
        Show2000Controls(false);
        Enable2000Controls(false);
        EnableSensorControls(false);
        Show0183Controls(false);
        Enable0183Controls(false);
    }
}

void CInterfaceDlg::DisplayControls()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::DisplayControls\n", [&] {
        SetBusCtrls();
        if (m_bus == 1) {
            // The stored bus is flipped before the click handler is called, so the handler sees a
            // change of bus and does its full work. Here that makes it stop NMEA 2000
            // communication; in the branch below it gets past the early return for a bus that is
            // already 2. Each handler then sets m_bus back to the right value.
            m_bus = 2;
            OnBnClickedIf0183Radio();
        } else if (m_bus == 2) {
            m_bus = 1;
            OnBnClickedIf2000Radio();
        } else if (m_wxif) {
            // With no bus stored but ports in the registry, NMEA 0183 is offered as the starting
            // choice, with automatic detection unless a mode is already set. Without registered
            // ports both radios stay clear and the user has to choose.
            m_registeredPorts = m_wxif->PortsInRegistry();
            if (m_registeredPorts > 0) {
                m_bus = 1;
                SetBusCtrls();
                if (m_detectMode == 0)
                    m_detectMode = 1;
                Display0183Controls();
            }
        }
        ShowLogControls(true);
        m_controlsDisplayed = true;
    });
}

void CInterfaceDlg::Display0183Controls()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::Display0183Controls\n", [&] {
        Show2000Controls(false);
        Enable2000Controls(false);
        EnableSensorControls(false);
        Show0183Controls(true);
        Enable0183Controls(true);
        SetDetectCtrls();
        bool ready = false;
        if (m_detectMode == 1 || m_detectMode == 2 || isChecked(IdAuto) || isChecked(IdManual)) {
            m_portCount = PopulatePortCtrl();
            if (m_portCount > 0) {
                m_baudCount = PopulateBaudCtrl();
                // Automatic mode is ready once both lists have entries, whether or not the stored
                // port and rate are among them. Manual mode needs both matches: with mode 2, a
                // listed port and a rate that is not listed, SelectPort gives true, SelectBaud
                // false, and Apply stays disabled. When the port is not found, the rate is not
                // looked up.
                if (m_baudCount > 0)
                    ready = SelectPort(m_port) ? (SelectBaud(m_baud) || m_detectMode == 1)
                                               : m_detectMode == 1;
            }
            RestoreCommPort();
        } else {
            enableCtl(IdPort, false);
            enableCtl(IdBaud, false);
        }
        enableCtl(IdApply, ready);
    });
}

void CInterfaceDlg::OnBnClickedIf0183Radio()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnBnClickedIf0183Radio\n", [&] {
        Show2000Controls(false);
        Enable2000Controls(false);
        EnableSensorControls(false);
        Show0183Controls(true);
        Enable0183Controls(true);
        // Tested before m_bus is set to 1 below, so NMEA 2000 communication is stopped when the
        // user comes from another choice and not when this radio is clicked again.
        if (m_bus != 1)
            StopComms2000();
        notify(BcNmea0183Chosen);
        m_bus = 1;
        SetDetectCtrls();
        m_portCount = PopulatePortCtrl();
        // The count must be stored before SelectPort runs, since SelectPort searches no further
        // than m_portCount entries. The baud count below is needed first in the same way.
        const bool portFound = m_portCount > 0 && SelectPort(m_port);
        m_baudCount = PopulateBaudCtrl();
        const bool baudFound = m_baudCount > 0 && SelectBaud(m_baud);
        RestoreCommPort();
        // In automatic mode Apply is allowed whatever was found. In manual mode both the port and
        // the rate have to be found.
        enableCtl(IdApply, portFound ? (baudFound || m_detectMode == 1) : m_detectMode == 1);
    });
}

void CInterfaceDlg::OnBnClickedIf2000Radio()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnBnClickedIf2000Radio\n", [&] {
        notify(BcNmea2000Chosen);
        Show0183Controls(false);
        Enable0183Controls(false);
        Show2000Controls(true);
        // A click on the bus already in use shows its controls again and turns Apply off, without
        // a new search for devices, since nothing has changed.
        if (m_bus == 2) {
            enableCtl(IdApply, false);
            return;
        }
        m_bus = 2;
        m_deviceCount = PopulateDeviceCtrl();
        bool selected = false;
        if (m_deviceCount <= 0) {
            Enable2000Controls(false);
            // Turned back on after the group was disabled, so the user can search again once a
            // device has been plugged in.
            enableCtl(IdRefreshDevices, true);
        } else {
            Enable2000Controls(true);
            bool found = false;
            if (m_wxif) {
                // The applied device is read again so that a device picked earlier but never
                // applied is dropped. SelectDevice then finds the list entry by comparing texts.
                readAppliedDevice();
                found = SelectDevice(m_selectedDevice);
            }
            if (found) {
                m_sensorCount = PopulateSensorCtrls();
                if (m_sensorCount > 0) {
                    EnableSensorControls(true);
                    // The |= calls SelectSensor for each role even after one has succeeded. This
                    // matters because that call also moves the role's list to its entry; a
                    // short-circuiting || would leave the remaining lists unset.
                    for (int r = 0; r < kRoles; ++r)
                        selected |= SelectSensor(roleCombo(r), m_roles[size_t(r)]);
                } else {
                    EnableSensorControls(false);
                }
                // Set directly because readAppliedDevice does not fill in the channel that
                // Enable2000Controls goes by. They are enabled even when no sensor was found, so
                // that the user can search again.
                enableCtl(IdRefreshSensors, true);
                enableCtl(IdViewBus, true);
            } else {
                enableCtl(IdRefreshSensors, false);
                enableCtl(IdViewBus, false);
            }
        }
        enableCtl(IdApply, selected);
    });
}

void CInterfaceDlg::OnBnClickedAutoRadio()
{
    m_detectMode = 1;
    enableCtl(IdApply, true);
}

void CInterfaceDlg::OnBnClickedManualRadio()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnBnClickedManualRadio\n", [&] {
        m_detectMode = 2;
        // Manual mode needs a port and a rate that are both in the lists. The port comes first
        // because SelectBaud, when no rate is stored, looks at the port selected at that moment.
        enableCtl(IdApply, SelectPort(m_port) && SelectBaud(m_baud));
    });
}

void CInterfaceDlg::OnCbnSelChangePort()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnCbnSelChangePort\n", [&] {
        // Without a selection the last port is kept instead of being replaced by -1. Apply then
        // depends on the other list, as in OnCbnSelChangeBaudrate: both must have a selection,
        // except in automatic mode.
        if (m_portCombo->currentIndex() >= 0)
            m_port = selectedData(m_portCombo);
        enableCtl(IdApply, m_baudCombo->currentIndex() >= 0 || m_detectMode == 1);
    });
}

void CInterfaceDlg::OnCbnSelChangeBaudrate()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnCbnSelChangeBaudrate\n", [&] {
        if (m_baudCombo->currentIndex() >= 0)
            m_baud = selectedData(m_baudCombo);
        enableCtl(IdApply, m_portCombo->currentIndex() >= 0 || m_detectMode == 1);
    });
}

// Lists.

QString CInterfaceDlg::DeviceText(const T_IFN2KDEVICE &device)
{
    // Besides being shown, this text is how a device is recognised: SelectDevice and
    // OnCbnSelChangeDevice compare it, so list entries must be built by this function too. Empty
    // fields other than the location become dashes: location A1, part 12 and no model or serial
    // give "A1    Model: --    P/N: 12    S/N: --". The length limit keeps the reading inside the
    // fixed arrays.
    auto orDashes = [](const char *text) {
        return *text ? QString::fromUtf8(text, int(strnlen(text, kTextMax))) : QStringLiteral("--");
    };
    return QStringLiteral("%1    Model: %2    P/N: %3    S/N: %4")
        .arg(QString::fromUtf8(device.location, int(strnlen(device.location, kTextMax))),
            orDashes(device.model), orDashes(device.part), orDashes(device.serial));
}

QString CInterfaceDlg::SensorText(const char *model, const char *part, const char *serial)
{
    // Unlike DeviceText this leaves empty fields empty. SelectSensor searches for exactly this
    // form, so a change to the layout has to apply to the list entries as well.
    auto text = [](const char *t) { return QString::fromUtf8(t, int(strnlen(t, kTextMax))); };
    return QStringLiteral("Model: %1    P/N: %2    S/N: %3")
        .arg(text(model), text(part), text(serial));
}

// An item added to an empty list leaves it without a selection, as the lists start.
int CInterfaceDlg::addItem(QComboBox *combo, const QString &text, int data)
{
    if (!combo)
        return -1;
    // The width must be adjusted before the text is added. The baud rate list is a plain combo
    // box, for which the cast gives null and the step is skipped.
    if (auto *drop = dynamic_cast<CDropListComboBox *>(combo))
        drop->AdjustDropWidth(text);
    const int selected = combo->currentIndex();
    combo->addItem(text, data);
    if (selected < 0)
        combo->setCurrentIndex(-1);
    return combo->count() - 1;
}

void CInterfaceDlg::AddBaseInstructions(QComboBox *combo, bool sensors)
{
    combo->clear();
    // The instruction and "none" carry -1 and -2. Both are negative, so no role or device lookup
    // takes them for a table index. In a sensor list, entries added afterwards start at row 2,
    // which is why lookups use the stored number instead of the row.
    addItem(combo, u(sensors ? kSensorInstruction : kDeviceInstruction), -1);
    if (sensors)
        addItem(combo, QStringLiteral("none"), -2);
}

void CInterfaceDlg::AddNoneAvailable(QComboBox *combo)
{
    combo->clear();
    addItem(combo, QStringLiteral("none available"), -1);
}

int CInterfaceDlg::PopulatePortCtrl()
{
    return guarded("EXCEPTION THROWN: CInterfaceDlg::PopulatePortCtrl\n", 0, [&] {
        SearchNotices notices(*this);
        int ports = m_wxif ? m_wxif->GetPorts(m_portList.data()) : 0;
        // A negative count becomes 0 and an excessive one is cut to kMaxPorts, so the loop below
        // stays within the limit of the port list.
        ports = std::clamp(ports, 0, kMaxPorts);
        platform::debugOutputF("PopulatePortCtrl: GetPorts Ports = %d\n", ports);
        m_portCombo->clear();
        platform::debugOutput("PopulatePortCtrl: combobox contents reset\n");
        int added = 0;
        if (ports > 0) {
            if (m_wxif) {
                platform::debugOutput("PopulatePortCtrl: Calling PortsInRegistry\n");
                // Kept in a member because SelectBaud falls back to a default rate only when
                // registered ports were counted. The count is refreshed only when GetPorts
                // returned at least one port.
                m_registeredPorts = m_wxif->PortsInRegistry();
                platform::debugOutputF(
                    "PopulatePortCtrl: PortsInRegistry Ports = %d\n", m_registeredPorts);
            } else {
                m_registeredPorts = 0;
                platform::debugOutput("PopluatePortCtrl: m_pWxIF invalid\n");
            }
            for (int i = 0; i < ports; ++i) {
                const QString text = QStringLiteral("COM %1").arg(m_portList[size_t(i)]);
                const int at = addItem(m_portCombo, text, m_portList[size_t(i)]);
                platform::debugOutputF("PopulatePortCtrl: %d = %s\n", m_portList[size_t(i)],
                    text.toUtf8().constData());
                platform::debugOutputF("PopulatePortCtrl: Location = %d\n", at);
                if (at >= 0) {
                    platform::debugOutput("PopulatePortCtrl: SetItemData complete\n");
                    ++added;
                }
            }
        }
        return added;
    });
}

int CInterfaceDlg::PopulateBaudCtrl()
{
    return guarded("EXCEPTION THROWN: CInterfaceDlg::PopulateBaudCtrl\n", 0, [&] {
        m_baudCombo->clear();
        const int bauds
            = std::clamp(m_wxif ? m_wxif->GetBauds(m_baudList.data(), kMaxBauds) : 0, 0, kMaxBauds);
        int added = 0;
        for (int i = 0; i < bauds; ++i)
            if (addItem(m_baudCombo, QString::number(m_baudList[size_t(i)]), m_baudList[size_t(i)])
                >= 0)
                ++added;
        return added;
    });
}

bool CInterfaceDlg::SelectPort(int port)
{
    return guarded("EXCEPTION THROWN: CInterfaceDlg::SelectPort\n", false, [&] {
        // The smaller of the two counts is used, so a list emptied since the last count, or a
        // count not yet set, cannot lead the search past the entries.
        const int count = std::min(m_portCount, m_portCombo->count());
        if (port <= 0) {
            if (count == 0)
                return false;
            port = 0;
            // Without a stored port the first listed one that is also in the registry is taken:
            // with COM 3 and COM 5 listed and only 5 registered, COM 5 is selected. m_port itself
            // stays unset; GetSelections later reads the port from the list.
            for (int i = 0; i < count && port == 0; ++i) {
                const int p = m_portCombo->itemData(i).toInt();
                if (p > 0 && m_wxif && m_wxif->IsPortInRegistry(p))
                    port = p;
            }
            if (port == 0)
                return false;
        }
        for (int i = 0; i < count; ++i)
            if (m_portCombo->itemData(i).toInt() == port) {
                m_portCombo->setCurrentIndex(i);
                return m_portCombo->currentIndex() == i;
            }
        return false;
    });
}

bool CInterfaceDlg::SelectBaud(int baud)
{
    return guarded("EXCEPTION THROWN: CInterfaceDlg::SelectBaud\n", false, [&] {
        if (baud <= 0) {
            // The default rate applies only to a selected port that is in the registry, so
            // SelectPort has to come first. Otherwise the result is false and the rate is left for
            // the user to pick.
            const int port = selectedData(m_portCombo);
            if (m_registeredPorts <= 0 || m_portCombo->currentIndex() < 0 || !m_wxif
                || !m_wxif->IsPortInRegistry(port))
                return false;
            baud = 38400;
        }
        const int count = std::min(m_baudCount, m_baudCombo->count());
        for (int i = 0; i < count; ++i)
            if (m_baudCombo->itemData(i).toInt() == baud) {
                m_baudCombo->setCurrentIndex(i);
                return m_baudCombo->currentIndex() == i;
            }
        return false;
    });
}

bool CInterfaceDlg::isQ710(int deviceIndex) const
{
    // The index is checked against both the number of devices found and the size of the table, so
    // entries left from an earlier, longer search are not read.
    if (deviceIndex < 0 || deviceIndex >= std::min(m_deviceCount, kMaxDevices))
        return false;
    T_DEVICE_PROPBLOCK block;
    // The properties are held as raw bytes. Copying them into a real block avoids reading them
    // through a pointer of another type, which may be misaligned; the array must be at least as
    // long as the block.
    std::memcpy(&block, m_devices[size_t(deviceIndex)].properties, sizeof block);
    return block.addressClaim.manufacturerCode == 1211;
}

bool CInterfaceDlg::SelectDevice(const T_IFN2KDEVICE &device)
{
    return guarded("EXCEPTION THROWN: CInterfaceDlg::SelectDevice\n", false, [&] {
        const int at = m_deviceCombo->findText(DeviceText(device), Qt::MatchFixedString);
        // Without a match the list goes to its first entry and false is returned. m_selectedDevice
        // is not changed, and the device view and filter controls keep their state.
        if (at < 0) {
            if (m_deviceCombo->count() > 0)
                m_deviceCombo->setCurrentIndex(0);
            return false;
        }
        m_deviceCombo->setCurrentIndex(at);
        ShowQ710Controls(isQ710(selectedData(m_deviceCombo)));
        return true;
    });
}

bool CInterfaceDlg::SelectSensor(QComboBox *combo, const T_IFN2KSENSOR &record)
{
    return guarded("EXCEPTION THROWN: CInterfaceDlg::SelectSensor\n", false, [&] {
        if (!combo)
            return false;
        QString text;
        // One non-empty text is enough to make the record a sensor to search for. An empty record
        // searches for the instruction, or for "none available" when no sensors were found, and
        // gives true if that entry exists. The result therefore says that the wanted entry is
        // selected, not that the role has a sensor.
        if (record.model[0] || record.part[0] || record.serial[0])
            text = SensorText(record.model, record.part, record.serial);
        else
            text = m_sensorCount > 0 ? u(kSensorInstruction) : QStringLiteral("none available");
        const int at = combo->findText(text, Qt::MatchFixedString);
        if (at < 0) {
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
            return false;
        }
        combo->setCurrentIndex(at);
        return combo->currentIndex() == at;
    });
}

// True when at least one role points at a real sensor. The instruction, "none" and "none
// available" entries carry negative data and do not count.
bool CInterfaceDlg::IsSensorSelected() const
{
    for (int r = 0; r < kRoles; ++r)
        if (roleCombo(r)->currentIndex() >= 0 && selectedData(roleCombo(r)) >= 0)
            return true;
    return false;
}

void CInterfaceDlg::SetSelectedSensor(int role)
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::SetSelectedSensor\n", [&] {
        if (role < 0 || role >= kRoles)
            return;
        QComboBox *combo = roleCombo(role);
        if (combo->currentIndex() < 0) {
            enableCtl(IdApply, false);
            return;
        }
        const int data = selectedData(combo);
        T_IFN2KSENSOR &record = m_roles[size_t(role)];
        // Choosing the instruction or "none" empties the role. An index beyond the sensors found
        // matches neither branch and leaves the role as it was.
        if (data < 0) {
            record = interfacedlg::noneRecord();
        } else if (data < std::min(m_sensorCount, kMaxSensors)) {
            const T_IFN2KSENSOR &entry = m_sensors[size_t(data)];
            // The fields are copied one at a time and sensorIndex is not among them;
            // GetSelectedSensor fills that in when the selections are collected.
            record.sensor.sourceAddress = entry.sensor.sourceAddress;
            record.sensor.uniqueNumber = entry.sensor.uniqueNumber;
            record.sensor.manufacturerCode = entry.sensor.manufacturerCode;
            record.sensor.deviceFunction = entry.sensor.deviceFunction;
            record.sensor.deviceClass = entry.sensor.deviceClass;
            record.sensor.industryGroup = entry.sensor.industryGroup;
            copyText(record.model, entry.model);
            copyText(record.part, entry.part);
            copyText(record.serial, entry.serial);
        }
        // Looks at the lists of all roles, so clearing one role leaves Apply enabled as long as
        // another still has a sensor.
        enableCtl(IdApply, IsSensorSelected());
    });
}

void CInterfaceDlg::GetSelectedSensor(QComboBox *combo, T_IFN2KSENSOR &record)
{
    const int at = combo && combo->currentIndex() >= 0 ? selectedData(combo) : -1;
    // Differs from SetSelectedSensor in two ways: the table index is stored in the record, and an
    // index outside the table empties the record instead of keeping the old one.
    if (at >= 0 && at < std::min(m_sensorCount, kMaxSensors)) {
        const T_IFN2KSENSOR &entry = m_sensors[size_t(at)];
        record.sensor.sourceAddress = entry.sensor.sourceAddress;
        record.sensor.uniqueNumber = entry.sensor.uniqueNumber;
        record.sensor.manufacturerCode = entry.sensor.manufacturerCode;
        record.sensor.deviceFunction = entry.sensor.deviceFunction;
        record.sensor.deviceClass = entry.sensor.deviceClass;
        record.sensor.industryGroup = entry.sensor.industryGroup;
        record.sensorIndex = at;
        copyText(record.model, entry.model);
        copyText(record.part, entry.part);
        copyText(record.serial, entry.serial);
    } else {
        record = interfacedlg::noneRecord();
    }
}

void CInterfaceDlg::GetSelections()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::GetSelections\n", [&] {
        m_bus = isChecked(IdRadio2000) ? 2 : isChecked(IdRadio0183) ? 1 : 0;
        const int index = m_deviceCombo->currentIndex() >= 0 ? selectedData(m_deviceCombo) : -1;
        // With no usable device entry selected, m_selectedDevice keeps its last value. The roles
        // below are treated differently: a list without a sensor empties its role.
        if (index >= 0 && index < std::min(m_deviceCount, kMaxDevices)) {
            const T_IFN2KDEVICE &device = m_devices[size_t(index)];
            m_selectedDevice.connected = device.connected;
            copyText(m_selectedDevice.location, device.location);
            copyText(m_selectedDevice.model, device.model);
            copyText(m_selectedDevice.part, device.part);
            copyText(m_selectedDevice.serial, device.serial);
            if (m_wxif) {
                // The channel is looked up again from the four texts instead of being taken from
                // the table, and the connected mark is then replaced by the link's present state.
                // If the device is not found, the earlier channel stays and the mark comes from
                // the table.
                const int channel = m_wxif->FindCommDevice(m_selectedDevice.location,
                    m_selectedDevice.model, m_selectedDevice.part, m_selectedDevice.serial);
                if (channel >= 0) {
                    m_selectedDevice.channel = channel;
                    m_selectedDevice.connected = m_wxif->IsConnected(channel) ? 1 : 0;
                }
            }
        }
        for (int r = 0; r < kRoles; ++r)
            GetSelectedSensor(roleCombo(r), m_roles[size_t(r)]);
        m_detectMode = isChecked(IdAuto) ? 1 : isChecked(IdManual) ? 2 : 0;
        if (m_portCombo->currentIndex() >= 0)
            m_port = selectedData(m_portCombo);
        if (m_baudCombo->currentIndex() >= 0)
            m_baud = selectedData(m_baudCombo);
    });
}

void CInterfaceDlg::OnCbnSelChangeDevice()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnCbnSelChangeDevice\n", [&] {
        // What depends on the device is turned off first. The return below for the instruction
        // entry leaves it off, so nothing can be applied without a device.
        enableCtl(IdApply, false);
        enableCtl(IdRefreshSensors, false);
        EnableSensorControls(false);
        const int index = m_deviceCombo->currentIndex() >= 0 ? selectedData(m_deviceCombo) : -1;
        if (index < 0 || index >= std::min(m_deviceCount, kMaxDevices))
            return;
        const T_IFN2KDEVICE &chosen = m_devices[size_t(index)];
        bool selected = false;
        // Picking the device already in use fills the sensor lists again but leaves its connection
        // open. The comparison uses the displayed text, so devices that differ only in channel
        // count as the same one.
        if (m_deviceCombo->itemText(m_deviceCombo->currentIndex())
            == DeviceText(m_selectedDevice)) {
            m_sensorCount = PopulateSensorCtrls();
            if (m_sensorCount > 0) {
                EnableSensorControls(true);
                for (int r = 0; r < kRoles; ++r)
                    selected |= SelectSensor(roleCombo(r), m_roles[size_t(r)]);
                EnableSensorControls(true);
            }
            enableCtl(IdRefreshSensors, true);
            enableCtl(IdViewBus, true);
            ShowQ710Controls(isQ710(index));
        } else {
            if (m_wxif) {
                // The old device has to be looked up and disconnected before m_selectedDevice is
                // overwritten, because its texts are the key for the lookup. A device that is not
                // found or not connected needs no action.
                const int previous = m_wxif->FindCommDevice(m_selectedDevice.location,
                    m_selectedDevice.model, m_selectedDevice.part, m_selectedDevice.serial);
                if (previous >= 0 && m_wxif->IsConnected(previous))
                    m_wxif->Disconnect(previous);
            }
            // Copies the whole record, so the channel and properties change along with the texts.
            m_selectedDevice = chosen;
            ShowQ710Controls(isQ710(index));
            m_sensorCount = PopulateSensorCtrls();
            if (m_sensorCount > 0)
                for (int r = 0; r < kRoles; ++r)
                    selected |= SelectSensor(roleCombo(r), m_roles[size_t(r)]);
            EnableSensorControls(m_sensorCount > 0);
            enableCtl(IdRefreshSensors, true);
            enableCtl(IdViewBus, true);
        }
        enableCtl(IdApply, selected);
    });
}

void CInterfaceDlg::OnBnClickedViewBus()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnBnClickedViewBus\n", [&] {
        QAbstractButton *b = button(IdViewBus);
        if (!m_busView)
            return;
        // The caption doubles as the shown or hidden state: the diagnostic text means the next
        // click shows the view. Each path that hides the view has to reset it, as hideEvent and
        // the closing notice in onMessage do.
        if (b->text().compare(u(kDiagViewText), Qt::CaseInsensitive) == 0) {
            // The tree is built before the view is shown, so each opening starts from the current
            // sensor table and not from the one listed last time.
            m_busView->InitializeList();
            b->setText(u(kHideBusText));
            m_busView->show();
        } else if (b->text().compare(u(kHideBusText), Qt::CaseInsensitive) == 0) {
            b->setText(u(kDiagViewText));
            m_busView->hide();
        }
    });
}

void CInterfaceDlg::OnBnClickedViewDevice()
{
    guarded("EXCEPTION THROWN: CInterfaceDlg::OnBnClickedViewDevice\n", [&] {
        const int index = m_deviceCombo->currentIndex() >= 0 ? selectedData(m_deviceCombo) : -1;
        // The instruction entry carries -1 and names no device, so the dialog does not open for
        // it.
        if (index < 0)
            return;
        // The link is lent to the device dialog for the modal call and taken back afterwards, so
        // the dialog does not hold a pointer to a link that InitializeIFSettings may later
        // release.
        m_deviceDlg.SetInterface(m_wxif);
        m_deviceDlg.SetDeviceList(index, m_devices.data(), m_deviceCount);
        m_deviceDlg.DoModal();
        m_deviceDlg.SetInterface(nullptr);
    });
}
