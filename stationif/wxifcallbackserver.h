#pragma once

#include <atomic>

class WxIFCallbacks;

// Holds the program's callbacks for the notify thread, which reads the pointer while the window
// thread may install a new one.
class CWxIFCallbackServer
{
public:
    // A null pointer is ignored.
    void SetCallbackServer(WxIFCallbacks *callbacks)
    {
        if (callbacks)
            m_callbacks.store(callbacks);
    }
    WxIFCallbacks *Callbacks() const { return m_callbacks.load(); }

private:
    std::atomic<WxIFCallbacks *> m_callbacks = nullptr;
};
