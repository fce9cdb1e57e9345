#pragma once

#include "app/comms/interfacedlg.h"

#include "platform/debugoutput.h"

// The host's notices of one search of the communications dialog: "a search starts" when made (or,
// made as Deferred, at start()), and its "the search ends" when the search is over, however it
// ends (an early return, an exception or the end of the scope). A search that never told its
// start tells no end, so it cannot take the target of a search still running.
class CInterfaceDlg::SearchNotices
{
public:
    struct Deferred
    {
    };

    explicit SearchNotices(CInterfaceDlg &dlg)
        : m_dlg(dlg)
    {
        start();
    }
    // For a search whose start comes later than the scope that must tell its end.
    SearchNotices(CInterfaceDlg &dlg, Deferred)
        : m_dlg(dlg)
    {
    }
    ~SearchNotices()
    {
        try {
            end();
        } catch (...) {
            platform::debugOutput("EXCEPTION THROWN: CInterfaceDlg::SearchNotices\n");
        }
    }
    SearchNotices(const SearchNotices &) = delete;
    SearchNotices &operator=(const SearchNotices &) = delete;

    // Tells the start, unless it has been told and its end not yet.
    void start()
    {
        if (m_started)
            return;
        m_dlg.notify(kSearchStarts);
        m_started = true;
    }
    // Tells the end now, before what follows the search (a message box, say); once only.
    void end()
    {
        if (!m_started)
            return;
        m_started = false;
        m_dlg.notify(kSearchEnds);
    }

private:
    CInterfaceDlg &m_dlg;
    bool m_started = false;
};
