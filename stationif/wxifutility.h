#pragma once

// Small services of the station interface: file-name texts and letting the calling thread's
// messages run while it waits.
class CWxIFUtility
{
public:
    virtual ~CWxIFUtility() = default;

    // Replaces each of * / : < > ? \ | with an underscore, in place; returns the text's length
    // (0 for a null text).
    int ConvertStrToValidFileName(char *text);
    // Handles every message waiting for the calling thread; does not wait for one.
    void ProcessEvents();
    // Keeps the calling thread's messages flowing, blocking between them, until the wall clock's
    // whole seconds have moved more than 2 past their first reading (2 to 3 seconds).
    void DelaySeconds();
};
