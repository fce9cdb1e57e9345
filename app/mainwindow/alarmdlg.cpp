#include "app/mainwindow/alarmdlg.h"

#include "platform/debugoutput.h"
#include "platform/event.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The box is 212 x 114 dialog units of an 8-point sans-serif font.
constexpr int kWidth = 318;
constexpr int kHeight = 185;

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

} // namespace alarmdlg

} // namespace

CAlarmDlg::CAlarmDlg()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Alarm"));
    setFixedSize(kWidth, kHeight);
    setModal(false);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    setFont(font);
    setWindowIcon(QApplication::windowIcon());

    m_header = named(new QLabel(QStringLiteral("ALARM"), this), IdHeader);
    m_header->setAlignment(Qt::AlignCenter);
    m_header->setGeometry(10, 10, kWidth - 20, 22);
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

void CAlarmDlg::Flash()
{
    ++m_flashes;
    QApplication::alert(this, 500);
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
