#include "app/mainwindow/alarmdlg.h"

#include "platform/debugoutput.h"
#include "platform/event.h"
#include "platform/modalwindows.h"

#include "instruments/pushbutton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The box is 212 x 114 dialog units of an 8-point sans-serif font.
constexpr int kWidth = 318;
constexpr int kHeight = 185;
// How long one flash of the box shows.
constexpr int kFlashMs = 500;

template <class Widget> Widget *named(Widget *widget, int id)
{
    widget->setObjectName(QStringLiteral("control%1").arg(id));
    return widget;
}

// Named after the file: a unity unit compiles it beside sources with helpers of the same name.
namespace alarmdlg {

template <typename Body> void guarded(const char *operation, Body &&body)
{
    try {
        body();
    } catch (...) {
        platform::debugOutputF("EXCEPTION THROWN: %s\n", operation);
    }
}

// The window manager's frame around a window that it has not framed yet (not shown, or not mapped
// so far), as window managers commonly draw it, until a window of the program shows the real one.
constexpr QMargins kFrameGuess(8, 32, 8, 8);
// Room left between a box and a window it makes way for.
constexpr int kGap = 4;

// The margins of the window manager's frame, as the window system gave them for the last window of
// the program that it framed: the same for the windows of the program that it has not framed yet.
QMargins &learnedMargins()
{
    static QMargins margins = kFrameGuess;
    return margins;
}

// Whether the window system has shown the window, with the frame the window manager gave it.
bool frameKnown(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    return window.isVisible() && handle && handle->isExposed();
}

// The window's frame on the screen as the window system has it: the widget's own record of its
// frame lags behind the window manager's framing and moves. A window not shown yet has the frame
// that the program's other windows have.
QRect frameOf(const QWidget &window)
{
    if (frameKnown(window)) {
        const QWindow *handle = window.windowHandle();
        const QMargins margins = handle->frameMargins();
        if (!margins.isNull())
            learnedMargins() = margins;
        return handle->frameGeometry();
    }
    return window.geometry().marginsAdded(learnedMargins());
}

// Where the window's inside stands in its frame.
QPoint insetOf(const QWidget &window)
{
    const QMargins margins
        = frameKnown(window) ? window.windowHandle()->frameMargins() : learnedMargins();
    return QPoint(margins.left(), margins.top());
}

// The program's modal windows open now, as Qt and the window system hold them.
using ModalWindows = std::vector<QPointer<QWidget>>;

bool isOpenModal(const QWidget *window, const ModalWindows &modal)
{
    return std::find(modal.begin(), modal.end(), window) != modal.end();
}

// Opened over another open modal window: a question or a dialog of the setup sheet, say.
bool overAnotherModal(const QWidget *window, const ModalWindows &modal)
{
    for (QWidget *below = window->parentWidget(); below; below = below->parentWidget()) {
        below = below->window();
        if (isOpenModal(below, modal))
            return true;
    }
    return false;
}

// How much of `rects` a box with this frame covers.
qint64 covered(const QRect &frame, const std::vector<QRect> &rects)
{
    qint64 area = 0;
    for (const QRect &rect : rects) {
        const QRect both = rect.intersected(frame);
        area += qint64(both.width()) * both.height();
    }
    return area;
}

// The buttons of a window of the program as they show on the screen: Qt's buttons and the main
// window's push-button controls, each as far as it is not hidden by its parents.
void addButtonsOf(const QWidget &window, std::vector<QRect> &buttons)
{
    for (const QWidget *child : window.findChildren<QWidget *>()) {
        if (!qobject_cast<const QAbstractButton *>(child)
            && !dynamic_cast<const CPushButton *>(child))
            continue;
        if (!child->isVisible())
            continue;
        const QRect seen = child->visibleRegion().boundingRect();
        if (!seen.isEmpty())
            buttons.emplace_back(child->mapToGlobal(seen.topLeft()), seen.size());
    }
}

// What a box stays clear of, by how much it matters to the person.
struct Obstacles
{
    // Covered only where no place covers less: the buttons of the program's windows and the boxes
    // that showed earlier.
    std::vector<QRect> keepClear;
    // Next: the questions and dialogs opened over another modal window. A person reads them, but
    // presses their buttons, and those of the windows below, which come first.
    std::vector<QRect> questions;
    // Left clear where there is room: the modal windows the program has opened over its windows.
    std::vector<QRect> modal;
};

// A window that a box weighs: the program's own, shown, no tooltip or popup menu.
bool weighed(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return window->isVisible() && type != Qt::ToolTip && type != Qt::Popup
        && !dynamic_cast<const CAlarmDlg *>(window);
}

Obstacles obstaclesFor(const std::vector<QRect> &earlierBoxes)
{
    Obstacles obstacles;
    obstacles.keepClear = earlierBoxes;
    const ModalWindows modal = platform::modalwindows::topDown();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!weighed(window))
            continue;
        addButtonsOf(*window, obstacles.keepClear);
        if (!isOpenModal(window, modal))
            continue;
        obstacles.modal.push_back(frameOf(*window));
        if (overAnotherModal(window, modal))
            obstacles.questions.push_back(obstacles.modal.back());
    }
    return obstacles;
}

