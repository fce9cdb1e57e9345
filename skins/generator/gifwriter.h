// Writes an animated GIF that loops for ever: one palette of at most 256 colours for all frames
// (so frames never shift colour against each other), pure black kept exact, every frame a full
// opaque image left in place until the next one.
#pragma once

#include "skins/generator/indicatorpainter.h"

#include <string>

namespace skins {

class GifWriter
{
public:
    // False with a reason in `error` when the file cannot be written.
    static bool write(const std::string &path, const Animation &animation, std::string &error);
};

} // namespace skins
