#pragma once

#include <QString>

// Switches the process's current directory, so that pictures can be loaded by relative name.
// Paths may use backslashes as separators.
class CUtilityDirectory
{
public:
    virtual ~CUtilityDirectory() = default;

    // True when the path became the current directory.
    static bool SetDirectory(const QString &path);
    // Stores the current directory in `previous` (when given; empty when it cannot be read), then
    // makes the path current. Go back later with SetDirectory(*previous).
    static bool SwitchToDirectory(const QString &path, QString *previous);
};
