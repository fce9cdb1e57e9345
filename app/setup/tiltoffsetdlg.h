#pragma once

#include "app/setup/offsetpicturedlg.h"

// The pitch and roll offset dialogs' common ground: the sensor seen from the side or from behind,
// tilted by the offset (-45.0 to 45.0 degrees) over the background. A non-zero offset is drawn
// at least about two degrees off level so that it can be seen.
class CTiltOffsetDlg : public COffsetPictureDlg
{
public:
    ~CTiltOffsetDlg() override;

    QRect sensorRect() const { return m_sensorRect; }
    // The tilt the picture is drawn with, degrees.
    double drawnTilt() const { return m_drawnTilt; }
    static double DrawnTilt(int offsetValue);

protected:
    struct View
    {
        Names names;
        const char *caption;
        const char *title;
        const char *sensorFile;
        const char *instructions;
        const char *missingSensor;
        const char *missingBackground;
        bool roll;
    };
    CTiltOffsetDlg(const View &view, QWidget *parent);

    void loadPictures() override;
    void releasePictures() override;
    QString instructionText() const override;
    void redrawForEdit() override;
    void drawAll() override;

private:
    void DrawBackgroundText();
    void DrawCenterLine();
    void DrawSensor();

    View m_view;
    QRect m_sensorRect;
    QRect m_previousSensorRect;
    double m_drawnTilt = 0.0;
    std::unique_ptr<CSetupDIB> m_backgroundPicture;
    std::unique_ptr<CSetupDIB> m_tilted;
    std::unique_ptr<CSetupDIB> m_tiltedMask;
    std::unique_ptr<CSetupDIB> m_sensorPicture;
};
