#include "app/setup/setup2000dlg.h"
#include "app/setup/setupaltitudedlg.h"
#include "app/setup/setupdampingdlg.h"
#include "app/setup/setupfunction2kpgns.h"
#include "app/setup/setupoffsetdepthdlg.h"
#include "app/setup/setupoffsettempdlg.h"

#include "platform/messages.h"
#include "platform/tests/commalocale.h"

#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace {

// The number fields of the setup dialogs, typed into key by key as a person does over the whole
// selected text, in the user's number form. A key that makes no number of the field's form does
// not show; what shows is the value the dialog takes. A value past a limit is held at the limit.
// Keys in braces are keys that type nothing: {Backspace}, {Delete}, {Home}, {End}, {Left}, {Right}
// and {Return}, which ends the editing; "Shift+" before a name holds Shift down with it.
class NumberFields : public testing::Test
{
protected:
    enum Field { Altitude, Compass, PitchRoll, Depth, WaterTemp, Instance, PgnInterval };
    struct Case
    {
        Field field;
        bool comma; // the user's locale writes decimal commas
        const char *keys;
        const char *shown;
        int value; // scaled as the dialog sends it
    };

    NumberFields()
    {
        QLocale::setDefault(QLocale::c());
        damping.OnInitDialog();
        instance.RequestSettings(-1, false);
        instance.OnInitDialog();
        pgns.AddPgn(QStringLiteral("130306 Wind Data"), QString(), 1000, 3, false, true, true);
    }
    ~NumberFields() override { QLocale::setDefault(QLocale::c()); }

    QLineEdit *edit(Field f)
    {
        switch (f) {
        case Altitude:
            return altitude.altitudeEdit();
        case Compass:
            return damping.compassEdit();
        case PitchRoll:
            return damping.pitchRollEdit();
        case Depth:
            return depth.findChild<QLineEdit *>(QString::number(CSetupOffsetDepthDlg::IdOffset));
        case WaterTemp:
            return temperature.findChild<QLineEdit *>(
                QString::number(CSetupOffsetTempDlg::kRowIds[1][3]));
        case Instance:
            return instance.instanceEdit();
        case PgnInterval:
            return pgns.intervalEdit(0);
        }
        return nullptr;
    }
    // What the dialog would send: tenths of a metre, twentieths of a second, thousandths of a foot
    // or degree, the instance, milliseconds.
    int value(Field f)
    {
        switch (f) {
        case Altitude:
            return altitude.editedAltitude();
        case Compass:
        case PitchRoll:
            return damping.editedDamping(edit(f));
        case Depth:
            return depth.editedOffsetFeet();
        case WaterTemp:
            return temperature.applied().row[1].celsius;
        case Instance:
            return instance.editedInstance();
        case PgnInterval:
            return pgns.record(0)->interval;
        }
        return 0;
    }
    void run(const Case &c)
    {
        std::optional<CommaLocale> comma;
        if (c.comma) {
            comma.emplace();
            ASSERT_TRUE(comma->active()) << CommaLocale::Name << " is missing: run scripts/setup";
        }
        QLocale::setDefault(c.comma ? QLocale(QLocale::German) : QLocale::c());
        QLineEdit *e = edit(c.field);
        // Each field starts from 2 in its own form.
        e->setText(QStringLiteral("2"));
        e->setFocus();
        e->selectAll();
        press(e, c.keys);
        static const char *const names[]
            = { "altitude", "compass", "pitch/roll", "depth", "water", "instance", "interval" };
        EXPECT_EQ(e->text().toStdString(), c.shown) << names[c.field] << ": " << c.keys;
        EXPECT_EQ(value(c.field), c.value) << names[c.field] << ": " << c.keys;
        QLocale::setDefault(QLocale::c());
    }

