/*
 * Sets scales, colours, positions and pictures of gauges, knobs, LEDs and strips by writing their
 * numbered properties. Where a control has several bands, needles, captions, tick sets or scales,
 * a setter first writes the index property and then the values, so the order of the writes
 * matters. The writes run under a handler that turns an exception into a debug line, and most
 * setters do nothing for a control without a window. Pictures go from a file name through a cache
 * to the control, and their setters return whether the picture was put.
 */
#include "app/mainwindow/utilityactivex.h"

#include "instruments/agauge.h"
#include "instruments/knob.h"
#include "instruments/led.h"
#include "instruments/strip.h"
#include "platform/debugoutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <new>

using instruments::doubleValue;
using instruments::intValue;
using instruments::shortValue;

namespace {

// A null control counts as having no window, so setters that ask here need no null check of their
// own.
bool hasWindow(const CActiveControl *control)
{
    return control && control->hasWindow();
}

// Runs the writes of one operation; a refused write ends it with the operation's debug line.
template <typename Writes> void guarded(const char *name, Writes &&writes)
{
    // Writes made before the exception stay in the control and the rest are skipped. Nothing is
    // thrown on, so the caller goes on to its next setter.
    try {
        writes();
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: CUtilityActiveX::%s\n", name);
    }
}

// Picture names come with Windows separators and letter case that need not match the files.
QString resolvePath(const QString &path)
{
    QString unixPath = path;
    unixPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A name that exists as spelled is used at once and an empty one goes back as it is; only the
    // others need the walk through the folders below.
    if (unixPath.isEmpty() || QFileInfo::exists(unixPath))
        return unixPath;
    // Walks down one name at a time. If the disk holds skins/t1/A.SKN, then "Skins\T1\a.skn"
    // becomes "skins/", "skins/t1/" and at last "skins/t1/A.SKN".
    const bool absolute = unixPath.startsWith(QLatin1Char('/'));
    QDir dir(absolute ? QStringLiteral("/") : QStringLiteral("."));
    QString resolved = absolute ? QStringLiteral("/") : QString();
    const QStringList parts = unixPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        QString match = part;
        // An exact match wins over one that differs in letter case. A name with no match at all
        // keeps its spelling, so the later open fails on a readable path.
        if (!dir.exists(part)) {
            const QStringList entries
                = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString &entry : entries)
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    match = entry;
                    break;
                }
        }
        resolved += match;
        // Every part but the last must be a folder that can be entered; otherwise the whole name
        // is returned with only its slashes changed, never a half-resolved one.
        if (i + 1 < parts.size()) {
            resolved += QLatin1Char('/');
            if (!dir.cd(match))
                return unixPath;
        }
    }
    return resolved;
}

// Each text is a format with one %s, which the caller fills with the path. It is asked for only
// after a failure, so the default stands for Fail.
const char *statusMessage(CUtilityActiveX::StreamStatus status)
{
    switch (status) {
    case CUtilityActiveX::StreamStatus::AccessDenied:
        return "Unable to read the picture file %s: access denied or empty file.\n";
    case CUtilityActiveX::StreamStatus::OutOfMemory:
        return "Not enough memory to read the picture file %s.\n";
    default:
        return "Unexpected error reading the picture file %s.\n";
    }
}

// Upper limit for the pictures kept in m_pictures.
constexpr qsizetype kCachedPictures = 128;

} // namespace

