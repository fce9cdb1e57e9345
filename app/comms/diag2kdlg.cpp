/*
 * Shows the sensors of the NMEA 2000 bus as a tree and refreshes the lines of the PGNs they
 * transmit. InitializeList rebuilds the tree from the station interface, grouped as the radio
 * buttons say. Showing or hiding the window switches the interface's mode and its passthru, and
 * the notices then arrive at onMessage and go on to UpdateTxdPgnData. That method finds its line
 * by numbers stored in the items' user data, the address on a sensor and the PGN on a transmit
 * line, so the tree must have been built first. The visible texts of those lines may change
 * freely.
 */
#include "app/comms/diag2kdlg.h"

#include "app/common/treectrlex.h"
#include "app/common/windowmessages.h"
#include "app/comms/commsguard_p.h"
#include "app/comms/commslink.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kNoneData = 0;

// Reads a fixed-size text up to its first zero byte or its full size, whichever comes first. A
// text that fills its array without a terminator is therefore not read past the end.
QString field(const char *text, size_t size)
{
    return QString::fromUtf8(text, int(strnlen(text, size)));
}

// The pairs of device class and function that this system makes.
bool isNimbrelFunction(uint8_t deviceClass, uint8_t function)
{
    // Both numbers of a pair have to match: 40/160 and 60/160 are in the table, but 80/160 is not,
    // although 80 and 160 each occur in it.
    constexpr std::pair<uint8_t, uint8_t> kOurs[]
        = { { 60, 130 }, { 60, 145 }, { 60, 160 }, { 40, 160 }, { 80, 180 } };
    for (const auto &[c, f] : kOurs)
        if (c == deviceClass && f == function)
            return true;
    return false;
}

// Just the low byte decides between the two words, so 0x12FF reads "Unavailable" as 0x00FF does.
// Any other value is printed as a number: 5 gives "5".
QString lowByteText(uint16_t value)
{
    if ((value & 0xFF) == 0xFF)
        return QStringLiteral("Unavailable");
    if ((value & 0xFF) == 0xFE)
        return QStringLiteral("Out of Range");
    return QString::number(value);
}

} // namespace

// Builds the controls and leaves the window hidden and the tree empty; the sensors are read when
// InitializeList runs. The controls are children of the dialog, so Qt deletes them with it. The
// handler given to m_target captures this dialog, so it must not be called once the dialog is
// gone.
CDiag2kDlg::CDiag2kDlg(QWidget *parent)
    : QDialog(parent, Qt::Window)
    , m_target([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return onMessage(message, wParam, lParam);
    })
{
    guarded("CDiag2kDlg:OnInitDialog: EXCEPTION THROWN\n", [&] {
        setWindowTitle(QString::fromUtf8("NMEA 2000® Bus"));
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
        // The sizes are in dialog units: 508 x 326 becomes 508 * 3 / 2 = 762 by 326 * 13 / 8 = 529
        // pixels, the fraction being dropped.
        resize(dlu(0, 0, 508, 326).size());
        setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
        const char *texts[] = { "List by NMEA 2000® Class/Function Codes", "List by Manufacturer",
            "List by Nimbrel Relevance" };
        const int ids[] = { IdByFunction, IdByManufacturer, IdByRelevance };
        for (int i = 0; i < 3; ++i) {
            auto *radio = new QRadioButton(QString::fromUtf8(texts[i]), this);
            radio->setObjectName(QStringLiteral("control%1").arg(ids[i]));
            // The rows lie 13 units apart, at 15, 28 and 41, which are 24, 45 and 66 pixels. The
            // order of the buttons is also the list mode: 0, 1, 2.
            radio->setGeometry(dlu(7, 15 + 13 * i, 300, 10));
            m_radios[size_t(i)] = radio;
        }
        m_tree = new CTreeCtrlEx(this);
        m_tree->setObjectName(QStringLiteral("control%1").arg(int(IdTree)));
        m_tree->setGeometry(dlu(7, 58, 492, 235));
        m_tree->setHeaderHidden(true);
        m_tree->setRootIsDecorated(true);
        m_tree->setDragEnabled(false);
        m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The one column is as wide as its longest line, so a long frame or a narrow window
        // gives a horizontal scroll bar instead of a cut line.
        m_tree->header()->setStretchLastSection(false);
        m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        // Wheel events of a scroll area arrive at its viewport, so the filter has to sit there and
        // not on the tree itself.
        m_tree->viewport()->installEventFilter(this);
        const char *headings[] = { "MANUFACTURER", "FUNCTION", "S/N" };
        for (int i = 0; i < 3; ++i) {
            auto *label = new QLabel(QString::fromUtf8(headings[i]), this);
            label->setObjectName(QStringLiteral("control%1").arg(1278 + i));
            label->setVisible(false);
        }
        // The clicked signal is not sent by setChecked, so SetListMode can check a button without
        // starting a second rebuild. The mode has to be set before InitializeList, which reads it
        // back from the buttons.
        connect(m_radios[0], &QRadioButton::clicked, this, [this] {
            SetListMode(0);
            InitializeList();
        });
        connect(m_radios[1], &QRadioButton::clicked, this, [this] {
            SetListMode(1);
            InitializeList();
        });
        connect(m_radios[2], &QRadioButton::clicked, this, [this] {
            SetListMode(2);
            InitializeList();
        });
        m_sensorCount = 0;
        m_radios[0]->setChecked(true);
        setVisible(false);
    });
}

