/*
 * Runs CUtilityActiveX operations on instrument controls that record property writes, then
 * compares the recorded ids and values with an expected sequence. The kOperations table feeds a
 * parameterised test and is run again on controls without a window, so a new entry takes part in
 * both. Order counts in these comparisons: an index write selects a scale, tick set, band,
 * caption, needle, hub or text, and the writes after it go to that element. Further tests cover
 * null controls, refused writes with their debug line, and pictures read from files under a
 * current folder made for each test.
 */
#include "app/mainwindow/utilityactivex.h"

#include "instruments/agauge.h"
#include "instruments/knob.h"
#include "instruments/led.h"
#include "instruments/strip.h"
#include "platform/debugoutput.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace instruments;
using Call = CActiveControl::RecordedCall;

namespace {

// Builds the expected record of one property write: a false first member, the id and a list
// holding a single value. The three wrappers below fix the value's type, so a table entry states
// the type along with the number.
Call put(int id, PropertyValue v)
{
    return { false, id, { std::move(v) } };
}
// The expected lists use the short form for index writes, i for colours and d for measures such as
// angles, radii and scale ends.
Call s(int id, int v)
{
    return put(id, shortValue(v));
}
Call i(int id, int v)
{
    return put(id, intValue(v));
}
Call d(int id, double v)
{
    return put(id, doubleValue(v));
}

// Elements are default ones, so only the counts matter: with three needles, indexes 0 to 2 exist
// and a write to index 3 has no element. Counts must not be negative, because the cast to size_t
// would turn them into huge sizes.
GaugeModel gaugeWith(int scales, int tickSets, int captions, int bands, int hubs, int needles)
{
    GaugeModel m;
    m.scales.resize(static_cast<std::size_t>(scales));
    m.tickSets.resize(static_cast<std::size_t>(tickSets));
    m.captions.resize(static_cast<std::size_t>(captions));
    m.bands.resize(static_cast<std::size_t>(bands));
    m.hubs.resize(static_cast<std::size_t>(hubs));
    m.needles.resize(static_cast<std::size_t>(needles));
    return m;
}

KnobModel knobWith(int texts)
{
    KnobModel k;
    for (int n = 0; n < texts; ++n)
        k.texts.push_back(KnobText { QString::number(n), double(n), 0 });
    return k;
}

// The controls an operation may be given; every one records.
struct Controls
{
    // The counts cover the highest indexes in kOperations: scale 3, tick set 11, caption 8 and
    // needle 2. They also fix the loop limits in the SetGaugeColor entry (5 bands, 3 needles, 9
    // captions, 12 tick sets, 1 hub), so change both together.
    CAGauge gauge { gaugeWith(4, 12, 9, 5, 1, 3) };
    CStrip strip;
    // Three texts give the six writes expected of SetKnobTextColor, an index and a colour for each
    // text.
    CKnob knob { knobWith(3) };
    CLED led;
    Controls()
    {
        // The list type is spelled out because pointers to four different classes give no common
        // type to deduce.
        for (CActiveControl *c :
            std::initializer_list<CActiveControl *> { &gauge, &strip, &knob, &led })
            c->setRecording(true);
    }
};

// One table row: an operation with fixed arguments, the control whose recording is compared, and
// the complete list of writes it must leave there.
struct Operation
{
    const char *name;
    std::function<void(CUtilityActiveX &, Controls &)> run;
    enum Target { Gauge, Strip, Knob } target;
    std::vector<Call> writes;
};

// Arguments and writes need not share an order. SetTemperatureScale(50, -30, 5) selects scale 0,
// writes -30 before 50, then selects tick set 0 and writes -30, 50 and 5. SetGaugeScaleStartStop
// selects scale 0 twice, once before each angle. SetGaugeFrameOffset selects nothing and writes
// 1.07 negated to ids 13 and 18, then unchanged to 15 and 11.
const Operation kOperations[] = {
    { "SetTemperatureScale",
        [](CUtilityActiveX &u, Controls &c) { u.SetTemperatureScale(&c.gauge, 50, -30, 5); },
        Operation::Gauge,
        { s(20, 0), d(23, -30), d(22, 50), s(44, 0), d(39, -30), d(40, 50), d(88, 5) } },
    { "SetStripScale",
        [](CUtilityActiveX &u, Controls &c) { u.SetStripScale(&c.strip, 1064, 934); },
        Operation::Strip, { s(30, 0), d(65, 934), d(64, 1064), d(32, 934), d(33, 1064) } },
    { "SetGaugeAnnularStartStop",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeAnnularStartStop(&c.gauge, 1, 80, 100); },
        Operation::Gauge, { s(52, 1), d(58, 80), d(59, 100) } },
    { "SetGaugeAnnular",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeAnnular(&c.gauge, 0, 0.45, 0.5, 5, 5); },
        Operation::Gauge, { s(52, 0), d(55, 0.45), d(56, 0.5), s(52, 0), d(58, 5), d(59, 5) } },
    { "SetGaugeCaptionColor",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeCaptionColor(&c.gauge, 3, 0x000080); },
        Operation::Gauge, { s(46, 3), i(47, 0x000080) } },
    { "SetGaugeCaptionXY",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeCaptionXY(&c.gauge, 8, -0.03, -0.69); },
        Operation::Gauge, { s(46, 8), d(49, -0.03), d(50, -0.69) } },
    { "SetGaugeCaptionY",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeCaptionY(&c.gauge, 0, -0.7); },
        Operation::Gauge, { s(46, 0), d(50, -0.7) } },
    { "SetGaugeFrameOffset",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeFrameOffset(&c.gauge, 1.07); },
        Operation::Gauge, { d(13, -1.07), d(18, -1.07), d(15, 1.07), d(11, 1.07) } },
    { "SetGaugeNeedleColor",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeNeedleColor(&c.gauge, 1, 0x0000FF); },
        Operation::Gauge, { s(66, 1), i(67, 0x0000FF) } },
    { "SetGaugeNeedleValue",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeNeedleValue(&c.gauge, 2, 29.92); },
        Operation::Gauge, { s(66, 2), d(77, 29.92) } },
    { "SetGaugeScaleXY",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeScaleXY(&c.gauge, 3, 0, 0.12); },
        Operation::Gauge, { s(20, 3), d(24, 0), d(25, 0.12) } },
    { "SetGaugeScaleStartAngle",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeScaleStartAngle(&c.gauge, 0, 235); },
        Operation::Gauge, { s(20, 0), d(26, 235) } },
    { "SetGaugeScaleStopAngle",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeScaleStopAngle(&c.gauge, 0, 125); },
        Operation::Gauge, { s(20, 0), d(27, 125) } },
    { "SetGaugeScaleStartStop",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeScaleStartStop(&c.gauge, 0, 235, 125); },
        Operation::Gauge, { s(20, 0), d(26, 235), s(20, 0), d(27, 125) } },
    { "SetGaugeTicColor",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeTicColor(&c.gauge, 5, 0xFFFFFF); },
        Operation::Gauge, { s(44, 5), i(30, 0xFFFFFF) } },
    { "SetGaugeTicInnerOuter",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeTicInnerOuter(&c.gauge, 5, 0.55, 0.55); },
        Operation::Gauge, { s(44, 5), d(33, 0.55), d(37, 0.55) } },
    { "SetGaugeTicRadii",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeTicRadii(&c.gauge, 0, 0.62, 0.55, 0.85); },
        Operation::Gauge, { s(44, 0), d(33, 0.62), d(37, 0.55), d(35, 0.85) } },
    { "SetGaugeTicStartStop",
        [](CUtilityActiveX &u, Controls &c) {
            // The step 0.2 goes to id 88 before the start and stop values, whereas
            // SetTemperatureScale writes id 88 last.
            u.SetGaugeTicStartStop(&c.gauge, 11, 0.2, 29.4, 29.6);
        },
        Operation::Gauge, { s(44, 11), d(88, 0.2), d(39, 29.4), d(40, 29.6) } },
    { "SetKnobTextColor",
        [](CUtilityActiveX &u, Controls &c) { u.SetKnobTextColor(&c.knob, 0xFFFFFF); },
        Operation::Knob,
        { s(76, 0), i(8, 0xFFFFFF), s(76, 1), i(8, 0xFFFFFF), s(76, 2), i(8, 0xFFFFFF) } },
    { "SetStripColor",
        [](CUtilityActiveX &u, Controls &c) { u.SetStripColor(&c.strip, 0xFFFFFF, 0, 0); },
        Operation::Strip, { i(25, 0xFFFFFF), i(28, 0), i(34, 0) } },
    // Five bands cycle the first three colours; with the flag needles after the first take
    // colour 4.
    { "SetGaugeColor flag set",
        [](CUtilityActiveX &u, Controls &c) { u.SetGaugeColor(&c.gauge, 1, 2, 3, true, 4); },
        Operation::Gauge,
        [] {
            // The lambda is called on the spot to build the list, 60 writes in all: 10 for bands,
            // 6 for needles, 18 for captions, 24 for tick sets and 2 for the hub. The groups must
            // stay in this order, since the comparison is by position.
            std::vector<Call> w;
            for (int b = 0; b < 5; ++b) {
                w.push_back(s(52, b));
                // Bands 0 to 4 get colours 1, 2, 3, 1, 2.
                w.push_back(i(53, (b % 3) + 1));
            }
            for (int n = 0; n < 3; ++n) {
                w.push_back(s(66, n));
                // Needle 0 stays at the third colour, 3, even with the flag set.
                w.push_back(i(67, n > 0 ? 4 : 3));
            }
            // Captions, tick sets and the hub take the third colour.
            for (int n = 0; n < 9; ++n) {
                w.push_back(s(46, n));
                w.push_back(i(47, 3));
            }
            for (int n = 0; n < 12; ++n) {
                w.push_back(s(44, n));
                w.push_back(i(30, 3));
            }
            w.push_back(s(61, 0));
            w.push_back(i(62, 3));
            return w;
        }() },
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Operation. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const Operation &op, std::ostream *os)
{
    *os << op.name;
}

