#pragma once

#include <ostream>
#include <string>
#include <vector>

// The command line of nimbrel-registry:
//   [--machine] list KEY
//   [--machine] get KEY VALUE
//   [--machine] set KEY VALUE number|text|binary DATA
//   [--machine] delete KEY [VALUE]
// KEY is a backslash-separated path in the current user's hive, or in the machine hive with
// --machine; an empty VALUE ("") is the key's default value. Numbers are decimal or 0x-hex;
// binary data are hex digits, bytes optionally separated by blanks or colons. Deleting a key
// deletes everything below it.
class RegistryEditor
{
public:
    // Returns the process exit code: 0 on success, 1 when an operation failed or the settings
    // file was found damaged (it is then replaced, and the error output says how), 2 on bad
    // usage.
    int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

    static std::string usage();
};
