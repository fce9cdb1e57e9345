#include "station0183/standardcommandset.h"

CCommandSet::Result CStandardCommandSet::command(const Command &command)
{
    Result result;
    switch (command.op) {
    case Op::UpdateEEFormat:
    case Op::BootLoaderQueryVersion:
    case Op::BootLoaderProgram:
    case Op::BootLoaderVerify:
        // A job waits for its end; tell it at once that it cannot run.
        result.localReply
            = [](IWxNotifyCallback &cb) { cb.NotifyBootLoaderDone(BootNotInBootLoader); };
        break;
    default:
        break;
    }
    return result;
}
