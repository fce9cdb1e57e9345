#pragma once

#include "platform/debugoutput.h"
#include "platform/prompter.h"

#include <string>

class QWidget;

namespace setupdialogs {

// A save whose commands did not reach the sensor: the person is told, over `owner`, and a line
// naming the page (`className`) is logged. `what` names the settings as the page's other boxes do.
inline void showNotSentMessage(const char *className, const std::string &what, QWidget *owner)
{
    platform::debugOutputF("%s: %s could not be sent to the sensor\n", className, what.c_str());
    platform::messageBox(
        what + " NOT saved\n-- Unable to communicate with Stelvane\n\nPlease check your connection",
        "Communication Error", platform::MessageButtons::Ok, platform::MessageIcon::None, owner);
}

// How every save of the sheet ends: true when its commands went out; otherwise the person is told,
// as above, and false keeps the dialog open with the edits.
inline bool sentOrTold(bool sent, const char *className, const std::string &what, QWidget *owner)
{
    if (!sent)
        showNotSentMessage(className, what, owner);
    return sent;
}

} // namespace setupdialogs
