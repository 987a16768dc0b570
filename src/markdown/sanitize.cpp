/*
 * Copies an HTML fragment into a new string in one forward pass, deciding at each "<" what becomes
 * of the markup that starts there. Element names are looked up in two fixed tables, and tags that
 * stay are rebuilt from their parsed name and attributes instead of being copied. Attribute values
 * go through the URL checks at the end of the chain, which compare a normalized prefix with a
 * short list. No state outlives a call; within one, the read index only moves forward, and a
 * construct that never ends stops the pass, so the rest of the input is left out.
 */
#include "markdown/sanitize.hpp"

#include <algorithm>
#include <array>

#include "markdown/character_references.hpp"
#include "markdown/unicode_space_scan.hpp"
#include "util/ascii.hpp"

namespace sorvel {
namespace {

// Besides active content, every element whose content a browser reads as plain text up to its
// closing tag (xmp, noembed, noframes, plaintext): kept, it would hide from this scanner a closing
// tag written inside an attribute value, and the markup after it would reach the page unseen.
constexpr std::array<std::string_view, 13> kRemovedWithContent{
    "script", "style",    "iframe", "frame",   "frameset", "object",   "embed",
    "applet", "noscript", "xmp",    "noembed", "noframes", "plaintext"};

// Only the tags go; what stands between them is still scanned, so "<form>a</form>" leaves "a".
// Entries must be lower case, because names are lower-cased before the lookup.
constexpr std::array<std::string_view, 11> kRemovedTagOnly{
    "form", "input", "button", "select", "textarea", "meta", "link", "base", "title", "svg", "listing"};

constexpr std::array<std::string_view, 3> kRejectedUrlPrefixes{"javascript:", "vbscript:", "data:text/html"};
// The length of "data:text/html". url_prefix_as_read stops at this many characters, so a longer
// entry in the table above could not match unless this grows with it.
constexpr std::size_t kLongestRejectedPrefix = 14;

constexpr std::size_t kNone = std::string_view::npos;

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view name) {
  return std::find(table.begin(), table.end(), name) != table.end();
}

// Plain range tests do not depend on the locale, and bytes of multi-byte UTF-8 characters do not
// count as letters.
bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_html_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The ">" that ends the tag, skipping quoted stretches; kNone when the tag never ends.
std::size_t find_tag_end(std::string_view in, std::size_t from) {
  for (std::size_t i = from; i < in.size(); ++i) {
    char c = in[i];
    if (c == '>') return i;
    if (c == '"' || c == '\'') {
      // The loop's own increment then steps past the closing quote, so in title="a>b" the inner
      // ">" does not end the tag.
      i = in.find(c, i + 1);
      if (i == kNone) return kNone;
    }
  }
  return kNone;
}

bool matches_ascii_lower(std::string_view in, std::size_t at, std::string_view lower) {
  // Needs at <= in.size(), or the subtraction wraps; the caller's "</" match guarantees that.
  if (in.size() - at < lower.size()) return false;
  for (std::size_t k = 0; k < lower.size(); ++k) {
    if (ascii_lower(in[at + k]) != lower[k]) return false;
  }
  return true;
}

// Where the content of a removed element ends: just past the ">" of its closing tag, or the end of the
// input when the closing tag is missing or never finished.
std::size_t skip_removed_element(std::string_view in, std::size_t from, std::string_view name) {
  for (std::size_t at = in.find("</", from); at != kNone; at = in.find("</", at + 1)) {
    if (!matches_ascii_lower(in, at + 2, name)) continue;
    const std::size_t after = at + 2 + name.size();
    // The name has to end here, otherwise "</scripts>" would close a script element.
    if (after == in.size() || in[after] == '>' || is_unicode_space_at(in, after)) {
      const std::size_t gt = in.find('>', at);
      return gt == kNone ? in.size() : gt + 1;
    }
  }
  return in.size();
}

// The address a document is shown at carries the token: no markup may choose to send it along.
bool is_referrer_policy(std::string_view name) {
  return ascii_lowercase(name) == "referrerpolicy";
}

bool is_link_attribute(std::string_view name) {
  const std::string lower = ascii_lowercase(name);
  return lower == "href" || lower == "xlink:href";
}

// A quote ends the value; "<" and ">" are written as references so that no reader of the output,
// whatever state it is in, finds a tag inside an attribute value.
void append_attribute_value(std::string& out, std::string_view value) {
  // "&" is copied as it stands, so references already in the value are not escaped twice.
  for (char c : value) {
    switch (c) {
      case '"':
        out.append("&quot;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      default:
        out.push_back(c);
    }
  }
}

bool is_attribute_name_start(char c) {
  return is_ascii_alpha(c) || c == '_' || c == '-';
}
bool is_attribute_name_char(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '-' || c == ':' || c == '_';
}

// Each attribute is read to the end of its value before it is kept or dropped. A dropped value is
// thus consumed whole and its text cannot be taken for further attributes.
void append_sanitized_attributes(std::string& out, std::string_view attrs) {
  std::size_t k = 0;
  const std::size_t m = attrs.size();
  while (k < m) {
    if (!is_attribute_name_start(attrs[k])) {
      // Keeps the slash of a self-closing tag: "<br />" comes out as "<br/>".
      if (attrs[k] == '/') out.push_back('/');
      ++k;
      continue;
    }
    const std::size_t name_start = k;
    while (k < m && is_attribute_name_char(attrs[k])) ++k;
    const std::string_view name = attrs.substr(name_start, k - name_start);
    while (k < m && is_html_space(attrs[k])) ++k;

    bool has_value = false;
    std::string_view value;
    if (k < m && attrs[k] == '=') {
      has_value = true;
      ++k;
      while (k < m && is_html_space(attrs[k])) ++k;
      if (k < m && (attrs[k] == '"' || attrs[k] == '\'')) {
        const std::size_t close = attrs.find(attrs[k], k + 1);
        // An unclosed quote takes the rest of the tag as its value.
        const std::size_t end = close == kNone ? m : close;
        value = attrs.substr(k + 1, end - k - 1);
        k = close == kNone ? m : close + 1;
      } else {
        const std::size_t value_start = k;
        while (k < m && !is_html_space(attrs[k])) ++k;
        value = attrs.substr(value_start, k - value_start);
      }
    }

    // Matches by prefix, not by a list of events, so onclick and ONLOAD both go, as does any other
    // name that starts with "on".
    if (name.size() >= 2 && ascii_lower(name[0]) == 'o' && ascii_lower(name[1]) == 'n') continue;
    if (is_referrer_policy(name)) continue;
    // A data: image URL passes in src but not in href, where the stricter test applies.
    if (has_value && (is_link_attribute(name) ? is_rejected_link_url(value) : has_rejected_url_prefix(value)))
      continue;
    out.push_back(' ');
    out.append(name);
    if (!has_value) continue;
    // Values are written in double quotes whatever the source used: 'a"b' becomes "a&quot;b".
    out.append("=\"");
    append_attribute_value(out, value);
    out.push_back('"');
  }
}

}  // namespace

std::string url_prefix_as_read(std::string_view value) {
  // Declared out here because value becomes a view into it and is read until the function returns.
  std::string decoded;
  if (value.find('&') != kNone) {
    decoded = decode_character_references(value);
    value = decoded;
  }
  std::string prepared;
  for (char c : value) {
    // Dropped at any position, so "java", a line break and "script:" read as "javascript:". Spaces
    // and other control characters are skipped only before the first kept character.
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (prepared.empty() && static_cast<unsigned char>(c) <= 0x20) continue;
    prepared.push_back(ascii_lower(c));
    if (prepared.size() == kLongestRejectedPrefix) break;
  }
  return prepared;
}

bool has_rejected_url_prefix(std::string_view value) {
  const std::string prepared = url_prefix_as_read(value);
  return std::any_of(kRejectedUrlPrefixes.begin(), kRejectedUrlPrefixes.end(),
                     [&](std::string_view prefix) { return prepared.starts_with(prefix); });
}

bool is_rejected_link_url(std::string_view value) {
  // The second test covers the data: URLs the table does not list, such as data:image/png.
  return has_rejected_url_prefix(value) || url_prefix_as_read(value).starts_with("data:");
}

std::string sanitize_html(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    if (in[i] != '<') {
      // min turns "not found" into the end of the input, so the last stretch of text is copied
      // too.
      const std::size_t next = std::min(in.find('<', i), in.size());
      out.append(in.substr(i, next - i));
      i = next;
      continue;
    }
    const std::string_view rest = in.substr(i);
    // Has to come before the "<!" test, which would end "<!-- a > b -->" at its first ">" and
    // leave " b -->" as text.
    if (rest.starts_with("<!--")) {
      const std::size_t end = in.find("-->", i + 4);
      if (end == kNone) break;
      i = end + 3;
      continue;
    }
    if (rest.starts_with("<!") || rest.starts_with("<?")) {
      const std::size_t end = in.find('>', i);
      if (end == kNone) break;
      i = end + 1;
      continue;
    }

    const bool closing = rest.starts_with("</");
    const std::size_t name_start = i + (closing ? 2 : 1);
    // A "<" with no tag name after it is text, as in "1 < 2". Only that character is consumed
    // here; what follows is read by the next round.
    if (name_start >= in.size() || !is_ascii_alpha(in[name_start])) {
      out.push_back('<');
      ++i;
      continue;
    }
    std::size_t name_end = name_start + 1;
    while (name_end < in.size() &&
           (is_ascii_alpha(in[name_end]) || is_ascii_digit(in[name_end]) || in[name_end] == '-')) {
      ++name_end;
    }
    const std::string name = ascii_lowercase(in.substr(name_start, name_end - name_start));

    const std::size_t tag_end = find_tag_end(in, name_end);
    if (tag_end == kNone) break;
    const std::size_t after_tag = tag_end + 1;

    if (contains(kRemovedWithContent, name)) {
      // A stray closing tag has no content to skip, so only the tag itself goes.
      i = closing ? after_tag : skip_removed_element(in, after_tag, name);
      continue;
    }
    if (!contains(kRemovedTagOnly, name)) {
      out.append(closing ? "</" : "<");
      out.append(name);
      // Attributes written on a closing tag are dropped.
      if (!closing) append_sanitized_attributes(out, in.substr(name_end, tag_end - name_end));
      out.push_back('>');
    }
    i = after_tag;
  }
  return out;
}

}  // namespace sorvel