using Coverage = CAlarmDlg::Coverage;

Coverage coverageAt(const QRect &frame, const Obstacles &obstacles)
{
    return { covered(frame, obstacles.keepClear), covered(frame, obstacles.questions),
        covered(frame, obstacles.modal) };
}

// Whether a box with this frame covers a window or a button that it stays clear of.
bool coversWindows(const QRect &frame)
{
    return coverageAt(frame, obstaclesFor({})) != Coverage {};
}

// What a place costs: what the box covers there, then the distance from where it wants to stand.
struct PlaceCost
{
    Coverage coverage;
    qint64 distance = 0;
    auto operator<=>(const PlaceCost &) const = default;
};

// Of the spots inside `area` at its edges, beside each obstacle and at `wanted` (a frame), the
// one that costs least; `wanted` when the box does not fit into the area.
QPoint cheapestSpot(const QRect &wanted, const QRect &area, const Obstacles &obstacles)
{
    const int width = wanted.width();
    const int height = wanted.height();
    std::vector<int> xs { wanted.left(), area.left(), area.right() + 1 - width };
    std::vector<int> ys { wanted.top(), area.top(), area.bottom() + 1 - height };
    for (const std::vector<QRect> *rects :
        { &obstacles.keepClear, &obstacles.questions, &obstacles.modal }) {
        for (const QRect &rect : *rects) {
            xs.push_back(rect.right() + 1 + kGap);
            xs.push_back(rect.left() - kGap - width);
            ys.push_back(rect.bottom() + 1 + kGap);
            ys.push_back(rect.top() - kGap - height);
        }
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::optional<QPoint> best;
    PlaceCost bestCost;
    for (int x : xs) {
        for (int y : ys) {
            const QRect spot(x, y, width, height);
            if (!area.contains(spot))
                continue;
            PlaceCost cost;
            cost.coverage.keepClear = covered(spot, obstacles.keepClear);
            if (best && cost.coverage.keepClear > bestCost.coverage.keepClear)
                continue;
            cost.coverage.questions = covered(spot, obstacles.questions);
            cost.coverage.modal = covered(spot, obstacles.modal);
            const qint64 dx = x - wanted.left();
            const qint64 dy = y - wanted.top();
            cost.distance = dx * dx + dy * dy;
            if (!best || cost < bestCost) {
                best = QPoint(x, y);
                bestCost = cost;
            }
        }
    }
    return best.value_or(wanted.topLeft());
}

// Every modal window that belongs to another window of the program is made modal to that window
// alone, as it shows: modal to the whole program it would block the boxes as well, which stand
// on their own on the desktop. The boxes take their places again whenever a window of the program
// shows or goes.
class ProgramWindows : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched->isWindowType()) {
            // The window system's word on a window: it has shown it framed, or the window
            // manager has moved or framed it anew. The widget's own show and hide come first,
            // before the window manager has framed the window or after it has gone.
            if (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize) {
                const auto *window = static_cast<QWindow *>(watched);
                if (weighedType(window->type()))
                    placeSoon();
            }
            return false;
        }
        if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || !weighedType(window->windowType()))
            return false;
        if (type == QEvent::Show && window->windowModality() == Qt::ApplicationModal
            && window->parentWidget() && !dynamic_cast<CAlarmDlg *>(window)) {
            // The window system takes the modality when the window is shown, just after this.
            // The widget passes a change of modality on to its window only while it is not yet
            // modal.
            window->setWindowModality(Qt::WindowModal);
            if (QWindow *handle = window->windowHandle())
                handle->setModality(Qt::WindowModal);
        }
        placeSoon();
        return false;
    }

