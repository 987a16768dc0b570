#pragma once
// A raw grammar in a compact binary form: its rules as read from JSON, with every text kept once,
// and groups of its patterns that no rule reads made non-capturing (unused_captures.hpp). The
// build packs the grammar files this way, so first use of a language reads its rules without
// parsing JSON.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "highlight/raw_grammar.hpp"

namespace sorvel::highlight {

std::string pack_raw_grammar(const RawGrammar& grammar);

bool is_packed_grammar(std::string_view data);

// Reads the packed form back into the grammar it was made from; an error says where it is broken.
// The grammar's texts point into `data`, which must outlive it.
std::expected<std::unique_ptr<RawGrammar>, std::string> unpack_raw_grammar(std::string_view data);

}  // namespace sorvel::highlight
