#pragma once

// What a tab page may ask of the dialog that holds it: its Close button off while the page
// saves, and on again afterwards.
class CTabParent
{
public:
    virtual ~CTabParent() = default;
    virtual void EnableClose(bool enable) = 0;
};