private:
    static bool weighedType(Qt::WindowType type)
    {
        return type != Qt::ToolTip && type != Qt::Popup;
    }
    // Placed once the window has shown, moved or gone, with its frame: once for all that the
    // window system tells at one go.
    void placeSoon()
    {
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            CAlarmDlg::PlaceShownBoxes();
        });
    }

    bool m_pending = false;
};

void watchProgramWindows()
{
    static QPointer<ProgramWindows> watcher;
    QCoreApplication *app = QCoreApplication::instance();
    if (watcher || !app)
        return;
    watcher = new ProgramWindows;
    watcher->setParent(app);
    app->installEventFilter(watcher);
}

} // namespace alarmdlg

} // namespace

CAlarmDlg::CAlarmDlg()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Alarm"));
    setFixedSize(kWidth, kHeight);
    setModal(false);
    alarmdlg::watchProgramWindows();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    setFont(font);
    setWindowIcon(QApplication::windowIcon());

    m_header = named(new QLabel(QStringLiteral("ALARM"), this), IdHeader);
    m_header->setAlignment(Qt::AlignCenter);
    m_header->setGeometry(10, 10, kWidth - 20, 22);
    m_header->setAutoFillBackground(true);
    m_flashEnd = new QTimer(this);
    m_flashEnd->setSingleShot(true);
    m_flashEnd->setInterval(kFlashMs);
    connect(m_flashEnd, &QTimer::timeout, this, [this] { m_header->setPalette(palette()); });
    auto *valueLabel = named(new QLabel(QStringLiteral("Current Value:"), this), IdValueLabel);
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valueLabel->setGeometry(10, 42, 120, 22);
    m_value = named(new QLabel(QStringLiteral("0"), this), IdValue);
    m_value->setGeometry(140, 42, kWidth - 150, 22);
    auto *thresholdLabel = named(new QLabel(QStringLiteral("Threshold:"), this), IdThresholdLabel);
    thresholdLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    thresholdLabel->setGeometry(10, 68, 120, 22);
    m_threshold = named(new QLabel(QStringLiteral("0"), this), IdThreshold);
    m_threshold->setGeometry(140, 68, kWidth - 150, 22);

    m_silence = named(new QPushButton(QStringLiteral("Silence"), this), IdSilence);
    m_silence->setGeometry(10, 104, 90, 28);
    m_minutes = named(new QLineEdit(this), IdMinutes);
    m_minutes->setValidator(new QIntValidator(0, 9999, m_minutes));
    m_minutes->setGeometry(108, 106, 50, 24);
    m_minutesLabel = named(new QLabel(QStringLiteral("min(s)"), this), IdMinutesLabel);
    m_minutesLabel->setGeometry(164, 106, 60, 24);
    m_acknowledge = named(new QPushButton(QStringLiteral("Acknowledge"), this), IdAcknowledge);
    m_acknowledge->setGeometry(10, 146, 140, 28);
    m_acknowledge->setDefault(true);
    m_clear = named(new QPushButton(QStringLiteral("Clear"), this), IdClear);
    m_clear->setGeometry(kWidth - 150, 146, 140, 28);

    connect(m_acknowledge, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_silence, &QPushButton::clicked, this, [this] { OnBnClickedSilence(); });
}

CAlarmDlg::~CAlarmDlg() = default;

void CAlarmDlg::Initialize(platform::Event *responseEvent, AlarmRecord *record)
{
    alarmdlg::guarded("CAlarmDlg::Initialize", [&] {
        m_event = responseEvent;
        m_record = record;
        m_response = AlarmRecord::NoResponse;
        hide();
        m_shown = false;
    });
}

void CAlarmDlg::SetDisplayText(
    const char *title, const char *header, const char *value, const char *threshold)
{
    alarmdlg::guarded("CAlarmDlg::SetDisplayText", [&] {
        if (title)
            setWindowTitle(QString::fromUtf8(title));
        if (header)
            m_header->setText(QString::fromUtf8(header));
        if (value)
            m_value->setText(QString::fromUtf8(value));
        if (threshold)
            m_threshold->setText(QString::fromUtf8(threshold));
    });
}

