#include "app/open_document.hpp"

#include "util/compression.hpp"

namespace sorvel {

const std::string& OpenDocument::info_json_gzip() const {
  std::call_once(gzip_once_, [this] { info_json_gzip_ = gzip_fast(info_json); });
  return info_json_gzip_;
}

}  // namespace sorvel
