#include "highlight/onig_handles.hpp"

#include <oniguruma.h>

namespace sorvel::highlight {

void FreeRegex::operator()(regex_t* regex) const {
  onig_free(regex);
}

void FreeRegion::operator()(OnigRegion* region) const {
  onig_region_free(region, 1);
}

void FreeBorrowingRegSet::operator()(OnigRegSet* set) const {
  // Replacing a pattern by none takes it out without freeing it.
  while (onig_regset_number_of_regex(set) > 0) onig_regset_replace(set, 0, nullptr);
  onig_regset_free(set);
}

void FreeMatchParam::operator()(OnigMatchParam* param) const {
  onig_free_match_param(param);
}

}  // namespace sorvel::highlight
