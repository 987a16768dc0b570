#pragma once
// The grammar library made from the registry and grammar files built into the executable.
#include <memory>

#include "highlight/grammar_library.hpp"

namespace sorvel::highlight {

// Reads the built-in registry (grammar files are read later, each on first use); nullptr when the
// built-in registry cannot be read.
std::unique_ptr<GrammarLibrary> load_builtin_library();

}  // namespace sorvel::highlight
