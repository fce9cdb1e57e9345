#pragma once

#include "station0183/wxrecords.h"

#include <QString>

#include <array>

// One sentence as the sentence dialog and its tabs hold it.
struct SENTENCE_ROW
{
    QString title;
    QString text;
    // Characters of one transmission, from the sentence help; the bandwidth estimate adds them.
    int typicalLength = 0;
    EN_SENTENCE_T record;
    // Tab x 50 + position in the tab; -1 in an empty row.
    int index = -1;
};

struct SENTENCE_ROWS
{
    static constexpr int MaxRows = 50;
    int count = 0;
    std::array<SENTENCE_ROW, MaxRows> row {};
};