CDiag2kDlg::~CDiag2kDlg() = default;

QRadioButton *CDiag2kDlg::Radio(int id) const
{
    // Relies on the three ids being consecutive and in the order of m_radios; an id outside that
    // range gives null.
    const int i = id - IdByFunction;
    return i >= 0 && i < 3 ? m_radios[size_t(i)] : nullptr;
}

intptr_t CDiag2kDlg::onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The cast keeps the low 32 bits of lParam, enough for the 8-bit address and the 17-bit PGN
    // that UpdateTxdPgnData takes out of it. Other messages are ignored, and the answer is 0 in
    // either case.
    if (message == WM_PASSTHRU_MSG && wParam == PtNotice)
        UpdateTxdPgnData(uint32_t(lParam));
    return 0;
}

void CDiag2kDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown lets through just a real change, so a repeated show event does not set the
    // interface's mode again; hideEvent does the same the other way round.
    if (!m_shown)
        OnShowWindow(true);
}

void CDiag2kDlg::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (m_shown)
        OnShowWindow(false);
}

void CDiag2kDlg::OnShowWindow(bool shown)
{
    guarded("CDiag2kDlg:OnShowWindow: EXCEPTION THROWN\n", [&] {
        // Recorded before the test for an interface, so the show and hide events stay paired even
        // while there is none.
        m_shown = shown;
        if (!m_interface)
            return;
        m_interface->DefineMode(shown ? 1 : 0);
        m_interface->EnablePassthru(shown);
    });
}

// Shift with the wheel scrolls sideways, as a sideways wheel does.
bool CDiag2kDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || watched != m_tree->viewport())
        return QDialog::eventFilter(watched, event);
    auto *wheel = static_cast<QWheelEvent *>(event);
    // Returning false lets the tree handle the event as usual: without Shift it scrolls up and
    // down, and a wheel that already moves sideways needs no conversion.
    if (!(wheel->modifiers() & Qt::ShiftModifier) || wheel->angleDelta().x() != 0)
        return false;
    // The vertical movement is put on the horizontal axis, so an angle of (0, 120) becomes (120,
    // 0). Shift is taken out because Qt's scroll bars move by whole pages while it is held.
    QWheelEvent sideways(wheel->position(), wheel->globalPosition(),
        QPoint(wheel->pixelDelta().y(), 0), QPoint(wheel->angleDelta().y(), 0), wheel->buttons(),
        wheel->modifiers() & ~Qt::ShiftModifier, wheel->phase(), wheel->inverted(),
        wheel->source());
    QApplication::sendEvent(m_tree->horizontalScrollBar(), &sideways);
    return true;
}

void CDiag2kDlg::closeEvent(QCloseEvent *event)
{
    // The event is ignored so that Qt does not go on to close the window itself. Hiding it runs
    // hideEvent, which turns passthru off before the parent is told. The base closeEvent must not
    // be called here: it calls reject(), which in this class calls close() again.
    event->ignore();
    hide();
    m_parent.post(WM_BROADCAST_MSG, 3, OwnWindow());
}

