#pragma once
// How many threads of this process carry a given name.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace sorvel::testing {

inline int threads_named(std::string_view wanted) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    count += name == wanted;
  }
  return count;
}

}  // namespace sorvel::testing
