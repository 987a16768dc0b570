// Highlighter against the reference tokenizer (vscode-textmate + vscode-oniguruma) on the same
// files and grammars, measured in the same run on one core, from CPU time. Prints per language
// and overall the lines per second of both and their ratio; then per language the cost of its
// first use: the first highlighting of a sample in a fresh process (ours) or with a fresh registry
// (reference), less the fastest of five more of the same, for a code block (the sample's first
// lines) and for the whole sample. Neither side counts making its registry, which happens once per
// process; ours is reported on its own. Never fails: it only reports.
//
//   highlight_bench [NODE] [REFERENCE_SCRIPT]
//   HIGHLIGHT_BENCH_ROUNDS (default 2): rounds of both sides, alternated; the fastest pass counts
//   HIGHLIGHT_BENCH_PASSES (default 3): timed passes per round, after a warm-up pass
//   HIGHLIGHT_BENCH_FIRST_USE_RUNS (default 3): fresh processes per first use; the cheapest counts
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

#include <sched.h>
#include <unistd.h>

#include "highlight/builtin_library.hpp"
#include "highlight/render_block.hpp"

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

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// CPU time of the whole process, as the reference side measures it: steady on a busy machine.
double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int env_count(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value ? std::max(1, std::atoi(value)) : fallback;
}

struct Throughput {
  double lines = 0;
  double seconds = 0;
  double per_second() const { return seconds > 0 ? lines / seconds : 0; }
};

