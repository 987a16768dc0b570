// Highlighter throughput against the reference tokenizer (vscode-textmate + vscode-oniguruma) on
// the same files and grammars, measured in the same run. Prints lines per second of both and their
// ratio per language and overall, from CPU time. Never fails: it only reports.
//
//   highlight_bench [NODE] [REFERENCE_SCRIPT]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "markdown/highlight/builtin_library.hpp"
#include "markdown/highlight/render_block.hpp"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return std::move(ss).str();
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// CPU time of the whole process, as the reference side measures it: steady on a busy machine.
double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Throughput {
  double lines = 0;
  double seconds = 0;
  double per_second() const { return seconds > 0 ? lines / seconds : 0; }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string node = argc > 1 ? argv[1] : "node";
  const std::string script = argc > 2 ? argv[2] : SORVEL_SOURCE_DIR "/bench/highlight_reference.mjs";
  const std::string manifest_path = (std::filesystem::temp_directory_path() /
                                     ("sorvel-highlight-bench-" + std::to_string(getpid()) + ".json"))
                                        .string();
  auto reference = nlohmann::json::parse(run(node + " '" + script + "' " + manifest_path), nullptr, false);
  auto manifest = nlohmann::json::parse(read_file(manifest_path), nullptr, false);
  std::filesystem::remove(manifest_path);
  auto library = sorvel::highlight::load_builtin_library();
  if (reference.is_discarded() || manifest.is_discarded() || !library) {
    std::puts("highlight benchmark: the reference or the corpus could not be run; no figures");
    return 0;
  }

  struct Sample {
    std::string language;
    sorvel::highlight::Grammar* grammar;
    std::string text;
    double lines;
  };
  std::vector<Sample> samples;
  for (const auto& file : manifest["files"]) {
    auto* grammar = library->grammar(file["scope"].get<std::string>());
    if (!grammar) continue;
    std::string text = read_file(file["path"]);
    double lines = 0;
    sorvel::highlight::for_each_line(text, [&](std::string_view) { ++lines; });
    samples.push_back({file["language"], grammar, std::move(text), lines});
  }
  // A warm-up pass, then timed passes of which the fastest counts per file, as on the reference side.
  const char* passes_variable = std::getenv("HIGHLIGHT_BENCH_PASSES");
  const int passes = passes_variable ? std::max(1, std::atoi(passes_variable)) : 3;
  std::vector<double> best(samples.size(), 1e30);
  for (int pass = 0; pass <= passes; ++pass) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double start = cpu_seconds();
      auto html = sorvel::highlight::render_block(*samples[i].grammar, samples[i].text);
      const double seconds = cpu_seconds() - start;
      if (pass > 0 && html) best[i] = std::min(best[i], seconds);
    }
  }
  std::map<std::string, Throughput> ours;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    ours[samples[i].language].lines += samples[i].lines;
    ours[samples[i].language].seconds += best[i];
  }

  Throughput our_total, reference_total;
  std::printf("%-12s %14s %14s %8s\n", "language", "ours lines/s", "ref lines/s", "ratio");
  for (const auto& [language, mine] : ours) {
    if (!reference.contains(language)) continue;
    Throughput theirs{reference[language]["lines"].get<double>(),
                      reference[language]["seconds"].get<double>()};
    our_total.lines += mine.lines;
    our_total.seconds += mine.seconds;
    reference_total.lines += theirs.lines;
    reference_total.seconds += theirs.seconds;
    std::printf("%-12s %14.0f %14.0f %7.2fx\n", language.c_str(), mine.per_second(), theirs.per_second(),
                theirs.per_second() > 0 ? mine.per_second() / theirs.per_second() : 0);
  }
  std::printf("%-12s %14.0f %14.0f %7.2fx\n", "overall", our_total.per_second(), reference_total.per_second(),
              reference_total.per_second() > 0 ? our_total.per_second() / reference_total.per_second() : 0);
  return 0;
}
