#pragma once

class n2kCallback;

// Holds the client's listener; owns nothing.
class Cn2kCallbackServer
{
public:
    // A null listener leaves the old one in place.
    void Set(n2kCallback *callback)
    {
        if (callback)
            m_callback = callback;
    }
    n2kCallback *Get() const { return m_callback; }

private:
    n2kCallback *m_callback = nullptr;
};
