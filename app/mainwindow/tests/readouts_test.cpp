// The information boxes and digital read-outs: their texts as tables, and the window drawn with
// them in layout 3 (the picture is kept in the build folder's screenshots/).
#include "app/mainwindow/readouttexts.h"
#include "displaytestsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

using namespace readouttexts;

namespace {

const QString deg(QChar(0x00B0));

struct TextCase
{
    const char *name;
    QString actual;
    QString expected;
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class BoxTexts : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(BoxTexts, ReadAsTheWindowShowsThem)
{
    EXPECT_EQ(GetParam().actual.toStdString(), GetParam().expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Position, BoxTexts,
    ::testing::Values(TextCase { "south", Latitude(-33.5), "S 33" + deg + "30.000'" },
        TextCase { "north", Latitude(12.25), "N 12" + deg + "15.000'" },
        TextCase { "zeroLatitude", Latitude(0.0), "- --" + deg + " --.---'" },
        TextCase { "noLatitude", Latitude(888888.0), "- --" + deg + " --.---'" },
        TextCase { "timedOutLatitude", Latitude(999999.0), "- --" + deg + " --.---'" },
        TextCase { "west", Longitude(-122.5), "W 122" + deg + "30.000'" },
        TextCase { "east", Longitude(5.1), "E 5" + deg + "6.000'" },
        TextCase { "zeroLongitude", Longitude(0.0), "- ---" + deg + " --.---'" },
        TextCase { "pitch", Pitch(-2.5), " Pitch: -3" + deg + " " },
        TextCase { "pitchDown", Pitch(2.46), " Pitch: 2" + deg + " " },
        TextCase { "noPitch", Pitch(888888.0), " Pitch: --" + deg + " " },
        TextCase { "roll", Roll(10.04), "Roll: 10" + deg },
        TextCase { "noRoll", Roll(999999.0), "Roll: --" + deg }),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Navigation, BoxTexts,
    ::testing::Values(TextCase { "cogMagnetic", Course(123.45, true), "COG: 123.5" + deg + " M" },
        TextCase { "cogTrue", Course(5.0, false), "COG: 5.0" + deg + " T" },
        TextCase { "noCog", Course(999999.0, true), "COG: ---.-" + deg + " M" },
        TextCase { "sogKnots", SpeedOverGround(10.0, 0), "SOG: 10.0 KTS" },
        TextCase { "sogMph", SpeedOverGround(10.0, 1), "SOG: 11.5 MPH" },
        TextCase { "sogKph", SpeedOverGround(10.0, 2), "SOG: 18.5 KPH" },
        TextCase { "sogMps", SpeedOverGround(10.0, 3), "SOG: 5.1 MPS" },
        TextCase { "sogOtherUnit", SpeedOverGround(10.0, 7), "SOG: 10.0 KTS" },
        TextCase { "noSog", SpeedOverGround(888888.0, 2), "SOG: --.- KPH" },
        TextCase { "rot", RateOfTurn(-1.26), "ROT: -1.3" + deg + "/S" },
        TextCase { "noRot", RateOfTurn(999999.0), "" },
        TextCase { "depthShallowMetres", Depth(99.9, true), "DEPTH: 30.4 m" },
        TextCase { "depthDeepMetres", Depth(100.0, true), "DEPTH: 30 m" },
        TextCase { "depthShallowFeet", Depth(12.34, false), "DEPTH: 12.3 FT" },
        TextCase { "depthDeepFeet", Depth(250.7, false), "DEPTH: 250 FT" },
        TextCase { "noDepth", Depth(888888.0, true), "DEPTH: --.- m" },
        TextCase { "noDepthFeet", Depth(999999.0, false), "DEPTH: --.- FT" },
        TextCase { "waterF", WaterTemperature(20.0, true), "TEMP: 68.00 F" },
        TextCase { "waterC", WaterTemperature(20.126, false), "TEMP: 20.13 C" },
        TextCase { "noWater", WaterTemperature(888888.0, true), "TEMP: --.-- F" },
        TextCase { "noWaterC", WaterTemperature(999999.0, false), "TEMP: --.-- C" }),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Status, BoxTexts,
    ::testing::Values(TextCase { "sd", GpsStatus(2), "SD" },
        TextCase { "noSd", GpsStatus(1), "  " }, TextCase { "sdNoFix", GpsStatus(999999), "  " },
        TextCase { "twoD", GpsMode(1, 1), "2D" }, TextCase { "threeD", GpsMode(2, 2), "3D" },
        TextCase { "modeWithoutFix", GpsMode(0, 2), "  " },
        TextCase { "modeNoData", GpsMode(888888, 1), "  " },
        TextCase { "otherMode", GpsMode(1, 3), "  " }, TextCase { "rIn", ZAzore(0), " R-IN " },
        TextCase { "rOut", ZAzore(1), " R-OUT" }, TextCase { "rUnknown", ZAzore(3), " R-???" },
        TextCase { "rTwo", ZAzore(2), "     " }, TextCase { "r253", ZAzore(253), "     " },
        TextCase { "r254", ZAzore(254), "      " }, TextCase { "r255", ZAzore(255), "      " },
        TextCase { "model", SensorModel("NWS-4"), "Sensor Model: NWS-4" },
        TextCase { "modelCleared", SensorModel("----"), "Sensor Model: -----" }),
    [](const auto &info) { return std::string(info.param.name); });

// The line under the model: the name given on the names page (kept as UTF-8), at most 30
// characters of it; else the serial number.
TEST(SensorName, TheUsersNameElseTheSerialNumber)
{
    struct Case
    {
        const char *name;
        const char *userName;
        const char *serial;
        const char *shown;
    };
    const Case cases[] = {
        { "name", "Foredeck", "SN-0042", "Foredeck" },
        { "accentedName", "Mât avant", "SN-0042", "Mât avant" },
        { "longName", "Masthead wind sensor of the yacht", "", "Masthead wind sensor of the ya" },
        { "longAccentedName", "Grün-Weiß Mastsensor am Bugkorb vorn", "",
            "Grün-Weiß Mastsensor am Bugkor" },
        { "wideCharacterLast", "Wave rider of the northern se\U0001F30Ax", "",
            "Wave rider of the northern se\U0001F30A" },
        { "serial", "", "SN-0042", "Serial Number: SN-0042" },
        { "neither", "", "", "" },
    };
    for (const Case &c : cases) {
        ReplyModel model;
        ReplyIdentity identity;
        qstrncpy(model.userName, c.userName, sizeof model.userName);
        qstrncpy(identity.text[1], c.serial, kReplyTextBytes);
        EXPECT_EQ(SensorName(model, identity).toStdString(), c.shown) << c.name;
    }
}

struct PieceCase
{
    const char *name;
    Piece actual;
    const char *value;
    const char *unit;
};

void PrintTo(const PieceCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReadoutPieces : public ::testing::TestWithParam<PieceCase>
{
};

TEST_P(ReadoutPieces, ValueAndUnit)
{
    EXPECT_EQ(GetParam().actual.value.toStdString(), GetParam().value);
    EXPECT_EQ(GetParam().actual.unit.toStdString(), GetParam().unit);
}

INSTANTIATE_TEST_SUITE_P(Readouts, ReadoutPieces,
    ::testing::Values(PieceCase { "airF", Temperature(21.9, true), "71", "F" },
        PieceCase { "airC", Temperature(-3.7, false), "-3", "C" },
        PieceCase { "airNoData", Temperature(888888.0, true), "---", "" },
        PieceCase { "airTimedOut", Temperature(999999.0, false), "---", "" },
        PieceCase { "humidity", Humidity(55.7), "55", "%" },
        PieceCase { "humidityNone", Humidity(999999.0), "---", "" },
        PieceCase { "inHg", Barometer(1013.25, 0), "29.92", "inHg" },
        PieceCase { "mbar", Barometer(1013.5, 1), "1014", "mBars" },
        PieceCase { "hPa", Barometer(1013.4, 2), "1013", "hPa" },
        PieceCase { "noPressure", Barometer(888888.0, 1), "---", "" },
        PieceCase { "windKts", WindSpeed(12.34, 0), "12.3", "KTS" },
        PieceCase { "windMph", WindSpeed(10.0, 1), "11.5", "MPH" },
        PieceCase { "windKph", WindSpeed(10.0, 2), "18.5", "KPH" },
        PieceCase { "windMps", WindSpeed(10.0, 3), "5.1", "MPS" },
        PieceCase { "noWind", WindSpeed(999999.0, 0), "---", "" },
        PieceCase { "waterSpeed", WaterSpeed(6.9, 0), "6", "KTS" },
        PieceCase { "waterSpeedKph", WaterSpeed(6.9, 2), "12", "KPH" },
        PieceCase { "starboard", WindAngle(45.6), "45", "S" },
        PieceCase { "port", WindAngle(300.0), "60", "P" },
        PieceCase { "ahead", WindAngle(0.0), "0", "" },
        PieceCase { "astern", WindAngle(180.0), "180", "" },
        PieceCase { "noAngle", WindAngle(999999.0), "---", "" },
        PieceCase { "midnight", TwelveHour(0, 5), "12:05", "AM" },
        PieceCase { "noon", TwelveHour(12, 0), "12:00", "PM" },
        PieceCase { "afternoon", TwelveHour(13, 30), " 1:30", "PM" },
        PieceCase { "morning", TwelveHour(11, 59), "11:59", "AM" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CompassPointName, SixteenPointsAroundNorth)
{
    const std::pair<int, const char *> cases[] = { { 350, "NORTH" }, { 348, "NNW" },
        { 349, "NORTH" }, { 11, "NORTH" }, { 12, "NNE" }, { 90, "EAST" }, { 180, "SOUTH" },
        { 270, "WEST" }, { -10, "NORTH" }, { 370, "NORTH" }, { 225, "SW" } };
    for (const auto &[degrees, name] : cases)
        EXPECT_EQ(CNimbrelDlg::GetCompassPointName(degrees, false).toStdString(), name) << degrees;
    EXPECT_EQ(CNimbrelDlg::GetCompassPointName(90, true).toStdString(), "E");
}

// The read-outs stand where layout 3 puts them; without the weather group water speed and the
// wind relative to water move up a row.
TEST_F(DisplayWindow, DigitalRectanglesFollowTheWeatherGroup)
{
    EXPECT_EQ(dlg->DigitalRectOf(0), QRect(QPoint(694, 282), QPoint(831, 350)));
    EXPECT_EQ(dlg->DigitalRectOf(3), QRect(QPoint(859, 411), QPoint(996, 479)));
    EXPECT_EQ(dlg->DigitalRectOf(9), QRect(QPoint(694, 540), QPoint(831, 608)));
    EXPECT_TRUE(dlg->DigitalRectOf(6).isNull());
    EXPECT_EQ(dlg->DigitalRectOf(7), QRect(QPoint(680, 106), QPoint(1023, 767)));
    EXPECT_TRUE(dlg->DigitalRectOf(12).isNull());
    dlg->m_groups.weather = true;
    EXPECT_EQ(dlg->DigitalRectOf(9), QRect(QPoint(694, 669), QPoint(831, 737)));
    EXPECT_EQ(dlg->DigitalRectOf(10), QRect(QPoint(859, 669), QPoint(996, 737)));
    EXPECT_EQ(dlg->DigitalRectOf(6), QRect(QPoint(694, 540), QPoint(831, 608)));
    EXPECT_EQ(dlg->DigitalRectOf(4), QRect(QPoint(859, 540), QPoint(996, 608)));
}

// Collects what the window is asked to repaint.
class PaintSpy : public QObject
{
public:
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

// A new layout or a heat-index turn is asked for by invalidating the window under a gauge. Once
// the gauge hides all of the window there, Qt paints the gauge alone; the window's work is done
// still.
TEST_F(DisplayWindow, ALayoutAskedForUnderAGaugeIsDoneThoughOnlyTheGaugeIsPainted)
{
    dlg->show();
    platform::pumpMessages();
    auto *gauge = child<CAGauge>("WindChillGauge");
    ASSERT_NE(gauge, nullptr);
    for (double celsius : { 17.5, 17.0 }) {
        dlg->NotifyWindChillAppC(celsius);
        platform::pumpMessages();
    }
    ASSERT_TRUE(gauge->testAttribute(Qt::WA_OpaquePaintEvent));
    dlg->m_relayout = true;
    dlg->InvalidateGaugeRectNow(Gauge::WindChill);
    platform::pumpMessages();
    EXPECT_FALSE(dlg->m_relayout);
}

// A changed text repaints its box and no more; the boxes of position, attitude and navigation
// only when the value changed.
TEST_F(DisplayWindow, InvalidationRepaintsOnlyTheTextsBox)
{
    // The fixture stopped the window's clock and data time-outs, which would repaint parts of it
    // every second (the clock gauge, the Z-Azore box, the centre gauge, the frame buttons). The
    // blinking satellite repaints its own opaque control, not the window.
    dlg->show();
    platform::pumpMessages();
    PaintSpy spy;
    dlg->installEventFilter(&spy);
    struct Case
    {
        int item;
        bool force;
        int left, right; // the box's extent; -1: nothing repainted
        int top;
    };
    const Case cases[] = { { 1, false, 3, 207, 50 }, { 3, false, 209, 306, 2 },
        { 4, false, -1, -1, 0 }, { 6, true, 318, 411, 2 }, { 9, false, -1, -1, 0 },
        { 10, true, 419, 515, 2 }, { 12, false, 630, 722, 2 }, { 14, false, 630, 722, -1 } };
    for (const Case &c : cases) {
        spy.painted = QRegion();
        dlg->InvalidateTextNow(c.item, c.force);
        platform::pumpMessages();
        if (c.left < 0) {
            EXPECT_TRUE(spy.painted.isEmpty()) << c.item;
            continue;
        }
        const QRect box = spy.painted.boundingRect();
        EXPECT_EQ(box.left(), c.left) << c.item;
        EXPECT_EQ(box.right(), c.right - 1) << c.item;
        if (c.top >= 0) {
            EXPECT_EQ(box.top(), c.top) << c.item;
        } else {
            EXPECT_EQ(box.bottom(), 98) << c.item;
        }
        EXPECT_LT(box.bottom(), 100) << c.item;
    }
    spy.painted = QRegion();
    dlg->m_groups.weather = true;
    dlg->InvalidateDigitalNow(9);
    platform::pumpMessages();
    EXPECT_EQ(spy.painted.boundingRect(), QRect(QPoint(694, 669), QPoint(831, 737)));
    dlg->removeEventFilter(&spy);
}

// A repaint lays out only the boxes it reaches, and shows there what the whole window shows. The
// position box says when it has no latitude to draw, which tells whether it was laid out.
TEST_F(DisplayWindow, ARepaintLaysOutOnlyTheBoxesItReaches)
{
    dlg->NotifyGPSCog(123.0, 110.0);
    dlg->NotifyGPSSogKts(6.5);
    const QImage whole = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
    struct Case
    {
        int item;
        bool positionLaidOut;
    };
    const Case cases[] = { { CNimbrelDlg::TxModel, false }, { CNimbrelDlg::TxVersions, false },
        { CNimbrelDlg::TxPosition, true }, { CNimbrelDlg::TxCourse, false },
        { CNimbrelDlg::TxWaterTemp, false }, { CNimbrelDlg::TxGpsStatus, false },
        { CNimbrelDlg::TxZAzore, false } };
    for (const Case &c : cases) {
        const QRect area = dlg->TextRectOf(c.item);
        platform::DebugOutputCapture capture;
        const QImage part = dlg->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(capture.contains("DrawBlackBox2: Invalid Latitude"), c.positionLaidOut) << c.item;
        EXPECT_TRUE(part == whole.copy(area)) << c.item;
    }
}

// The firmware box shows the two texts of each of the sensor's first two firmware entries, as the
// hardware page pairs them ("APP/1.04", "BOOT/1.00"), not the first texts of four entries.
TEST_F(DisplayWindow, FirmwareBoxShowsBothTextsOfTheFirstTwoEntries)
{
    ReplyVersion version;
    const char *texts[4][2]
        = { { "APP", "1.04" }, { "BOOT", "1.00" }, { "GPS", "3.1" }, { "CMP", "2.2" } };
    for (int entry = 0; entry < 4; ++entry)
        for (int which = 0; which < 2; ++which)
            qstrncpy(version.pairs[entry][which], texts[entry][which], kReplyTextBytes);
    const Firmware f = SensorFirmware(version);
    EXPECT_EQ(f.a1.toStdString(), "APP");
    EXPECT_EQ(f.b1.toStdString(), "1.04");
    EXPECT_EQ(f.a2.toStdString(), "BOOT");
    EXPECT_EQ(f.b2.toStdString(), "1.00");

    // The window draws them (its diagnostic line gives A1, B1, A2, B2).
    dlg->m_replies.version = version;
    platform::DebugOutputCapture capture;
    (void)dlg->grab();
    EXPECT_TRUE(
        capture.contains("CNimbrelDlg::DrawBlackBox1: Drawing Versions = APP 1.04 BOOT 1.00\n"))
        << capture.text().substr(0, 2000);
}

// The window's own text: boxes along the top in every layout, read-outs in layout 3.
TEST_F(DisplayWindow, BoxesAndReadoutsAreDrawnOverTheSkin)
{
    dlg->NotifyAirTempC(21.5);
    dlg->NotifyBarometricPressureBars(1013.0);
    dlg->NotifyWindDirAppTBow(300.0);
    dlg->NotifyWindSpeedAppKts(12.0);
    dlg->NotifyWindDirTrueTNorth(10.0, 12.0);
    dlg->NotifyWindSpeedTrueKts(14.0);
    dlg->NotifyHumidityRel(60.0);
    dlg->NotifyDewpointC(12.0);
    dlg->NotifyWaterSpeedKts(6.0, 1);
    dlg->NotifyWindDirSpeedTrueTBow(40.0, 9.0);
    dlg->NotifyGPSPosition(-33.5, 151.25, 2);
    dlg->NotifyGPSMode(2);
    dlg->NotifyGPSCog(123.0, 110.0);
    dlg->NotifyGPSSogKts(6.5);
    dlg->NotifyAttPitchD(2.0);
    dlg->NotifyAttRollD(-4.0);
    T_N2KWATERDEPTH depth {};
    depth.validBits = T_N2KWATERDEPTH::DepthValid;
    depth.depthFeet = 42.0;
    dlg->NotifyWaterDepth(&depth);
    dlg->NotifyWaterTempC(18.0);
    platform::pumpMessages();
    dlg->m_screenLayout = 3;
    dlg->LayoutScreenNow();
    (void)dlg->grab();
    const QImage shot = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shot.save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/readouts-layout3.png")));

    const auto whiteIn = [&](const QRect &rect) {
        int white = 0, black = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c(shot.pixel(x, y));
                white += c.lightness() > 200;
                black += c.lightness() < 30;
            }
        return std::pair(white, black);
    };
    // Every read-out is a black field with white figures on it.
    for (int kind : { 0, 1, 2, 3, 4, 5, 6, 8, 9, 10 }) {
        const auto [white, black] = whiteIn(dlg->DigitalRectOf(kind));
        EXPECT_GT(white, 20) << kind;
        EXPECT_GT(black, white) << kind;
    }
    // The boxes along the top: product line, versions, position, course and speed.
    for (const QRect &box : { QRect(3, 50, 150, 14), QRect(220, 2, 80, 14), QRect(320, 2, 90, 50),
             QRect(419, 2, 90, 60) }) {
        EXPECT_GT(whiteIn(box).first, 20) << box.x();
    }
}

// Names of compass points and the cardinal points' words need letters, which a seven-segment face
// draws as something else (WNW comes out as "UnU"): they take a face of the same look that has
// them, the figures keep theirs.
TEST_F(DisplayWindow, CompassPointNamesAreDrawnInAFaceWithLetters)
{
    const QFont &letters = dlg->ShownFont(6);
    const QFont &figures = dlg->ShownFont(1);
    EXPECT_EQ(letters.family(), QStringLiteral("DSEG14 Classic"));
    EXPECT_EQ(figures.family(), QStringLiteral("DSEG7 Classic"));
    dlg->m_screenLayout = 3;
    dlg->LayoutScreenNow();
    const QRect rect = dlg->DigitalRectOf(8);
    // The longest words fit their read-out.
    for (const char *word : { "NORTH", "SOUTH", "WNW" })
        EXPECT_LE(QFontMetrics(letters).horizontalAdvance(QString::fromLatin1(word)), rect.width())
            << word;
    // The true wind read-out's upper half: the name centred on a quarter of the height, drawn in
    // the face with letters.
    dlg->NotifyHeading(0.0, 0.0);
    dlg->NotifyWindDirTrueTNorth(292.0, 292.0);
    const QSize half(rect.width(), rect.height() / 2 - 1);
    const QImage upper
        = dlg->grab(QRect(rect.topLeft(), half)).toImage().convertToFormat(QImage::Format_RGB32);
    const auto nameIn = [&](const QFont &font) {
        QImage image(half, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QFontMetrics metrics(font);
        const QString name = QStringLiteral("WNW");
        const QSize size(metrics.horizontalAdvance(name), metrics.height());
        painter.drawText(QRect(QPoint(rect.center().x() - rect.left() - size.width() / 2,
                                   rect.height() / 4 - size.height() / 2),
                             size),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, name);
        return image;
    };
    const auto differing = [&](const QImage &other) {
        int count = 0;
        for (int y = 0; y < upper.height(); ++y)
            for (int x = 0; x < upper.width(); ++x)
                count += std::abs(QColor(upper.pixel(x, y)).lightness()
                             - QColor(other.pixel(x, y)).lightness())
                    > 96;
        return count;
    };
    const int fromLetters = differing(nameIn(letters));
    const int fromFigures = differing(nameIn(figures));
    EXPECT_GT(fromFigures, 200);
    EXPECT_LT(fromLetters, fromFigures / 10);
}

} // namespace
