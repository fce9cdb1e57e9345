// The program itself against the NMEA 0183 instrument emulator and the emulated NMEA 2000 gateway
// with its weather station, set up through the settings files as an earlier run leaves them: the
// picture it saves shows the emulated heading and winds on the centre gauge, compared with the
// gauge drawn here from the same values.
#include "gatewayearlierrun.h"
#include "hivehelpers.h"
#include "registrytestsupport.h"
#include "screentestfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using screenlayouts::Dial;

namespace {

// Bounds every wait; a loaded machine with sanitizers takes minutes to start the program.
constexpr int kWaitMs = 180000;
// The centre gauge of layout 3.
const QRect kCentre(24, 112, 648, 648);

const std::string kProgram = "SOFTWARE\\TOLVEK\\Nimbrel";
const std::string kConnect1 = kProgram + "\\Connections\\Connect1";

QProcessEnvironment environmentOf(const testsupport::TempHives &hives)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("NIMBREL_USER_HIVE"), QString::fromStdString(hives.userHive()));
    env.insert(QStringLiteral("NIMBREL_MACHINE_HIVE"), QString::fromStdString(hives.machineHive()));
    env.insert(
        QStringLiteral("NIMBREL_SYSFS_ROOT"), QString::fromStdString(hives.sysfs().string()));
    env.insert(QStringLiteral("NIMBREL_RUNTIME_DIR"),
        QString::fromStdString((hives.dir / "run").string()));
    return env;
}

// Pixels of the dial (inside the frame) whose colour differs noticeably.
int differingPixels(const QImage &a, const QImage &b)
{
    const QPointF centre(a.width() / 2.0, a.height() / 2.0);
    const double radius = a.width() / 2.0 / 1.09 - 4;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (std::hypot(x - centre.x(), y - centre.y()) > radius)
                continue;
            const QColor p(a.pixel(x, y)), q(b.pixel(x, y));
            const int d = std::abs(p.red() - q.red()) + std::abs(p.green() - q.green())
                + std::abs(p.blue() - q.blue());
            count += d > 96;
        }
    return count;
}

// The centre gauge of layout 3, north up against magnetic north, drawn from the given records.
class Reference : public ScreenFixture
{
public:
    using ScreenFixture::SetUp;
    void TestBody() override { }
    QImage draw(const MeasurementRecords &values)
    {
        screen->preferences().courseSetting = 0;
        screen->preferences().compassUnits = 1;
        screen->SetScreenColors();
        layout(3, false, false);
        screen->ConfigureGauges(true);
        screen->InitCenterGauge();
        screen->records() = values;
        screen->DrawGaugeCenter();
        CAGauge *centre = gauge(Dial::Center);
        return centre->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

class ProgramEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(hives.dir / "run");
        std::filesystem::create_directories(NIMBREL_SCREENSHOT_DIR);
    }
    void TearDown() override
    {
        if (emulator.state() != QProcess::NotRunning) {
            emulator.write("quit\n");
            if (!emulator.waitForFinished(10000)) {
                emulator.kill();
                emulator.waitForFinished(10000);
            }
        }
    }

    // Starts an emulator and returns the first line it prints.
    QByteArray startEmulator(const QString &program, const QStringList &arguments)
    {
        emulator.setProcessEnvironment(environmentOf(hives));
        emulator.start(program, arguments);
        if (!emulator.waitForStarted(kWaitMs))
            return {};
        QElapsedTimer waited;
        waited.start();
        QByteArray out;
        while (waited.elapsed() < kWaitMs && !out.contains('\n')) {
            emulator.waitForReadyRead(1000);
            out += emulator.readAllStandardOutput();
        }
        return out.trimmed();
    }

    // Starts the NMEA 0183 instrument and returns the COM number it registered.
    int startInstrument(const QStringList &values)
    {
        QStringList arguments { QStringLiteral("--link"),
            QString::fromStdString((hives.dir / "wx").string()), QStringLiteral("--no-drift") };
        for (const QString &v : values)
            arguments << QStringLiteral("--set") << v;
        const QList<QByteArray> words
            = startEmulator(QStringLiteral(NMEA0183_EMULATOR), arguments).split(' ');
        return words.size() == 4 && words[0] == "device" ? words[3].toInt() : -1;
    }

    // Starts the NMEA 2000 gateway with its weather station sending its values exactly, and
    // returns the COM number the gateway registered.
    int startGateway()
    {
        const QByteArray line = startEmulator(QStringLiteral(N2K_GATEWAY_EMULATOR),
            { QStringLiteral("--link"), QString::fromStdString((hives.dir / "gw").string()),
                QStringLiteral("--steady") });
        const qsizetype com = line.lastIndexOf(", COM");
        return line.startsWith("terminal ") && com > 0 ? line.mid(com + 5).toInt() : -1;
    }

