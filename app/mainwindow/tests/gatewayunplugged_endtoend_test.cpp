// The main window on the emulated NMEA 2000 gateway when the gateway is unplugged: the box that
// says the gateway cannot be opened stays up, unanswered, and still every value goes blank once
// its sensor has been silent for its data time-out.
#include "mainwindowendtoend.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/qtprompter.h"
#include "shownquantities.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Named: a unity unit compiles it beside the other gateway tests.
namespace unpluggedgateway {
namespace {

using namespace mainwindowendtoend;

const QString kCannotOpen = QStringLiteral("ConnectDevice: Unable to open handle");

// From the unplugging until every value is blank: the plug-in's notice of the lost gateway
// plus the longest data time-out, many times over.
constexpr int kBlankMs = 60000;
// How long the box then stays up with every value blank: longer than any data time-out.
constexpr int kStayBlankMs = 15000;
// A value goes blank at the first check of its time-out after the time-out has passed; the
// checks run once a second, later on a busy machine.
constexpr int32_t kCheckLateSeconds = 10;

// What became of one quantity after the unplugging.
struct Fate
{
    int32_t blankAt = -1; // wall seconds; -1 not blank yet
    int32_t lastValue = 0; // wall seconds of its last value
    int32_t timeOut = 0; // its data time-out then, in seconds
    bool cameBack = false; // shown again, with the box up, after it had gone blank
};

class GatewayUnplugged : public MainWindowEndToEnd
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startGateway());
        ASSERT_NO_FATAL_FAILURE(startWindow());
    }
    void TearDown() override
    {
        platform::setPrompter(&prompter);
        MainWindowEndToEnd::TearDown();
    }

    // The box that tells the gateway cannot be opened, while it is up.
    static QMessageBox *cannotOpenBox()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible() && box->text() == kCannotOpen)
                return box;
        }
        return nullptr;
    }

    std::string shown() const { return shownquantities::shown(dlg->Records()); }
};

TEST_F(GatewayUnplugged, EveryValueGoesBlankWhileTheBoxThatTheGatewayCannotBeOpenedStaysUp)
{
    ASSERT_TRUE(everyQuantityShown());

    // From here on the plug-in's boxes are real ones, each a loop of its own: the one that the
    // gateway cannot be opened is left up until every value has been blank for a while, or the
    // bound has passed.
    platform::QtPrompter boxes;
    platform::setPrompter(&boxes);
    const auto &quantities = shownquantities::kQuantities;
    std::vector<Fate> fates(quantities.size());
    const int64_t unplugged = platform::monotonicMs();
    int64_t boxUp = -1;
    int64_t allBlank = -1;
    bool done = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int64_t now = platform::monotonicMs();
        QMessageBox *box = cannotOpenBox();
        if (box && boxUp < 0)
            boxUp = now;
        const MeasurementRecords &r = dlg->Records();
        bool blank = true;
        for (size_t i = 0; i < quantities.size(); ++i) {
            Fate &f = fates[i];
            const bool shown = quantities[i].shown(r);
            blank = blank && !shown;
            if (!shown && f.blankAt < 0) {
                const HeartBeat &beat = quantities[i].beat(r);
                f.blankAt = int32_t(platform::wallSeconds());
                f.lastValue = beat.lastUpdate;
                f.timeOut = beat.timeOut;
            }
            if (shown && f.blankAt >= 0 && box)
                f.cameBack = true;
        }
        if (box && blank && allBlank < 0)
            allBlank = now;
        const bool stayed = allBlank >= 0 && now - allBlank >= kStayBlankMs;
        if (stayed || now - unplugged >= kBlankMs + kStayBlankMs) {
            if (box)
                box->done(QMessageBox::Ok);
            done = true;
        }
    });
    watch.start(100);
    gateway->unplug();
    platform::pumpUntil([&] { return done; }, kBlankMs + kStayBlankMs + 30000);
    watch.stop();
    platform::setPrompter(&prompter);

    ASSERT_GE(boxUp, 0) << "no box said that the gateway cannot be opened";
    EXPECT_GE(allBlank, 0) << "shown with the box up " << (platform::monotonicMs() - boxUp) / 1000
                           << " s: " << shownquantities::shown(dlg->Records());
    std::string late, cameBack;
    for (size_t i = 0; i < quantities.size(); ++i) {
        const Fate &f = fates[i];
        const std::string name = quantities[i].name;
        if (f.blankAt >= 0 && f.blankAt - f.lastValue > f.timeOut + kCheckLateSeconds)
            late += name + " (blank " + std::to_string(f.blankAt - f.lastValue)
                + " s after its last value, time-out " + std::to_string(f.timeOut) + " s) ";
        if (f.cameBack)
            cameBack += name + " ";
    }
    EXPECT_EQ(late, "") << "went blank long after its time-out";
    EXPECT_EQ(cameBack, "") << "shown again with the box up and the gateway gone";
}

} // namespace
} // namespace unpluggedgateway
