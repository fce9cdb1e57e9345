#pragma once

#include "app/common/helddialog.h"
#include "app/common/utilityvalidate.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>

#include <functional>
#include <memory>

class CSetupDIB;
class CSetupMemDC;
class CWxData;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// What the azimuth, pitch and roll offset dialogs share: an offset edit in degrees with one
// decimal and a spin, a Zero button, and a picture of the sensor over a background, composed off
// screen and copied to the window's surface. The owner sets the offset value (tenths of a degree)
// before exec() and reads it and the cancelled flag afterwards.
class COffsetPictureDlg : public CHeldDialog
{
public:
    void SetDataPtr(CWxData *data) { m_data = data; }

    // Initialisation, also run by exec(); public so that it can be driven without a modal loop.
    bool OnInitDialog();
    void OnOK();
    void OnCancel();
    void OnButtonDefaults();
    // A spin notification: a positive change lowers the value by 0.1, any other raises it.
    void OnDeltaposSpinOffset(int delta);
    // The full composition of the window, as a paint does it.
    void OnPaint();

    // In: the value to show; out: the value chosen with OK.
    int m_offsetValue = 0;
    // 1 after Cancel, 0 after OK.
    int m_cancelled = 0;

    QLineEdit *offsetEdit() const { return m_edit; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *zeroButton() const { return m_zero; }
    QLabel *instructions() const { return m_instructions; }
    // What the window shows: the surface the off-screen pictures are copied to.
    const QImage &surface() const { return m_surface; }
    QRect frameRect() const { return m_frame; }

protected:
    void OnOpening() override;
    void OnRefused() override;
    // How a dialog names itself and its edit and spin handlers in its exception lines, and the
    // opening of those lines ("EXCEPTION THROWN: " or "Exception Thrown: ").
    struct Names
    {
        const char *className;
        const char *exceptionText;
        const char *editHandler;
        const char *spinHandler;
    };
    static constexpr const char *UpperExceptionText = "EXCEPTION THROWN: ";
    static constexpr const char *MixedExceptionText = "Exception Thrown: ";

    COffsetPictureDlg(const Names &names, const QString &caption, const QString &viewTitle,
        int limit, QWidget *parent);
    ~COffsetPictureDlg() override;

    // Loads the pictures; a missing one is reported by the dialog and left out.
    virtual void loadPictures() = 0;
    virtual void releasePictures() = 0;
    virtual QString instructionText() const = 0;
    // After an edit: compose the picture for the new value and copy what changed to the window.
    virtual void redrawForEdit() = 0;
    // A full paint, composed on the memory context over the client area.
    virtual void drawAll() = 0;
    virtual void afterInit() { }
    // The debug-flag trace of each dialog; `text` names the step ("OnOk: Entered\n",
    // "CanExit: Exiting\n", ...), and each dialog writes the lines of its own.
    virtual void debugTrace(const char *) { }

    // Runs body; an exception is reported with the dialog's own opening, or with the one given.
    void guarded(const char *operation, const std::function<void()> &body) const;
    void guarded(
        const char *exceptionText, const char *operation, const std::function<void()> &body) const;
    // The picture, or null after "File Not Found!" and the dialog's own box.
    std::unique_ptr<CSetupDIB> loadPicture(const QString &fileName, const QString &missingText);
    void DrawBackground(const CSetupDIB *background);
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawLabel(
        const QRect &area, const QString &text, int placement, const CSetupDIB *background);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;

    CWxData *m_data = nullptr;
    QRect m_frame; // F: the picture area, client coordinates
    QRect m_drawRect;
    QColor m_background;
    std::unique_ptr<CSetupMemDC> m_memDC;
    QFont m_controlFont;
    QFont m_labelFont;
    bool m_redrawGuard = false;
    QImage m_surface;
    QLabel *m_instructions = nullptr;
    QLineEdit *m_edit = nullptr;
    QLabel *m_offsetLabel = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_degrees = nullptr;
    QGroupBox *m_frameBox = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_zero = nullptr;
    QPushButton *m_default = nullptr;
    QToolButton *m_spinUp = nullptr;
    QToolButton *m_spinDown = nullptr;

private:
    void OnUpdateEditOffset();
    bool CanExit();
    void GetBitmapRect();
    bool eventFilter(QObject *watched, QEvent *event) override;

    Names m_names;
    int m_limit;
    bool m_fullPaintPending = true;
    CUtilityValidate m_validate;
};