// Escape closes the window as its close box does: hidden, not destroyed.
void CDiag2kDlg::reject()
{
    close();
}

int CDiag2kDlg::GetListMode()
{
    // The buttons are the source of the mode and m_listMode follows them; with none checked the
    // mode is 0.
    m_listMode = m_radios[0]->isChecked() ? 0
        : m_radios[1]->isChecked()        ? 1
        : m_radios[2]->isChecked()        ? 2
                                          : 0;
    return m_listMode;
}

void CDiag2kDlg::SetListMode(int mode)
{
    // A mode other than 1 or 2 falls back to 0, which also keeps the index within m_radios.
    // Checking one button clears the others, as radio buttons of one parent exclude each other.
    m_listMode = mode == 1 || mode == 2 ? mode : 0;
    m_radios[size_t(m_listMode)]->setChecked(true);
}

// Runs at every rebuild and sets the same values again, so calling it repeatedly does no harm. The
// tree takes the colour of the buttons as its background.
void CDiag2kDlg::InitializeCtrls()
{
    guarded("CDiag2kDlg::InitializeCtrls: EXCEPTION THROWN\n", [&] {
        m_listFont = QFont(QStringLiteral("Lucida Console"));
        m_listFont.setPointSize(12);
        m_listFont.setWeight(QFont::Bold);
        m_tree->setFont(m_listFont);
        for (QRadioButton *radio : m_radios)
            radio->setFont(m_listFont);
        QPalette palette = m_tree->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        m_tree->setPalette(palette);
    });
}

// Adds an item as the last child, or at the root when the parent is null; from then on the tree
// owns it. The number goes into the user data, where the Locate methods look for it, so a sensor's
// address or a transmit line's PGN has to be passed here.
QTreeWidgetItem *CDiag2kDlg::append(QTreeWidgetItem *parent, const QString &text, uint32_t data)
{
    auto *item = new QTreeWidgetItem(QStringList(text));
    item->setData(0, Qt::UserRole, data);
    if (parent)
        parent->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    return item;
}

// One item per text among the siblings, kept in case-insensitive order.
QTreeWidgetItem *CDiag2kDlg::insertSorted(QTreeWidgetItem *parent, const QString &text)
{
    const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
    auto sibling = [&](int i) { return parent ? parent->child(i) : m_tree->topLevelItem(i); };
    // The new item goes before the first sibling that sorts after it, or at the end. With
    // "Compass" and "Weather" present, "GPS" stops at "Weather" and is inserted at index 1.
    // Stopping there is right only while the siblings are in order, since an equal text further on
    // would be missed.
    int at = count;
    for (int i = 0; i < count; ++i) {
        const QString s = sibling(i)->text(0);
        // An equal text returns the existing item, which is how several sensors come to share one
        // group. "weather" joins "Weather" and the first spelling stays.
        if (s.size() == text.size() && s.compare(text, Qt::CaseInsensitive) == 0)
            return sibling(i);
        if (!s.isEmpty() && s.compare(text, Qt::CaseInsensitive) > 0) {
            at = i;
            break;
        }
    }
    auto *item = new QTreeWidgetItem(QStringList(text));
    item->setData(0, Qt::UserRole, kNoneData);
    if (parent)
        parent->insertChild(at, item);
    else
        m_tree->insertTopLevelItem(at, item);
    return item;
}

// Gives null when the insertion throws, so the caller has to test the result.
QTreeWidgetItem *CDiag2kDlg::InsertAtRoot(const QString &text)
{
    return guarded("CDiag2kDlg::InsertAtRoot: EXCEPTION THROWN\n",
        static_cast<QTreeWidgetItem *>(nullptr), [&] { return insertSorted(nullptr, text); });
}

QTreeWidgetItem *CDiag2kDlg::InsertAsChild(QTreeWidgetItem *parent, const QString &text)
{
    return guarded("CDiag2kDlg::InsertAsChild: EXCEPTION THROWN\n",
        static_cast<QTreeWidgetItem *>(nullptr), [&] { return insertSorted(parent, text); });
}