// Returns the picture from the cache while its file is unchanged, otherwise reads it again; a null
// image means failure, already reported to the debug output. Failures are not cached, so the next
// call tries the file again.
QImage CUtilityActiveX::loadPicture(const QString &path, const char *loadFailure)
{
    // Relative names are read from the current folder, which may change between calls.
    const QString key = QDir::currentPath() + QLatin1Char('\n') + path;
    if (const auto it = m_pictures.constFind(key); it != m_pictures.cend()) {
        // The entry holds the resolved absolute path, so a hit needs no folder walk. A file that
        // is gone, or has another size or modification time, makes the entry stale.
        const QFileInfo file(it->file);
        if (file.exists() && file.size() == it->size && file.lastModified() == it->modified)
            return it->picture;
    }
    // Dropped before the read, so a failed reload cannot leave the old picture in the cache.
    m_pictures.remove(key);
    // Looked at before reading, so a file written meanwhile is read again next time.
    const QFileInfo file(resolvePath(path));
    CachedPicture cached { file.absoluteFilePath(), file.size(), file.lastModified(), {} };
    QByteArray stream;
    qint64 size = 0;
    const auto status = CreateStreamOnFile(path, stream, &size);
    if (status != StreamStatus::Ok) {
        platform::debugOutputF(statusMessage(status), qPrintable(path));
        return {};
    }
    if (!cached.picture.loadFromData(stream) || cached.picture.isNull()) {
        platform::debugOutput(loadFailure);
        return {};
    }
    // The whole cache is emptied when full, not just its oldest entry. The pictures are then read
    // again as they are needed.
    if (m_pictures.size() >= kCachedPictures)
        m_pictures.clear();
    m_pictures.insert(key, cached);
    return cached.picture;
}

// Common path of the picture setters. When the picture can't be loaded the property is not
// written, so the control keeps the picture it has. Unlike most setters it asks only for a
// control, not for a window.
bool CUtilityActiveX::putPicture(CActiveControl *control, int id, const QString &path,
    const char *operation, const char *loadFailure)
{
    if (!control)
        return false;
    try {
        const QImage picture = loadPicture(path, loadFailure);
        if (picture.isNull())
            return false;
        control->putProperty(id, instruments::pictureValue(picture));
        return true;
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: CUtilityActiveX::%s\n", operation);
        return false;
    }
}

// Reads the whole file into stream. On any result but Ok the stream is empty and the size, if
// asked for, is 0.
CUtilityActiveX::StreamStatus CUtilityActiveX::CreateStreamOnFile(
    const QString &path, QByteArray &stream, qint64 *size)
{
    StreamStatus status = StreamStatus::Fail;
    stream.clear();
    if (size)
        *size = 0;
    try {
        QFile file(resolvePath(path));
        if (!file.open(QIODevice::ReadOnly))
            return StreamStatus::AccessDenied;
        const qint64 length = file.size();
        // An empty file gets the same status as one that can't be opened, which is why the message
        // names both.
        if (length <= 0)
            return StreamStatus::AccessDenied;
        QByteArray block;
        // Only the allocation is caught here, to tell lack of memory from other exceptions; those
        // end in the outer handler with status Fail.
        try {
            block.resize(length);
        } catch (const std::bad_alloc &) {
            return StreamStatus::OutOfMemory;
        }
        // Read into a block of its own, so that a short read never leaves part of a file in the
        // caller's stream.
        if (file.read(block.data(), length) != length)
            return StreamStatus::Fail;
        stream = std::move(block);
        if (size)
            *size = length;
        status = StreamStatus::Ok;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CUtilityActiveX::_AfxCreateStreamOnFile\n");
    }
    return status;
}

// Gives scale 0 and tick set 0 the same range, so that the marks cover exactly the scale. The
// writes of 20 and 44 choose them and must stay ahead of the values.
void CUtilityActiveX::SetTemperatureScale(
    CAGauge *gauge, double maximum, double minimum, double step)
{
    if (!gauge)
        return;
    guarded("SetTemperatureScale", [&] {
        gauge->putProperty(20, shortValue(0));
        gauge->putProperty(23, doubleValue(minimum));
        gauge->putProperty(22, doubleValue(maximum));
        gauge->putProperty(44, shortValue(0));
        gauge->putProperty(39, doubleValue(minimum));
        gauge->putProperty(40, doubleValue(maximum));
        gauge->putProperty(88, doubleValue(step));
    });
}