// The first `count` lines of a text, each with its line break.
std::string first_lines(const std::string& text, int count) {
  std::size_t end = 0;
  for (int line = 0; line < count && end < text.size(); ++line) {
    end = text.find('\n', end);
    end = end == std::string::npos ? text.size() : end + 1;
  }
  std::string out = text.substr(0, end);
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

// Child process: the built-in library made, one sample (or its first `lines`) highlighted several
// times; prints the milliseconds of making the library, of the first highlighting and of the
// fastest of the others (a scanner may still tune itself on the second).
int first_use_child(const std::string& scope, const std::string& path, int lines) {
  const std::string text = lines > 0 ? first_lines(read_file(path), lines) : read_file(path);
  const double start = cpu_seconds();
  auto library = sorvel::highlight::load_builtin_library();
  const double made = cpu_seconds();
  auto* grammar = library ? library->grammar(scope) : nullptr;
  if (!grammar || !sorvel::highlight::render_block(*grammar, text)) return 1;
  const double first = cpu_seconds() - made;
  double again = first;
  for (int run = 0; run < 5; ++run) {
    const double before = cpu_seconds();
    sorvel::highlight::render_block(*grammar, text);
    again = std::min(again, cpu_seconds() - before);
  }
  std::printf("%.3f %.3f %.3f\n", (made - start) * 1e3, first * 1e3, again * 1e3);
  return 0;
}

// Both sides, and every child process, on the core the benchmark started on: the cores of a
// virtual machine can differ in speed by half, which would tilt the ratios either way.
void stay_on_this_core() {
  const int core = sched_getcpu();
  if (core < 0) return;
  cpu_set_t cores;
  CPU_ZERO(&cores);
  CPU_SET(core, &cores);
  sched_setaffinity(0, sizeof cores, &cores);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--first-use")
    return first_use_child(argv[2], argv[3], std::atoi(argv[4]));
  stay_on_this_core();
  const std::string node = argc > 1 ? argv[1] : "node";
  const std::string script = argc > 2 ? argv[2] : SORVEL_SOURCE_DIR "/bench/highlight_reference.mjs";
  const std::string manifest_path = (std::filesystem::temp_directory_path() /
                                     ("sorvel-highlight-bench-" + std::to_string(getpid()) + ".json"))
                                        .string();
  auto library = sorvel::highlight::load_builtin_library();
  const int rounds = env_count("HIGHLIGHT_BENCH_ROUNDS", 2);
  const int passes = env_count("HIGHLIGHT_BENCH_PASSES", 3);

  struct Sample {
    std::string language;
    sorvel::highlight::Grammar* grammar;
    std::string path;
    std::string text;
    double lines;
    double seconds = 1e30;
  };
  std::vector<Sample> samples;
  std::map<std::string, double> reference_seconds;  // by path, the fastest pass of any round
  std::map<std::string, double> reference_lines;
  nlohmann::json first_use_reference = nlohmann::json::object();
  for (int round = 0; round < rounds && library; ++round) {
    // The reference side writes the corpus manifest, and times first uses in its first round.
    const std::string command =
        node + " " + quoted(script) + " " + quoted(manifest_path) + (round == 0 ? " --first-use" : "");
    auto reference = nlohmann::json::parse(run(command), nullptr, false);
    if (reference.is_discarded()) break;
    if (round == 0) {
      auto manifest = nlohmann::json::parse(read_file(manifest_path), nullptr, false);
      if (manifest.is_discarded()) break;
      first_use_reference = reference["firstUse"];
      for (const auto& file : manifest["files"]) {
        auto* grammar = library->grammar(file["scope"].get<std::string>());
        if (!grammar) continue;
        std::string text = read_file(file["path"]);
        double lines = 0;
        sorvel::highlight::for_each_line(text, [&](std::string_view) { ++lines; });
        samples.push_back({file["language"], grammar, file["path"], std::move(text), lines});
      }
    }
    for (const auto& [path, figures] : reference["files"].items()) {
      auto [it, inserted] = reference_seconds.try_emplace(path, figures["seconds"].get<double>());
      it->second = std::min(it->second, figures["seconds"].get<double>());
      reference_lines[path] = figures["lines"].get<double>();
    }
    // A warm-up pass, then timed passes of which the fastest counts per file, as on the reference side.
    for (int pass = 0; pass <= passes; ++pass) {
      for (auto& sample : samples) {
        const double start = cpu_seconds();
        auto html = sorvel::highlight::render_block(*sample.grammar, sample.text);
        const double seconds = cpu_seconds() - start;
        if (pass > 0 && html) sample.seconds = std::min(sample.seconds, seconds);
      }
    }
  }
  std::filesystem::remove(manifest_path);
  if (reference_seconds.empty()) {
    std::puts("highlight benchmark: the reference or the corpus could not be run; no figures");
    return 0;
  }

  std::map<std::string, Throughput> ours, theirs;
  for (const auto& sample : samples) {
    if (!reference_seconds.contains(sample.path)) continue;
    ours[sample.language].lines += sample.lines;
    ours[sample.language].seconds += sample.seconds;
    theirs[sample.language].lines += reference_lines[sample.path];
    theirs[sample.language].seconds += reference_seconds[sample.path];
  }
  Throughput our_total, reference_total;
  std::printf("%-12s %14s %14s %8s\n", "language", "ours lines/s", "ref lines/s", "ratio");
  auto ratio = [](double ours_figure, double reference_figure) {
    return reference_figure > 0 ? ours_figure / reference_figure : 0;
  };
  for (const auto& [language, mine] : ours) {
    const Throughput& reference = theirs[language];
    our_total.lines += mine.lines;
    our_total.seconds += mine.seconds;
    reference_total.lines += reference.lines;
    reference_total.seconds += reference.seconds;
    std::printf("%-12s %14.0f %14.0f %7.2fx\n", language.c_str(), mine.per_second(), reference.per_second(),
                ratio(mine.per_second(), reference.per_second()));
  }
  std::printf("%-12s %14.0f %14.0f %7.2fx\n", "overall", our_total.per_second(), reference_total.per_second(),
              ratio(our_total.per_second(), reference_total.per_second()));

  // A fresh process costs more at times on a busy machine: the cheapest of a few counts.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const int first_use_runs = env_count("HIGHLIGHT_BENCH_FIRST_USE_RUNS", 3);
  double library_cost = 1e30;
  auto our_cost = [&](const nlohmann::json& sample, int lines) {
    double best = 1e30;
    for (int attempt = 0; attempt < first_use_runs; ++attempt) {
      double library = 0, first = 0, again = 0;
      const std::string child = quoted(self) + " --first-use " + quoted(sample["scope"].get<std::string>()) +
                                " " + quoted(sample["path"].get<std::string>()) + " " + std::to_string(lines);
      if (std::sscanf(run(child).c_str(), "%lf %lf %lf", &library, &first, &again) == 3) {
        best = std::min(best, first - again);
        library_cost = std::min(library_cost, library);
      }
    }
    return best;
  };
  auto reference_cost = [](const nlohmann::json& times) {
    return (times["first"].get<double>() - times["again"].get<double>()) * 1e3;
  };
  std::printf(
      "\nfirst use, ms: the first highlighting less a steady one; a block is a sample's first %d lines\n",
      first_use_reference.empty() ? 0 : first_use_reference.begin()->value("blockLines", 0));
  std::printf("%-12s %10s %10s %8s %10s %10s %8s\n", "language", "block", "ref block", "ratio", "file",
              "ref file", "ratio");
  for (const auto& [language, sample] : first_use_reference.items()) {
    const double block = our_cost(sample, sample["blockLines"].get<int>());
    const double file = our_cost(sample, 0);
    if (block > 1e29 || file > 1e29) continue;
    const double reference_block = reference_cost(sample["block"]);
    const double reference_file = reference_cost(sample["file"]);
    std::printf("%-12s %10.2f %10.2f %7.1fx %10.2f %10.2f %7.1fx\n", language.c_str(), block, reference_block,
                ratio(reference_block, block), file, reference_file, ratio(reference_file, file));
  }
  if (library_cost < 1e29)
    std::printf("making the built-in library, once per process at its first highlighting: %.2f ms\n",
                library_cost);
  return 0;
}