// Discards the whole tree and builds it anew, so item pointers kept from before are no longer
// valid. Without an interface the count is 0 and the tree stays empty. The levels are function and
// sensor in mode 0, with a manufacturer or relevance group above them in modes 1 and 2.
void CDiag2kDlg::InitializeList()
{
    guarded("CDiag2kDlg::InitializeList: EXCEPTION THROWN\n", [&] {
        InitializeCtrls();
        m_sensorCount = m_interface ? m_interface->GetNumSensors() : 0;
        m_tree->clear();
        m_tree->ClearColorFont();
        for (QRadioButton *radio : m_radios)
            radio->setEnabled(false);
        const int mode = GetListMode();
        for (int index = 0; index < m_sensorCount; ++index) {
            T_2000SENSOR_DEF record;
            // Preset to an address that the test below rejects, so an entry that GetSensor leaves
            // unfilled is skipped instead of being listed.
            record.sensor.sourceAddress = 254;
            if (m_interface)
                m_interface->GetSensor(index, &record);
            const T_ADDRESSCLAIM_DATA &c = record.sensor;
            if (c.sourceAddress >= 252)
                continue;
            const QString manufacturer = m_interface
                ? QString::fromStdString(m_interface->GetManufacturerName(c.manufacturerCode))
                : QString();
            const QString function = m_interface
                ? QString::fromStdString(
                    m_interface->GetFunctionName(c.deviceClass, c.deviceFunction))
                : QString();
            QTreeWidgetItem *group = nullptr;
            // In mode 0 the group stays null and the function becomes the root item. In mode 1 the
            // same happens to a sensor whose manufacturer has no name.
            if (mode == 1 && !manufacturer.isEmpty())
                group = InsertAtRoot(manufacturer);
            else if (mode == 2)
                group = InsertAtRoot(isNimbrelFunction(c.deviceClass, c.deviceFunction)
                        ? QStringLiteral("Nimbrel")
                        : QStringLiteral("Other (non-Nimbrel)"));
            // A sensor without a function name gets no line, though its group may already have
            // been added above.
            if (function.isEmpty())
                continue;
            QTreeWidgetItem *functionItem
                = group ? InsertAsChild(group, function) : InsertAtRoot(function);
            if (!functionItem)
                continue;
            // The three texts go into a single arg() call, which replaces the markers in one pass.
            // With chained calls, a "%2" inside a text read from the sensor would be taken for a
            // marker. The source address is stored as the item's data for LocateSensorBranch.
            QTreeWidgetItem *node = append(functionItem,
                QStringLiteral("%1 %2 S/N %3")
                    .arg(manufacturer, field(record.productModelId, sizeof record.productModelId),
                        field(record.serialCode, sizeof record.serialCode)),
                c.sourceAddress);
            QTreeWidgetItem *information = append(node, QStringLiteral("Information"));
            AddProductInfo(append(information, QStringLiteral("Product Information")), record);
            AddConfigInfo(append(information, QStringLiteral("Configuration Information")), record);
            AddAddressInfo(
                append(information, QStringLiteral("Address Claim Information")), record);
            AddRxPgnInfo(append(node, QString::fromUtf8(kReceiveBranch)), record);
            AddTxPgnInfo(append(node, QString::fromUtf8(kTransmitBranch)), record);
        }
        QTreeWidgetItem *first = m_tree->topLevelItem(0);
        if (first) {
            first->setExpanded(true);
            // The first root item can be a group without children, made for a sensor that was then
            // skipped for want of a function name; nothing is opened below it.
            if (first->childCount() > 0) {
                if (mode != 2)
                    sortRootLevel();
                // Sorting takes the items out of the tree, which loses their expanded state, so
                // the first root item is looked up and expanded again.
                QTreeWidgetItem *visible = m_tree->topLevelItem(0);
                visible->setExpanded(true);
                // Opens the first path down to a sensor: group, function, then the sensor itself,
                // which shows its information, receive and transmit branches. Mode 2 also opens
                // the information branch. In mode 0 just the first function is open, with its
                // sensors listed.
                if (mode == 1 || mode == 2) {
                    QTreeWidgetItem *last = visible->child(0);
                    if (last) {
                        last->setExpanded(true);
                        if (QTreeWidgetItem *next = last->child(0)) {
                            next->setExpanded(true);
                            last = next;
                        }
                        if (mode == 2 && last->child(0))
                            last->child(0)->setExpanded(true);
                    }
                }
            }
        }
        for (QRadioButton *radio : m_radios)
            radio->setEnabled(true);
    });
}

