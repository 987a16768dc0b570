/*
 * Turns a selector into a tree of matchers for each alternative. The text is cut into tokens, and
 * a recursive descent parser with one token of look-ahead builds the tree: names in a row form a
 * path, operands side by side must all hold, and bars or commas inside parentheses offer a choice.
 * Malformed input raises no error; parsing ends at the first token that fits nowhere. An empty
 * selector gives no alternatives.
 */
#include "highlight/scope_selector.hpp"

#include <optional>

namespace sorvel::highlight {
namespace {

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == ':';
}

// Splits into priorities ("L:"), names, and the operators , | - ( ); anything else is skipped.
std::vector<std::string> tokenize(std::string_view s) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    // Must come before the word test, as the letter and the colon are word characters too:
    // "L:text.html" gives "L:" and "text.html".
    if ((c == 'L' || c == 'R') && i + 1 < s.size() && s[i + 1] == ':') {
      tokens.emplace_back(s.substr(i, 2));
      i += 2;
    } else if (word_char(c)) {
      // A hyphen continues a word but cannot begin one, so "a-b" is one name while "a - b" is an
      // exclusion.
      std::size_t j = i + 1;
      while (j < s.size() && (word_char(s[j]) || s[j] == '-')) ++j;
      tokens.emplace_back(s.substr(i, j - i));
      i = j;
    } else if (c == ',' || c == '|' || c == '-' || c == '(' || c == ')') {
      tokens.emplace_back(1, c);
      ++i;
    } else {
      ++i;
    }
  }
  return tokens;
}

bool is_name(const std::optional<std::string>& token) {
  if (!token) return false;
  for (char c : *token)
    if (word_char(c)) return true;
  return false;
}

// `name` selects `scope` when equal or when it is a dot-separated prefix of it.
bool scope_selected(std::string_view scope, std::string_view name) {
  if (scope.empty()) return false;
  if (scope == name) return true;
  // "source.js" selects "source.js.jsx" but not "source.json", where the next character is no dot.
  return scope.size() > name.size() && scope.starts_with(name) && scope[name.size()] == '.';
}

// Holds when the names select scopes in the same order, gaps allowed. Taking the earliest fitting
// scope for each name is enough, since it leaves the most scopes for the names that follow.
class PathMatcher : public ScopeMatcher {
 public:
  explicit PathMatcher(std::vector<std::string> names) : names_(std::move(names)) {}
  bool matches(const std::vector<std::string_view>& scopes) const override {
    if (scopes.size() < names_.size()) return false;
    std::size_t next = 0;
    for (const auto& name : names_) {
      bool found = false;
      for (std::size_t i = next; i < scopes.size(); ++i) {
        if (scope_selected(scopes[i], name)) {
          next = i + 1;
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
    return true;
  }

 private:
  std::vector<std::string> names_;
};

class NotMatcher : public ScopeMatcher {
 public:
  explicit NotMatcher(std::unique_ptr<ScopeMatcher> inner) : inner_(std::move(inner)) {}
  bool matches(const std::vector<std::string_view>& scopes) const override {
    // A minus with no operand after it has no inner matcher, and then nothing matches.
    return inner_ && !inner_->matches(scopes);
  }

 private:
  std::unique_ptr<ScopeMatcher> inner_;
};

// With `all` set every part must match, otherwise one is enough; the first part that decides ends
// the loop. Without parts the answer is `all` itself, so an empty conjunction matches any stack.
class ListMatcher : public ScopeMatcher {
 public:
  ListMatcher(std::vector<std::unique_ptr<ScopeMatcher>> parts, bool all)
      : parts_(std::move(parts)), all_(all) {}
  bool matches(const std::vector<std::string_view>& scopes) const override {
    for (const auto& part : parts_)
      if (part->matches(scopes) != all_) return !all_;
    return all_;
  }

 private:
  std::vector<std::unique_ptr<ScopeMatcher>> parts_;
  bool all_;
};

class Parser {
 public:
  explicit Parser(std::vector<std::string> tokens) : tokens_(std::move(tokens)) { advance(); }

  std::vector<SelectorAlternative> alternatives() {
    std::vector<SelectorAlternative> out;
    while (token_) {
      int priority = 0;
      if (token_->size() == 2 && (*token_)[1] == ':') {
        if ((*token_)[0] == 'R') priority = 1;
        if ((*token_)[0] == 'L') priority = -1;
        advance();
      }
      out.push_back({conjunction(), priority});
      // Anything but a comma here, such as a stray closing parenthesis, ends the parse and keeps
      // the alternatives read so far.
      if (token_ != ",") break;
      advance();
    }
    return out;
  }

 private:
  void advance() {
    if (next_ < tokens_.size())
      token_ = tokens_[next_++];
    else
      token_.reset();
  }

  // A minus applies to the next operand only, but that operand is a whole path: "- a b" excludes
  // scopes where b lies within a. Null means that no operand starts here, and the token is left in
  // place.
  std::unique_ptr<ScopeMatcher> operand() {
    if (token_ == "-") {
      advance();
      return std::make_unique<NotMatcher>(operand());
    }
    if (token_ == "(") {
      advance();
      auto inner = disjunction();
      // A missing closing parenthesis is tolerated.
      if (token_ == ")") advance();
      return inner;
    }
    if (is_name(token_)) {
      std::vector<std::string> names;
      do {
        names.push_back(*token_);
        advance();
      } while (is_name(token_));
      return std::make_unique<PathMatcher>(std::move(names));
    }
    return nullptr;
  }

  // "a - b" becomes two parts, the path a and the negated path b. The loop ends at a separator, a
  // closing parenthesis or the end of the tokens.
  std::unique_ptr<ScopeMatcher> conjunction() {
    std::vector<std::unique_ptr<ScopeMatcher>> parts;
    while (auto part = operand()) parts.push_back(std::move(part));
    return std::make_unique<ListMatcher>(std::move(parts), true);
  }

  std::unique_ptr<ScopeMatcher> disjunction() {
    std::vector<std::unique_ptr<ScopeMatcher>> parts;
    for (;;) {
      parts.push_back(conjunction());
      if (token_ != "|" && token_ != ",") break;
      while (token_ == "|" || token_ == ",") advance();
    }
    return std::make_unique<ListMatcher>(std::move(parts), false);
  }

  std::vector<std::string> tokens_;
  std::size_t next_ = 0;
  std::optional<std::string> token_;
};

}  // namespace

std::vector<SelectorAlternative> parse_scope_selector(std::string_view selector) {
  return Parser(tokenize(selector)).alternatives();
}

}  // namespace sorvel::highlight
