// The NMEA 2000 bus view: the tree in its three groupings, the node information, and the live
// lines of passed-through frames.
#include "app/comms/diag2kdlg.h"

#include "app/common/treectrlex.h"
#include "recordinglink.h"

#include <QApplication>
#include <QFontMetrics>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace commstest {
namespace {

// Builds one entry of the bus table. The same text goes into both model fields, and the unique
// number and instances are fixed, so tests that look at them share known values: 4660 is 0x1234,
// shown as "4660 (0x001234)". The PGN lists are copied without a bounds check and must fit the
// arrays of the entry.
T_2000SENSOR_DEF node(uint8_t address, uint8_t deviceClass, uint8_t function, uint16_t maker,
    const char *model, const char *serial, std::vector<uint32_t> rx, std::vector<uint32_t> tx)
{
    T_2000SENSOR_DEF d;
    d.sensor.sourceAddress = address;
    d.sensor.deviceClass = deviceClass;
    d.sensor.deviceFunction = function;
    d.sensor.manufacturerCode = maker;
    d.sensor.uniqueNumber = 4660;
    d.sensor.deviceInstance = 1;
    d.sensor.systemInstance = 2;
    d.sensor.industryGroup = 4;
    std::strcpy(d.productModelId, model);
    std::strcpy(d.modelId, model);
    std::strcpy(d.serialCode, serial);
    std::copy(rx.begin(), rx.end(), d.rxPgns);
    std::copy(tx.begin(), tx.end(), d.txPgns);
    return d;
}

// Gives the texts of the direct children, not of deeper levels. A null parent yields an empty
// list, so a branch that was not found shows up as a failed comparison instead of a crash.
QStringList texts(QTreeWidgetItem *parent)
{
    QStringList out;
    for (int i = 0; parent && i < parent->childCount(); ++i)
        out << parent->child(i)->text(0);
    return out;
}

class Diag2kDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Names are looked up by the pair of device class and function. Weather is shared by nodes
        // of both makers, which lets the three groupings give different trees from one table.
        link.functions = { { { 80, 180 }, "Weather" }, { { 40, 160 }, "Heading Sensor" },
            { { 60, 155 }, "Speed" } };
        link.manufacturers = { { 1211, "TOLVEK" }, { 1990, "Quorvale" } };
        // Node 253 is there to be left out: it counts as a sensor but gets no item in the tree.
        link.table = { node(10, 80, 180, 1211, "KX420", "S10", { 60928, 59904 },
                           { 130311, 130306, 128267 }),
            node(20, 40, 160, 1211, "HDG", "S20", {}, { 127250 }),
            node(30, 60, 155, 1990, "QS-3", "S30", { 59904 }, {}),
            node(253, 80, 180, 1211, "GONE", "S0", {}, {}),
            node(40, 80, 180, 1990, "QW-5", "S40", {}, { 130306 }) };
        view.SetInterface(&link);
        view.SetParentDlg(owner.target.handle());
    }

    QTreeWidgetItem *root(int i) { return view.Tree()->topLevelItem(i); }
    QStringList roots()
    {
        QStringList out;
        for (int i = 0; i < view.Tree()->topLevelItemCount(); ++i)
            out << root(i)->text(0);
        return out;
    }
    // The mode has to be set before the list is built, as the build reads it: 0 groups by class
    // and function, 1 by manufacturer, 2 by relevance.
    void build(int mode)
    {
        view.SetListMode(mode);
        view.InitializeList();
    }
    QTreeWidgetItem *nodeItem(int address) { return view.LocateSensorBranch(address); }
    // Looks among the transmitted PGNs, where the live lines stand; a PGN under the received ones
    // is not found here.
    QTreeWidgetItem *LocatePgnLine(int address, uint32_t pgn)
    {
        return CDiag2kDlg::LocatePgnBranch(branch(address, "PGN List - Transmit PGNs"), pgn);
    }
    QTreeWidgetItem *branch(int address, const char *text)
    {
        return CDiag2kDlg::LocateBranch(nodeItem(address), QString::fromUtf8(text));
    }
    // Plays the part of the station interface for one frame: it stores the record in the link,
    // then posts a notice that carries just the PGN and the address. The view has to fetch the
    // data itself. A wParam other than PtNotice makes it a notice the view must ignore.
    void frame(uint8_t address, uint32_t pgn, uint32_t interval, std::vector<uint8_t> data,
        uintptr_t wParam = PtNotice)
    {
        T_PGN record;
        // The PGN sits above the address byte. For PGN 130306 (0x1FD02) from node 10 this gives
        // 0x09FD020A, the number seen in the line's text.
        record.id = 0x09000000u | pgn << 8 | address;
        record.pgn = pgn;
        record.interval = interval;
        record.length = uint32_t(data.size());
        std::copy(data.begin(), data.end(), record.data);
        // Stored before the notice is posted, since the view reads it while the messages are
        // pumped. The pump runs before returning, so a test can check the tree straight after the
        // call.
        link.pgns[{ address, pgn }] = record;
        view.Handle().post(WM_PASSTHRU_MSG, wParam, intptr_t(pgn) << 8 | address);
        platform::pumpMessages();
    }

    // The order of the members matters: the application must exist before the view, a widget, is
    // made. Destruction runs in reverse, so the view goes before the link and the owner it was
    // given.
    platform::ApplicationScope app;
    RecordingLink link;
    RecordingHost owner;
    CDiag2kDlg view;
};

