// The animated indicators over the top strip of the main window: a windsock that grows with the
// true wind and gives way to warning flags, a satellite that shows whether the GPS has a
// position, and a freezing-point sign. Each loads one of its pictures when its state changes.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/nimbreldlg_p.h"

#include "app/mainwindow/pictureex.h"
#include "platform/debugoutput.h"

#include <QDir>

namespace {

// The three numbers end up in the object names, such as "control5678".
constexpr int kWindsockId = 5678;
constexpr int kSatelliteId = 5679;
constexpr int kFreezingId = 5680;
// One past the last index of kBands, which has nine entries. It is also the loop limit in
// windsockBand, so adding or removing a band means changing this number too.
constexpr int kNoWindsock = 9;
constexpr int kLabelFont = 2;

const QRect kWindsockRect = rectFromEdges(526, 6, 620, 100);
const QRect kSatelliteRect = rectFromEdges(630, 21, 724, 85);
// Relative to the satellite control, not to the window. Its height of 64 is only the start value;
// AlignSatellite and AnimateSatellite fit it to the control.
const QRect kSatellitePaintRect = rectFromEdges(0, 2, 90, 66);
const QRect kFreezingRect = rectFromEdges(734, 6, 828, 100);

struct Band
{
    double upTo; // the band's highest speed, knots
    const char *file;
};
// The first band holds speeds below 3 knots; each further one those above the previous band up
// to its own limit.
constexpr Band kBands[] = { { 3.0, "windsock-0-3.gif" }, { 5.0, "windsock-3-5.gif" },
    { 10.0, "windsock5-10.gif" }, { 15.0, "windsock10-15.gif" }, { 20.0, "windsock15-20.gif" },
    { 34.0, "warningflag1.gif" }, { 47.0, "warningflag2.gif" }, { 63.0, "warningflag3.gif" },
    { 888887.0, "warningflag4.gif" } };

// Turns a speed into an index of kBands: 2.9 gives 0, 5.0 gives 1, 5.1 gives 2 and 35 gives 6. An
// invalid speed gives kNoWindsock.
int windsockBand(double knots)
{
    if (!IsValidValue(knots))
        return kNoWindsock;
    // Strictly below, unlike the later bands that include their upper limit, so exactly 3.0 knots
    // already belongs to band 1.
    if (knots < kBands[0].upTo)
        return 0;
    for (int band = 1; band < kNoWindsock; ++band)
        if (knots <= kBands[band].upTo)
            return band;
    // Reached by speeds above the last limit, which are treated like a missing value.
    return kNoWindsock;
}

CPictureEx *createIndicator(QWidget *parent, int id, const QRect &rect)
{
    auto *picture = new CPictureEx(parent);
    picture->setObjectName(QStringLiteral("control%1").arg(id));
    picture->setGeometry(rect);
    // Qt keeps a child widget hidden when it is created after its parent became visible, so it has
    // to be shown explicitly.
    picture->show();
    return picture;
}

} // namespace

// Only loads the picture. The caller has to look at loaded before it starts drawing, since a
// failed load leaves the control empty. The picture must not be null.
void CNimbrelDlg::SwitchPicture(CPictureEx *picture, bool &loaded, const char *file)
{
    if (loaded) {
        picture->StopAnimation();
        picture->Unload();
    }
    // Cleared before the load, so that an exception on the way cannot leave the flag claiming a
    // picture that is already unloaded.
    loaded = false;
    const QString name = QString::fromLatin1(file);
    // Without a start directory the bare name is used, which is then relative to the process's
    // current directory.
    const QString path = m_startDirectory.empty()
        ? name
        : QDir(QString::fromStdString(m_startDirectory)).filePath(name);
    loaded = picture->LoadFromFile(path);
}

void CNimbrelDlg::InitAnimationControls()
{
    try {
        // A second start-up replaces the controls rather than stacking new ones over them.
        CleanAnimationControls();
        m_windsockLoaded = m_satelliteLoaded = m_freezingLoaded = false;
        m_windsock = createIndicator(this, kWindsockId, kWindsockRect);
        m_satellite = createIndicator(this, kSatelliteId, kSatelliteRect);
        m_freezing = createIndicator(this, kFreezingId, kFreezingRect);
        m_satellite->SetPaintRect(kSatellitePaintRect);
        // Only the satellite gets a picture at once; the windsock and the freezing sign stay empty
        // until their own Animate method finds a reason to show one.
        SwitchPicture(m_satellite, m_satelliteLoaded, "satellite-notconnected.gif");
        if (m_satelliteLoaded) {
            m_satellite->SetBackgroundColor(0);
            m_satellite->SetPaintRect(kSatellitePaintRect);
            m_satellite->StartDrawing();
        }
    }
    NIMBREL_CATCH_ALL("InitAnimationControls")
}

void CNimbrelDlg::AnimateSatellite()
{
    AnimateSatellite(false);
}

