// The main window's own cost for the values of a station, offscreen: the notifications as the
// station interface delivers them and the repaints they ask for, painted into the window's
// backing store as on screen.
#include "app/mainwindow/nimbreldlg.h"
#include "app/mainwindow/tests/quietlink.h"
#include "platform/messages.h"
#include "platform/prompter.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// The window as the program shows it, started on the values of a station with every group.
class Window
{
public:
    Window()
    {
        dlg.SetStationLinkFactory([] { return std::make_unique<QuietLink>(); });
        dlg.OnInitDialog();
        dlg.show();
        dlg.NotifyAirTempC(18.4);
        dlg.NotifyHumidityRel(71.6);
        dlg.NotifyDewpointC(12.3);
        dlg.NotifyWaterSpeedKts(5.7, 0);
        dlg.NotifyWindDirSpeedTrueTBow(40.0, 12.0);
        dlg.NotifyGPSNumSatsInView(10);
        dlg.NotifyGPSNumSatsUsed(8);
        second(0);
        settle();
    }
    ~Window() { dlg.Clean(); }

    // What the window is left to do: its own messages and the repaints.
    static void settle()
    {
        platform::pumpMessages();
        QCoreApplication::processEvents();
    }

    // About what the emulated station's bus brings in a second, in ten rounds. Each round is
    // painted before the next arrives; when the station's messages come apart, each message's
    // values are painted before the next message's arrive, as when its messages are spread over
    // the round.
    enum class Arrival { Rounds, MessagesApart };
    void second(int n, Arrival arrival = Arrival::Rounds)
    {
        const auto message = [arrival] {
            if (arrival == Arrival::MessagesApart)
                settle();
        };
        for (int round = 0; round < 10; ++round) {
            const double t = n * 10 + round;
            const double wobble = std::sin(t * 0.37);
            dlg.NotifyHeading(210.0 + 3.0 * wobble, 208.5 + 3.0 * wobble);
            message();
            dlg.NotifyWindDirAppTBow(35.0 + 4.0 * wobble);
            dlg.NotifyWindDirTrueTNorth(255.0 + 2.0 * wobble, 256.5 + 2.0 * wobble);
            message();
            dlg.NotifyWindSpeedAppKts(12.0 + wobble);
            dlg.NotifyWindSpeedTrueKts(9.0 + wobble);
            message();
            dlg.NotifyRateOfTurnD(0.4 + 0.1 * wobble);
            message();
            dlg.NotifyGPSPosition(47.6211 + t * 1e-5, -3.4628 + t * 1e-5, 1);
            message();
            dlg.NotifyAttPitchD(0.4 * wobble);
            dlg.NotifyAttRollD(-7.0 + wobble);
            message();
            if (round % 2 == 0) {
                dlg.NotifyGPSSogKts(6.5 + 0.1 * wobble);
                dlg.NotifyGPSCog(206.5 + wobble, 208.0 + wobble);
                message();
            }
            if (round == 5) {
                dlg.NotifyAirTempC(18.4 + 0.3 * wobble);
                dlg.NotifyBarometricPressureBars(1011.2 + 0.2 * wobble);
                message();
                dlg.NotifyHumidityRel(71.6 + wobble);
                dlg.NotifyDewpointC(12.3 + 0.2 * wobble);
                message();
                dlg.NotifyWaterTempC(14.2 + 0.1 * wobble);
                message();
                dlg.NotifyWaterSpeedKts(5.7 + 0.1 * wobble, 0);
            }
            settle();
        }
    }

    CNimbrelDlg dlg;
};

// A second of the station's values with their repaints, heat index and wind chill left alone.
void BM_MainWindowDataSecond(benchmark::State &state)
{
    Window window;
    int n = 0;
    for (auto _ : state)
        window.second(++n);
}
BENCHMARK(BM_MainWindowDataSecond)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The same second with the station's messages spread out: about seventy repaints instead of ten.
void BM_MainWindowDataSecondMessagesApart(benchmark::State &state)
{
    Window window;
    int n = 0;
    for (auto _ : state)
        window.second(++n, Window::Arrival::MessagesApart);
}
BENCHMARK(BM_MainWindowDataSecondMessagesApart)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// A station that reports both heat index and wind chill turns the thermometer between them
// whenever either arrives; one turn with its repaint.
void BM_HeatIndexWindChillTurn(benchmark::State &state)
{
    Window window;
    bool heatIndex = false;
    for (auto _ : state) {
        heatIndex = !heatIndex;
        if (heatIndex)
            window.dlg.NotifyHeatIndexC(19.0);
        else
            window.dlg.NotifyWindChillAppC(17.5);
        Window::settle();
    }
}
BENCHMARK(BM_HeatIndexWindChillTurn)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window keeps its preferences at exit: in settings files of its own.
    QTemporaryDir settings;
    qputenv("NIMBREL_USER_HIVE", settings.filePath(QStringLiteral("user.db")).toUtf8());
    qputenv("NIMBREL_MACHINE_HIVE", settings.filePath(QStringLiteral("machine.db")).toUtf8());
    qputenv("NIMBREL_RUNTIME_DIR", settings.filePath(QStringLiteral("run")).toUtf8());
    QApplication app(argc, argv);
    // The pictures lie beside the program, in its start folder.
    QDir::setCurrent(QStringLiteral(NIMBREL_BIN_DIR));
    platform::ScriptedPrompter prompter;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