// Writes the same range to two pairs of properties, 65 and 64, then 32 and 33; change them
// together.
void CUtilityActiveX::SetStripScale(CStrip *strip, double maximum, double minimum)
{
    if (!strip)
        return;
    // Reports under the temperature-scale name, as it always has.
    guarded("SetTemperatureScale", [&] {
        strip->putProperty(30, shortValue(0));
        strip->putProperty(65, doubleValue(minimum));
        strip->putProperty(64, doubleValue(maximum));
        strip->putProperty(32, doubleValue(minimum));
        strip->putProperty(33, doubleValue(maximum));
    });
}

void CUtilityActiveX::SetGaugeAnnularStartStop(CAGauge *gauge, int band, double start, double stop)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeAnnularStartStop", [&] {
        gauge->putProperty(52, shortValue(band));
        gauge->putProperty(58, doubleValue(start));
        gauge->putProperty(59, doubleValue(stop));
    });
}

void CUtilityActiveX::SetGaugeAnnular(
    CAGauge *gauge, int band, double inner, double outer, double start, double stop)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeAnnular", [&] {
        gauge->putProperty(52, shortValue(band));
        gauge->putProperty(55, doubleValue(inner));
        gauge->putProperty(56, doubleValue(outer));
        // The nested call picks the band again and catches its own exceptions, so a failure there
        // is reported under its name and not under this one.
        SetGaugeAnnularStartStop(gauge, band, start, stop);
    });
}

// Sets two bands at the ends of a scale by their start and stop. On a scale from 0 to 100 with
// lowest 20 and highest 80, the low band covers 0 to 20 and the high band 80 to 100. A band with
// nothing to cover gets equal start and stop. The window check is left to
// SetGaugeAnnularStartStop.
void CUtilityActiveX::SetGaugeAnnularRange(CAGauge *gauge, int lowBand, int highBand,
    double scaleMinimum, double scaleMaximum, double lowest, double highest)
{
    if (!gauge)
        return;
    if (scaleMinimum <= highest && highest <= scaleMaximum)
        SetGaugeAnnularStartStop(gauge, highBand, highest, scaleMaximum);
    else
        SetGaugeAnnularStartStop(gauge, highBand, scaleMaximum, scaleMaximum);

    // On the same scale, lowest -5 gives an empty band at 0 and lowest 120 fills the scale from 0
    // to 100.
    if (lowest < scaleMinimum)
        SetGaugeAnnularStartStop(gauge, lowBand, scaleMinimum, scaleMinimum);
    else if (lowest <= scaleMaximum)
        SetGaugeAnnularStartStop(gauge, lowBand, scaleMinimum, lowest);
    else
        SetGaugeAnnularStartStop(gauge, lowBand, scaleMinimum, scaleMaximum);
}

void CUtilityActiveX::SetGaugeCaptionColor(CAGauge *gauge, int caption, int colour)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeCaptionColor", [&] {
        gauge->putProperty(46, shortValue(caption));
        gauge->putProperty(47, intValue(colour));
    });
}

void CUtilityActiveX::SetGaugeCaptionXY(CAGauge *gauge, int caption, double x, double y)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeCaptionXY", [&] {
        gauge->putProperty(46, shortValue(caption));
        gauge->putProperty(49, doubleValue(x));
        gauge->putProperty(50, doubleValue(y));
    });
}

// Moves the caption up or down only: property 49, the x that SetGaugeCaptionXY writes, is left
// alone.
void CUtilityActiveX::SetGaugeCaptionY(CAGauge *gauge, int caption, double y)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeCaptionY", [&] {
        gauge->putProperty(46, shortValue(caption));
        gauge->putProperty(50, doubleValue(y));
    });
}