// The instantiated suite runs as All/ActiveXWrites, while the plain tests below run as
// ActiveXWrites, so a test filter has to name both to catch them all.
class ActiveXWrites : public ::testing::TestWithParam<Operation>
{
};

TEST_P(ActiveXWrites, WriteTheIndexFirstThenTheElementInOrder)
{
    // Controls and utility are new for each row, so no selected index or recorded write carries
    // over from another row.
    const Operation &op = GetParam();
    Controls controls;
    CUtilityActiveX utility;
    op.run(utility, controls);
    // The casts give both branches of each conditional the same pointer type. Only the control
    // named by target is compared; writes to the others would go unnoticed here.
    const CActiveControl *target = op.target == Operation::Gauge
        ? static_cast<CActiveControl *>(&controls.gauge)
        : op.target == Operation::Strip ? static_cast<CActiveControl *>(&controls.strip)
                                        : static_cast<CActiveControl *>(&controls.knob);
    // The whole lists are compared, so an extra, absent or reordered write fails the row.
    EXPECT_EQ(target->recordedCalls(), op.writes);
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique. "SetGaugeColor flag set" becomes "SetGaugeColor_flag_set"; two entries differing only in
// punctuation would collide.
INSTANTIATE_TEST_SUITE_P(
    All, ActiveXWrites, ::testing::ValuesIn(kOperations), [](const auto &info) {
        std::string name = info.param.name;
        // The cast is needed because isalnum is undefined for negative char values.
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(ActiveXWrites, SetGaugeColorWithoutFlagGivesEveryNeedleColourThree)
{
    Controls c;
    CUtilityActiveX().SetGaugeColor(&c.gauge, 0x00FF00, 0x0000FF, 0xFFFFFF, false, 0x00FF00);
    // Reads the gauge's model instead of its recorded calls, which shows that each colour reached
    // the element selected before it.
    const GaugeModel m = c.gauge.model();
    for (const GaugeNeedle &n : m.needles)
        EXPECT_EQ(n.colour, 0xFFFFFFu);
    // With five bands the cycle starts over at band 3, which gets the first colour again.
    const std::uint32_t bands[] = { 0x00FF00, 0x0000FF, 0xFFFFFF, 0x00FF00, 0x0000FF };
    for (std::size_t b = 0; b < 5; ++b)
        EXPECT_EQ(m.bands[b].colour, bands[b]) << b;
}

// The two extremes passed in and the ends expected for the low and high bands, on a scale from 0
// to 100.
struct Range
{
    double lowest, highest;
    double lowStart, lowStop, highStart, highStop;
};

// The low band runs from the scale's start to the lowest value and the high band from the highest
// value to the scale's end. For 20 and 80 that gives 0 to 20 and 80 to 100. The last case has the
// lowest value above the highest, and both bands then cover the whole scale.
TEST(ActiveXWrites, AnnularRangeMarksWhatLiesOutsideTheExtremes)
{
    const Range cases[] = {
        { 20, 80, 0, 20, 80, 100 }, // both inside
        { -5, 80, 0, 0, 80, 100 }, // lowest below the scale: empty low band
        { 120, 80, 0, 100, 80, 100 }, // lowest above the scale: the whole scale
        { 20, 120, 0, 20, 100, 100 }, // highest above: empty high band
        { 20, -10, 0, 20, 100, 100 }, // highest below: empty high band
        { 0, 100, 0, 0, 100, 100 }, // at the ends
        { 100, 0, 0, 100, 0, 100 },
    };
    for (const auto &r : cases) {
        Controls c;
        // After the gauge come the low band's index 0, the high band's index 1, the scale's ends
        // and the two extremes.
        CUtilityActiveX().SetGaugeAnnularRange(&c.gauge, 0, 1, 0, 100, r.lowest, r.highest);
        // The high band, index 1, is written before the low one. The one-band case among the
        // refusals below depends on this order.
        const std::vector<Call> expected = { s(52, 1), d(58, r.highStart), d(59, r.highStop),
            s(52, 0), d(58, r.lowStart), d(59, r.lowStop) };
        EXPECT_EQ(c.gauge.recordedCalls(), expected) << r.lowest << " " << r.highest;
    }
}

TEST(ActiveXGuards, NullControlsAreSkipped)
{
    // The capture must exist before the calls. Its text stays empty because a null control is
    // skipped silently, unlike a refused write, which leaves a line.
    platform::DebugOutputCapture capture;
    CUtilityActiveX u;
    u.SetTemperatureScale(nullptr, 1, 0, 1);
    u.SetStripScale(nullptr, 1, 0);
    u.SetGaugeAnnularRange(nullptr, 0, 1, 0, 100, 20, 80);
    u.SetGaugeScaleStartStop(nullptr, 0, 1, 2);
    u.SetGaugeColor(nullptr, 1, 2, 3, true, 4);
    u.SetKnobTextColor(nullptr, 0);
    u.SetStripColor(nullptr, 0, 0, 0);
    // SetBackPicture is overloaded on the control type, so the cast picks the overload that a bare
    // nullptr would leave ambiguous. No x.bmp is created here, and a file that cannot be read
    // leaves a debug line, so the silence also shows that the control is checked before the file.
    EXPECT_FALSE(u.SetBackPicture(static_cast<CAGauge *>(nullptr), QStringLiteral("x.bmp")));
    EXPECT_FALSE(u.SetBackPicture(static_cast<CKnob *>(nullptr), QStringLiteral("x.bmp")));
    EXPECT_FALSE(u.SetBackPicture(static_cast<CLED *>(nullptr), QStringLiteral("x.bmp")));
    EXPECT_FALSE(u.SetBackPicture(static_cast<CStrip *>(nullptr), QStringLiteral("x.bmp")));
    EXPECT_FALSE(u.SetFramePicture(nullptr, QStringLiteral("x.bmp")));
    EXPECT_EQ(capture.text(), "");
}

TEST(ActiveXGuards, ControlWithoutWindowGetsOnlyTheUnguardedWrites)
{
    Controls c;
    // The LED is left out because no operation run here is given it.
    for (CActiveControl *control :
        std::initializer_list<CActiveControl *> { &c.gauge, &c.strip, &c.knob })
        control->setWindowPresent(false);
    CUtilityActiveX u;
    // Entries are excluded by name, so renaming either scale entry in kOperations would let it run
    // here and break the empty checks. The conversion to std::string makes the comparison look at
    // the text and not at pointers.
    for (const Operation &op : kOperations)
        if (std::string(op.name) != "SetTemperatureScale"
            && std::string(op.name) != "SetStripScale")
            op.run(u, c);
    u.SetGaugeAnnularRange(&c.gauge, 0, 1, 0, 100, 20, 80);
    // The controls are shared by all the operations, so one empty list per control clears every
    // operation run so far.
    EXPECT_TRUE(c.gauge.recordedCalls().empty());
    EXPECT_TRUE(c.strip.recordedCalls().empty());
    EXPECT_TRUE(c.knob.recordedCalls().empty());

    // The scale setters guard only against a missing control.
    u.SetTemperatureScale(&c.gauge, 50, -30, 5);
    u.SetStripScale(&c.strip, 1064, 934);
    // Seven and five are the lengths of the full lists for these two operations in kOperations, so
    // nothing was dropped for want of a window.
    EXPECT_EQ(c.gauge.recordedCalls().size(), 7u);
    EXPECT_EQ(c.strip.recordedCalls().size(), 5u);
}

// A call that meets a refusal, the writes recorded before it, and the complete debug text it must
// leave.
struct Refused
{
    const char *name;
    std::function<void(CUtilityActiveX &, CAGauge &, CStrip &)> run;
    std::vector<Call> kept;
    const char *line;
};

TEST(ActiveXRefusals, ARefusedWriteEndsTheOperationAndKeepsEarlierWrites)
{
    // The refused write itself is not recorded. SetTemperatureScale writes its three scale values,
    // then fails on selecting tick set 0. In the range case the high band, index 1, is refused
    // first, but that ends only the inner SetGaugeAnnularStartStop, which reports under its own
    // name; the low band is still written from 0 to 20.
    const Refused cases[] = {
        { "tick set missing",
            [](auto &u, auto &g, auto &) { u.SetGaugeTicRadii(&g, 3, 0.1, 0.2, 0.3); }, {},
            "EXCEPTION THROWN: CUtilityActiveX::SetGaugeTicRadii\n" },
        { "temperature scale on a gauge without tick sets",
            [](auto &u, auto &g, auto &) { u.SetTemperatureScale(&g, 50, -30, 5); },
            { s(20, 0), d(23, -30), d(22, 50) },
            "EXCEPTION THROWN: CUtilityActiveX::SetTemperatureScale\n" },
        { "band missing",
            [](auto &u, auto &g, auto &) { u.SetGaugeAnnular(&g, 4, 0.1, 0.2, 0, 0); }, {},
            "EXCEPTION THROWN: CUtilityActiveX::SetGaugeAnnular\n" },
        { "range on a gauge with one band writes the high band no further than its index",
            [](auto &u, auto &g, auto &) { u.SetGaugeAnnularRange(&g, 0, 1, 0, 100, 20, 80); },
            { s(52, 0), d(58, 0), d(59, 20) },
            "EXCEPTION THROWN: CUtilityActiveX::SetGaugeAnnularStartStop\n" },
    };
    for (const auto &c : cases) {
        // One scale, caption, band and needle, but no tick sets or hubs: index 0 works for the
        // first four, and any tick set index is refused.
        CAGauge gauge(gaugeWith(1, 0, 1, 1, 0, 1));
        CStrip strip;
        gauge.setRecording(true);
        strip.setRecording(true);
        platform::DebugOutputCapture capture;
        CUtilityActiveX u;
        c.run(u, gauge, strip);
        EXPECT_EQ(gauge.recordedCalls(), c.kept) << c.name;
        EXPECT_TRUE(strip.recordedCalls().empty()) << c.name;
        // Exact equality means a refusal is reported once, with no second line from an enclosing
        // operation.
        EXPECT_EQ(capture.text(), c.line) << c.name;
    }
}

// A strip that refuses its range, as a control may refuse any property.
class RefusingStrip : public CStrip
{
protected:
    // Throws before the base class sees the value, so the strip's own handling never takes place
    // for id 64; other ids pass through unchanged.
    bool doPut(int id, const PropertyValue &value) override
    {
        if (id == 64)
            throw PropertyError("refused");
        return CStrip::doPut(id, value);
    }
};

TEST(ActiveXRefusals, StripScaleFailureIsReportedUnderTheTemperatureScaleName)
{
    RefusingStrip strip;
    strip.setRecording(true);
    platform::DebugOutputCapture capture;
    CUtilityActiveX().SetStripScale(&strip, 1064, 934);
    // SetStripScale writes 30, 65, 64, 32 and 33 in that order. The throw at 64 leaves the first
    // two recorded, and 32 and 33 are not attempted.
    EXPECT_EQ(strip.recordedCalls(), (std::vector<Call> { s(30, 0), d(65, 934) }));
    EXPECT_EQ(capture.text(), "EXCEPTION THROWN: CUtilityActiveX::SetTemperatureScale\n");
}

// Gives each test an empty folder of its own as the current one, so relative picture names resolve
// there.
class Pictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The current folder belongs to the whole process, so it is saved before the change and
        // put back in TearDown; otherwise later tests would resolve relative paths in this folder.
        m_previous = QDir::currentPath();
        // Naming the folder after the running test keeps tests from seeing each other's files.
        m_folder = testsupport::artefactPath(
            QStringLiteral("pictures-%1")
                .arg(QString::fromStdString(
                    ::testing::UnitTest::GetInstance()->current_test_info()->name())));
        // Leftovers of an earlier run are removed first, and the folder must exist again before it
        // can become current. Nothing deletes it afterwards, so the files stay until the next run.
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder + QStringLiteral("/Skins/T1"));
        QDir::setCurrent(m_folder);
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    // A failed ASSERT returns from this helper only, and the calling test goes on. The data is
    // flushed when the QFile is destroyed on return.
    static void writeFile(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    static void writePicture(const QString &path, QColor colour)
    {
        QImage image(6, 4, QImage::Format_RGB32);
        image.fill(colour);
        // The format is given explicitly because QImage cannot derive it from the suffix .skn.
        ASSERT_TRUE(image.save(path, "BMP"));
    }

    QString m_previous;
    QString m_folder;
};

TEST_F(Pictures, EveryPictureOperationSetsItsProperty)
{
    writePicture(QStringLiteral("Skins/T1/T1_S1_G0101.skn"), Qt::red);
    Controls c;
    CUtilityActiveX u;
    // The file was created with forward slashes, while the operations get backslashes, so this
    // also requires them to convert the separators.
    const QString path = QStringLiteral("Skins\\T1\\T1_S1_G0101.skn");
    EXPECT_TRUE(u.SetBackPicture(&c.gauge, path));
    EXPECT_TRUE(u.SetFramePicture(&c.gauge, path));
    EXPECT_TRUE(u.SetBackPicture(&c.knob, path));
    EXPECT_TRUE(u.SetBackPicture(&c.led, path));
    EXPECT_TRUE(u.SetBackPicture(&c.strip, path));
    // Returns the ids written to a control and checks on the way that each write carries the
    // decoded picture, 6 by 4 and red, not just some value.
    const auto pictureId = [](const CActiveControl &control) {
        const auto calls = control.recordedCalls();
        std::vector<int> ids;
        for (const Call &call : calls) {
            ids.push_back(call.id);
            EXPECT_EQ(toPicture(call.values.at(0)).size(), QSize(6, 4));
            EXPECT_EQ(toPicture(call.values.at(0)).pixelColor(1, 1), QColor(Qt::red));
        }
        return ids;
    };
    // The gauge has two pictures, id 10 from SetBackPicture and then id 14 from SetFramePicture,
    // in the order of the calls above.
    EXPECT_EQ(pictureId(c.gauge), (std::vector<int> { 10, 14 }));
    EXPECT_EQ(pictureId(c.knob), (std::vector<int> { 7 }));
    EXPECT_EQ(pictureId(c.led), (std::vector<int> { 16 }));
    EXPECT_EQ(pictureId(c.strip), (std::vector<int> { 9 }));
}

TEST_F(Pictures, NamesMatchFilesWhateverTheirLetterCase)
{
    // The folders differ in case as well as the file name: Skins/T1 is asked for as skins\t1. On a
    // file system that ignores case this passes without any matching by the utility.
    writePicture(QStringLiteral("Skins/T1/T1_S1_K01.skn"), Qt::blue);
    Controls c;
    EXPECT_TRUE(
        CUtilityActiveX().SetBackPicture(&c.knob, QStringLiteral("skins\\t1\\t1_s1_k01.SKN")));
}

// One object sets the controls' pictures for the program's whole run: a file written anew, or
// the same name in another current folder, gives the new picture, not one read before.
TEST_F(Pictures, APictureSetAgainIsTheFileAsItIsNow)
{
    const QString name = QStringLiteral("Skins/T1/T1_S1_G0101.skn");
    const QString path = QStringLiteral("Skins\\T1\\T1_S1_G0101.skn");
    // The same utility object must serve every step, since a new one could not show a picture kept
    // from an earlier read.
    CUtilityActiveX u;
    Controls c;
    // Clearing the recording first makes the last call the one just made. If nothing was recorded,
    // a null image comes back and the checks fail without reading from an empty list.
    const auto shown = [&] {
        c.gauge.clearRecordedCalls();
        EXPECT_TRUE(u.SetFramePicture(&c.gauge, path));
        const auto calls = c.gauge.recordedCalls();
        return calls.empty() ? QImage() : toPicture(calls.back().values.at(0));
    };
    writePicture(name, Qt::red);
    EXPECT_EQ(shown().pixelColor(1, 1), QColor(Qt::red));

    // Written again a second later: as long as before.
    writePicture(name, Qt::blue);
    // The blue file has the same length as the red one and may be written within the same clock
    // tick, so its modification time is moved ahead to make the two distinguishable. ReadWrite is
    // used because WriteOnly would empty the file.
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(1),
        QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(shown().pixelColor(1, 1), QColor(Qt::blue));

    // Larger, at once.
    QImage larger(8, 4, QImage::Format_RGB32);
    // The size now differs from the 6 by 4 picture, so no time needs to be moved.
    larger.fill(Qt::green);
    ASSERT_TRUE(larger.save(name, "BMP"));
    EXPECT_EQ(shown().size(), QSize(8, 4));

    // The same name in another folder.
    const QString other = m_folder + QStringLiteral("/other");
    QDir().mkpath(other + QStringLiteral("/Skins/T1"));
    // Must come before writePicture, because name is relative and the yellow file has to land in
    // the new folder.
    QDir::setCurrent(other);
    writePicture(name, Qt::yellow);
    EXPECT_EQ(shown().pixelColor(1, 1), QColor(Qt::yellow));
}

TEST_F(Pictures, FailuresGiveFalseAndADebugLineNamingTheFile)
{
    // A file of no bytes fails at the reading step, as an absent one does, while the garbage file
    // is read and then fails to decode.
    writeFile(QStringLiteral("empty.skn"), QByteArray());
    writeFile(QStringLiteral("garbage.skn"), QByteArray("this is no picture at all"));
    // The line holds only the file name for reading failures, but the full message with function
    // and control for decoding failures, so each overload is checked for its own text.
    const struct
    {
        const char *file;
        std::function<bool(CUtilityActiveX &, Controls &, const QString &)> run;
        const char *line;
    } cases[] = {
        { "missing.skn",
            [](auto &u, auto &c, const QString &p) { return u.SetBackPicture(&c.gauge, p); },
            "missing.skn" },
        { "empty.skn",
            [](auto &u, auto &c, const QString &p) { return u.SetBackPicture(&c.strip, p); },
            "empty.skn" },
        { "garbage.skn",
            [](auto &u, auto &c, const QString &p) { return u.SetBackPicture(&c.gauge, p); },
            "CUtilityActiveX::SetBackPicture(Gauge):OleLoadPicture Failed\n" },
        { "garbage.skn",
            [](auto &u, auto &c, const QString &p) { return u.SetBackPicture(&c.knob, p); },
            "CUtilityActiveX::SetBackPicture(Knob):OleLoadPicture Failed\n" },
        { "garbage.skn",
            [](auto &u, auto &c, const QString &p) { return u.SetBackPicture(&c.led, p); },
            "CUtilityActiveX::SetBackPicture(LED):OleLoadPicture Failed\n" },
        { "garbage.skn",
            [](auto &u, auto &c, const QString &p) { return u.SetBackPicture(&c.strip, p); },
            "CUtilityActiveX::SetBackPicture(Strip):OleLoadPicture Failed\n" },
        { "garbage.skn",
            [](auto &u, auto &c, const QString &p) { return u.SetFramePicture(&c.gauge, p); },
            "CUtilityActiveX::SetFramePicture(Gauge):OleLoadPicture Failed\n" },
    };
    for (const auto &c : cases) {
        Controls controls;
        platform::DebugOutputCapture capture;
        CUtilityActiveX u;
        EXPECT_FALSE(c.run(u, controls, QString::fromLatin1(c.file))) << c.file;
        // A search, not an equality check, because the first two cases give only a part of the
        // line.
        EXPECT_TRUE(capture.contains(c.line)) << capture.text();
        // A failed load must leave all four controls untouched, so the picture shown before stays
        // in place.
        for (const CActiveControl *control : std::initializer_list<const CActiveControl *> {
                 &controls.gauge, &controls.strip, &controls.knob, &controls.led })
            EXPECT_TRUE(control->recordedCalls().empty());
    }
}

TEST_F(Pictures, StreamStatusOfTheFileStep)
{
    writeFile(QStringLiteral("empty.skn"), QByteArray());
    writeFile(QStringLiteral("three.skn"), QByteArray("abc"));
    // Both outputs start with stale contents, so the checks show that a failure resets them to an
    // empty stream and size 0.
    QByteArray stream("left over");
    qint64 size = 99;
    EXPECT_EQ(CUtilityActiveX::CreateStreamOnFile(QStringLiteral("missing.skn"), stream, &size),
        CUtilityActiveX::StreamStatus::AccessDenied);
    EXPECT_TRUE(stream.isEmpty());
    EXPECT_EQ(size, 0);
    // The size pointer may be null. An empty file gives the same status as an absent one, so
    // callers cannot tell the two apart by it.
    EXPECT_EQ(CUtilityActiveX::CreateStreamOnFile(QStringLiteral("empty.skn"), stream, nullptr),
        CUtilityActiveX::StreamStatus::AccessDenied);
    EXPECT_EQ(CUtilityActiveX::CreateStreamOnFile(QStringLiteral("three.skn"), stream, &size),
        CUtilityActiveX::StreamStatus::Ok);
    EXPECT_EQ(stream, QByteArray("abc"));
    EXPECT_EQ(size, 3);
}

} // namespace