void CAlarmDlg::ShowControls(bool silence, bool clear, bool acknowledge)
{
    alarmdlg::guarded("CAlarmDlg::ShowControls", [&] {
        m_silence->setVisible(silence);
        m_minutes->setVisible(silence);
        m_minutesLabel->setVisible(silence);
        m_clear->setVisible(clear);
        m_acknowledge->setVisible(acknowledge);
        // Return presses the answer the box offers: Acknowledge, or else Clear.
        QPushButton *answer = acknowledge ? m_acknowledge : clear ? m_clear : nullptr;
        m_acknowledge->setDefault(answer == m_acknowledge);
        m_clear->setDefault(answer == m_clear);
        // A control the box no longer shows does not keep the keyboard.
        QWidget *focused = focusWidget();
        if (answer && (!focused || !focused->isVisibleTo(this)))
            answer->setFocus();
    });
}

void CAlarmDlg::Deactivate(bool show)
{
    alarmdlg::guarded("CAlarmDlg::Deactivate", [&] {
        if (show) {
            m_shown = true;
            if (!isVisible()) {
                // Popping up while the person answers a question of the program, the box leaves
                // the keyboard with the question.
                const bool quiet = QApplication::activeModalWidget() != nullptr;
                setAttribute(Qt::WA_ShowWithoutActivating, quiet);
                // The widget hands the attribute to its window only as the window is made.
                if (QWindow *handle = windowHandle())
                    handle->setProperty("_q_showWithoutActivating", quiet);
                // Made before it is placed, so that it is placed as every later time.
                create();
                static uint64_t shownSoFar = 0;
                m_shownOrder = ++shownSoFar;
                std::vector<QRect> shownBoxes;
                for (QWidget *window : QApplication::topLevelWidgets())
                    if (window != this && window->isVisible() && dynamic_cast<CAlarmDlg *>(window))
                        shownBoxes.push_back(alarmdlg::frameOf(*window));
                takePlace(frameToShow(), shownBoxes);
            }
            QDialog::show();
            Flash();
            QApplication::beep();
        } else {
            hide();
            m_shown = false;
        }
    });
}

void CAlarmDlg::HideDisplay()
{
    alarmdlg::guarded("CAlarmDlg::HideDisplay", [&] { hide(); });
}

QRect CAlarmDlg::frameToShow() const
{
    // Never placed: it shows in the middle of the screen.
    if (!m_placedAt && !testAttribute(Qt::WA_Moved)) {
        const QScreen *screen = this->screen();
        QRect client(QPoint(), size());
        if (screen)
            client.moveCenter(screen->availableGeometry().center());
        return client.marginsAdded(alarmdlg::learnedMargins());
    }
    return alarmdlg::frameOf(*this);
}

void CAlarmDlg::PlaceShownBoxes()
{
    std::vector<CAlarmDlg *> boxes;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = dynamic_cast<CAlarmDlg *>(window); box && box->isVisible())
            boxes.push_back(box);
    std::sort(boxes.begin(), boxes.end(),
        [](const CAlarmDlg *a, const CAlarmDlg *b) { return a->m_shownOrder < b->m_shownOrder; });
    std::vector<QRect> placed;
    for (CAlarmDlg *box : boxes) {
        box->takePlace(alarmdlg::frameOf(*box), placed);
        placed.push_back(alarmdlg::frameOf(*box));
    }
}

bool CAlarmDlg::movedByPerson() const
{
    return m_placedAt && isVisible() && geometry().topLeft() != *m_placedAt;
}

