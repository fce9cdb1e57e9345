#include "app/mainwindow/alarmdlg.h"

#include "platform/debugoutput.h"
#include "platform/event.h"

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

// The window manager's frame around a window that has none yet (not shown, or not framed so far),
// as window managers commonly draw it: a title bar and thin edges.
constexpr QMargins kFrameGuess(8, 32, 8, 8);
// Room left between a box and a window it makes way for.
constexpr int kGap = 4;

bool frameKnown(const QWidget &window)
{
    return window.frameGeometry() != window.geometry();
}

QRect frameOf(const QWidget &window)
{
    return frameKnown(window) ? window.frameGeometry()
                              : window.geometry().marginsAdded(kFrameGuess);
}

// A modal window of the program that is open: one that belongs to another window, or the one
// Qt runs on top of the others.
bool isOpenModal(const QWidget *window)
{
    return window->isWindow() && window->isVisible() && window->windowModality() != Qt::NonModal
        && (window->parentWidget() || window == QApplication::activeModalWidget());
}

// Opened over another open modal window: a question or a dialog of the setup sheet, say.
bool overAnotherModal(const QWidget *window)
{
    for (QWidget *below = window->parentWidget(); below; below = below->parentWidget()) {
        below = below->window();
        if (isOpenModal(below))
            return true;
    }
    return false;
}

// How much of `windows` a box with this frame covers.
qint64 covered(const QRect &frame, const std::vector<QRect> &windows)
{
    qint64 area = 0;
    for (const QRect &window : windows) {
        const QRect both = window.intersected(frame);
        area += qint64(both.width()) * both.height();
    }
    return area;
}

// Of the spots inside `area` beside its edges and beside each of `windows` (or where the box is),
// the one where a box with this frame covers the least of them, and of those the nearest; none
// when the box does not fit into the area.
std::optional<QPoint> leastCoveringSpot(
    const QRect &frame, const QRect &area, const std::vector<QRect> &windows)
{
    const int width = frame.width();
    const int height = frame.height();
    std::vector<int> xs { frame.left(), area.left(), area.right() + 1 - width };
    std::vector<int> ys { frame.top(), area.top(), area.bottom() + 1 - height };
    for (const QRect &window : windows) {
        xs.push_back(window.right() + 1 + kGap);
        xs.push_back(window.left() - kGap - width);
        ys.push_back(window.bottom() + 1 + kGap);
        ys.push_back(window.top() - kGap - height);
    }
    std::optional<QPoint> best;
    std::pair<qint64, qint64> bestCost;
    for (int x : xs) {
        for (int y : ys) {
            const QRect spot(x, y, width, height);
            if (!area.contains(spot))
                continue;
            const qint64 dx = x - frame.left();
            const qint64 dy = y - frame.top();
            const std::pair<qint64, qint64> cost { covered(spot, windows), dx * dx + dy * dy };
            if (!best || cost < bestCost) {
                best = QPoint(x, y);
                bestCost = cost;
            }
        }
    }
    return best;
}

void keepBoxesClear()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = dynamic_cast<CAlarmDlg *>(window))
            box->KeepClearOfModalWindows();
}

// Every modal window that belongs to another window of the program is made modal to that window
// alone, as it shows: modal to the whole program it would block the boxes as well, which stand
// on their own on the desktop. The boxes make way for each modal window once it has shown.
class ModalWindows : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || window->windowModality() == Qt::NonModal
            || dynamic_cast<CAlarmDlg *>(window))
            return false;
        // The window system takes the modality when the window is shown, just after this. The
        // widget passes a change of modality on to its window only while it is not yet modal.
        if (window->windowModality() == Qt::ApplicationModal && window->parentWidget()) {
            window->setWindowModality(Qt::WindowModal);
            if (QWindow *handle = window->windowHandle())
                handle->setModality(Qt::WindowModal);
        }
        // Its place is settled as it shows.
        QTimer::singleShot(0, this, [] { keepBoxesClear(); });
        return false;
    }
};

void watchModalWindows()
{
    static QPointer<ModalWindows> watcher;
    QCoreApplication *app = QCoreApplication::instance();
    if (watcher || !app)
        return;
    watcher = new ModalWindows;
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
    alarmdlg::watchModalWindows();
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
                placeClear(frameToShow());
            }
            QDialog::show();
            KeepClearOfModalWindows();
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
    // Never moved: it shows in the middle of the screen.
    if (!testAttribute(Qt::WA_Moved)) {
        const QScreen *screen = this->screen();
        QRect client(QPoint(), size());
        if (screen)
            client.moveCenter(screen->availableGeometry().center());
        return client.marginsAdded(alarmdlg::kFrameGuess);
    }
    return alarmdlg::frameOf(*this);
}

void CAlarmDlg::KeepClearOfModalWindows()
{
    if (isVisible())
        placeClear(alarmdlg::frameOf(*this));
}

// A box that covers a modal window moves clear of every modal window and of the other boxes
// shown; where the screen has no room for that, clear of the modal windows; and where it has none
// for that either, clear of those opened over another (the person's questions and dialogs), the
// outermost (the setup sheet) being left covered in part.
void CAlarmDlg::placeClear(const QRect &frame)
{
    using alarmdlg::covered;
    std::vector<QRect> every, over, boxes;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isVisible())
            continue;
        if (dynamic_cast<CAlarmDlg *>(window)) {
            boxes.push_back(alarmdlg::frameOf(*window));
        } else if (alarmdlg::isOpenModal(window)) {
            every.push_back(alarmdlg::frameOf(*window));
            if (alarmdlg::overAnotherModal(window))
                over.push_back(every.back());
        }
    }
    const QScreen *screen = this->screen();
    if (covered(frame, every) == 0 || !screen)
        return;
    const QRect area = screen->availableGeometry();
    const auto moveTo = [&](const QPoint &spot) {
        // Framed, the box's position is its frame's; before that, its inside's.
        move(spot
            + (alarmdlg::frameKnown(*this)
                    ? QPoint()
                    : QPoint(alarmdlg::kFrameGuess.left(), alarmdlg::kFrameGuess.top())));
    };
    std::vector<QRect> everyAndBoxes = every;
    everyAndBoxes.insert(everyAndBoxes.end(), boxes.begin(), boxes.end());
    for (const std::vector<QRect> *avoid : { &everyAndBoxes, &every }) {
        const std::optional<QPoint> spot = alarmdlg::leastCoveringSpot(frame, area, *avoid);
        if (spot && covered(frame.translated(*spot - frame.topLeft()), *avoid) == 0) {
            moveTo(*spot);
            return;
        }
    }
    // No room beside them all: the box covers as little as the screen allows of the questions and
    // dialogs opened over another modal window, and of the other boxes.
    std::vector<QRect> overAndBoxes = over;
    overAndBoxes.insert(overAndBoxes.end(), boxes.begin(), boxes.end());
    const qint64 now = covered(frame, over);
    const std::optional<QPoint> spot = alarmdlg::leastCoveringSpot(frame, area, overAndBoxes);
    if (now > 0 && spot
        && covered(frame.translated(*spot - frame.topLeft()), overAndBoxes)
            < covered(frame, overAndBoxes))
        moveTo(*spot);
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