// Recolours every part of the gauge, whatever its design, by asking the gauge for its counts.
// Colours given to single needles, captions or tick sets are overwritten, so such exceptions must
// be set after this call.
void CUtilityActiveX::SetGaugeColor(
    CAGauge *gauge, int colour1, int colour2, int colour3, bool flag, int colour4)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeColor", [&] {
        const int bandColours[3] = { colour1, colour2, colour3 };
        const int bands = instruments::toShort(gauge->getProperty(51));
        for (int i = 0; i < bands; ++i) {
            gauge->putProperty(52, shortValue(i));
            // The three colours repeat along the bands: band 3 gets colour1 again, since 3 % 3 is
            // 0.
            gauge->putProperty(53, intValue(bandColours[i % 3]));
        }
        const int needles = instruments::toShort(gauge->getProperty(65));
        for (int i = 0; i < needles; ++i) {
            gauge->putProperty(66, shortValue(i));
            // Needle 0 always takes colour3; with flag set, each further needle takes colour4.
            gauge->putProperty(67, intValue(i > 0 && flag ? colour4 : colour3));
        }
        const int captions = instruments::toShort(gauge->getProperty(45));
        for (int i = 0; i < captions; ++i) {
            gauge->putProperty(46, shortValue(i));
            gauge->putProperty(47, intValue(colour3));
        }
        const int tickSets = instruments::toShort(gauge->getProperty(43));
        for (int i = 0; i < tickSets; ++i) {
            gauge->putProperty(44, shortValue(i));
            gauge->putProperty(30, intValue(colour3));
        }
        const int hubs = instruments::toShort(gauge->getProperty(60));
        for (int i = 0; i < hubs; ++i) {
            gauge->putProperty(61, shortValue(i));
            gauge->putProperty(62, intValue(colour3));
        }
    });
}

// One offset goes out with both signs: for x = 0.1, properties 13 and 18 get -0.1 while 15 and 11
// get 0.1.
void CUtilityActiveX::SetGaugeFrameOffset(CAGauge *gauge, double x)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeFrameOffset", [&] {
        gauge->putProperty(13, doubleValue(-x));
        gauge->putProperty(18, doubleValue(-x));
        gauge->putProperty(15, doubleValue(x));
        gauge->putProperty(11, doubleValue(x));
    });
}

void CUtilityActiveX::SetGaugeNeedleColor(CAGauge *gauge, int needle, int colour)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeNeedleColor", [&] {
        gauge->putProperty(66, shortValue(needle));
        gauge->putProperty(67, intValue(colour));
    });
}

void CUtilityActiveX::SetGaugeNeedleValue(CAGauge *gauge, int needle, double value)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeNeedleValue", [&] {
        gauge->putProperty(66, shortValue(needle));
        gauge->putProperty(77, doubleValue(value));
    });
}

void CUtilityActiveX::SetGaugeScaleXY(CAGauge *gauge, int scale, double x, double y)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeScaleXY", [&] {
        gauge->putProperty(20, shortValue(scale));
        gauge->putProperty(24, doubleValue(x));
        gauge->putProperty(25, doubleValue(y));
    });
}

void CUtilityActiveX::SetGaugeScaleStartAngle(CAGauge *gauge, int scale, double angle)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeScaleStartAngle", [&] {
        gauge->putProperty(20, shortValue(scale));
        gauge->putProperty(26, doubleValue(angle));
    });
}

void CUtilityActiveX::SetGaugeScaleStopAngle(CAGauge *gauge, int scale, double angle)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeScaleStopAngle", [&] {
        gauge->putProperty(20, shortValue(scale));
        gauge->putProperty(27, doubleValue(angle));
    });
}

// Each angle is written by its own guarded call, so the stop angle is still tried when the start
// angle was refused.
void CUtilityActiveX::SetGaugeScaleStartStop(CAGauge *gauge, int scale, double start, double stop)
{
    SetGaugeScaleStartAngle(gauge, scale, start);
    SetGaugeScaleStopAngle(gauge, scale, stop);
}

void CUtilityActiveX::SetGaugeTicColor(CAGauge *gauge, int tickSet, int colour)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeTicColor", [&] {
        gauge->putProperty(44, shortValue(tickSet));
        gauge->putProperty(30, intValue(colour));
    });
}

