#pragma once

namespace platform {

// Makes SQLite's locks in this process belong to one open file description per file, opened for
// the purpose, instead of to the process (see sqlitelocks.cpp). Runs once, when the library
// loads, so that no connection of the process ever held a lock of the other kind; false when
// SQLite did not let its system calls be replaced.
bool lockSqliteFilesByDescription();

} // namespace platform