    // Runs the program until it has saved its window, the given seconds after the window began
    // to run; its diagnostic lines come back.
    QImage runProgram(int screenshotSeconds, QByteArray &diagnostics,
        const QProcessEnvironment &extra = QProcessEnvironment())
    {
        const QString shot = QString::fromStdString((hives.dir / "window.png").string());
        QProcessEnvironment env = environmentOf(hives);
        env.insert(QStringLiteral("NIMBREL_SCREENSHOT"), shot);
        env.insert(
            QStringLiteral("NIMBREL_SCREENSHOT_SECONDS"), QString::number(screenshotSeconds));
        env.insert(QStringLiteral("NIMBREL_DEBUG_OUTPUT"), QStringLiteral("1"));
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(QStringLiteral(NIMBREL_BIN_DIR));
        program.start(QStringLiteral(NIMBREL_PROGRAM), {});
        EXPECT_TRUE(program.waitForStarted(kWaitMs));
        EXPECT_TRUE(program.waitForFinished(kWaitMs));
        diagnostics = program.readAllStandardError();
        const QByteArray out = program.readAllStandardOutput();
        // One picture: a later one would show the window winding down.
        EXPECT_EQ(out.count("screenshot saved"), 1) << out.constData();
        return QImage(shot).convertToFormat(QImage::Format_RGB32);
    }

    // The settings an earlier run leaves for the instrument on the given port at 4800 baud.
    static void storeNmea0183EarlierRun(int com)
    {
        using hivehelpers::store;
        using hivehelpers::User;
        using platform::RegistryValue;
        store(User, kConnect1, "WxIFBus", RegistryValue::number(1));
        store(User, kConnect1 + "\\NMEA 0183", "WxPort", RegistryValue::number(uint32_t(com)));
        store(User, kConnect1 + "\\NMEA 0183", "WxBaud", RegistryValue::number(4800));
        store(User, kConnect1 + "\\NMEA 0183", "WxIFDetect", RegistryValue::number(2));
    }

    // The screen both buses are compared on: layout 3, north up, magnetic.
    static void storeCentreGaugeView()
    {
        using hivehelpers::store;
        using hivehelpers::User;
        using platform::RegistryValue;
        store(User, kConnect1, "Screen Layout", RegistryValue::number(3));
        store(User, kConnect1, "CourseSetting", RegistryValue::number(0));
        store(User, kConnect1, "CompassUnits", RegistryValue::number(1));
    }

    // Runs the program and compares the centre gauge of its window with the one drawn from the
    // expected records; the pictures go to the screenshot folder under the given name.
    void expectCentreGauge(
        const MeasurementRecords &expected, const QString &name, int screenshotSeconds)
    {
        const QString dir = QStringLiteral(NIMBREL_SCREENSHOT_DIR "/") + name;
        QByteArray diagnostics;
        const QImage window = runProgram(screenshotSeconds, diagnostics);
        // The program's diagnostic lines go with its pictures, for people to look at.
        QFile log(dir + QStringLiteral("-diagnostics.txt"));
        if (log.open(QIODevice::WriteOnly))
            log.write(diagnostics);
        ASSERT_EQ(window.size(), QSize(1024, 768)) << diagnostics.constData();
        window.save(dir + QStringLiteral("-window.png"));
        const QImage shown = window.copy(kCentre);
        shown.save(dir + QStringLiteral("-centre-gauge.png"));

        MeasurementRecords blank;
        MeasurementRecords turned = expected;
        turned.appWind.magneticCopy = std::fmod(expected.appWind.magneticCopy + 90.0, 360.0);
        turned.trueWind.magneticCopy = std::fmod(expected.trueWind.magneticCopy + 90.0, 360.0);

        Reference reference;
        reference.SetUp();
        const QImage wanted = reference.draw(expected);
        ASSERT_EQ(wanted.size(), shown.size());
        wanted.save(dir + QStringLiteral("-centre-gauge-expected.png"));
        const int off = differingPixels(shown, wanted);
        // The same gauge without data, and with the winds elsewhere, differ clearly: the
        // comparison sees captions and markers.
        const int fromBlank = differingPixels(wanted, reference.draw(blank));
        const int fromTurned = differingPixels(wanted, reference.draw(turned));
        EXPECT_GT(fromBlank, 2000);
        EXPECT_GT(fromTurned, 1000);
        EXPECT_LT(off, fromTurned / 10) << "see " << dir.toStdString() << "-centre-gauge*.png\n"
                                        << diagnostics.right(4000).constData();
    }

    testsupport::TempHives hives;
    QProcess emulator;
};

TEST_F(ProgramEndToEnd, CentreGaugeShowsTheEmulatedHeadingAndWinds)
{
    // Magnetic heading 300 with 10 degrees east: true heading 310. Apparent wind 12 knots from
    // 90 degrees starboard; the boat makes 12 knots through the water, so the true wind comes
    // from 135 degrees off the bow: 75 from magnetic, 85 from true north.
    const int com = startInstrument({ "heading=300", "magVar=10", "windAppAngle=90",
        "windAppSpeed=12", "waterSpeed=12", "airTemp=15", "cog=0", "sog=0" });
    ASSERT_GT(com, 0);

    storeNmea0183EarlierRun(com);
    storeCentreGaugeView();

    MeasurementRecords expected;
    expected.heading.headingMagnetic = 300.0;
    expected.heading.headingTrue = 310.0;
    expected.appWind.bowCopy = 90.0;
    expected.appWind.magneticCopy = 30.0;
    expected.appWind.trueCopy = 40.0;
    expected.trueWind.bowCopy = 135.0;
    expected.trueWind.magneticCopy = 75.0;
    expected.trueWind.trueCopy = 85.0;
    expectCentreGauge(expected, QStringLiteral("program"), 15);
}