// Loads a picture when the connection state changes. With force it also restarts the drawing of an
// unchanged picture, provided that one is loaded.
void CNimbrelDlg::AnimateSatellite(bool force)
{
    try {
        if (!m_satellite)
            return;
        const auto &gps = m_records.gps;
        // One valid coordinate is enough to count as connected.
        const bool connected = IsValidValue(gps.latitude) || IsValidValue(gps.longitude);
        bool changed = false;
        const int wanted = connected ? 1 : 0;
        if (m_satelliteState != wanted) {
            SwitchPicture(m_satellite, m_satelliteLoaded,
                connected ? "satellite-connected.gif" : "satellite-notconnected.gif");
            if (m_satelliteLoaded) {
                // Recorded only after a successful load, so a failed one is tried again at the
                // next call, unlike the windsock's.
                m_satelliteState = wanted;
                changed = true;
            } else {
                platform::debugOutput("CNimbrelDlg::AnimateSatellite: Satellite not loaded\n");
            }
        }
        if (m_satelliteLoaded && (changed || force)) {
            platform::debugOutput("CNimbrelDlg::AnimateSatellite: Drawing Satellite\n");
            m_satellite->SetBackgroundColor(0);
            // The window's height, as the last alignment left it.
            QRect paint = kSatellitePaintRect;
            paint.setHeight(m_satellite->height());
            m_satellite->SetPaintRect(paint);
            m_satellite->StartDrawing();
        }
    }
    NIMBREL_CATCH_ALL("AnimateSatellite")
}

void CNimbrelDlg::AnimateWindsock()
{
    try {
        if (!m_windsock)
            return;
        const int band = windsockBand(m_records.trueWind.speed.current);
        // Without a band the picture is unloaded once and the state remembers it, so further calls
        // with no wind value do nothing.
        if (band == kNoWindsock) {
            if (m_windsockState != kNoWindsock) {
                if (m_windsockLoaded) {
                    m_windsock->StopAnimation();
                    m_windsock->Unload();
                    m_windsockLoaded = false;
                }
                m_windsockState = kNoWindsock;
                // No StartDrawing follows here, so the control needs a repaint of its own to lose
                // the last picture.
                m_windsock->update();
            }
            return;
        }
        // Speeds within the same band leave the running animation alone instead of starting it
        // over at each new value.
        if (band != m_windsockState) {
            SwitchPicture(m_windsock, m_windsockLoaded, kBands[band].file);
            // A picture that failed to load is tried again only in another band.
            m_windsockState = band;
            if (m_windsockLoaded)
                m_windsock->StartDrawing();
        }
    }
    NIMBREL_CATCH_ALL("AnimateWindsock")
}

// State 0 means the sign is shown, 1 that it is hidden. The picture changes only when the state
// does.
void CNimbrelDlg::AnimateTemperature()
{
    try {
        if (!m_freezing)
            return;
        const double air = m_records.airTemp.current;
        // The limit itself counts: 1.0 shows the sign, 1.1 hides it. An invalid temperature hides
        // it as well.
        if (IsValidValue(air) && air <= 1.0) {
            if (m_freezingState != 0) {
                SwitchPicture(m_freezing, m_freezingLoaded, "freezingpoint.gif");
                // Set even when the load failed, so the file is not tried again until the
                // temperature has risen above the limit or become invalid and then dropped back.
                m_freezingState = 0;
                if (m_freezingLoaded)
                    m_freezing->StartDrawing();
            }
        } else if (m_freezingState != 1) {
            if (m_freezingLoaded) {
                m_freezing->StopAnimation();
                m_freezing->Unload();
                m_freezingLoaded = false;
            }
            m_freezingState = 1;
            m_freezing->update();
        }
    }
    NIMBREL_CATCH_ALL("AnimateTemperature")
}

// Fits the satellite vertically between two lines of label text, keeping its x and width. If the
// upper text ends at 18 and the lower one starts at 85, top is 19, bottom 84 and the height 65.
void CNimbrelDlg::AlignSatellite(QPainter &)
{
    try {
        if (!m_satellite)
            return;
        const QFont &font = ShownFont(kLabelFont);
        const int top = CalculateTextBottom(2, QStringLiteral("SD"), font) + 1;
        const int bottom = CalculateTextTop(100, QStringLiteral("2D3D"), font) - 1;
        const int height = bottom - top;
        // The labels leave no room between them, so the control keeps its previous place and size.
        if (height <= 0)
            return;
        const QRect wanted(m_satellite->x(), top, m_satellite->width(), height);
        if (m_satellite->geometry() != wanted)
            m_satellite->setGeometry(wanted);
        // The paint area takes the new height as well but keeps its own offset and width.
        QRect paint = m_satellite->PaintRect();
        if (paint.height() != height) {
            paint.setHeight(height);
            m_satellite->SetPaintRect(paint);
        }
    }
    NIMBREL_CATCH_ALL("AlignSatellite")
}

// Safe to repeat, as a control that is already gone is skipped. InitAnimationControls calls it
// before creating new ones.
void CNimbrelDlg::CleanAnimationControls()
{
    try {
        // Takes the pointer by reference so that the member itself becomes null; the Animate
        // methods and AlignSatellite test for that and return early afterwards.
        const auto clean = [](CPictureEx *&picture, bool &loaded) {
            if (!picture)
                return;
            if (loaded) {
                loaded = false;
                picture->Unload();
            }
            delete picture;
            picture = nullptr;
        };
        clean(m_windsock, m_windsockLoaded);
        clean(m_satellite, m_satelliteLoaded);
        clean(m_freezing, m_freezingLoaded);
    }
    NIMBREL_CATCH_ALL("CleanAnimationControls")
}