    static void press(QLineEdit *e, const char *keys)
    {
        static const struct
        {
            const char *name;
            Qt::Key key;
        } named[] = { { "Backspace", Qt::Key_Backspace }, { "Delete", Qt::Key_Delete },
            { "Home", Qt::Key_Home }, { "End", Qt::Key_End }, { "Left", Qt::Key_Left },
            { "Right", Qt::Key_Right }, { "Return", Qt::Key_Return } };
        for (const char *k = keys; *k != '\0'; ++k) {
            if (*k != '{') {
                QTest::keyClick(e, *k);
                continue;
            }
            const char *close = std::strchr(k, '}');
            ASSERT_NE(close, nullptr) << keys;
            std::string name(k + 1, close);
            Qt::KeyboardModifiers modifiers = Qt::NoModifier;
            if (name.rfind("Shift+", 0) == 0) {
                modifiers = Qt::ShiftModifier;
                name.erase(0, 6);
            }
            const auto *found = std::find_if(
                std::begin(named), std::end(named), [&](const auto &n) { return name == n.name; });
            ASSERT_NE(found, std::end(named)) << name;
            QTest::keyClick(e, found->key, modifiers);
            k = close;
        }
    }

    CSetupAltitudeDlg altitude;
    CSetupDampingDlg damping;
    CSetupOffsetDepthDlg depth;
    CSetupOffsetTempDlg temperature;
    CSetup2000Dlg instance;
    CSetupFunction2kPgns pgns { nullptr, platform::MessageHandle() };
};

