/*
 * Takes the place of the application behind the callback interface in tests: each notification
 * becomes a name, a list of doubles and a list of texts, appended to one list in order of arrival.
 * The overrides gather their values first and leave the storing to add(), which takes the lock.
 * The readers take the same lock and hand out copies or counts, so a test can look at the calls
 * while another thread still reports.
 */
#pragma once

#include "station0183/wxnotifycallback.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Records every operation as its name, its numbers and its texts; records are flattened into
// numbers in field order.
struct RecordedCall
{
    std::string op;
    // Integers and flags are widened to double so that one comparison serves all operations;
    // 32-bit integers survive this exactly.
    std::vector<double> numbers;
    std::vector<std::string> texts;
};

// Records passed by pointer are copied into the flattened form before the notification returns, so
// nothing here refers to the caller's memory later. The pointers are read without a check and must
// not be null.
class RecordingCallback : public IWxNotifyCallback
{
public:
    // Returns a snapshot, so the caller can walk it without the lock and later notifications do
    // not change it.
    std::vector<RecordedCall> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }
    size_t count(const std::string &op) const
    {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const auto &c : m_calls)
            n += c.op == op;
        return n;
    }
    // Searches from the newest call backwards. When no call has this name, out keeps its former
    // content, so check the result before using it.
    bool last(const std::string &op, RecordedCall &out) const
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
            if (it->op == op) {
                out = *it;
                return true;
            }
        }
        return false;
    }

    void NotifyAirTempC(double v) override { add("NotifyAirTempC", { v }); }
    void NotifyAttPitchD(double v) override { add("NotifyAttPitchD", { v }); }
    void NotifyAttRollD(double v) override { add("NotifyAttRollD", { v }); }
    void NotifyBarometricPressureIn(double v) override { add("NotifyBarometricPressureIn", { v }); }
    void NotifyBarometricPressureBars(double v) override
    {
        add("NotifyBarometricPressureBars", { v });
    }
    void NotifyBootLoaderDone(int r) override { add("NotifyBootLoaderDone", { double(r) }); }
    void NotifyBootLoaderInfo(int r, const T_WX0183_BOOTINFO *i) override
    {
        // Thirteen numbers: the result at index 0, the first version at 1 to 4, the second version
        // at 5 to 8 and the image id at 9 to 12. The record is read whatever the result says.
        std::vector<double> n { double(r) };
        for (int k = 0; k < 4; ++k)
            n.push_back(i->firstVersion[k]);
        for (int k = 0; k < 4; ++k)
            n.push_back(i->secondVersion[k]);
        for (int k = 0; k < 4; ++k)
            n.push_back(i->imageId[k]);
        add("NotifyBootLoaderInfo", n);
    }
    void NotifyBootLoaderProgram(double p, int r) override
    {
        add("NotifyBootLoaderProgram", { p, double(r) });
    }
    void NotifyCompassCal(const T_WX0183_COMPASSCAL *c) override
    {
        // Takes the record as twelve consecutive 32-bit integers, so the numbers follow the memory
        // order of its fields; reordering the fields changes the recorded order without a compile
        // error.
        const auto *f = reinterpret_cast<const int32_t *>(c);
        add("NotifyCompassCal", std::vector<double>(f, f + 12));
    }
    void NotifyDewPointC(double v) override { add("NotifyDewPointC", { v }); }
    void NotifyFormatCodeApp(int v) override { add("NotifyFormatCodeApp", { double(v) }); }
    void NotifyFormatCodeEE(int v) override { add("NotifyFormatCodeEE", { double(v) }); }
    void NotifyGPSCog(double t, double m) override { add("NotifyGPSCog", { t, m }); }
    void NotifyGPSPosition(double la, double lo, int m) override
    {
        add("NotifyGPSPosition", { la, lo, double(m) });
    }
    void NotifyGPSNumSatsUsed(int s, int m) override
    {
        add("NotifyGPSNumSatsUsed", { double(s), double(m) });
    }
    void NotifyGPSNumSatsInView(int s) override { add("NotifyGPSNumSatsInView", { double(s) }); }
    void NotifyGPSSogKts(double v) override { add("NotifyGPSSogKts", { v }); }
    void NotifyHeading(double m, double t) override { add("NotifyHeading", { m, t }); }
    void NotifyHeater(int a, int b, bool on) override
    {
        add("NotifyHeater", { double(a), double(b), on ? 1.0 : 0.0 });
    }
    void NotifyHeatIndexC(double v) override { add("NotifyHeatIndexC", { v }); }
    void NotifyHumidityRel(double v) override { add("NotifyHumidityRel", { v }); }
    void NotifyInfoModel(const char *m) override { add("NotifyInfoModel", {}, { m }); }
    void NotifyInfoNumber(uint8_t mask, const char *a, const char *b, const char *c) override
    {
        add("NotifyInfoNumber", { double(mask) }, { a, b, c });
    }
    void NotifyInfoVersion(const T_WX0183_VERSIONINFO *v) override
    {
        // Five numbers, the valid bits and four firmware flags, go with twelve texts: A to D at 0
        // to 3, then the first and second text of entry k at 4 + 2k and 5 + 2k. Entries are
        // recorded even when their flag is clear.
        std::vector<double> n { double(v->validBits) };
        std::vector<std::string> t { v->textA, v->textB, v->textC, v->textD };
        for (int k = 0; k < 4; ++k) {
            n.push_back(v->firmwareValid[k]);
            t.push_back(v->firmwareFirst[k]);
            t.push_back(v->firmwareSecond[k]);
        }
        add("NotifyInfoVersion", n, t);
    }
    void NotifyMagneticVar(double v) override { add("NotifyMagneticVar", { v }); }
    void NotifyOffsetAttitude(const T_WX0183_OFFSETS *o) override
    {
        add("NotifyOffsetAttitude",
            { double(o->validBits), double(o->value[0]), double(o->value[1]),
                double(o->value[2]) });
    }
    void NotifyPOSTResult(const uint8_t *r) override
    {
        add("NotifyPOSTResult", std::vector<double>(r, r + POST_RESULT_SIZE_0183));
    }
    void NotifyRain(const T_WX0183_RAIN *r) override
    {
        // Value and time alternate, so item 2 has its value at index 4 and its time at index 5.
        std::vector<double> n;
        for (const auto &i : r->item) {
            n.push_back(i.value);
            n.push_back(i.time);
        }
        add("NotifyRain", n);
    }
    void NotifyRateOfTurnD(double v) override { add("NotifyRateOfTurnD", { v }); }
    void NotifySettingsAltitude(int a, int b, int c) override
    {
        add("NotifySettingsAltitude", { double(a), double(b), double(c) });
    }
    void NotifySettingsEnable(const T_WX0183_ENABLES *e) override
    {
        // The count is recorded as given, but the loop also stops at MaxRecords, so a count that
        // is too large cannot make it read past the array. Record i has its name at texts[i] and
        // its numbers from index 2 + 3i: record 1 starts at 5.
        std::vector<double> n { double(e->count), double(e->flags) };
        std::vector<std::string> t;
        for (int i = 0; i < e->count && i < T_WX0183_ENABLES::MaxRecords; ++i) {
            t.push_back(e->record[i].name);
            n.push_back(e->record[i].flags);
            n.push_back(e->record[i].interval);
            n.push_back(e->record[i].fineInterval);
        }
        add("NotifySettingsEnable", n, t);
    }
    void NotifySettingsOption(const T_WX0183_OPTIONS *o) override
    {
        std::vector<double> n { double(o->validBits) };
        for (int v : o->value)
            n.push_back(v);
        add("NotifySettingsOption", n);
    }
    void NotifyWaterDepth(const T_WX0183_WATERDEPTH *d) override
    {
        add("NotifyWaterDepth",
            { double(d->validBits), d->depthMetres, d->offsetMetres, d->depthFeet });
    }
    void NotifyWaterSpeedKts(double v, uint8_t s) override
    {
        add("NotifyWaterSpeedKts", { v, double(s) });
    }
    void NotifyWaterTempC(double v) override { add("NotifyWaterTempC", { v }); }
    void NotifyWindChillAppC(double v) override { add("NotifyWindChillAppC", { v }); }
    void NotifyWindChillTrueC(double v) override { add("NotifyWindChillTrueC", { v }); }
    void NotifyWindDirAppTBow(double v) override { add("NotifyWindDirAppTBow", { v }); }
    void NotifyWindDirTrueTNorth(double t, double m) override
    {
        add("NotifyWindDirTrueTNorth", { t, m });
    }
    void NotifyWindDirSpeedTrueTBow(double d, double s) override
    {
        add("NotifyWindDirSpeedTrueTBow", { d, s });
    }
    void NotifyWindSpeedAppKts(double v) override { add("NotifyWindSpeedAppKts", { v }); }
    void NotifyWindSpeedTrueKts(double v) override { add("NotifyWindSpeedTrueKts", { v }); }

private:
    // The vectors arrive complete and are moved in, so the lock is held just for the append.
    void add(const char *op, std::vector<double> numbers, std::vector<std::string> texts = {})
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({ op, std::move(numbers), std::move(texts) });
    }

    // Mutable because the const readers have to lock it too.
    mutable std::mutex m_mutex;
    std::vector<RecordedCall> m_calls;
};
