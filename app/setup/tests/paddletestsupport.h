#pragma once

#include "app/setup/calpaddledlg.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

// The wizard with its ticks and its one-second waits in the test's hands.
class TestPaddleDlg : public CCalPaddleDlg
{
public:
    int waits = 0;

protected:
    uint32_t StartTimer(uint32_t id, int) override { return id; }
    void WaitSeconds(int) override { ++waits; }
};

// Runs the test in a folder of its own, with or without a LOGFILES folder in it.
class InTempFolder
{
public:
    explicit InTempFolder(bool withLogFolder = true)
        : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(m_dir.path());
        if (withLogFolder)
            QDir(m_dir.path()).mkdir(QStringLiteral("LOGFILES"));
    }
    ~InTempFolder() { QDir::setCurrent(m_previous); }

    static void write(const std::string &name, const std::string &text)
    {
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string read(const std::string &name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

inline T_N2KSPEEDCAL makeTable(std::initializer_list<std::pair<double, double>> pairs)
{
    T_N2KSPEEDCAL t;
    for (const auto &p : pairs) {
        t.frequency[t.pairCount] = p.first;
        t.speed[t.pairCount] = p.second;
        ++t.pairCount;
    }
    return t;
}