TEST_F(NumberFields, TakeWhatIsTypedOrRefuseTheKey)
{
    const Case cases[] = {
        // Altitude: metres, one decimal, -999.9 to 40000.0.
        { Altitude, false, "1e5", "15", 150 },
        { Altitude, false, "1.2.3", "1.2", 12 },
        { Altitude, false, "12abc", "12", 120 },
        { Altitude, false, "1,5", "15", 150 },
        { Altitude, false, "-5", "-5", -50 },
        { Altitude, false, "5-", "5", 50 },
        { Altitude, false, "50000", "40000.0", 400000 },
        { Altitude, false, "-1000", "-999.9", -9999 },
        { Altitude, true, "1,5", "1,5", 15 },
        { Altitude, true, "1.5", "1,5", 15 }, // the point most people type for the comma
        // Damping: seconds, cut to twentieths; 0 to 120 and 0 to 10. Shown as typed, and with
        // two decimals within the limits once the editing ends.
        { Compass, false, "1e5", "15", 300 },
        { Compass, false, "1.5", "1.5", 30 },
        { Compass, false, "1.5{Return}", "1.50", 30 },
        { Compass, false, "1.2.3", "1.23", 24 },
        { Compass, false, "1.2.3{Return}", "1.20", 24 },
        { Compass, false, ".5", ".5", 10 },
        { Compass, false, ".5{Return}", "0.50", 10 },
        { Compass, false, "12abc", "12", 240 },
        { Compass, false, "-5", "5", 100 },
        { Compass, false, "1,5", "15", 300 },
        { Compass, false, "130", "130", 2400 },
        { Compass, false, "130{Return}", "120.00", 2400 },
        { Compass, true, "1,5{Return}", "1,50", 30 },
        { Compass, true, "1.5", "1,5", 30 },
        { PitchRoll, false, "1x.5", "1.5", 30 },
        { PitchRoll, false, "0.75", "0.75", 15 },
        { PitchRoll, false, "11{Return}", "10.00", 200 },
        // Backspace and Delete delete, a selection typed over is replaced; a text without a
        // digit keeps the value before and gives it back when the editing ends.
        { Compass, false, "{End}{Backspace}", "2.0", 40 },
        { Compass, false, "{End}{Backspace}{Backspace}{Backspace}", "2", 40 },
        { Compass, false, "{End}{Backspace}{Backspace}{Backspace}{Backspace}", "", 40 },
        { Compass, false, "{End}{Backspace}{Backspace}{Backspace}{Backspace}{Return}", "2.00", 40 },
        { Compass, false, "{Home}{Delete}", ".00", 0 },
        { Compass, false, "{Home}{Delete}{Return}", "0.00", 0 },
        { Compass, false, "12.5{Left}{Left}{Backspace}", "1.5", 30 },
        { Compass, false, "12.5{Home}{Right}{Delete}", "1.5", 30 },
        { Compass, false, "{End}{Shift+Left}{Shift+Left}5", "2.5", 50 },
        { Compass, false, "{Backspace}3", "3", 60 },
        { Compass, true, "{End}{Backspace}{Backspace}{Backspace}", "2", 40 },
        { PitchRoll, false, "{End}{Backspace}{Backspace}", "2.", 40 },
        { PitchRoll, false, "{Home}{Delete}1{Return}", "1.00", 20 },
        { PitchRoll, false, "9.5{Home}1", "19.5", 200 },
        { PitchRoll, false, "9.5{Home}1{Return}", "10.00", 200 },
        // Depth offset: feet, two decimals, within 107.48 either way.
        { Depth, false, "1e5", "15", 15000 },
        { Depth, false, "1.2.3", "1.23", 1230 },
        { Depth, false, "-1.5x", "-1.5", -1500 },
        { Depth, false, "1,5", "15", 15000 },
        { Depth, false, "200", "107.48", 107480 },
        { Depth, true, "-1,25", "-1,25", -1250 },
        // Water temperature offset: degrees Celsius, two decimals, within 9.99 either way.
        { WaterTemp, false, "1e.5", "1.5", 1500 },
        { WaterTemp, false, "1.2.3", "1.23", 1230 },
        { WaterTemp, false, "2abc", "2", 2000 },
        { WaterTemp, false, "-9.5", "-9.5", -9500 },
        { WaterTemp, false, "12", "9.99", 9990 },
        { WaterTemp, true, "1.2", "1,2", 1200 },
        // Device instance: 0 to 255, no decimals.
        { Instance, false, "1e5", "15", 15 },
        { Instance, false, "1.5", "15", 15 },
        { Instance, false, "-5", "5", 5 },
        { Instance, false, "300", "255", 255 },
        // PGN interval: seconds, at most 60, below 0.1 none (0). Shown as typed, and with two
        // decimals within the limits once the editing ends.
        { PgnInterval, false, "1e5", "15", 15000 },
        { PgnInterval, false, "7.5", "7.5", 7500 },
        { PgnInterval, false, "7.5{Return}", "7.50", 7500 },
        { PgnInterval, false, "1.2.3", "1.23", 1230 },
        { PgnInterval, false, ".25", ".25", 250 },
        { PgnInterval, false, ".25{Return}", "0.25", 250 },
        { PgnInterval, false, "-5", "5", 5000 },
        { PgnInterval, false, "1,5", "15", 15000 },
        { PgnInterval, false, "75", "75", 60000 },
        { PgnInterval, false, "75{Return}", "60.00", 60000 },
        { PgnInterval, false, "0.05{Return}", "0.00", 0 },
        { PgnInterval, true, "0,5{Return}", "0,50", 500 },
        { PgnInterval, true, "2.5{Return}", "2,50", 2500 },
        { PgnInterval, false, "{End}{Backspace}", "2.0", 2000 },
        { PgnInterval, false, "{End}{Backspace}{Backspace}{Backspace}{Backspace}", "", 2000 },
        { PgnInterval, false, "{End}{Backspace}{Backspace}{Backspace}{Backspace}{Return}", "2.00",
            2000 },
        { PgnInterval, false, "{Home}{Delete}", ".00", 0 },
        { PgnInterval, false, "12.5{Left}{Left}{Backspace}", "1.5", 1500 },
        { PgnInterval, false, "12.5{Home}{Right}{Delete}", "1.5", 1500 },
        { PgnInterval, false, "{End}{Shift+Left}{Shift+Left}75", "2.75", 2750 },
        { PgnInterval, true, "{End}{Backspace}{Backspace}", "2,", 2000 },
    };
    for (const Case &c : cases)
        run(c);
}

} // namespace
