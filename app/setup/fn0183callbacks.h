#pragma once

// The edits of a sentence row, passed from the list to its tab page and from the page to the
// dialog. The list and the page address a row by its position; the dialog by tab x 50 +
// position.
class CFn0183Callbacks
{
public:
    virtual ~CFn0183Callbacks() = default;
    virtual void SetDefaults(int index) = 0;
    virtual void UpdateEnable(int index, int enabled) = 0;
    // The interval in tenths and in hundredths of a second.
    virtual void UpdateInterval(int index, int interval, int second) = 0;
};