// As an earlier run leaves the settings, the instrument is asked who it is before the library knows
// it speaks our command set; it announces itself a little later. Its versions still reach the
// window without anyone opening the setup sheet.
TEST_F(ProgramEndToEnd, Nmea0183InstrumentsIdentityShowsAtStart)
{
    const int com = startInstrument({});
    ASSERT_GT(com, 0);
    storeNmea0183EarlierRun(com);

    // The program ends by itself long after the instrument has announced itself (every ten
    // seconds); the test ends as soon as the versions are drawn.
    QProcessEnvironment env = environmentOf(hives);
    env.insert(QStringLiteral("NIMBREL_SCREENSHOT"),
        QString::fromStdString((hives.dir / "window.png").string()));
    env.insert(QStringLiteral("NIMBREL_SCREENSHOT_SECONDS"), QStringLiteral("90"));
    env.insert(QStringLiteral("NIMBREL_DEBUG_OUTPUT"), QStringLiteral("1"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QStringLiteral(NIMBREL_BIN_DIR));
    program.setReadChannel(QProcess::StandardError);
    program.start(QStringLiteral(NIMBREL_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(kWaitMs));
    const QByteArray shown = "Drawing Versions = APP 1.04 BOOT 1.00";
    QByteArray diagnostics;
    QElapsedTimer waited;
    waited.start();
    while (!diagnostics.contains(shown) && program.state() != QProcess::NotRunning
        && waited.elapsed() < kWaitMs) {
        program.waitForReadyRead(1000);
        diagnostics += program.readAllStandardError();
    }
    diagnostics += program.readAllStandardError();
    program.kill();
    program.waitForFinished(kWaitMs);
    EXPECT_TRUE(diagnostics.contains("instrument speaks the proprietary command set"))
        << diagnostics.right(4000).constData();
    EXPECT_TRUE(diagnostics.contains(shown)) << diagnostics.right(4000).constData();
    EXPECT_TRUE(diagnostics.contains("CNimbrelDlg::NotifyInfoVersion: received notification"));
    EXPECT_FALSE(diagnostics.contains("ENTERING SETUP"));
}

TEST_F(ProgramEndToEnd, CentreGaugeShowsTheNmea2000StationsHeadingAndWinds)
{
    const int com = startGateway();
    ASSERT_GT(com, 0);

    gatewayearlierrun::store(kConnect1, com);
    storeCentreGaugeView();

    // The station: magnetic heading 210 with 1.5 degrees west, so 208.5 true; apparent wind
    // 35 degrees off the bow: 245 magnetic, 243.5 true; true wind from 255 true: 256.5
    // magnetic, 46.5 off the bow.
    MeasurementRecords expected;
    expected.heading.headingMagnetic = 210.0;
    expected.heading.headingTrue = 208.5;
    expected.appWind.bowCopy = 35.0;
    expected.appWind.magneticCopy = 245.0;
    expected.appWind.trueCopy = 243.5;
    expected.trueWind.bowCopy = 46.5;
    expected.trueWind.magneticCopy = 256.5;
    expected.trueWind.trueCopy = 255.0;
    // Finding the gateway and the station on the bus is part of the start-up, which the seconds
    // do not count.
    expectCentreGauge(expected, QStringLiteral("program-nmea2000"), 15);
}

TEST_F(ProgramEndToEnd, AMissingReadoutFontIsReported)
{
    // A font configuration with the text faces only: the seven- and fourteen-segment faces are
    // not there.
    const std::string config = (hives.dir / "fonts.conf").string();
    testsupport::writeFile(config,
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
        "<dir>/usr/share/fonts/truetype/dejavu</dir>\n"
        "<dir>/usr/share/fonts/truetype/liberation</dir>\n"
        "<cachedir>"
            + (hives.dir / "fontcache").string() + "</cachedir>\n</fontconfig>\n");
    QProcessEnvironment fonts;
    fonts.insert(QStringLiteral("FONTCONFIG_FILE"), QString::fromStdString(config));
    QByteArray diagnostics;
    runProgram(1, diagnostics, fonts);
    EXPECT_TRUE(diagnostics.contains("CNimbrelDlg::LoadFonts: font DSEG7 Classic is not installed"))
        << diagnostics.constData();
    EXPECT_TRUE(diagnostics.contains("CNimbrelDlg::OnInitDialog: LoadFonts failed"));
    EXPECT_FALSE(diagnostics.contains("font DejaVu Sans is not installed"));
}

} // namespace