// Equal inner and outer radii leave the marks no length. The label radius is not touched;
// SetGaugeTicRadii sets that too.
void CUtilityActiveX::SetGaugeTicInnerOuter(CAGauge *gauge, int tickSet, double inner, double outer)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeTicInnerOuter", [&] {
        gauge->putProperty(44, shortValue(tickSet));
        gauge->putProperty(33, doubleValue(inner));
        gauge->putProperty(37, doubleValue(outer));
    });
}

void CUtilityActiveX::SetGaugeTicRadii(
    CAGauge *gauge, int tickSet, double inner, double outer, double label)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeTicRadii", [&] {
        gauge->putProperty(44, shortValue(tickSet));
        gauge->putProperty(33, doubleValue(inner));
        gauge->putProperty(37, doubleValue(outer));
        gauge->putProperty(35, doubleValue(label));
    });
}

// Writes the same properties for any tick set that SetTemperatureScale writes for set 0, but
// leaves the scale's own range unchanged.
void CUtilityActiveX::SetGaugeTicStartStop(
    CAGauge *gauge, int tickSet, double step, double start, double stop)
{
    if (!hasWindow(gauge))
        return;
    guarded("SetGaugeTicStartStop", [&] {
        gauge->putProperty(44, shortValue(tickSet));
        gauge->putProperty(88, doubleValue(step));
        gauge->putProperty(39, doubleValue(start));
        gauge->putProperty(40, doubleValue(stop));
    });
}

// Gives all texts of the knob one colour. Property 10 holds their number, and 76 picks the text
// that the colour in 8 goes to.
void CUtilityActiveX::SetKnobTextColor(CKnob *knob, int colour)
{
    if (!hasWindow(knob))
        return;
    guarded("SetKnobTextColor", [&] {
        const int texts = instruments::toShort(knob->getProperty(10));
        for (int i = 0; i < texts; ++i) {
            knob->putProperty(76, shortValue(i));
            knob->putProperty(8, intValue(colour));
        }
    });
}

void CUtilityActiveX::SetStripColor(CStrip *strip, int colourA, int colourB, int colourC)
{
    if (!hasWindow(strip))
        return;
    guarded("SetStripColor", [&] {
        strip->putProperty(25, intValue(colourA));
        strip->putProperty(28, intValue(colourB));
        strip->putProperty(34, intValue(colourC));
    });
}

// The overloads below differ in the property number, since each kind of control keeps its back
// picture under another one: 10 for a gauge, 7 for a knob, 16 for an LED and 9 for a strip.
bool CUtilityActiveX::SetBackPicture(CAGauge *gauge, const QString &path)
{
    return putPicture(gauge, 10, path, "SetBackPicture(Gauge)",
        "CUtilityActiveX::SetBackPicture(Gauge):OleLoadPicture Failed\n");
}

bool CUtilityActiveX::SetBackPicture(CKnob *knob, const QString &path)
{
    return putPicture(knob, 7, path, "SetBackPicture(Knob)",
        "CUtilityActiveX::SetBackPicture(Knob):OleLoadPicture Failed\n");
}

bool CUtilityActiveX::SetBackPicture(CLED *led, const QString &path)
{
    return putPicture(led, 16, path, "SetBackPicture(LED)",
        "CUtilityActiveX::SetBackPicture(LED):OleLoadPicture Failed\n");
}

bool CUtilityActiveX::SetBackPicture(CStrip *strip, const QString &path)
{
    return putPicture(strip, 9, path, "SetBackPicture(Strip)",
        "CUtilityActiveX::SetBackPicture(Strip):OleLoadPicture Failed\n");
}

// Property 14 is separate from the back picture in 10, so a gauge can carry both and either can be
// changed alone.
bool CUtilityActiveX::SetFramePicture(CAGauge *gauge, const QString &path)
{
    return putPicture(gauge, 14, path, "SetFramePicture(Gauge)",
        "CUtilityActiveX::SetFramePicture(Gauge):OleLoadPicture Failed\n");
}