// The root level only; the levels below keep the order they were built in.
void CDiag2kDlg::sortRootLevel()
{
    QList<QTreeWidgetItem *> items;
    // The items are taken out, not deleted, so they keep their children and data and go back as
    // the same objects. Taking index 0 each time empties the tree from the front.
    while (m_tree->topLevelItemCount() > 0)
        items.append(m_tree->takeTopLevelItem(0));
    std::stable_sort(items.begin(), items.end(), [](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return a->text(0).compare(b->text(0), Qt::CaseInsensitive) < 0;
    });
    m_tree->addTopLevelItems(items);
}

void CDiag2kDlg::AddProductInfo(QTreeWidgetItem *branch, const T_2000SENSOR_DEF &record)
{
    guarded("CDiag2kDlg::AddProductInfo: EXCEPTION THROWN\n", [&] {
        const int32_t code = int32_t(record.productCode);
        const QString codeText = code == 0 ? QString()
            : code == -1                   ? QStringLiteral("Unavailable")
            : code == -2                   ? QStringLiteral("Out of Range")
                                           : QString::number(code);
        append(branch, QStringLiteral("Product Code:        %1").arg(codeText));
        QTreeWidgetItem *model = append(branch, QStringLiteral("Model"));
        append(model,
            QStringLiteral("Model ID:    %1").arg(field(record.modelId, sizeof record.modelId)));
        append(model,
            QStringLiteral("Version:     %1")
                .arg(field(record.modelVersion, sizeof record.modelVersion)));
        append(model,
            QStringLiteral("Serial Code: %1")
                .arg(field(record.serialCode, sizeof record.serialCode)));
        append(branch,
            QStringLiteral("Software Version:    %1")
                .arg(field(record.softwareVersion, sizeof record.softwareVersion)));
        QTreeWidgetItem *n2k = append(branch, QString::fromUtf8("NMEA 2000®"));
        append(n2k,
            QStringLiteral("Database:         %1")
                .arg(record.databaseVersion == 0
                        ? QString()
                        : QString::asprintf("%.03f", record.databaseVersion / 1000.0)));
        const uint16_t cert = record.certificationLevel;
        append(n2k,
            QStringLiteral("Certification:    %1")
                .arg(cert == 0      ? QStringLiteral("A")
                        : cert == 1 ? QStringLiteral("B")
                                    : lowByteText(cert)));
        append(
            n2k, QStringLiteral("Load Equivalency: %1").arg(lowByteText(record.loadEquivalency)));
    });
}

void CDiag2kDlg::AddConfigInfo(QTreeWidgetItem *branch, const T_2000SENSOR_DEF &record)
{
    guarded("CDiag2kDlg::AddConfigInfo: EXCEPTION THROWN\n", [&] {
        append(branch,
            QStringLiteral("Installation Description 1: %1")
                .arg(field(record.config[0], sizeof record.config[0])));
        append(branch,
            QStringLiteral("Installation Description 2: %1")
                .arg(field(record.config[1], sizeof record.config[1])));
        append(branch,
            QStringLiteral("Manufacturer: %1")
                .arg(field(record.config[2], sizeof record.config[2])));
    });
}

void CDiag2kDlg::AddAddressInfo(QTreeWidgetItem *branch, const T_2000SENSOR_DEF &record)
{
    guarded("CDiag2kDlg::AddAddressInfo: EXCEPTION THROWN\n", [&] {
        const T_ADDRESSCLAIM_DATA &c = record.sensor;
        // InitializeList passes on just addresses below 252, so its sensors do get this line.
        if (c.sourceAddress < 254)
            append(branch, QString::asprintf("Address Claimed:              %d", c.sourceAddress));
        append(branch,
            QString::asprintf("Unique (ISO Identity) Number: %d (0x%06X)", int(c.uniqueNumber),
                unsigned(c.uniqueNumber)));
        append(branch, QString::asprintf("Manufacturer Code:            %d", c.manufacturerCode));
        append(branch, QString::asprintf("Instance:                     %d", c.deviceInstance));
        append(branch, QString::asprintf("Device Function:              %d", c.deviceFunction));
        append(branch, QString::asprintf("Device Class:                 %d", c.deviceClass));
        append(branch, QString::asprintf("System Instance:              %d", c.systemInstance));
        append(branch, QString::asprintf("Industry Group:               %d", c.industryGroup));
    });
}