// A box stays where it stands as long as it covers there no more than it did when it was put
// there; it steps away only when something comes over it, to the place nearest to where it first
// stood that covers least (alarmdlg::PlaceCost), and goes back to each place it stepped away from
// once it covers there no more than it did before it stepped away: beside the setup sheet once a
// dialog over the sheet has gone, where it stood before the sheet once the sheet has gone too. A
// place the person gave it is where it stands from then on, and there it covers nothing it stays
// clear of.
void CAlarmDlg::takePlace(const QRect &frame, const std::vector<QRect> &earlierBoxes)
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const alarmdlg::Obstacles obstacles = alarmdlg::obstaclesFor(earlierBoxes);
    if (movedByPerson()) {
        m_homes.clear();
        m_placedCoverage = {};
    }
    if (!isVisible()) // where it shows, it has covered nothing so far
        m_placedCoverage = {};
    // Back to the earliest place it stepped away from where it covers no more than it did there.
    // The places are those of its inside, which stays where the program puts it however the
    // window manager frames it.
    const QPoint inset = alarmdlg::insetOf(*this);
    for (auto home = m_homes.begin(); home != m_homes.end(); ++home) {
        const QRect there(home->place - inset, frame.size());
        const Coverage coverage = alarmdlg::coverageAt(there, obstacles);
        if (area.contains(there) && coverage <= home->coverage) {
            m_homes.erase(home, m_homes.end());
            putAt(there.topLeft(), coverage);
            return;
        }
    }
    const Coverage here = alarmdlg::coverageAt(frame, obstacles);
    if (area.contains(frame) && here <= m_placedCoverage) {
        putAt(frame.topLeft(), here);
        return;
    }
    // Something came over it: it makes way, as near as it can to where it stood first.
    const QRect wanted
        = m_homes.empty() ? frame : QRect(m_homes.front().place - inset, frame.size());
    const QPoint spot = alarmdlg::cheapestSpot(wanted, area, obstacles);
    if (spot != frame.topLeft() && (isVisible() || alarmdlg::coversWindows(frame))) {
        // It steps away from where it stood, or from a window where it would have shown; a box
        // that shows beside the earlier boxes stands there.
        if (m_homes.size() == kMaxHomes)
            m_homes.erase(m_homes.begin() + 1);
        m_homes.push_back({ frame.topLeft() + inset, m_placedCoverage });
    }
    putAt(spot, alarmdlg::coverageAt(QRect(spot, frame.size()), obstacles));
}

void CAlarmDlg::putAt(const QPoint &spot, const Coverage &coverage)
{
    // The inside is put where the frame around it leaves it at `spot`: the window manager keeps
    // a window's inside where the program puts it, and frames it around that.
    const QPoint inside = spot + alarmdlg::insetOf(*this);
    if (!isVisible() || geometry().topLeft() != inside)
        setGeometry(QRect(inside, size()));
    m_placedAt = inside;
    m_placedCoverage = coverage;
}

// The box flashes itself, its header shown inverted for a moment, as a caption flashes. The
// window manager's attention hint is not used: openbox (3.6) crashes when a window closes while
// its frame flashes for that hint, and a person closes the box whenever they like.
void CAlarmDlg::Flash()
{
    ++m_flashes;
    QPalette inverted = palette();
    inverted.setColor(QPalette::Window, palette().color(QPalette::WindowText));
    inverted.setColor(QPalette::WindowText, palette().color(QPalette::Window));
    m_header->setPalette(inverted);
    m_flashEnd->start();
}

bool CAlarmDlg::Flashing() const
{
    return m_flashEnd->isActive();
}

void CAlarmDlg::answer(int response, const char *operation)
{
    m_response = response;
    if (m_record)
        m_record->response = response;
    if (m_event)
        m_event->set();
    else
        platform::debugOutputF("%s: Unable to signal event\n", operation);
    hide();
    m_shown = false;
}

void CAlarmDlg::OnOK()
{
    answer(AlarmRecord::Acknowledge, "CAlarmDlg::OnOK");
}

void CAlarmDlg::OnCancel()
{
    answer(AlarmRecord::Clear, "CAlarmDlg::OnCancel");
}

// A typed number of minutes from 1 to 119 silences for that long; anything else for ten seconds.
void CAlarmDlg::OnBnClickedSilence()
{
    int seconds = kDefaultSilenceSeconds;
    if (m_minutes) {
        bool ok = false;
        const int minutes = m_minutes->text().trimmed().toInt(&ok);
        if (ok && minutes >= 1 && minutes <= kMaxSilenceMinutes)
            seconds = minutes * 60;
    }
    if (m_record)
        m_record->countdown = seconds;
    answer(AlarmRecord::Silence, "CAlarmDlg::OnBnClickedSilence");
}