TEST_F(Diag2kDlgTest, ByClassAndFunction)
{
    build(0);
    EXPECT_EQ(view.windowTitle(), QString::fromUtf8("NMEA 2000® Bus"));
    EXPECT_TRUE(view.Radio(CDiag2kDlg::IdByFunction)->isChecked());
    // All five table entries count here, including node 253, which the tree omits.
    EXPECT_EQ(view.SensorCount(), 5);
    EXPECT_EQ(roots(), (QStringList { "Heading Sensor", "Speed", "Weather" }));
    // Nodes within a group are not sorted by text: TOLVEK at address 10 stands before Quorvale at
    // address 40, as in the table.
    EXPECT_EQ(texts(root(2)), (QStringList { "TOLVEK KX420 S/N S10", "Quorvale QW-5 S/N S40" }));
    EXPECT_EQ(root(2)->child(1)->data(0, Qt::UserRole).toUInt(), 40u);
    EXPECT_TRUE(root(0)->isExpanded());
    QTreeWidgetItem *n = nodeItem(10);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(texts(n),
        (QStringList { "Information", "PGN List - Received PGNs", "PGN List - Transmit PGNs" }));
    EXPECT_EQ(texts(n->child(0)),
        (QStringList {
            "Product Information", "Configuration Information", "Address Claim Information" }));
    // The node was given 60928 before 59904; the view sorts them and pads them to six digits.
    EXPECT_EQ(texts(n->child(1)), (QStringList { "059904", "060928" }));
    EXPECT_EQ(texts(n->child(2)), (QStringList { "128267", "130306", "130311" }));
    EXPECT_EQ(n->child(2)->child(1)->data(0, Qt::UserRole).toUInt(), 130306u);
    EXPECT_EQ(texts(branch(20, "PGN List - Received PGNs")), QStringList { "NONE" });
    EXPECT_EQ(nodeItem(253), nullptr);
    for (int id : { 1281, 1282, 1283 })
        EXPECT_TRUE(view.Radio(id)->isEnabled());
}

// Three levels are expected: maker, function, node. Weather appears under both makers, and
// TOLVEK's holds one node because 253 is left out.
TEST_F(Diag2kDlgTest, ByManufacturer)
{
    build(1);
    EXPECT_EQ(roots(), (QStringList { "Quorvale", "TOLVEK" }));
    EXPECT_EQ(texts(root(0)), (QStringList { "Speed", "Weather" }));
    EXPECT_EQ(texts(root(1)), (QStringList { "Heading Sensor", "Weather" }));
    EXPECT_EQ(texts(root(1)->child(1)), QStringList { "TOLVEK KX420 S/N S10" });
    EXPECT_TRUE(root(0)->isExpanded());
    EXPECT_TRUE(root(0)->child(0)->isExpanded());
    EXPECT_TRUE(root(0)->child(0)->child(0)->isExpanded());
}

