#pragma once
// Test helper: code blocks without the highlighter's spans, so that tests of the renderer do not
// depend on how another module colours code.
#include <regex>
#include <string>

namespace sorvel::test {

inline std::string without_highlight_spans(const std::string& html) {
  static const std::regex span(R"(</?span[^>]*>)");
  std::string out;
  std::size_t done = 0;
  for (std::size_t start; (start = html.find("<pre><code", done)) != std::string::npos;) {
    const std::size_t end = html.find("</code></pre>", start);
    out.append(html, done, start - done);
    out.append(std::regex_replace(html.substr(start, end - start), span, ""));
    done = end;
  }
  out.append(html, done);
  return out;
}

}  // namespace sorvel::test
