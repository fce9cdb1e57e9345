// The text the main window draws itself over its skin: the information boxes along the top
// edge, the digital read-outs of layout 3 and the heater marker; and the invalidation that
// repaints only the text that changed.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/nimbreldlg_p.h"

#include "app/mainwindow/readouttexts.h"
#include "app/mainwindow/screenmodel.h"
#include "instruments/textcache.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"

#include <QFontMetrics>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <ctime>
#include <initializer_list>
#include <vector>

using namespace readouttexts;

namespace {

enum FontIndex {
    LargeDigits = 0,
    MediumDigits = 1,
    LabelFont = 2,
    TradeMarkFont = 3,
    HeaterFont = 4,
    MediumLetters = 6
};

constexpr int kBox0Left = 3, kBox0Top = 50, kBox0Right = 207;
constexpr int kBox1Centre = 258, kBox1Left = 209, kBox1Right = 306;
constexpr int kBox2Centre = 362, kBox2Left = 318, kBox2Right = 411;
constexpr int kBox3Left = 419, kBox3Right = 515;
constexpr int kBox5Left = 630, kBox5Right = 722, kBox5Bottom = 100;
constexpr int kBoxTop = 2;
// Box 2 and 3 lines stand a few pixels apart.
constexpr int kLineGap = 3, kDepthGap = 4;
// Room around a box's text areas for texts longer than the samples they were measured by.
constexpr int kBoxMargin = 4;

constexpr int kColumnLeft[2] = { 694, 859 };
constexpr int kColumnRight[2] = { 832, 997 };
constexpr int kRowTop[5] = { 153, 282, 411, 540, 669 };
QRect readout(int row, int column)
{
    return rectFromEdges(
        kColumnLeft[column], kRowTop[row], kColumnRight[column], kRowTop[row] + 69);
}

// The fonts' heights are those of the display's seven-segment face, whose figures fill about
// seven tenths of its height, and of text faces whose whole line is that high. The faces we ship
// in their place are drawn at the size that gives the same figures and lines.
QFont shownFont(const QFont &font, bool digits)
{
    const int nominal = font.pixelSize();
    if (nominal <= 0)
        return font;
    const QFontMetrics metrics(font);
    const int height
        = digits ? metrics.tightBoundingRect(QStringLiteral("8")).height() : metrics.height();
    const double wanted = digits ? nominal * 0.7 : nominal;
    if (height <= 0)
        return font;
    QFont shown(font);
    shown.setPixelSize(std::max(1, static_cast<int>(nominal * wanted / height)));
    return shown;
}

using Fonts = std::array<QFont, CNimbrelDlg::kFontCount>;

const Fonts &shownFonts(const Fonts &fonts)
{
    thread_local Fonts source;
    thread_local Fonts shown;
    thread_local bool made = false;
    if (!made || source != fonts) {
        source = fonts;
        for (std::size_t i = 0; i < fonts.size(); ++i)
            shown[i]
                = shownFont(fonts[i], i == LargeDigits || i == MediumDigits || i == MediumLetters);
        made = true;
    }
    return shown;
}

// Every repaint measures the same few texts again; laying a text out costs more than drawing it.
QSize measure(const QFont &font, const QString &text)
{
    return instruments::cachedForText<QSize>(font, text, 512, [&] {
        const QFontMetrics metrics(font);
        return QSize(metrics.horizontalAdvance(text), metrics.height());
    });
}

// Qt fills text above this many pixels from its glyphs' outlines, which FreeType hands over moved
// by a fraction of a pixel: by the sub-pixel offset of whichever glyph of the same face, at any
// size, it drew last. Repainted in part, such a text would not meet what was drawn of it before,
// so each is drawn from the outline it was first given.
constexpr int kOutlinedPixels = 64;

QPainterPath outline(const QFont &font, const QString &text)
{
    return instruments::cachedForText<QPainterPath>(font, text, 512, [&] {
        QPainterPath path;
        path.addText(QPointF(0, QFontMetricsF(font).ascent()), font, text);
        return path;
    });
}

// Draws a text with its top left corner at the rectangle's, not clipped.
void drawText(QPainter &painter, const QRect &rect, const QFont &font, const QString &text)
{
    if (font.pixelSize() <= kOutlinedPixels) {
        // One line from its baseline: the same glyphs at the same places as a text laid out
        // in the rectangle, without the line layout that would cost more than the drawing.
        painter.setFont(font);
        painter.drawText(QPointF(rect.left(), rect.top() + QFontMetricsF(font).ascent()), text);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.fillPath(outline(font, text), painter.pen().brush());
    painter.restore();
}

// Whether a text drawn in the rectangle can show in what is being repainted (the paint
// engine's system clip, in device pixels): a gauge's repaint under the boxes' band, or one box's
// repaint, need not lay out and draw the other texts. Glyphs may stand out of their advance box
// by a little; a margin of the font's size or line height, whichever is more, covers that.
bool reaches(QPainter &painter, const QRect &rect, const QFont &font)
{
    const QPaintEngine *engine = painter.paintEngine();
    const QRegion shown = engine ? engine->systemClip() : QRegion();
    if (shown.isEmpty())
        return true;
    const int margin = std::max(font.pixelSize(), rect.height());
    return shown.intersects(
        painter.deviceTransform().mapRect(rect.adjusted(-margin, -margin, margin, margin)));
}

// One box line, white on black, not clipped.
QRect drawLine(QPainter &painter, const QFont &font, const QString &text, QPoint at)
{
    const QRect rect(at, measure(font, text));
    if (text.isEmpty() || !reaches(painter, rect, font))
        return rect;
    painter.fillRect(rect, Qt::black);
    painter.setPen(Qt::white);
    if (font.pixelSize() > kOutlinedPixels) {
        drawText(painter, rect, font, text);
        return rect;
    }
    // A box is repainted whole whenever one of its lines changes; the others keep their shapes.
    painter.setFont(font);
    painter.drawStaticText(rect.topLeft(), instruments::shapedText(font, text, 512));
    return rect;
}

QRect drawCentred(QPainter &painter, const QFont &font, const QString &text, int x, int top)
{
    const QSize size = measure(font, text);
    return drawLine(painter, font, text, QPoint(x - size.width() / 2, top));
}

// Pieces of one read-out line: a value and what stands beside it (label font, 5 pixels lower).
struct ReadoutPiece
{
    QString text;
    QFont font;
    int drop = 0;
};

// Draws pieces side by side, centred on x (or ending at x when right-aligned), with the value's
// middle on y.
void drawPieces(
    QPainter &painter, const std::vector<ReadoutPiece> &pieces, int x, int y, bool rightAligned)
{
    int width = 0;
    for (const auto &p : pieces)
        width += measure(p.font, p.text).width();
    int left = rightAligned ? x - width : x - width / 2;
    const int top
        = pieces.empty() ? y : y - measure(pieces.front().font, pieces.front().text).height() / 2;
    painter.setPen(Qt::white);
    for (const auto &p : pieces) {
        const QSize size = measure(p.font, p.text);
        const QRect rect(QPoint(left, top + p.drop), size);
        left += size.width();
        if (reaches(painter, rect, p.font))
            drawText(painter, rect, p.font, p.text);
    }
}

std::vector<ReadoutPiece> valueAndUnit(const Piece &piece, const QFont &value, const QFont &unit)
{
    std::vector<ReadoutPiece> pieces { { piece.value, value, 0 } };
    if (!piece.unit.isEmpty())
        pieces.push_back({ piece.unit, unit, 5 });
    return pieces;
}

// A value in the large figures with its unit beside it, in the first pair of fonts, largest
// first, in which both fit the read-out whole: a minus sign or a third figure does not fit the
// large ones beside a unit.
std::vector<ReadoutPiece> fittingValueAndUnit(
    const Piece &piece, const Fonts &fonts, const QRect &rect)
{
    static constexpr std::pair<int, int> kPairs[]
        = { { LargeDigits, LabelFont }, { LargeDigits, TradeMarkFont }, { MediumDigits, LabelFont },
              { MediumDigits, TradeMarkFont } };
    std::pair<int, int> chosen = kPairs[std::size(kPairs) - 1];
    for (const auto &pair : kPairs) {
        const QSize value = measure(fonts[pair.first], piece.value);
        const QSize unit = piece.unit.isEmpty() ? QSize() : measure(fonts[pair.second], piece.unit);
        if (value.width() + unit.width() <= rect.width() && value.height() <= rect.height()) {
            chosen = pair;
            break;
        }
    }
    return valueAndUnit(piece, fonts[chosen.first], fonts[chosen.second]);
}

} // namespace

QString CNimbrelDlg::GetCompassPointName(int degrees, bool shortName)
{
    return CScreenModel::CompassPointName(degrees, shortName);
}

const QFont &CNimbrelDlg::ShownFont(int index) const
{
    return shownFonts(m_fonts).at(static_cast<std::size_t>(index));
}

int CNimbrelDlg::CalculateTextBottom(int top, const QString &text, const QFont &font) const
{
    return top + measure(font, text).height();
}

int CNimbrelDlg::CalculateTextTop(int bottom, const QString &text, const QFont &font) const
{
    return std::max(0, bottom - measure(font, text).height());
}

void CNimbrelDlg::InitTextRects()
{
    m_textRects.fill(QRect());
}

void CNimbrelDlg::DrawBlackBoxes(QPainter &painter)
{
    // A box's texts are laid out only when the repaint reaches where they stand: most repaints
    // here are one changing line of one box. The areas are those its texts are invalidated by,
    // with a margin; the first box's sensor name may run on to the right.
    const auto reached = [&](QRect area) {
        return m_paintRegion.isEmpty()
            || m_paintRegion.intersects(
                area.adjusted(-kBoxMargin, -kBoxMargin, kBoxMargin, kBoxMargin));
    };
    QRect nameArea = TextRect(TxSerial);
    nameArea.setRight(kWidth - 1);
    painter.save();
    if (reached(nameArea))
        DrawBlackBox0(painter);
    if (reached(TextRect(TxVersions)))
        DrawBlackBox1(painter);
    if (reached(TextRect(TxRoll)))
        DrawBlackBox2(painter);
    if (reached(TextRect(TxWaterTemp)))
        DrawBlackBox3(painter);
    if (reached(TextRect(TxGpsStatus) | TextRect(TxGpsMode) | TextRect(TxZAzore)))
        DrawBlackBox5(painter);
    painter.restore();
}

int CNimbrelDlg::DrawTradeMark(QPainter &painter, int x, int y)
{
    return drawLine(
               painter, shownFonts(m_fonts)[TradeMarkFont], QStringLiteral("\u2122"), QPoint(x, y))
               .right()
        + 1;
}

void CNimbrelDlg::DrawBlackBox0(QPainter &painter)
{
    try {
        const QFont &font = shownFonts(m_fonts)[LabelFont];
        QRect line = drawLine(
            painter, font, QString::fromLatin1(kProductName), QPoint(kBox0Left, kBox0Top));
        const int after = DrawTradeMark(painter, line.right() + 1 - 1, kBox0Top);
        drawLine(painter, font, QStringLiteral(": %1").arg(QString::fromStdString(m_versionText)),
            QPoint(after, kBox0Top));
        line = drawLine(painter, font,
            SensorModel(QString::fromLatin1(m_replies.model.model,
                qstrnlen(m_replies.model.model, sizeof m_replies.model.model))),
            QPoint(kBox0Left, line.bottom() + 1));
        drawLine(painter, font, SensorName(m_replies.model, m_replies.identity),
            QPoint(kBox0Left, line.bottom() + 1));
    }
    NIMBREL_CATCH_ALL("DrawBlackBox0")
}

void CNimbrelDlg::DrawBlackBox1(QPainter &painter)
{
    try {
        const Firmware f = SensorFirmware(m_replies.version);
        if (m_debug)
            platform::debugOutputF("CNimbrelDlg::DrawBlackBox1: Drawing Versions = %s %s %s %s\n",
                f.a1.toLatin1().constData(), f.b1.toLatin1().constData(),
                f.a2.toLatin1().constData(), f.b2.toLatin1().constData());
        const QFont &font = shownFonts(m_fonts)[LabelFont];
        QRect line = drawCentred(painter, font, QStringLiteral("Sensor"), kBox1Centre, kBoxTop);
        line = drawCentred(
            painter, font, QStringLiteral("Firmware"), kBox1Centre, line.bottom() + 1);
        const int left = line.left();
        for (const QString &row :
            { QStringLiteral("A1: %1").arg(f.a1), QStringLiteral("A2: %1").arg(f.a2),
                QStringLiteral("B1: %1").arg(f.b1), QStringLiteral("B2: %1").arg(f.b2) })
            line = drawLine(painter, font, row, QPoint(left, line.bottom() + 1));
    }
    NIMBREL_CATCH_ALL("DrawBlackBox1")
}

void CNimbrelDlg::DrawBlackBox2(QPainter &painter)
{
    try {
        const auto &gps = m_records.gps;
        const QFont &font = shownFonts(m_fonts)[LabelFont];
        const QString latitude = Latitude(gps.latitude);
        if (!IsValidValue(gps.latitude) || gps.latitude == 0.0)
            platform::debugOutputF("DrawBlackBox2: Invalid Latitude <%f>\n", gps.latitude);
        const QString longitude = Longitude(gps.longitude);
        if (!IsValidValue(gps.longitude) || gps.longitude == 0.0)
            platform::debugOutputF("DrawBlackBox2: Invalid Longitude <%f>\n", gps.longitude);
        int top = kBoxTop;
        for (const QString &text : { QStringLiteral("Position"), latitude, longitude,
                 Pitch(m_records.pitch.current), Roll(m_records.roll.current) })
            top = drawCentred(painter, font, text, kBox2Centre, top).bottom() + 1 + kLineGap;
    }
    NIMBREL_CATCH_ALL("DrawBlackBox2")
}

void CNimbrelDlg::DrawBlackBox3(QPainter &painter)
{
    try {
        const auto &gps = m_records.gps;
        const bool magnetic = m_compassUnits == 1;
        const QFont &font = shownFonts(m_fonts)[LabelFont];
        int top = kBoxTop;
        top = drawLine(painter, font, Course(magnetic ? gps.cogMagnetic : gps.cogTrue, magnetic),
                  QPoint(kBox3Left, top))
                  .bottom()
            + 1 + kLineGap;
        top = drawLine(
                  painter, font, SpeedOverGround(gps.sogKts, m_speedUnits), QPoint(kBox3Left, top))
                  .bottom()
            + 1 + kLineGap;
        // An invalid rate leaves its line blank; the lines below keep their places.
        const QString rate = RateOfTurn(m_records.rateOfTurn.value);
        drawLine(painter, font, rate, QPoint(kBox3Left, top));
        top = CalculateTextBottom(top, QStringLiteral("ROT"), font) + kDepthGap;
        top = drawLine(painter, font, Depth(m_records.waterDepth.value, m_distanceUnits == 1),
                  QPoint(kBox3Left, top))
                  .bottom()
            + 1 + kLineGap;
        drawLine(painter, font,
            WaterTemperature(m_records.waterTemp.value, m_temperatureUnits == 1),
            QPoint(kBox3Left, top));
    }
    NIMBREL_CATCH_ALL("DrawBlackBox3")
}

void CNimbrelDlg::DrawBlackBox5(QPainter &painter)
{
    try {
        const auto &gps = m_records.gps;
        const QFont &font = shownFonts(m_fonts)[LabelFont];
        drawLine(painter, font, GpsStatus(gps.positionMethod), QPoint(kBox5Left, kBoxTop));
        const QString mode = GpsMode(gps.positionMethod, gps.mode);
        drawLine(
            painter, font, mode, QPoint(kBox5Left, CalculateTextTop(kBox5Bottom - 1, mode, font)));
        const QString state = ZAzore(m_records.zAzore.states[6]);
        drawLine(painter, font, state,
            QPoint(kBox5Right - measure(font, state).width(),
                CalculateTextTop(kBox5Bottom - 1, state, font)));
    }
    NIMBREL_CATCH_ALL("DrawBlackBox5")
}

QRect CNimbrelDlg::TextRect(int item)
{
    if (item < 0 || item >= static_cast<int>(m_textRects.size()))
        return QRect();
    QRect &rect = m_textRects[item];
    if (rect.isNull()) {
        const QFont &font = shownFonts(m_fonts)[LabelFont];
        // The bottom of the lines stacked from top with gap pixels between them.
        const auto height = [&](const std::vector<const char *> &lines, int gap, int top) {
            int bottom = top;
            for (const char *line : lines)
                bottom = CalculateTextBottom(bottom, QString::fromLatin1(line), font) + gap;
            return bottom - gap;
        };
        if (item <= TxSerial) {
            std::vector<const char *> lines { "Nimbrel" };
            if (item >= TxModel)
                lines.push_back("Sensor Model:");
            if (item == TxSerial)
                lines.push_back("Serial Number:");
            rect = rectFromEdges(kBox0Left, kBox0Top, kBox0Right, height(lines, 0, kBox0Top));
        } else if (item == TxVersions) {
            rect = rectFromEdges(kBox1Left, kBoxTop, kBox1Right,
                height({ "Sensor", "Firmware", "A1: 9.999", "A2: 9.999", "B1: 9.999", "B2: 9.999" },
                    0, kBoxTop));
        } else if (item <= TxRoll) {
            std::vector<const char *> lines { "Position", "NS 360.0", "WE 360.0" };
            if (item >= TxPitch)
                lines.push_back("Pitch: 90");
            if (item == TxRoll)
                lines.push_back("Roll: 90");
            rect = rectFromEdges(kBox2Left, kBoxTop, kBox2Right, height(lines, kLineGap, kBoxTop));
        } else if (item <= TxWaterTemp) {
            static constexpr const char *kLines[] = { "COG", "SOG", "ROT", "DEPTH", "TEMP" };
            int bottom = kBoxTop;
            for (int i = 0; i <= item - TxCourse; ++i) {
                if (i > 0)
                    bottom += i == 3 ? kDepthGap : kLineGap;
                bottom = CalculateTextBottom(bottom, QString::fromLatin1(kLines[i]), font);
            }
            rect = rectFromEdges(kBox3Left, kBoxTop, kBox3Right, bottom);
        } else if (item == TxGpsStatus) {
            rect = rectFromEdges(kBox5Left, kBoxTop, kBox5Right,
                CalculateTextBottom(kBoxTop, QStringLiteral("SD"), font));
        } else if (item == TxGpsMode) {
            rect = rectFromEdges(kBox5Left,
                CalculateTextTop(kBox5Bottom - 1, QStringLiteral("2D"), font), kBox5Right,
                kBox5Bottom - 1);
        } else {
            rect = rectFromEdges(kBox5Left,
                CalculateTextTop(kBox5Bottom - 1, QStringLiteral("R-????"), font), kBox5Right,
                kBox5Bottom - 1);
        }
    }
    return rect;
}

void CNimbrelDlg::InvalidateText(int item, bool force)
{
    try {
        if (item < 0 || item >= static_cast<int>(m_textRects.size()))
            return;
        if (item >= TxPosition && item <= TxWaterTemp && !force)
            return;
        update(TextRect(item));
    }
    NIMBREL_CATCH_ALL("InvalidateText")
}

QRect CNimbrelDlg::DigitalRect(int kind) const
{
    const bool weather = m_groups.weather;
    switch (kind) {
    case DgAirTemp:
        return readout(1, 0);
    case DgAppWind:
        return readout(0, 0);
    case DgBarometer:
        return readout(2, 0);
    case 3:
        return readout(2, 1);
    case DgDewPoint:
        return weather ? readout(3, 1) : QRect();
    case DgHeatIndex:
    case DgWindChill:
        return readout(1, 1);
    case DgHumidity:
        return weather ? readout(3, 0) : QRect();
    case 7:
        return rectFromEdges(680, 106, kWidth, kHeight);
    case DgTrueWind:
        return readout(0, 1);
    case DgWaterSpeed:
        return weather ? readout(4, 0) : readout(3, 0);
    case DgWaterWind:
        return weather ? readout(4, 1) : readout(3, 1);
    default:
        return QRect();
    }
}

void CNimbrelDlg::InvalidateDigital(int kind)
{
    const QRect rect = DigitalRect(kind);
    if (!rect.isNull())
        update(rect);
}

void CNimbrelDlg::DrawDigitalReadouts(QPainter &painter)
{
    painter.save();
    DrawDigitalAirTemp(painter);
    DrawDigitalAppWind(painter);
    DrawDigitalBarometer(painter);
    if (m_groups.weather) {
        DrawDigitalDewpoint(painter);
        if (m_groups.heatIndexMode)
            DrawDigitalHeatIndex(painter);
        else
            DrawDigitalWindChill(painter);
        DrawDigitalHumidity(painter);
    } else {
        DrawDigitalWindChill(painter);
    }
    DrawDigitalTrueWind(painter);
    if (m_groups.water) {
        DrawDigitalWaterSpeed(painter);
        DrawDigitalWaterWind(painter);
    }
    DrawDigitalTime(painter);
    if (m_records.heater.on)
        DrawDigitalHeater(painter);
    painter.restore();
}

namespace {

// A read-out fills its rectangle and draws only inside it, where its own repaint reaches. A text
// wider than the rectangle even in the smallest fonts it may take, spilt over the frame, would be
// left there, or be missing, when the read-out alone is repainted.
class Readout
{
public:
    Readout(QPainter &painter, const QRect &rect)
        : m_painter(painter)
    {
        painter.save();
        painter.fillRect(rect, Qt::black);
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    ~Readout() { m_painter.restore(); }
    Readout(const Readout &) = delete;
    Readout &operator=(const Readout &) = delete;

private:
    QPainter &m_painter;
};

} // namespace

// A read-out in the large figures shrinks to the first fonts its value and unit fit in whole;
// the barometer's medium figures fit every pressure.
#define NIMBREL_SINGLE_READOUT(function, kind, piece, large)                                       \
    void CNimbrelDlg::function(QPainter &painter)                                                  \
    {                                                                                              \
        try {                                                                                      \
            const QRect rect = DigitalRect(kind);                                                  \
            if (rect.isNull())                                                                     \
                return;                                                                            \
            const Readout readout(painter, rect);                                                  \
            const Fonts &fonts = shownFonts(m_fonts);                                              \
            drawPieces(painter,                                                                    \
                large ? fittingValueAndUnit(piece, fonts, rect)                                    \
                      : valueAndUnit(piece, fonts[MediumDigits], fonts[LabelFont]),                \
                rect.center().x(), rect.top() + rect.height() / 2, false);                         \
        }                                                                                          \
        NIMBREL_CATCH_ALL(#function)                                                               \
    }

NIMBREL_SINGLE_READOUT(DrawDigitalAirTemp, DgAirTemp,
    Temperature(m_records.airTemp.current, m_temperatureUnits == 1), true)
NIMBREL_SINGLE_READOUT(DrawDigitalDewpoint, DgDewPoint,
    Temperature(m_records.dewPoint.current, m_temperatureUnits == 1), true)
NIMBREL_SINGLE_READOUT(DrawDigitalHeatIndex, DgHeatIndex,
    Temperature(m_records.heatIndex.current, m_temperatureUnits == 1), true)
NIMBREL_SINGLE_READOUT(DrawDigitalWindChill, DgWindChill,
    Temperature(m_windChillSetting != 0 ? m_records.windChill.trueWind.current
                                        : m_records.windChill.apparent.current,
        m_temperatureUnits == 1),
    true)
NIMBREL_SINGLE_READOUT(DrawDigitalHumidity, DgHumidity, Humidity(m_records.humidity.current), true)
NIMBREL_SINGLE_READOUT(DrawDigitalBarometer, DgBarometer,
    Barometer(m_records.pressure.current, m_pressureUnits), false)

#undef NIMBREL_SINGLE_READOUT

void CNimbrelDlg::DrawDigitalAppWind(QPainter &painter)
{
    try {
        const QRect rect = DigitalRect(DgAppWind);
        const Readout readout(painter, rect);
        const Piece angle = WindAngle(m_records.appWind.angleBow);
        std::vector<ReadoutPiece> upper { { angle.value, shownFonts(m_fonts)[MediumDigits], 0 } };
        if (IsValidValue(m_records.appWind.angleBow)) {
            upper.push_back({ QString(kDegree), shownFonts(m_fonts)[LabelFont], 0 });
            if (!angle.unit.isEmpty())
                upper.push_back({ angle.unit, shownFonts(m_fonts)[LabelFont], 5 });
        }
        drawPieces(painter, upper, rect.center().x(), rect.top() + rect.height() / 4, false);
        drawPieces(painter,
            valueAndUnit(WindSpeed(m_records.appWind.speed.current, m_speedUnits),
                shownFonts(m_fonts)[MediumDigits], shownFonts(m_fonts)[LabelFont]),
            rect.center().x(), rect.top() + rect.height() * 3 / 4, false);
    }
    NIMBREL_CATCH_ALL("DrawDigitalAppWind")
}

namespace {

void drawCompassReadout(QPainter &painter, const QRect &rect, double direction, double knots,
    int speedUnits, const Fonts &fonts)
{
    const Readout readout(painter, rect);
    drawPieces(painter,
        { { CScreenModel::CompassPointName(direction, false), fonts[MediumLetters], 0 } },
        rect.center().x(), rect.top() + rect.height() / 4, false);
    drawPieces(painter,
        valueAndUnit(WindSpeed(knots, speedUnits), fonts[MediumDigits], fonts[LabelFont]),
        rect.center().x(), rect.top() + rect.height() * 3 / 4, false);
}

} // namespace

void CNimbrelDlg::DrawDigitalTrueWind(QPainter &painter)
{
    try {
        const auto &w = m_records.trueWind;
        drawCompassReadout(painter, DigitalRect(DgTrueWind),
            m_compassUnits == 1 ? w.dirMagnetic : w.dirTrue, w.speed.current, m_speedUnits,
            shownFonts(m_fonts));
    }
    NIMBREL_CATCH_ALL("DrawDigitalTrueWind")
}

void CNimbrelDlg::DrawDigitalWaterWind(QPainter &painter)
{
    try {
        if (!m_groups.water)
            return;
        const auto &w = m_records.waterWind;
        drawCompassReadout(painter, DigitalRect(DgWaterWind), w.bowCopy, w.speed.current,
            m_speedUnits, shownFonts(m_fonts));
    }
    NIMBREL_CATCH_ALL("DrawDigitalWaterWind")
}

void CNimbrelDlg::DrawDigitalWaterSpeed(QPainter &painter)
{
    try {
        if (!m_groups.water)
            return;
        const QRect rect = DigitalRect(DgWaterSpeed);
        const Readout readout(painter, rect);
        drawPieces(painter,
            fittingValueAndUnit(
                WaterSpeed(m_records.waterSpeed.current, m_speedUnits), shownFonts(m_fonts), rect),
            rect.center().x(), rect.top() + rect.height() / 2, false);
    }
    NIMBREL_CATCH_ALL("DrawDigitalWaterSpeed")
}

void CNimbrelDlg::DrawDigitalTime(QPainter &painter)
{
    try {
        const QRect rect = DigitalRect(3);
        const Readout readout(painter, rect);
        const std::time_t local = static_cast<std::time_t>(
            static_cast<int64_t>(platform::wallSeconds()) + int64_t(m_gmtOffset) * 3600);
        std::tm parts {};
        gmtime_r(&local, &parts);
        const int right = rect.right() + 1 - 2;
        drawPieces(painter,
            valueAndUnit(TwelveHour(parts.tm_hour, parts.tm_min), shownFonts(m_fonts)[MediumDigits],
                shownFonts(m_fonts)[LabelFont]),
            right, rect.top() + rect.height() / 4, true);
        drawPieces(painter,
            { { QString::fromStdString(m_clockText), shownFonts(m_fonts)[MediumDigits], 0 } },
            right, rect.top() + rect.height() * 3 / 4, true);
    }
    NIMBREL_CATCH_ALL("DrawDigitalTime")
}

void CNimbrelDlg::DrawDigitalHeater(QPainter &painter)
{
    try {
        if (!m_records.heater.on) {
            m_heaterRect = QRect();
            return;
        }
        const QFont &font = shownFonts(m_fonts)[HeaterFont];
        const QString text = QStringLiteral("H");
        const QSize size = measure(font, text);
        const int height = std::max(30, size.height());
        const QRect led = Screen().heaterLedRect();
        QRect rect = led.isNull()
            ? QRect(QPoint(905, 100), QSize(size.width(), height))
            : QRect(QPoint(led.left() - size.width(), led.top()), QSize(size.width(), height));
        m_heaterRect = rect;
        painter.save();
        painter.setFont(font);
        painter.setPen(m_theme == 1 || m_theme == 2 ? Qt::white : Qt::black);
        painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, text);
        painter.restore();
    }
    NIMBREL_CATCH_ALL("DrawDigitalHeater")
}

void CNimbrelDlg::InvalidateHeater()
{
    try {
        CScreenModel &screen = Screen();
        update(m_heaterRect.united(screen.heaterLedRect()));
        if (m_screenLayout == 1)
            update(screen.heaterKnobRect());
    }
    NIMBREL_CATCH_ALL("InvalidateHeater")
}
