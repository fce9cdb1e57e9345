/*
 * Turns a row of the picture table into the frames of a looping animation. animation() chooses the
 * drawing method and the delay by the picture's kind and calls that method once per frame. The
 * frame number reaches the drawing as a phase, two pi times frame over frames, or as a blink step,
 * so the step after the last frame looks like the first. Each method starts from blackFrame() and
 * paints back to front, so the order of the drawing calls decides what covers what. No state is
 * kept between frames: a frame depends on its arguments alone.
 */
#include "skins/generator/indicatorpainter.h"

#include "skins/generator/paintkit.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace skins {

namespace {

constexpr double kPi = std::numbers::pi;

// RGB32 has no alpha channel, so translucent brushes used later blend into the black and the frame
// stays opaque. The fill is needed because a QImage made from a size starts with undefined pixels.
QImage blackFrame(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// x is the centre line of a mast 3 pixels wide. The pen and brush set here remain in the painter,
// so callers choose their own before they draw on.
void drawMast(QPainter &painter, double x, double top, double bottom)
{
    // The gradient runs across the mast, a light middle between darker edges, which makes the flat
    // rectangle look round.
    QLinearGradient metal(x - 1.5, 0, x + 1.5, 0);
    metal.setColorAt(0, QColor(0x9AA1A8));
    metal.setColorAt(0.5, QColor(0xE8ECEF));
    metal.setColorAt(1, QColor(0x6D747B));
    painter.setPen(Qt::NoPen);
    painter.setBrush(metal);
    painter.drawRect(QRectF(x - 1.5, top, 3, bottom - top));
    QRadialGradient ball(QPointF(x - 0.8, top - 0.8), 3);
    ball.setColorAt(0, QColor(0xFFF1A8));
    ball.setColorAt(1, QColor(0xB8860B));
    painter.setBrush(ball);
    painter.drawEllipse(QPointF(x, top), 2.6, 2.6);
}

// A flag cloth waving: every point moves up or down with a travelling wave that grows towards
// the fly end; folds facing the light are lighter.
struct Wave
{
    // Upper corner of the cloth at the mast. Flat coordinates are measured from here, and map()
    // adds it last.
    QPointF hoist;
    // Length of the cloth from hoist to fly. It must not be zero, because angleAt() and map()
    // divide by it.
    double width;
    double amplitude;
    // Place in the loop in radians; adding two pi gives the same cloth again.
    double phase;

    // One wave takes 0.9 of the width, so about 1.1 waves fit on the cloth. Subtracting the phase
    // makes the crests travel from the hoist to the fly as the frames advance.
    double angleAt(double u) const { return 2 * kPi * u / (width * 0.9) - phase; }
    QPointF map(QPointF flat) const
    {
        // The weight is 0.25 at the hoist and 1 at the fly: with an amplitude of 2.5 the hoist
        // edge moves by at most 0.625 pixels and the fly by 2.5. Only y changes, and a positive
        // lift moves down.
        const double lift
            = amplitude * std::sin(angleAt(flat.x())) * (0.25 + 0.75 * flat.x() / width);
        return hoist + QPointF(flat.x(), flat.y() + lift);
    }
};

// Bends the outline and shades it with the same wave. The polygon may be smaller than the cloth,
// like the black centre of a square flag: its place comes from the shared Wave, so it moves with
// the cloth around it.
void drawCloth(QPainter &painter, const QPolygonF &flat, const QColor &colour, const Wave &wave)
{
    QPolygonF bent;
    for (int i = 0; i < flat.size(); ++i) {
        const QPointF from = flat[i];
        const QPointF to = flat[(i + 1) % flat.size()];
        // An edge is cut about every 2 pixels of its horizontal run so that it can bend; a run of
        // 60 gives 30 pieces. A vertical edge moves as a whole and needs no cutting, but without
        // the minimum of one step its starting corner would be lost.
        const int steps = std::max(1, int(std::abs(to.x() - from.x()) / 2));
        // Stops short of the end point, which the next edge adds as its own start.
        for (int k = 0; k < steps; ++k)
            bent << wave.map(from + (to - from) * (double(k) / steps));
    }
    // Spans the whole cloth and not just this polygon, so that the folds on a centre square line
    // up with those around it.
    QLinearGradient light(wave.hoist, wave.hoist + QPointF(wave.width, 0));
    constexpr int kStops = 16;
    for (int k = 0; k <= kStops; ++k) {
        const double u = wave.width * k / kStops;
        // Runs from 78 to 122 per cent. QColor::lighter() darkens for factors below 100, so one
        // call gives both sides of a fold.
        const int factor = int(100 + 22 * std::cos(wave.angleAt(u)));
        light.setColorAt(double(k) / kStops, colour.lighter(factor));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    painter.drawPolygon(bent);
}

// A QColor made from a plain RGB number is opaque, so the six digits need no alpha in front.
const QColor kSignalRed(0xE3261F);

// A triangle with its tip at half height on the fly end, where the wave has its full strength.
void drawPennant(QPainter &painter, QPointF hoist, double width, double height, double phase)
{
    const Wave wave { hoist, width, 2.5, phase };
    drawCloth(painter, QPolygonF({ QPointF(0, 0), QPointF(width, height / 2), QPointF(0, height) }),
        kSignalRed, wave);
}

void drawSquareFlag(QPainter &painter, QPointF hoist, double width, double height, double phase)
{
    const Wave wave { hoist, width, 2.2, phase };
    drawCloth(painter,
        QPolygonF({ QPointF(0, 0), QPointF(width, 0), QPointF(width, height), QPointF(0, height) }),
        kSignalRed, wave);
    // For a 94 pixel picture with one flag the cloth is 56.4 by 39.5, so the square is 15 wide and
    // begins 20.7 from the hoist.
    const double side = height * 0.38;
    const QRectF centre((width - side) / 2, (height - side) / 2, side, side);
    drawCloth(painter,
        QPolygonF(
            { centre.topLeft(), centre.topRight(), centre.bottomRight(), centre.bottomLeft() }),
        QColor(0x0A0A0A), wave);
}

} // namespace

// Kinds without an animation, and a frame count of zero, give an empty frame list and leave the
// delay at its default. param is passed on as the wind band or as the number of the warning.
Animation IndicatorPainter::animation(const Picture &picture)
{
    Animation result;
    for (int frame = 0; frame < picture.frames; ++frame) {
        const int w = picture.width;
        const int h = picture.height;
        switch (picture.kind) {
        case Kind::Windsock:
            result.frames.push_back(windsock(w, h, picture.param, frame, picture.frames));
            // Four frames of 12 hundredths make a loop of about half a second.
            result.delay = 12;
            break;
        case Kind::WarningFlag:
            result.frames.push_back(warningFlags(w, h, picture.param, frame, picture.frames));
            result.delay = 14;
            break;
        case Kind::SatelliteConnected:
            result.frames.push_back(satellite(w, h, true, frame, picture.frames));
            result.delay = 25;
            break;
        case Kind::SatelliteNotConnected:
            result.frames.push_back(satellite(w, h, false, frame, picture.frames));
            // The table gives this kind two frames, so the sign is bright for 0.6 seconds and dim
            // for 0.6 seconds.
            result.delay = 60;
            break;
        case Kind::FreezingPoint:
            result.frames.push_back(freezingPoint(w, h, frame, picture.frames));
            result.delay = 30;
            break;
        default:
            break;
        }
    }
    return result;
}

// Builds the sock around a centre line that leaves the mouth at the droop angle. Points on it are
// given by their distance s from the mouth; along and across are unit vectors, so lengths stay in
// pixels at any angle.
QImage IndicatorPainter::windsock(int width, int height, int band, int frame, int frames)
{
    QImage image = blackFrame(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const double mastX = width * 0.15;
    drawMast(painter, mastX, height * 0.12, height * 0.97);

    // Below 3 knots the sock hangs; each band lifts it closer to horizontal.
    constexpr std::array kDroop { 72.0, 52.0, 34.0, 17.0, 4.0 };
    constexpr std::array kFlutter { 1.2, 2.0, 2.6, 2.8, 2.4 };
    // Keeps the index inside the five entries of both tables whatever band is passed.
    const std::size_t step = static_cast<std::size_t>(std::clamp(band, 0, 4));
    const double phase = 2 * kPi * frame / frames;
    // Degrees below the horizontal, turned into radians. The sway shrinks as the wind grows: band
    // 0 swings 4 degrees around 72, band 4 only 0.8 around 4, so the sock never rises above the
    // horizontal.
    const double angle = (kDroop[step] + (5.0 - step) * 0.8 * std::sin(phase)) * kPi / 180;
    const QPointF mouth(mastX + 3, height * 0.2);
    const QPointF along(std::cos(angle), std::sin(angle));
    // A quarter turn from along. For a level sock it points down, so minus across is the upper
    // side.
    const QPointF across(-along.y(), along.x());
    const double length = width * 0.74;

    // The flutter is scaled by s over length: it is zero at the mouth, which keeps the sock on its
    // ring, and largest at the tail.
    auto centreAt = [&](double s) {
        const double wave
            = kFlutter[step] * std::sin(2 * kPi * s / length * 1.1 - phase) * s / length;
        return mouth + along * s + across * wave;
    };
    // Tapers from a tenth of the height at the mouth to a twentieth at the tail, 9.4 to 4.7 pixels
    // for a height of 94.
    auto halfWidthAt = [&](double s) { return height * (0.1 - 0.05 * s / length); };

    // Arm from the mast to the mouth ring.
    painter.setPen(QPen(QColor(0xB9C0C6), 1.6));
    painter.drawLine(QPointF(mastX, mouth.y()), mouth);

    constexpr int kStripes = 5;
    for (int stripe = 0; stripe < kStripes; ++stripe) {
        QPolygonF outline;
        constexpr int kSteps = 6;
        const double from = length * stripe / kStripes;
        const double to = length * (stripe + 1) / kStripes;
        for (int i = 0; i <= kSteps; ++i) {
            const double s = from + (to - from) * i / kSteps;
            outline << centreAt(s) - across * halfWidthAt(s);
        }
        // The lower edge is walked backwards so that the outline runs round the stripe; walked
        // forwards it would cross itself.
        for (int i = kSteps; i >= 0; --i) {
            const double s = from + (to - from) * i / kSteps;
            outline << centreAt(s) + across * halfWidthAt(s);
        }
        // The shading runs across the sock at the middle of the stripe and so turns with the
        // droop.
        const QPointF a = centreAt((from + to) / 2) - across * halfWidthAt((from + to) / 2);
        const QPointF b = centreAt((from + to) / 2) + across * halfWidthAt((from + to) / 2);
        QLinearGradient shade(a, b);
        const QColor base = stripe % 2 == 0 ? QColor(0xF26A1B) : QColor(0xF3F3F0);
        shade.setColorAt(0, base.lighter(115));
        shade.setColorAt(0.6, base);
        shade.setColorAt(1, base.darker(150));
        painter.setPen(QPen(QColor(40, 20, 10, 160), 0.8));
        painter.setBrush(shade);
        painter.drawPolygon(outline);
    }
    // The mouth ring.
    painter.setPen(QPen(QColor(0xC7CDD2), 2));
    // Drawn last so that it covers the front edge of the first stripe.
    painter.drawLine(mouth - across * halfWidthAt(0), mouth + across * halfWidthAt(0));
    return image;
}

QImage IndicatorPainter::warningFlags(int width, int height, int flags, int frame, int frames)
{
    QImage image = blackFrame(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double mastX = width * 0.2;
    drawMast(painter, mastX, height * 0.06, height * 0.98);

    const double phase = 2 * kPi * frame / frames;
    // Half the mast's thickness to the right of its centre, so the cloth begins at the mast's
    // edge.
    const QPointF hoist(mastX + 1.5, height * 0.09);
    // One or two red pennants for small craft and gale warnings, one or two red flags with a
    // black centre for storm and hurricane warnings.
    switch (flags) {
    case 1:
        drawPennant(painter, hoist, width * 0.64, height * 0.27, phase);
        break;
    case 2:
        drawPennant(painter, hoist, width * 0.6, height * 0.25, phase);
        // The lower pennant starts 0.36 of the height down and the upper one is 0.25 high, which
        // leaves about 10 pixels between them at 94. The fixed phase offset keeps them out of step
        // without breaking the loop.
        drawPennant(
            painter, hoist + QPointF(0, height * 0.36), width * 0.6, height * 0.25, phase + 0.6);
        break;
    case 3:
        drawSquareFlag(painter, hoist, width * 0.6, height * 0.42, phase);
        break;
    // The table's value 4 arrives here.
    default:
        drawSquareFlag(painter, hoist, width * 0.52, height * 0.36, phase);
        drawSquareFlag(
            painter, hoist + QPointF(0, height * 0.44), width * 0.52, height * 0.36, phase + 0.6);
        break;
    }
    return image;
}

// connected selects the colours, the style of the arcs and whether the sign is drawn. The blinking
// counts frames modulo 4 when connected and modulo 2 otherwise, so the frame count has to be a
// multiple of that for the loop to close; the table gives 4 and 2.
QImage IndicatorPainter::satellite(int width, int height, bool connected, int frame, int frames)
{
    QImage image = blackFrame(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // The earth's rim in the lower left corner.
    QRadialGradient earth(QPointF(width * 0.08, height * 1.25), height * 0.62);
    earth.setColorAt(0, connected ? QColor(0x3D7FD0) : QColor(0x4A5563));
    earth.setColorAt(0.85, connected ? QColor(0x1E4E8C) : QColor(0x2B323B));
    earth.setColorAt(1, connected ? QColor(0x7FC3FF) : QColor(0x59626C));
    painter.setPen(Qt::NoPen);
    painter.setBrush(earth);
    painter.drawEllipse(QPointF(width * 0.08, height * 1.25), height * 0.62, height * 0.62);

    const QPointF body(width * 0.64, height * 0.36);
    const QColor panel = connected ? QColor(0x2F63B3) : QColor(0x4A4F57);
    const QColor panelLines = connected ? QColor(0x9CC0F2) : QColor(0x7A8088);
    const QColor gold = connected ? QColor(0xE0AE48) : QColor(0x8C8C84);

    painter.save();
    // From here to restore() the satellite is drawn around its own centre, in fixed pixels that do
    // not scale with the picture.
    painter.translate(body);
    painter.rotate(-28);
    painter.setPen(QPen(QColor(0xA8AEB4), 1.2));
    painter.drawLine(QPointF(-30, 0), QPointF(30, 0));
    for (int side : { -1, 1 }) {
        // The wings cover -33 to -10 and 10 to 33, mirror images on the boom drawn before them.
        const QRectF wing(side < 0 ? -33 : 10, -6, 23, 12);
        painter.setPen(QPen(panelLines, 0.8));
        painter.setBrush(panel);
        painter.drawRect(wing);
        for (int i = 1; i < 4; ++i)
            painter.drawLine(QPointF(wing.left() + wing.width() * i / 4, wing.top()),
                QPointF(wing.left() + wing.width() * i / 4, wing.bottom()));
        painter.drawLine(QPointF(wing.left(), 0), QPointF(wing.right(), 0));
    }
    QLinearGradient foil(-7, -7, 7, 7);
    foil.setColorAt(0, gold.lighter(130));
    foil.setColorAt(1, gold.darker(140));
    painter.setPen(QPen(gold.darker(170), 0.8));
    painter.setBrush(foil);
    painter.drawRect(QRectF(-7, -7, 14, 14));
    // Dish facing the earth.
    painter.setBrush(QColor(0xD8DDE2));
    // Qt counts angles in sixteenths of a degree, anticlockwise from the right, so this is the
    // lower half of the ellipse with its flat side up.
    painter.drawChord(QRectF(-6, 5, 12, 9), 180 * 16, 180 * 16);
    painter.restore();

    // Signal arcs between the dish and the earth.
    const QPointF dish = body + QPointF(2, 9);
    const double toEarth = 218; // degrees, screen angle towards the lower left
    for (int arc = 0; arc < 3; ++arc) {
        const double radius = 9 + arc * 7;
        QColor colour;
        if (connected) {
            // Frames 0, 1 and 2 light one arc each, from the inside out, and frame 3 lights all
            // three.
            const bool lit = arc == frame % 4 || frame % 4 == 3;
            colour = lit ? QColor(0x5CF08A) : QColor(40, 150, 80);
        } else {
            colour = QColor(0x59606A);
        }
        painter.setPen(QPen(colour, 2.0, connected ? Qt::SolidLine : Qt::DashLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(dish.x() - radius, dish.y() - radius, 2 * radius, 2 * radius),
            int((360 - toEarth - 25) * 16), 50 * 16);
    }

    if (!connected) {
        // A blinking "no fix" sign.
        const QColor red = frame % 2 == 0 ? QColor(0xF0302A) : QColor(0x6A1816);
        const QPointF at(width * 0.2, height * 0.33);
        const double r = height * 0.14;
        painter.setPen(QPen(red, 2.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, r, r);
        // 0.7 is close to the cosine of 45 degrees, so the stroke ends on the circle.
        painter.drawLine(at + QPointF(-r, r) * 0.7, at + QPointF(r, -r) * 0.7);
    }
    Q_UNUSED(frames);
    return image;
}

QImage IndicatorPainter::freezingPoint(int width, int height, int frame, int frames)
{
    QImage image = blackFrame(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPointF centre(width / 2.0, height * 0.44);
    const double radius = std::min(width, height) * 0.34;

    // A glow that breathes with the frames.
    const double breath = 0.5 + 0.5 * std::cos(2 * kPi * frame / frames);
    QRadialGradient glow(centre, radius * 1.25);
    glow.setColorAt(0, QColor(120, 200, 255, int(60 + 50 * breath)));
    glow.setColorAt(1, QColor(120, 200, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, radius * 1.25, radius * 1.25);

    // The six-armed flake turns by a quarter of its symmetry each frame, so the loop is seamless.
    painter.save();
    painter.translate(centre);
    // Four frames stand at 0, 15, 30 and 45 degrees; 60 would look the same as 0.
    painter.rotate(60.0 * frame / frames);
    painter.setPen(QPen(QColor(0xD8F1FF), 2.6, Qt::SolidLine, Qt::RoundCap));
    for (int arm = 0; arm < 6; ++arm) {
        // Saved for each arm, so that the arm angles do not add up. Every arm is drawn pointing up
        // and turned into place.
        painter.save();
        painter.rotate(arm * 60.0);
        painter.drawLine(QPointF(0, 0), QPointF(0, -radius));
        for (double at : { 0.45, 0.72 }) {
            const double twig = radius * (at < 0.5 ? 0.3 : 0.22);
            painter.drawLine(
                QPointF(0, -radius * at), QPointF(twig * 0.8, -radius * at - twig * 0.6));
            painter.drawLine(
                QPointF(0, -radius * at), QPointF(-twig * 0.8, -radius * at - twig * 0.6));
        }
        painter.restore();
    }
    painter.setBrush(QColor(0xFFFFFF));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(0, 0), 3, 3);
    // Ends the shift and the turn, which would otherwise carry the caption along.
    painter.restore();

    // The font is looked up by family name, so loadFonts() has to run before this for the intended
    // typeface.
    QFont font = paintkit::titleFont(11);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    painter.setFont(font);
    painter.setPen(QColor(0x8FD3FF));
    painter.drawText(QRectF(0, height * 0.83, width, height * 0.15), Qt::AlignCenter,
        QStringLiteral("FREEZING"));
    return image;
}

} // namespace skins
