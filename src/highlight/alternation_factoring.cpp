#include "highlight/alternation_factoring.hpp"

#include <algorithm>
#include <vector>

#include "highlight/regex_class.hpp"

namespace sorvel::highlight {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
// Alternations shorter than this are left as they are, and so are those that would merge into more
// than half as many alternatives.
constexpr std::size_t kMinAlternatives = 8;

// Just past the element at `i`: an escape, a character class, or a single character.
std::size_t element_end(std::string_view s, std::size_t i) {
  if (s[i] == '\\') return std::min(i + 2, s.size());
  if (s[i] == '[') return class_end(s, i);
  return i + 1;
}

// Calls `visit(i, depth)` for each parenthesis and bar outside escapes and classes, `depth` being
// the group depth before it; stops where `visit` returns true. False when a class is left open.
template <typename Visit>
bool walk_structure(std::string_view s, std::size_t i, const Visit& visit) {
  int depth = 0;
  while (i < s.size()) {
    const char c = s[i];
    if ((c == '(' || c == ')' || c == '|') && visit(i, depth)) return true;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    i = element_end(s, i);
    if (i == kNone) return false;
  }
  return true;
}

// The ')' closing the group opened at `i`.
std::size_t group_end(std::string_view s, std::size_t i) {
  std::size_t close = kNone;
  walk_structure(s, i, [&](std::size_t at, int depth) {
    if (s[at] != ')' || depth != 1) return false;
    close = at;
    return true;
  });
  return close;
}

std::vector<std::string_view> top_alternatives(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  const bool closed = walk_structure(s, 0, [&](std::size_t at, int depth) {
    if (s[at] == '|' && depth == 0) {
      out.push_back(s.substr(start, at - start));
      start = at + 1;
    }
    return false;
  });
  if (!closed) return {};
  out.push_back(s.substr(start));
  return out;
}

// An alternative that starts with an ASCII character that stands for itself, not quantified.
bool starts_plainly(std::string_view alternative) {
  if (alternative.empty()) return false;
  const auto c = static_cast<unsigned char>(alternative[0]);
  const bool literal =
      c > ' ' && c < 0x7F && std::string_view("\\[]()|.*+?{}^$").find(static_cast<char>(c)) == kNone;
  return literal && (alternative.size() == 1 || std::string_view("?*+{").find(alternative[1]) == kNone);
}

std::string rewrite(std::string_view s);

// Whether an option group such as "(?i)", which reaches to the end of the enclosing group, stands
// in `body` outside its groups: "a(?i)b|c" is "a(?i:b|c)", so its bars do not separate alternatives.
bool has_isolated_option(std::string_view body) {
  bool found = false;
  walk_structure(body, 0, [&](std::size_t at, int depth) {
    if (body[at] != '(' || depth != 0 || body.substr(at, 2) != "(?") return false;
    const std::size_t options_end = body.find_first_not_of("imxWDSPLa-", at + 2);
    found = options_end != kNone && options_end > at + 2 && body[options_end] == ')';
    return found;
  });
  return found;
}

std::string group_body(std::string_view body) {
  if (has_isolated_option(body)) return rewrite(body);
  const auto alternatives = top_alternatives(body);
  std::size_t runs = 0;
  for (std::size_t i = 0; i < alternatives.size(); ++i)
    if (i == 0 || alternatives[i][0] != alternatives[i - 1][0]) ++runs;
  if (alternatives.size() < kMinAlternatives || !std::ranges::all_of(alternatives, starts_plainly) ||
      runs * 2 > alternatives.size())
    return rewrite(body);
  std::string out;
  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    const bool run_starts = i == 0 || alternatives[i][0] != alternatives[i - 1][0];
    if (run_starts) {
      if (i > 0) out += ")|";
      out += alternatives[i][0];
      out += "(?:";
    } else {
      out += '|';
    }
    out += rewrite(alternatives[i].substr(1));
  }
  return out + ')';
}

// Merges the alternations of the plain groups, "(…)" and "(?:…)"; other groups (look-arounds,
// named groups, option groups) are kept as written, with all they hold.
std::string rewrite(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    std::size_t end = element_end(s, i);
    if (c == '(') {
      const std::size_t close = group_end(s, i);
      std::size_t body = i + 1;
      if (s.substr(body).starts_with("?:")) body += 2;
      if (close != kNone && (body > i + 1 || s.substr(i + 1, 1) != "?")) {
        out.append(s.substr(i, body - i));
        out += group_body(s.substr(body, close - body));
        out += ')';
        i = close + 1;
        continue;
      }
      end = close == kNone ? kNone : close + 1;
    }
    if (end == kNone) end = s.size();
    out.append(s.substr(i, end - i));
    i = end;
  }
  return out;
}

}  // namespace

bool has_inline_option(std::string_view source, char option) {
  for (std::size_t i = 0; i + 1 < source.size(); ++i) {
    if (source[i] == '\\') {
      ++i;
      continue;
    }
    if (source[i] != '(' || source[i + 1] != '?') continue;
    for (std::size_t j = i + 2; j < source.size() && std::string_view("imxWDSPLa-").find(source[j]) != kNone;
         ++j)
      if (source[j] == option) return true;
  }
  return false;
}

std::string factor_alternations(std::string_view source) {
  if (has_inline_option(source, 'x')) return std::string(source);
  return rewrite(source);
}

}  // namespace sorvel::highlight