TEST_F(Diag2kDlgTest, ByRelevance)
{
    // The speed sensor comes first, yet the groups stand in the order of their texts.
    std::swap(link.table[0], link.table[2]);
    build(2);
    EXPECT_EQ(roots(), (QStringList { "Nimbrel", "Other (non-Nimbrel)" }));
    EXPECT_EQ(texts(root(0)), (QStringList { "Heading Sensor", "Weather" }));
    EXPECT_EQ(texts(root(1)), QStringList { "Speed" });
    // Weather has two entries here, so Quorvale's QW-5 belongs to the first group although
    // Quorvale's speed sensor is in the other. The maker alone does not decide the group.
    EXPECT_EQ(texts(root(0)->child(1)).size(), 2);
    EXPECT_TRUE(root(0)->child(0)->child(0)->child(0)->isExpanded());
}

TEST_F(Diag2kDlgTest, ProductConfigurationAndClaimLines)
{
    // A reference into the link's table, so the changes must be made before the build that turns
    // the entry into lines.
    T_2000SENSOR_DEF &d = link.table[0];
    // Wraps to 4294967294, which the view must report as out of range rather than print.
    d.productCode = uint32_t(-2);
    d.databaseVersion = 2100;
    d.certificationLevel = 1;
    d.loadEquivalency = 0xFF;
    std::strcpy(d.modelVersion, "1.2");
    std::strcpy(d.softwareVersion, "3.4");
    std::strcpy(d.config[0], "Mast head");
    // The second text is left unset on purpose: its line must still appear, with nothing after the
    // colon.
    std::strcpy(d.config[2], "support@tolvek");
    build(0);
    QTreeWidgetItem *info = branch(10, "Information");
    ASSERT_NE(info, nullptr);
    QTreeWidgetItem *product = info->child(0);
    EXPECT_EQ(texts(product),
        (QStringList { "Product Code:        Out of Range", "Model", "Software Version:    3.4",
            QString::fromUtf8("NMEA 2000®") }));
    EXPECT_EQ(texts(product->child(1)),
        (QStringList { "Model ID:    KX420", "Version:     1.2", "Serial Code: S10" }));
    EXPECT_EQ(texts(product->child(3)),
        (QStringList {
            "Database:         2.100", "Certification:    B", "Load Equivalency: Unavailable" }));
    EXPECT_EQ(texts(info->child(1)),
        (QStringList { "Installation Description 1: Mast head",
            "Installation Description 2: ", "Manufacturer: support@tolvek" }));
    EXPECT_EQ(texts(info->child(2)),
        (QStringList { "Address Claimed:              10",
            "Unique (ISO Identity) Number: 4660 (0x001234)", "Manufacturer Code:            1211",
            "Instance:                     1", "Device Function:              180",
            "Device Class:                 80", "System Instance:              2",
            "Industry Group:               4" }));
}

TEST_F(Diag2kDlgTest, FiftyPgnsSortedNumerically)
{
    std::vector<uint32_t> many;
    // Runs downwards from 130000 to 130000 - 49 * 1000 = 81000, so the list arrives in the reverse
    // of the order expected.
    for (uint32_t i = 0; i < 50; ++i)
        many.push_back(130000 - i * 1000);
    link.table = { node(10, 80, 180, 1211, "KX420", "S10", many, many) };
    build(0);
    const QStringList rx = texts(branch(10, "PGN List - Received PGNs"));
    ASSERT_EQ(rx.size(), 50);
    EXPECT_EQ(rx.front(), QStringLiteral("081000"));
    EXPECT_EQ(rx.back(), QStringLiteral("130000"));
    // Comparing texts proves numeric order only thanks to the leading zero: "081000" sorts before
    // "130000", while "81000" would sort after it.
    EXPECT_TRUE(std::is_sorted(rx.begin(), rx.end()));
}

