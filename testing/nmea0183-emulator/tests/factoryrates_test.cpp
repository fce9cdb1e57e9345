// The instrument's factory sentence table must fit its 4800-baud line: by the setup sheet's
// bandwidth read-out, which counts the instrument's typical sentence lengths, and by what the
// emulator actually writes over some simulated minutes.
#include "instrumentmodel.h"

#include "app/common/utility0183.h"
#include "app/setup/bandwidthreadout.h"
#include "app/setup/sentencetables.h"
#include "app/setup/setupfunctiondev.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr double kCharactersPerSecond = 4800 / 10.0; // 8N1: ten bits a character

// The display-settings tab as the setup sheet fills it from the sensor's table.
double readOutPercent(const T_WX0183_ENABLES &table)
{
    CSetupFunctionDev page;
    page.OnInitDialog(); // no station: the NMEA 0183 line's 4800 baud
    for (int i = 0; i < table.count && table.record[i].name[0]; ++i) {
        SENTENCE_ROW row;
        SENTENCE_HELP_T help;
        row.typicalLength
            = CUtility0183::InputHelp(QString::fromLatin1(sentencetables::SentenceHelpTable),
                  QString::fromLatin1(table.record[i].name), &help)
            ? help.number
            : 10;
        row.record = table.record[i];
        row.index = i;
        page.AddSentence(row);
    }
    return page.GetBandwidth();
}

double sentPercent()
{
    CInstrumentModel model;
    constexpr int64_t start = 1'800'000'000'000, span = 600'000;
    double characters = 0;
    for (int64_t t = start; t < start + span; t += 10)
        for (const std::string &s : model.tick(t))
            characters += double(s.size());
    return 100.0 * characters / (span / 1000.0) / kCharactersPerSecond;
}

struct RateCase
{
    const char *name;
    std::function<double()> percent;
};

const RateCase kRateCases[] = {
    { "ByTheReadOut", [] { return readOutPercent(CInstrumentModel::factoryEnables()); } },
    { "AsSent", [] { return sentPercent(); } },
};

class FactoryRates : public testing::TestWithParam<RateCase>
{
};

TEST_P(FactoryRates, LeaveRoomOnTheLine)
{
    const double percent = GetParam().percent();
    EXPECT_LT(percent, CBandwidthReadout::YellowFrom) << percent << " % of the line";
}

INSTANTIATE_TEST_SUITE_P(FactoryTable, FactoryRates, testing::ValuesIn(kRateCases),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
