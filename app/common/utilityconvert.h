#pragma once

#include <QString>

// The program's unit conversions, and numbers typed in the user's locale turned into the
// program's own text form and back. The factors are the program's own rounded constants, used
// exactly; results therefore agree with the other places that use the same factors.
class CUtilityConvert
{
public:
    virtual ~CUtilityConvert() = default;

    static double InHg_to_MBar(double x);
    static double MBar_to_InHg(double x);
    static double MBar_to_Bar(double x);
    static double Bar_to_MBar(double x);
    static double Bar_to_InHg(double x);
    static double InHg_to_Bar(double x);
    static double C_to_F(double x);
    static double F_to_C(double x);
    static double C_to_K(double x);
    static double K_to_C(double x);
    static double F_to_K(double x);
    static double K_to_F(double x);
    static double Deg_to_Rad(double x);
    static double Rad_to_Deg(double x);
    static double Knots_to_MPS(double x);
    static double MPS_to_Knots(double x);
    static double Knots_to_MPH(double x);
    static double Knots_to_KPH(double x);
    static double MPS_to_MPH(double x);
    static double MPS_to_KPH(double x);
    static double Feet_to_Meters(double x);
    static double Meters_to_Feet(double x);
    static double Feet_to_Km(double x);

    // Conversion by number (2 to 20); any other number gives x unchanged.
    static double Convert(double x, unsigned type);

    // Brings an angle into 0 <= angle < 360.
    static void Wrap360(double &angle);
    // The whole part of x rounded to the nearest multiple of ten, halves away from zero.
    static int RoundToTens(double x);

    // Separators of the user's locale (QLocale's default) against '.' and ','.
    static void Local_to_US_Number(QString &text);
    static void US_to_Local_Number(QString &text);
    // Characters that may not stand in a file name become '_'.
    static void Str_to_FileName(QString &text);
    // A decimal text as a whole number of 1/scale units ("1.25" with scale 100 gives 125).
    static int Str_to_Int(const QString &text, int scale);
};
