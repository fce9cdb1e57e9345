#pragma once

#include "platform/debugoutput.h"

// A handler of the main window never lets an exception out: it is reported under the handler's
// name, and the record may stay partly updated.
#define NIMBREL_CATCH_ALL(name)                                                                    \
    catch (...)                                                                                    \
    {                                                                                              \
        platform::debugOutput("EXCEPTION THROWN: CNimbrelDlg::" name "\n");                        \
    }
