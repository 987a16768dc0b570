#include "highlight/alternation_factoring.hpp"

#include <algorithm>
#include <vector>

#include "highlight/pattern_syntax.hpp"

namespace sorvel::highlight {
namespace {

// Alternations shorter than this are left as they are, and so are those that would merge into more
// than half as many alternatives.
constexpr std::size_t kMinAlternatives = 8;

// Elements [first, last) of the source.
struct Span {
  std::size_t first;
  std::size_t last;
  std::size_t size() const { return last - first; }
};

class Factoring {
 public:
  Factoring(std::string_view source, const PatternElements& elements)
      : s_(source), elements_(elements), close_of_(elements.size()) {
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
      if (elements_[i].is(ElementKind::open)) open.push_back(i);
      if (elements_[i].is(ElementKind::close)) {
        close_of_[open.back()] = i;
        open.pop_back();
      }
    }
  }

  // Merges the alternations of the plain groups, "(…)" and "(?:…)"; other groups (look-arounds,
  // named groups, option groups) are kept as written, with all they hold.
  std::string rewrite(Span span) const {
    std::string out;
    out.reserve(text(span).size() + 16);
    for (std::size_t i = span.first; i < span.last; ++i) {
      const PatternElement& element = elements_[i];
      if (element.is(ElementKind::open)) {
        const std::size_t close = close_of_[i];
        if (element.group == GroupKind::capture || element.group == GroupKind::plain) {
          out += element.text(s_);
          out += group_body({i + 1, close});
          out += ')';
        } else {
          out += text({i, close + 1});
        }
        i = close;
        continue;
      }
      out += element.text(s_);
    }
    return out;
  }

 private:
  std::string_view text(Span span) const {
    if (span.first >= span.last) return {};
    return s_.substr(elements_[span.first].begin, elements_[span.last - 1].end - elements_[span.first].begin);
  }

  // The alternatives of `span` outside its groups.
  std::vector<Span> top_alternatives(Span span) const {
    std::vector<Span> out;
    std::size_t start = span.first;
    for (std::size_t i = span.first; i < span.last; ++i) {
      if (elements_[i].is(ElementKind::open)) i = close_of_[i];
      if (elements_[i].is(ElementKind::bar)) {
        out.push_back({start, i});
        start = i + 1;
      }
    }
    out.push_back({start, span.last});
    return out;
  }

  // An alternative that starts with an ASCII character that stands for itself, not repeated.
  bool starts_plainly(Span alternative) const {
    if (alternative.size() == 0) return false;
    const PatternElement& first = elements_[alternative.first];
    if (!first.is(ElementKind::character) || first.end - first.begin != 1) return false;
    const auto c = static_cast<unsigned char>(s_[first.begin]);
    const bool literal =
        c > ' ' && c < 0x7F && !std::string_view("\\[]()|.*+?{}^$").contains(static_cast<char>(c));
    return literal && (alternative.size() == 1 || !elements_[alternative.first + 1].is(ElementKind::repeat));
  }
  char first_character(Span alternative) const { return s_[elements_[alternative.first].begin]; }

  // Whether an option switch such as "(?i)", which reaches to the end of the enclosing group, stands
  // in `body` outside its groups: "a(?i)b|c" is "a(?i:b|c)", so its bars do not separate alternatives.
  bool has_isolated_option(Span body) const {
    for (std::size_t i = body.first; i < body.last; ++i) {
      if (elements_[i].is(ElementKind::open)) i = close_of_[i];
      if (elements_[i].is(ElementKind::options)) return true;
    }
    return false;
  }

  std::string group_body(Span body) const {
    if (has_isolated_option(body)) return rewrite(body);
    const auto alternatives = top_alternatives(body);
    if (alternatives.size() < kMinAlternatives ||
        !std::ranges::all_of(alternatives, [this](Span alternative) { return starts_plainly(alternative); }))
      return rewrite(body);
    std::size_t runs = 0;
    for (std::size_t i = 0; i < alternatives.size(); ++i)
      if (i == 0 || first_character(alternatives[i]) != first_character(alternatives[i - 1])) ++runs;
    if (runs * 2 > alternatives.size()) return rewrite(body);
    std::string out;
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
      const bool run_starts =
          i == 0 || first_character(alternatives[i]) != first_character(alternatives[i - 1]);
      if (run_starts) {
        if (i > 0) out += ")|";
        out += first_character(alternatives[i]);
        out += "(?:";
      } else {
        out += '|';
      }
      out += rewrite({alternatives[i].first + 1, alternatives[i].last});
    }
    return out + ')';
  }

  std::string_view s_;
  const PatternElements& elements_;
  std::vector<std::size_t> close_of_;  // of each opening element, its closing one
};

}  // namespace

std::string factor_alternations(std::string_view source) {
  const auto elements = read_pattern(source);
  if (!elements || std::ranges::any_of(*elements, &PatternElement::extended)) return std::string(source);
  return Factoring(source, *elements).rewrite({0, elements->size()});
}

}  // namespace sorvel::highlight
