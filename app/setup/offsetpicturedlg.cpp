/*
 * Runs a dialog that edits one angle in tenths of a degree and keeps a picture in step with it.
 * The edit's text is the hub: the arrows, the Up and Down keys and Zero only rewrite it, and its
 * change signal leads to OnUpdateEditOffset, which stores the value and has the derived dialog
 * redraw. Drawing goes through a memory context to an image, and paintEvent puts that image on the
 * window. OnInitDialog must run before anything can be drawn, and closing releases the pictures
 * and the context again.
 */
#include "app/setup/offsetpicturedlg.h"

#include "app/common/utilityconvert.h"
#include "app/common/utilitydirectory.h"
#include "app/common/utilitydraw.h"
#include "app/common/wxdata.h"
#include "app/setup/optionsdialogunits_p.h"
#include "app/setup/setupdib.h"
#include "app/setup/setupmemdc.h"

#include "platform/debugoutput.h"
#include "platform/numbertext.h"
#include "platform/prompter.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <cstdio>
#include <string>

using namespace optionsdlu;

COffsetPictureDlg::COffsetPictureDlg(const Names &names, const QString &caption,
    const QString &viewTitle, int limit, QWidget *parent)
    : CHeldDialog(parent)
    , m_controlFont(QStringLiteral("MS Sans Serif"), 12)
    , m_labelFont(QStringLiteral("MS Sans Serif"), 10)
    , m_names(names)
    , m_limit(limit)
{
    setWindowTitle(caption);
    // Dialog units become pixels here: 400 x 3 / 2 = 600 across and 250 x 13 / 8 = 406 down,
    // fractions dropped.
    setFixedSize(dx(400), dy(250));
    m_frameBox = new QGroupBox(QStringLiteral("Bitmap(s) Frame for size and location"), this);
    m_frameBox->setGeometry(drect(7, 7, 250, 200));
    // The box is never seen; its geometry only marks where the picture goes, and GetBitmapRect
    // reads it back.
    m_frameBox->hide();
    m_title = new QLabel(viewTitle, this);
    m_title->setGeometry(drect(7, 210, 250, 14));
    m_title->setAlignment(Qt::AlignHCenter);
    m_instructions = new QLabel(QStringLiteral("Put instructions here"), this);
    m_instructions->setWordWrap(true);
    m_instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Taller than the template's, for the azimuth text at the 12-point font; the controls
    // below move down with it.
    m_instructions->setGeometry(drect(265, 25, 128, 106));
    m_offsetLabel = new QLabel(QStringLiteral("Offset Angle"), this);
    m_offsetLabel->setGeometry(drect(265, 134, 128, 12));
    m_edit = new QLineEdit(this);
    m_edit->setAlignment(Qt::AlignHCenter);
    m_edit->setGeometry(drect(265, 149, 60, 14));
    // Only what can be an offset is taken as it is typed; the edit's check holds it at its limit.
    m_edit->setValidator(
        new CNumberValidator(1, -m_limit, m_limit, CNumberValidator::Beyond::Hold, m_edit));
    m_spinUp = new QToolButton(this);
    m_spinUp->setArrowType(Qt::UpArrow);
    m_spinUp->setGeometry(drect(325, 149, 10, 7));
    m_spinDown = new QToolButton(this);
    m_spinDown->setArrowType(Qt::DownArrow);
    m_spinDown->setGeometry(drect(325, 156, 10, 7));
    m_degrees = new QLabel(QStringLiteral("Degrees"), this);
    m_degrees->setGeometry(drect(340, 149, 50, 14));
    m_zero = new QPushButton(QStringLiteral("Zero"), this);
    m_zero->setGeometry(drect(265, 169, 50, 14));
    m_default = new QPushButton(QStringLiteral("Default"), this);
    m_default->hide();
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_ok->setGeometry(drect(285, 229, 50, 14));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(drect(343, 229, 50, 14));

    QObject::connect(m_edit, &QLineEdit::textChanged, this, [this] { OnUpdateEditOffset(); });
    // The spin's up arrow reports a negative change.
    QObject::connect(m_spinUp, &QToolButton::clicked, this, [this] { OnDeltaposSpinOffset(-1); });
    QObject::connect(m_spinDown, &QToolButton::clicked, this, [this] { OnDeltaposSpinOffset(1); });
    QObject::connect(m_zero, &QPushButton::clicked, this, [this] { OnButtonDefaults(); });
    QObject::connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // Lets eventFilter take the Up and Down keys before the edit gets them.
    m_edit->installEventFilter(this);
}

COffsetPictureDlg::~COffsetPictureDlg() = default;

void COffsetPictureDlg::guarded(const char *operation, const std::function<void()> &body) const
{
    guarded(m_names.exceptionText, operation, body);
}

