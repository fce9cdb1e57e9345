#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>

class CAGauge;
class CActiveControl;
class CKnob;
class CLED;
class CStrip;

// Writes the properties of the display controls in the groups that belong together: each
// operation selects the element (scale, tick set, caption, band, needle, knob text, strip pen)
// first and writes its properties after it. A null control is skipped, and so, for most
// operations, is a control without its window. A control that refuses a write ends the
// operation with a debug line; the writes made before stay.
class CUtilityActiveX
{
public:
    enum class StreamStatus { Ok, Fail, AccessDenied, OutOfMemory };

    virtual ~CUtilityActiveX() = default;

    void SetTemperatureScale(CAGauge *gauge, double maximum, double minimum, double step);
    void SetStripScale(CStrip *strip, double maximum, double minimum);
    void SetGaugeAnnularStartStop(CAGauge *gauge, int band, double start, double stop);
    void SetGaugeAnnular(
        CAGauge *gauge, int band, double inner, double outer, double start, double stop);
    // Marks the parts of the scale below the lowest and above the highest value.
    void SetGaugeAnnularRange(CAGauge *gauge, int lowBand, int highBand, double scaleMinimum,
        double scaleMaximum, double lowest, double highest);
    void SetGaugeCaptionColor(CAGauge *gauge, int caption, int colour);
    void SetGaugeCaptionXY(CAGauge *gauge, int caption, double x, double y);
    void SetGaugeCaptionY(CAGauge *gauge, int caption, double y);
    // Bands cycle colour 1, 2, 3; needles, captions, tick sets and hub caps get colour 3, needles
    // after the first colour 4 when the flag is set.
    void SetGaugeColor(
        CAGauge *gauge, int colour1, int colour2, int colour3, bool flag, int colour4);
    void SetGaugeFrameOffset(CAGauge *gauge, double x);
    void SetGaugeNeedleColor(CAGauge *gauge, int needle, int colour);
    void SetGaugeNeedleValue(CAGauge *gauge, int needle, double value);
    void SetGaugeScaleXY(CAGauge *gauge, int scale, double x, double y);
    void SetGaugeScaleStartAngle(CAGauge *gauge, int scale, double angle);
    void SetGaugeScaleStopAngle(CAGauge *gauge, int scale, double angle);
    void SetGaugeScaleStartStop(CAGauge *gauge, int scale, double start, double stop);
    void SetGaugeTicColor(CAGauge *gauge, int tickSet, int colour);
    void SetGaugeTicInnerOuter(CAGauge *gauge, int tickSet, double inner, double outer);
    void SetGaugeTicRadii(CAGauge *gauge, int tickSet, double inner, double outer, double label);
    void SetGaugeTicStartStop(CAGauge *gauge, int tickSet, double step, double start, double stop);
    void SetKnobTextColor(CKnob *knob, int colour);
    void SetStripColor(CStrip *strip, int colourA, int colourB, int colourC);

    // Pictures from files (relative to the current directory; backslashes are separators and
    // the letter case of the names does not matter). True when the picture was loaded and set.
    bool SetBackPicture(CAGauge *gauge, const QString &path);
    bool SetBackPicture(CKnob *knob, const QString &path);
    bool SetBackPicture(CLED *led, const QString &path);
    bool SetBackPicture(CStrip *strip, const QString &path);
    bool SetFramePicture(CAGauge *gauge, const QString &path);

    // Reads a whole file into memory; an empty or unreadable file gives AccessDenied.
    static StreamStatus CreateStreamOnFile(const QString &path, QByteArray &stream, qint64 *size);

private:
    bool putPicture(CActiveControl *control, int id, const QString &path, const char *operation,
        const char *loadFailure);
    QImage loadPicture(const QString &path, const char *loadFailure);

    // Every change of layout or gauge group sets the controls' pictures again, mostly the same
    // files: reading and decoding them anew, and comparing their pixels with those the controls
    // hold, cost more than the rest of the change. A file that changed on disk is read again.
    struct CachedPicture
    {
        QString file;
        qint64 size = 0;
        QDateTime modified;
        QImage picture;
    };
    QHash<QString, CachedPicture> m_pictures;
};
