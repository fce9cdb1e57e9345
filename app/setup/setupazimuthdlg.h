#pragma once

#include "app/setup/offsetpicturedlg.h"

#include <QPoint>

// The azimuth offset dialog: the sensor seen from above with an arrow turned by the offset
// (-180.0 to 180.0 degrees). In assistant mode it is step 1 of the levelling assistant: "STEP 1"
// shows and OK reads "Next".
class CSetupAzimuthDlg : public COffsetPictureDlg
{
public:
    explicit CSetupAzimuthDlg(QWidget *parent = nullptr);
    ~CSetupAzimuthDlg() override;

    // Non-zero: step 1 of the levelling assistant.
    int m_assistant = 0;

    QLabel *stepLabel() const { return m_step; }
    QRect sensorRect() const { return m_sensorRect; }
    QPoint sensorCentre() const { return m_centre; }
    // The arrow's tip as last drawn.
    QPoint arrowTip() const { return m_tip; }

protected:
    void loadPictures() override;
    void releasePictures() override;
    QString instructionText() const override;
    void redrawForEdit() override;
    void drawAll() override;
    void afterInit() override;
    void debugTrace(const char *text) override;

private:
    void DrawBackgroundText();
    void DrawCenterLine();
    void DrawSensor();
    void DrawArrow();

    QLabel *m_step = nullptr;
    QRect m_sensorRect;
    QPoint m_centre;
    QPoint m_tip;
    QRect m_okPlace;
    QRect m_cancelPlace;
    std::unique_ptr<CSetupDIB> m_backgroundPicture;
    std::unique_ptr<CSetupDIB> m_sensorPicture;
    std::unique_ptr<CSetupDIB> m_sensorMask;
};