// An exception ends here after one debug line, so the caller carries on behind the guarded call.
// Whatever must happen even after a failure, such as closing the dialog, therefore stands outside
// the body.
void COffsetPictureDlg::guarded(
    const char *exceptionText, const char *operation, const std::function<void()> &body) const
{
    try {
        body();
    } catch (...) {
        platform::debugOutput(
            std::string(exceptionText) + m_names.className + "::" + operation + "\n");
    }
}

void COffsetPictureDlg::OnOpening()
{
    OnInitDialog();
}

// It did not open: the owner reads a cancel.
void COffsetPictureDlg::OnRefused()
{
    m_cancelled = 1;
}

void COffsetPictureDlg::GetBitmapRect()
{
    m_frame = m_frameBox->geometry();
}

bool COffsetPictureDlg::OnInitDialog()
{
    guarded("OnInitDialog", [&] {
        QString previous;
        // True only when there is a data pointer and the switch succeeded; only then is the
        // previous directory set again at the end.
        const bool switched = m_data
            && CUtilityDirectory::SwitchToDirectory(m_data->GetStartDirectory(), &previous);
        debugTrace("OnInitDialog: Entered\n");
        // With the guard still set, the text put into the edit below would not reach the value or
        // the picture.
        m_redrawGuard = false;
        releasePictures();
        m_memDC.reset();
        for (QWidget *w : { static_cast<QWidget *>(m_offsetLabel), static_cast<QWidget *>(m_edit),
                 static_cast<QWidget *>(m_degrees), static_cast<QWidget *>(m_instructions),
                 static_cast<QWidget *>(m_title) })
            w->setFont(m_controlFont);
        GetBitmapRect();
        m_instructions->setText(instructionText());
        m_surface = QImage(size(), QImage::Format_RGB32);
        m_background = palette().color(QPalette::Button);
        m_surface.fill(m_background);
        m_drawRect = m_frame;
        // The context and the pictures have to be in place before the edit's text is set, because
        // that text change already calls redrawForEdit.
        m_memDC = std::make_unique<CSetupMemDC>(&m_surface, m_background, &m_drawRect);
        m_fullPaintPending = true;
        loadPictures();
        // The value is in tenths: -15 is shown as "-1.5", then put into the local number format.
        QString text = QString::asprintf("%.1f", m_offsetValue / 10.0);
        CUtilityConvert::US_to_Local_Number(text);
        // Setting an equal text sends no change signal, as when the dialog opens again with the
        // same value, so the handler is called directly.
        if (m_edit->text() == text)
            OnUpdateEditOffset();
        else
            m_edit->setText(text);
        afterInit();
        debugTrace("OnInitDialog: Exiting\n");
        if (switched)
            CUtilityDirectory::SetDirectory(previous);
    });
    return true;
}

// The caller owns the picture. Null is a normal result after the message box, and the drawing
// helpers accept it by drawing nothing.
std::unique_ptr<CSetupDIB> COffsetPictureDlg::loadPicture(
    const QString &fileName, const QString &missingText)
{
    auto picture = std::make_unique<CSetupDIB>(fileName);
    if (picture->IsValid())
        return picture;
    platform::messageBox(missingText.toStdString(), "ERROR", platform::MessageButtons::Ok,
        platform::MessageIcon::Warning, this);
    return nullptr;
}

void COffsetPictureDlg::OnUpdateEditOffset()
{
    // The check below may rewrite the edit, which signals a change again while this call is still
    // running; the guard ends that inner call.
    if (m_redrawGuard)
        return;
    m_redrawGuard = true;
    guarded(m_names.editHandler, [&] {
        m_validate.NumEditValue(m_edit, 1, -m_limit, m_limit);
        // Read only after the check, so that the stored value is the one the edit now shows; "1.5"
        // is kept as 15.
        QString text = m_edit->text();
        CUtilityConvert::Local_to_US_Number(text);
        m_offsetValue = CUtilityConvert::Str_to_Int(text, 10);
        // Without a context, as after CanExit, the value is still stored but nothing is composed.
        if (m_memDC)
            redrawForEdit();
        update();
    });
    // Outside the guarded body, so an exception cannot leave the guard set and the edit without
    // effect.
    m_redrawGuard = false;
}

void COffsetPictureDlg::OnDeltaposSpinOffset(int delta)
{
    guarded(m_names.spinHandler, [&] {
        QString text = m_edit->text();
        CUtilityConvert::Local_to_US_Number(text);
        float value = 0.0f;
        platform::scanNumbers(text.toLatin1().constData(), "%f", &value);
        // From "1.5" a change of -1 gives 1.6 and a change of 1 gives 1.4. Each step starts from
        // the one-decimal text, so float errors do not add up.
        value += delta > 0 ? -0.1f : 0.1f;
        const float limit = m_limit / 10.0f;
        // The limit is in tenths, the edit in degrees. A step past it is dropped and the text
        // stays as it was.
        if (value >= -limit && value <= limit) {
            QString shown = QString::asprintf("%.1f", value);
            CUtilityConvert::US_to_Local_Number(shown);
            m_edit->setText(shown);
        }
    });
}

