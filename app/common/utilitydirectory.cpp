/*
 * Changes the process's current directory and can first hand back the old one. Both public methods
 * go through the same helper, write a failure to the debug output and return false instead of
 * throwing. The current directory belongs to the whole process, so a change affects relative file
 * names in every thread.
 */
#include "app/common/utilitydirectory.h"

#include "platform/debugoutput.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path nativePath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return std::filesystem::path(p.toStdString());
}

bool changeTo(const QString &path)
{
    // An empty path is refused, so going back with a `previous` that could not be read reports
    // failure and leaves the directory alone.
    if (path.isEmpty())
        return false;
    std::error_code error;
    std::filesystem::current_path(nativePath(path), error);
    return !error;
}

} // namespace

bool CUtilityDirectory::SetDirectory(const QString &path)
{
    try {
        if (changeTo(path))
            return true;
        platform::debugOutputF("CUtilityDirectory::SetDirectory:  %s failed\n", qPrintable(path));
        return false;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CUtilityDirectory::SetDirectory\n");
        return false;
    }
}

bool CUtilityDirectory::SwitchToDirectory(const QString &path, QString *previous)
{
    try {
        // Read before the change below, since afterwards the old directory is lost. `previous`
        // must not be the same string as `path`, which is still needed then. A failed read does
        // not stop the change.
        if (previous) {
            std::error_code error;
            const std::filesystem::path current = std::filesystem::current_path(error);
            if (error) {
                previous->clear();
                platform::debugOutput(
                    "CUtilityDirectory::SwitchToDirectory: GetCurrentDirectory() failed\n");
                platform::debugOutputF("CUtilityDirectory::SwitchToDirectory: %s\n",
                    error.message().substr(0, 255).c_str());
            } else {
                *previous = QString::fromStdString(current.string());
            }
        }
        if (changeTo(path))
            return true;
        platform::debugOutputF(
            "CUtilityDirectory::SwitchToDirectory: SetCurrentDirectory(%s) failed\n",
            qPrintable(path));
        return false;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CUtilityDirectory::SwitchToDirectory\n");
        return false;
    }
}
