#pragma once
// Link and image destinations: local files become URLs of the loopback service.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/normalize_path.hpp"

namespace sorvel {

// d has a ":" that is not its first character, only ASCII letters, digits, "+", "-" and "." before
// it, and does not start with a digit (web, mail and data URLs; also a drive path such as C:\x).
bool has_url_scheme(std::string_view d);

// The file a destination names: absent without a base directory; a drive-letter form unchanged;
// otherwise normalized, relative ones against the base directory.
std::optional<std::string> resolve_link_path(const std::optional<std::filesystem::path>& base_dir,
                                             std::string_view d);

enum class DestinationKind { link, image };

// The destination to write: script URLs (and for links any data: URL) emptied, local Markdown links
// sent to the document endpoint, other local files to the assets endpoint, everything else as written.
std::string rewrite_destination(std::string_view d, DestinationKind kind,
                                const std::optional<std::filesystem::path>& base_dir,
                                std::optional<std::string_view> token);

// rewrite_destination for the destinations of one document, the folders of its local files looked
// up once each. Safe on several threads at once.
class DestinationRewriter {
 public:
  DestinationRewriter(const std::optional<std::filesystem::path>& base_dir, std::optional<std::string_view> token)
      : base_dir_(base_dir), token_(token) {}

  std::string rewrite(std::string_view d, DestinationKind kind);

 private:
  std::optional<std::string> absolute_target(std::string_view d);

  const std::optional<std::filesystem::path>& base_dir_;
  std::optional<std::string_view> token_;
  PathNormalizer paths_;
};

}  // namespace sorvel
