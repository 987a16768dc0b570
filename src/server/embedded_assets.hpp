#pragma once
// The page's files as built by web/build.mjs, compressed into the executable (generated at build
// time into the sorvel_web_assets library). The service serves them; exports reuse the style sheet
// and the math fonts.
#include "util/embedded_table.hpp"

namespace sorvel {
// The 66 front-end files, sorted by name.
const EmbeddedTable& embedded_assets();
}  // namespace sorvel
