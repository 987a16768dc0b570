#pragma once
// Replacing a file's content in one step: a reader, a crash or a second writer sees either the old
// bytes or the new ones, never a mixture.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace sorvel {

// How the temporary file beside the target is named: `prefix`, six random letters and digits, then
// `ending` (".notes.md." + "k3Xq9Z" + ".sorvel.tmp"). The random part lets replacements of one file
// run at once without sharing a temporary file.
struct TemporaryName {
  std::string prefix;
  std::string ending;
};

// Whether a replacement waits until the new bytes are on disk before it renames them into place.
// Only a replacement whose loss in a crash costs nothing (it can simply be made again) skips it.
enum class Durability { synced, unsynced };

// Fills a new file through its descriptor; the errno value on failure.
using FileFill = std::function<std::expected<void, int>(int fd)>;

// Has `fill` write a new temporary file in the target's folder, created exclusively, flushes it to
// disk (unless `durability` says not to) and renames it over `target`. The new file gets `mode`
// when given, else the usual mode of a new file (0666 less the umask). On failure the temporary
// file is gone and `target` is as it was; on success temporary files of `target` that an
// interrupted replacement left are removed too, so replacements of one target must take turns.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& target, const FileFill& fill,
                                                  const TemporaryName& temporary,
                                                  std::optional<mode_t> mode = std::nullopt,
                                                  Durability durability = Durability::synced);

// The same, writing `bytes`.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& target, std::string_view bytes,
                                                  const TemporaryName& temporary,
                                                  std::optional<mode_t> mode = std::nullopt);

}  // namespace sorvel
