#include "main/shell_module.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace sorvel {

std::expected<shell::ShellEntry, std::string> load_shell_module() {
  std::error_code ec;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find the program's own folder: " + ec.message());
  // Beside the program in the build folder, in lib/sorvel once installed; both found from the
  // program's own path, never from the environment or the working folder.
  std::filesystem::path module = executable.parent_path() / shell::kShellModuleName;
  if (!std::filesystem::exists(module, ec))
    module = executable.parent_path() / SORVEL_INSTALLED_SHELL_DIR / shell::kShellModuleName;
  // Every symbol is bound now, so a broken install fails here with a message, not later mid-run.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return std::unexpected(std::string("cannot load the window module: ") + dlerror());
  void* entry = dlsym(handle, shell::kShellEntryName);
  if (!entry) return std::unexpected(std::string("cannot load the window module: ") + dlerror());
  return reinterpret_cast<shell::ShellEntry>(entry);
}

}  // namespace sorvel