void COffsetPictureDlg::OnButtonDefaults()
{
    guarded("OnButtonDefaults", [&] {
        // Set here as well because an edit that already shows zero sends no change signal.
        m_offsetValue = 0;
        QString text = QStringLiteral("0.0");
        CUtilityConvert::US_to_Local_Number(text);
        m_edit->setText(text);
    });
}

void COffsetPictureDlg::OnOK()
{
    // While the close is held, nothing is read or released; the same call is handed over for
    // later.
    if (HoldClose([this] { OnOK(); }))
        return;
    guarded("OnOK", [&] {
        debugTrace("OnOk: Entered\n");
        m_cancelled = 0;
        QString text = m_edit->text();
        CUtilityConvert::Local_to_US_Number(text);
        m_offsetValue = CUtilityConvert::Str_to_Int(text, 10);
        debugTrace("OnOk: Exiting\n");
        CanExit();
    });
    // Outside the guarded body, so the dialog closes even when a step above throws.
    accept();
}

void COffsetPictureDlg::OnCancel()
{
    if (HoldClose([this] { OnCancel(); }))
        return;
    guarded("OnCancel", [&] {
        debugTrace("OnCancel: Entered\n");
        // The offset value is not put back: it follows the edit while the user types, so the owner
        // must look at this flag before using it.
        m_cancelled = 1;
        debugTrace("OnCancel: Exiting\n");
        CanExit();
    });
    // The base class is named because this class's own reject() calls OnCancel and would recurse
    // without end.
    QDialog::reject();
}

// Qt calls this for the Escape key and the window's close button, so these also set the cancelled
// flag and release the pictures.
void COffsetPictureDlg::reject()
{
    OnCancel();
}

bool COffsetPictureDlg::CanExit()
{
    guarded("CanExit", [&] {
        debugTrace("CanExit: Entered\n");
        releasePictures();
        m_memDC.reset();
        m_redrawGuard = false;
        debugTrace("CanExit: Exiting\n");
    });
    return true;
}

void COffsetPictureDlg::DrawBackground(const CSetupDIB *background)
{
    if (m_memDC && background)
        m_memDC->stretch(*background, m_frame);
}

void COffsetPictureDlg::DrawLine(int x1, int y1, int x2, int y2)
{
    if (!m_memDC)
        return;
    const QPen pen(Qt::black, 3, Qt::SolidLine);
    CUtilityDraw::DrawLine(&m_memDC->painter(), x1, y1, x2, y2, &pen, nullptr);
}

void COffsetPictureDlg::DrawLabel(
    const QRect &area, const QString &text, int placement, const CSetupDIB *background)
{
    if (!m_memDC || !background)
        return;
    const uint32_t c = background->GetTransparentColor();
    // The colour has red in its lowest byte: 0x00C08040 is split into red 0x40, green 0x80 and
    // blue 0xC0.
    CUtilityDraw::DrawText(&m_memDC->painter(), &area, text, &m_labelFont, Qt::TransparentMode,
        QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), Qt::black, placement);
}

// The whole client area composed afresh; later edits redraw only the sensor's part.
void COffsetPictureDlg::OnPaint()
{
    guarded("OnPaint", [&] {
        if (m_surface.size() != size()) {
            m_surface = QImage(size(), QImage::Format_RGB32);
        }
        // Destroyed first, since a plain assignment would build the new context on the surface
        // while the old one still existed. The new one covers the whole client area instead of
        // just the frame.
        m_memDC.reset();
        GetBitmapRect();
        m_drawRect = rect();
        m_background = palette().color(QPalette::Button);
        m_memDC = std::make_unique<CSetupMemDC>(&m_surface, m_background, &m_drawRect);
        drawAll();
        m_memDC->copyTo(m_drawRect);
    });
}

void COffsetPictureDlg::paintEvent(QPaintEvent *)
{
    // Before OnInitDialog there is no surface, so the flag stays set and the full composition
    // waits for the first paint that has one.
    if (m_fullPaintPending && !m_surface.isNull()) {
        m_fullPaintPending = false;
        OnPaint();
    }
    QPainter painter(this);
    if (!m_surface.isNull())
        painter.drawImage(0, 0, m_surface);
}

void COffsetPictureDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The surface still has the old size here; OnPaint makes a new one at the next paint.
    m_fullPaintPending = true;
}

bool COffsetPictureDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // The Up key passes a negative change, like the up arrow, and so raises the value by
            // 0.1.
            OnDeltaposSpinOffset(key == Qt::Key_Up ? -1 : 1);
            // Reports the key as handled, so the edit does not act on it too.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