TEST_F(Diag2kDlgTest, LiveLinesOfPassedThroughFrames)
{
    build(1);
    frame(10, 130306, 100, { 0x01, 0xAB });
    QTreeWidgetItem *tx = branch(10, "PGN List - Transmit PGNs");
    // The interval is right-aligned in seven places, followed by the frame's id and its data bytes
    // in hex. The neighbouring lines have no record yet and keep the bare number.
    EXPECT_EQ(texts(tx), (QStringList { "128267", "130306:    100ms 09FD020A 01 AB", "130311" }));
    // A PGN the node did not list: a new red line, updated by the next frame.
    frame(10, 129025, 0, {});
    ASSERT_EQ(tx->childCount(), 4);
    // The new line is appended, not sorted in: 129025 stands after 130311.
    QTreeWidgetItem *added = tx->child(3);
    EXPECT_EQ(added->text(0), QStringLiteral("129025:      0ms 09F8010A"));
    ASSERT_NE(view.Tree()->record(added), nullptr);
    EXPECT_EQ(view.Tree()->record(added)->colour, QColor(255, 0, 0));
    frame(10, 129025, 250, { 0xFF });
    EXPECT_EQ(tx->childCount(), 4);
    EXPECT_EQ(added->text(0), QStringLiteral("129025:    250ms 09F8010A FF"));
    // Other notices, unknown nodes and empty records change nothing.
    frame(10, 130311, 5, { 1 }, 2);
    // The record is in the link, but the notice had code 2, so the line was not refreshed.
    EXPECT_EQ(tx->child(2)->text(0), QStringLiteral("130311"));
    frame(99, 130306, 5, { 1 });
    // Posted by hand because frame() would store a record, and this case needs a notice for a PGN
    // that has none.
    view.Handle().post(WM_PASSTHRU_MSG, PtNotice, intptr_t(128267) << 8 | 10);
    platform::pumpMessages();
    EXPECT_EQ(tx->child(0)->text(0), QStringLiteral("128267"));
    // A rebuild starts every line again.
    view.Radio(CDiag2kDlg::IdByFunction)->click();
    EXPECT_EQ(view.GetListMode(), 0);
    // The branch is looked up afresh, as the rebuild replaces the items and the earlier pointers
    // must not be used. The red line for 129025 is gone as well.
    EXPECT_EQ(texts(branch(10, "PGN List - Transmit PGNs")),
        (QStringList { "128267", "130306", "130311" }));
}

// Notices are coalesced on their way (newest wins), so a PGN that comes seldom among many others
// may have no notice of its own reach the view: any notice of a node brings each of its lines to
// the newest frame the station interface holds.
TEST_F(Diag2kDlgTest, ANoticeOfANodeBringsAllItsLinesUpToDate)
{
    build(0);
    T_PGN seldom;
    seldom.id = 0x0DF50B0Au;
    seldom.pgn = 128267;
    seldom.interval = 1000;
    seldom.length = 2;
    seldom.data[0] = 0x24;
    seldom.data[1] = 0xCE;
    // Stored without a notice of its own; the notice for 130306 below has to bring this line up to
    // date too.
    link.pgns[{ 10, 128267 }] = seldom;
    frame(10, 130306, 100, { 0x01 });
    QTreeWidgetItem *tx = branch(10, "PGN List - Transmit PGNs");
    EXPECT_EQ(texts(tx),
        (QStringList {
            "128267:   1000ms 0DF50B0A 24 CE", "130306:    100ms 09FD020A 01", "130311" }));
    // Another node's lines stay as they are.
    EXPECT_EQ(texts(branch(20, "PGN List - Transmit PGNs")), QStringList { "127250" });
}