void CDiag2kDlg::AddRxPgnInfo(QTreeWidgetItem *branch, const T_2000SENSOR_DEF &record)
{
    guarded("CDiag2kDlg::AddRxPgnInfo: EXCEPTION THROWN\n", [&] {
        // The list ends at the first 0 or when the array is full, so a PGN placed after a 0 would
        // not be shown.
        for (int i = 0; i < WXIF_SENSOR_PGNS && record.rxPgns[i] != 0; ++i)
            append(branch, QString::asprintf("%06d", int(record.rxPgns[i])));
        if (branch->childCount() == 0)
            append(branch, QStringLiteral("NONE"));
        else
            branch->sortChildren(0, Qt::AscendingOrder);
    });
}

void CDiag2kDlg::AddTxPgnInfo(QTreeWidgetItem *branch, const T_2000SENSOR_DEF &record)
{
    guarded("CDiag2kDlg::AddTxPgnInfo: EXCEPTION THROWN\n", [&] {
        platform::debugOutputF("AddTxPgnInfo: Adding for %d\n", record.sensor.sourceAddress);
        for (int i = 0; i < WXIF_SENSOR_PGNS && record.txPgns[i] != 0; ++i) {
            const uint32_t pgn = record.txPgns[i];
            // The PGN is stored as data besides being the text, because UpdateTxdPgnData later
            // replaces the text with the whole frame and still has to find the line.
            QTreeWidgetItem *item = append(branch, QString::asprintf("%06d", int(pgn)), pgn);
            if (m_debug) {
                platform::debugOutputF("AddTxPgnInfo: Added %d (0x%06X)\n", int(pgn), pgn);
                platform::debugOutputF(
                    "AddTxPgnInfo: Tree %llX\n", static_cast<unsigned long long>(uintptr_t(item)));
            }
        }
        if (branch->childCount() == 0)
            append(branch, QStringLiteral("NONE"));
        else
            branch->sortChildren(0, Qt::AscendingOrder);
    });
}

QTreeWidgetItem *CDiag2kDlg::LocateSensorBranch(int address)
{
    return guarded("CDiag2kDlg::LocateSensorBranch: EXCEPTION THROWN\n",
        static_cast<QTreeWidgetItem *>(nullptr), [&]() -> QTreeWidgetItem * {
            const int mode = GetListMode();
            // Compares the low 16 bits of each child's stored number with the address; the
            // children of a function item are the sensors.
            auto search = [address](QTreeWidgetItem *function) -> QTreeWidgetItem * {
                for (int i = 0; i < function->childCount(); ++i)
                    if ((function->child(i)->data(0, Qt::UserRole).toUInt() & 0xFFFF)
                        == uint32_t(address))
                        return function->child(i);
                return nullptr;
            };
            // In mode 0 the root items are the functions and are searched directly; in the other
            // modes the functions lie one level lower, under a group. The mode read from the
            // buttons therefore has to be the one the tree was built with.
            for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
                QTreeWidgetItem *root = m_tree->topLevelItem(r);
                if (mode == 0) {
                    if (auto *found = search(root))
                        return found;
                    continue;
                }
                for (int f = 0; f < root->childCount(); ++f)
                    if (auto *found = search(root->child(f)))
                        return found;
            }
            return nullptr;
        });
}

QTreeWidgetItem *CDiag2kDlg::LocateBranch(QTreeWidgetItem *parent, const QString &text)
{
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        const QString s = parent->child(i)->text(0);
        if (s.size() == text.size() && s.compare(text, Qt::CaseInsensitive) == 0)
            return parent->child(i);
    }
    return nullptr;
}

