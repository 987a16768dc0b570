#pragma once
// Owners of Oniguruma's handles, each freed the way Oniguruma asks. Declared without
// <oniguruma.h>, whose names clash with POSIX <regex.h>.
#include <memory>

struct re_pattern_buffer;     // regex_t
struct re_registers;          // OnigRegion
struct OnigRegSetStruct;      // OnigRegSet
struct OnigMatchParamStruct;  // OnigMatchParam

namespace sorvel::highlight {

struct FreeRegex {
  void operator()(re_pattern_buffer* regex) const;
};
struct FreeRegion {
  void operator()(re_registers* region) const;
};
// A set's patterns belong to others, who share them: they are taken out before the set is freed.
struct FreeBorrowingRegSet {
  void operator()(OnigRegSetStruct* set) const;
};
struct FreeMatchParam {
  void operator()(OnigMatchParamStruct* param) const;
};

using RegexPtr = std::unique_ptr<re_pattern_buffer, FreeRegex>;
using RegionPtr = std::unique_ptr<re_registers, FreeRegion>;
using BorrowingRegSetPtr = std::unique_ptr<OnigRegSetStruct, FreeBorrowingRegSet>;
using MatchParamPtr = std::unique_ptr<OnigMatchParamStruct, FreeMatchParam>;

}  // namespace sorvel::highlight