// A line wider than the tree (a long frame, or a window made narrow) is scrolled to, not cut:
// the tree scrolls sideways by its bar, a sideways wheel and Shift with the wheel.
TEST_F(Diag2kDlgTest, LongLinesScrollSideways)
{
    build(0);
    std::vector<uint8_t> bytes(40);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    // Forty bytes at three characters each, after a head of 25, make a text of 145 characters,
    // wider than the view.
    frame(10, 130306, 100, bytes);
    view.show();
    QTreeWidgetItem *line = LocatePgnLine(10, 130306);
    ASSERT_NE(line, nullptr);
    view.Tree()->scrollToItem(line);
    QApplication::processEvents();
    const QRect shown = view.Tree()->visualItemRect(line);
    const int needed = QFontMetrics(view.Tree()->font()).horizontalAdvance(line->text(0));
    QScrollBar *bar = view.Tree()->horizontalScrollBar();
    // The item's rectangle is relative to the viewport, so the bar's value is added to get its
    // place in the column. The column must reach at least to the end of the text.
    EXPECT_GE(view.Tree()->columnWidth(0), shown.left() + bar->value() + needed);
    ASSERT_GT(bar->maximum(), 0);
    // Sends one wheel turn and returns where the bar ends up. The bar starts from 0 each time, so
    // one turn cannot pass on the strength of the one before.
    const auto wheel = [&](QPoint delta, Qt::KeyboardModifiers modifiers) {
        bar->setValue(0);
        const QPointF at(view.Tree()->viewport()->rect().center());
        QWheelEvent event(at, view.Tree()->viewport()->mapToGlobal(at), QPoint(), delta,
            Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.Tree()->viewport(), &event);
        return bar->value();
    };
    EXPECT_GT(wheel(QPoint(-120, 0), Qt::NoModifier), 0);
    EXPECT_GT(wheel(QPoint(0, -120), Qt::ShiftModifier), 0);
    // On a line without branches the right arrow scrolls on.
    bar->setValue(0);
    // The line has no children, so the key cannot expand it or step into a branch.
    view.Tree()->setCurrentItem(line);
    QTest::keyClick(view.Tree(), Qt::Key_Right);
    EXPECT_GT(bar->value(), 0);
    // Narrowing the window leaves the lines whole too.
    view.resize(view.width() / 3, view.height());
    QApplication::processEvents();
    EXPECT_GT(bar->maximum(), 0);
}

TEST_F(Diag2kDlgTest, ShowingListensClosingHidesAndTellsTheOwner)
{
    // Drops the calls recorded so far, so that the next check sees just those made by showing the
    // view.
    link.take();
    view.show();
    // Mode 1 is set before pass-through is turned on; closing restores mode 0 first and then turns
    // it off.
    EXPECT_EQ(link.take(), (std::vector<std::string> { "DefineMode 1", "EnablePassthru 1" }));
    view.close();
    platform::pumpMessages();
    EXPECT_TRUE(view.isHidden());
    EXPECT_EQ(link.take(), (std::vector<std::string> { "DefineMode 0", "EnablePassthru 0" }));
    ASSERT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.notices[0].code, 3u);
    // The notice carries the view's own window, which tells the owner which dialog has closed.
    EXPECT_EQ(owner.notices[0].lParam, view.OwnWindow());
}

TEST_F(Diag2kDlgTest, EmptyTableOrNoInterface)
{
    link.table.clear();
    build(2);
    EXPECT_EQ(view.Tree()->topLevelItemCount(), 0);
    // Choosing a grouping must change the mode even when there is nothing to list.
    view.Radio(CDiag2kDlg::IdByManufacturer)->click();
    EXPECT_EQ(view.GetListMode(), 1);
    view.SetInterface(nullptr);
    build(0);
    EXPECT_EQ(view.SensorCount(), 0);
    // Showing and hiding normally call the interface, and a notice makes the view read from it;
    // without one, these steps must pass quietly and leave the tree empty.
    view.show();
    view.hide();
    frame(10, 130306, 1, {});
    EXPECT_EQ(view.Tree()->topLevelItemCount(), 0);
}

} // namespace
} // namespace commstest