// Goes by the stored number and not by the text, so it finds a line whether it still shows the
// bare PGN or already a frame.
QTreeWidgetItem *CDiag2kDlg::LocatePgnBranch(QTreeWidgetItem *parent, uint32_t pgn)
{
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->data(0, Qt::UserRole).toUInt() == pgn)
            return parent->child(i);
    return nullptr;
}

void CDiag2kDlg::UpdateTxdPgnData(uint32_t notice)
{
    guarded("CDiag2kDlg::UpdateTxdPgnData: EXCEPTION THROWN\n", [&] {
        const uint8_t address = uint8_t(notice & 0xFF);
        // Undoes PassthruParam: the low byte is the address and the next 17 bits are the PGN. A
        // notice of 0x1FD0223 gives address 0x23 (35) and PGN 0x1FD02 (130306).
        const uint32_t pgn = (notice >> 8) & 0x1FFFF;
        T_PGN record;
        // Addresses from 252 up are not looked up, just as InitializeList does not list them. The
        // test for id 0 then ends the call, which relies on a new T_PGN starting with id 0.
        if (address < 252 && m_interface)
            m_interface->GetPgnData(address, pgn, &record);
        if (record.id == 0)
            return;
        // The record comes from the station interface; a length beyond its buffer is not trusted.
        const uint32_t length = std::min<uint32_t>(record.length, sizeof record.data);
        std::string trace
            = QString::asprintf("UpdateTxdPgnData: %d -> %06X ", address, record.id).toStdString();
        for (uint32_t i = 0; i < length; ++i)
            trace += QString::asprintf("%02X ", record.data[i]).toStdString();
        platform::debugOutput(trace + "\n");
        QTreeWidgetItem *node = LocateSensorBranch(address);
        if (!node) {
            platform::debugOutput("CDiag2kDlg::UpdateTxdPgnData: Unable to find Sensor Branch\n");
            return;
        }
        QTreeWidgetItem *branch = LocateBranch(node, QString::fromUtf8(kTransmitBranch));
        if (!branch) {
            platform::debugOutput("CDiag2kDlg::UpdateTxdPgnData: Unable to find Data Branch\n");
            return;
        }
        // Notices are coalesced on their way here (newest wins): one that came through stands
        // for the node's others, so each of its lines shows the newest frame held for it.
        for (int i = 0; i < branch->childCount(); ++i) {
            QTreeWidgetItem *other = branch->child(i);
            const uint32_t otherPgn = other->data(0, Qt::UserRole).toUInt();
            // A stored 0 stands for no PGN, and the PGN of this notice is handled after the loop
            // with the record already fetched.
            if (otherPgn == 0 || otherPgn == pgn)
                continue;
            T_PGN newest;
            m_interface->GetPgnData(address, otherPgn, &newest);
            if (newest.id != 0) {
                const QString text = pgnLine(otherPgn, newest);
                // Sets the text just when it differs, so a line whose frame is unchanged is not
                // touched at each notice.
                if (other->text(0) != text)
                    other->setText(0, text);
            }
        }
        const QString line = pgnLine(pgn, record);
        if (QTreeWidgetItem *item = LocatePgnBranch(branch, pgn)) {
            item->setText(0, line);
            return;
        }
        platform::debugOutput("UpdateTxdPgnData: Unlisted PGN\n");
        // A PGN missing from the sensor's transmit list is added at the end, after the sorted
        // lines, and shown in red. Its number is stored too, so the next notice finds this line
        // and updates it instead of adding another.
        QTreeWidgetItem *item = append(branch, line, pgn);
        m_tree->SetItemColor(item, QColor(255, 0, 0));
    });
}

QString CDiag2kDlg::pgnLine(uint32_t pgn, const T_PGN &record)
{
    // The record comes from the station interface; a length beyond its buffer is not trusted.
    const uint32_t length = std::min<uint32_t>(record.length, sizeof record.data);
    // PGN 130306 with interval 100, id 0x09FD0223 and the bytes 1 and 10 ends in "100ms 09FD0223
    // 01 0A". The fixed widths keep the columns of neighbouring lines aligned in the monospaced
    // list font.
    QString line
        = QString::asprintf("%06d: %6dms %08X", int(pgn), int(record.interval), record.id);
    for (uint32_t i = 0; i < length; ++i)
        line += QString::asprintf(" %02X", record.data[i]);
    return line;
}
