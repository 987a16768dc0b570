/*
 * Builds Markdown by appending to one string until it is long enough. Each section adds a heading,
 * paragraphs and three blocks chosen by a small pseudo-random generator, and the block methods
 * fill fmt templates with drawn words and numbers. All of them share the generator's state, so a
 * draw added, removed or moved in one method changes the text that follows it. Each block ends
 * with a blank line, which lets the next one start cleanly whatever its kind.
 */
#pragma once
// Markdown the way project READMEs and notes are written, at any size: install and usage sections
// with fenced code in a dozen languages, option tables, lists and task lists, quotes, formulas,
// footnotes, images and links, a raw HTML badge now and then, the same heading titles again and
// again. About one code block per 4 KB with code a few percent of the bytes, as in real READMEs.
// The same size always gives the same text; its parts vary, so that no two sections are alike.
#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorvel::test {

// One instance serves one document: make creates it, so text, generator state and section count
// start afresh on each call.
class ReadmeDocument {
 public:
  // At least `size` bytes.
  static std::string make(std::size_t size) {
    // Only whole sections are added, so the result usually runs past size; a size of 0 gives an
    // empty string.
    ReadmeDocument doc;
    while (doc.text_.size() < size) doc.section();
    // text_ is a member and not a local variable, so without std::move the whole document would be
    // copied.
    return std::move(doc.text_);
  }

 private:
  // One xorshift step: three shift-and-xor operations that turn one nonzero state into the next.
  // The new state is also the value returned.
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Gives 0 to n - 1. The remainder is taken unsigned, so it can't be negative; n must be above
  // zero.
  int pick(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  template <std::size_t N>
  std::string_view any(const std::array<std::string_view, N>& words) {
    // N comes from the array's type, so the index stays in range when words are added or removed.
    return words[static_cast<std::size_t>(pick(static_cast<int>(N)))];
  }

  std::string_view noun() {
    static constexpr std::array<std::string_view, 16> kNouns = {
        "parser", "cache",   "request", "session", "buffer", "index", "worker", "plugin",
        "config", "handler", "stream",  "token",   "schema", "queue", "client", "module"};
    return any(kNouns);
  }
  std::string_view verb() {
    static constexpr std::array<std::string_view, 12> kVerbs = {
        "reads", "writes", "checks", "builds", "loads", "keeps", "sends", "drops", "parses", "renders",
        "merges", "caches"};
    return any(kVerbs);
  }

  // Each form brings in different inline syntax, such as code, links, formulas or strikethrough.
  // All end with a space and no line break, because paragraph decides where lines end.
  void sentence() {
    switch (pick(6)) {
      case 0:
        text_ += fmt::format("The {} {} the {} before the {} starts. ", noun(), verb(), noun(), noun());
        break;
      case 1:
        text_ += fmt::format("Call `{}_{}()` when the **{}** {} nothing. ", verb(), noun(), noun(), verb());
        break;
      case 2:
        text_ += fmt::format("See [the {} guide](docs/{}-{}.md#usage) for details. ", noun(), noun(), n_);
        break;
      case 3:
        text_ += fmt::format("A {} costs $O(n \\log n)$ where $n$ is the number of {}s. ", noun(), noun());
        break;
      case 4:
        // The labels run from 0 to 39 and match the definitions section writes, so both numbers 40
        // must change together. A document with fewer than 40 sections has references without
        // definitions.
        text_ += fmt::format("It *never* {} a {} twice[^{}]. ", verb(), noun(), pick(40));
        break;
      default:
        text_ += fmt::format("Version {}.{}.{} {} the {} ~~twice~~ once. ", pick(5), pick(20), pick(10),
                             verb(), noun());
        break;
    }
  }

  // Writes 2 to 6 sentences with a line break after every second one: five sentences break after
  // the second and fourth. Only one space precedes the break, so it stays a soft one; two would
  // make it a hard break.
  void paragraph() {
    const int sentences = 2 + pick(5);
    for (int i = 0; i < sentences; ++i) {
      sentence();
      if (i % 2 == 1) text_ += '\n';
    }
    text_ += "\n\n";
  }

  // Eleven forms name a language and the default has a bare fence. In the templates {{ and }}
  // print single braces, and a numbered placeholder repeats one drawn word, where a second noun()
  // call could give another.
  void code_block() {
    // Drawn before the switch, so it uses up a generator step even in the forms that don't print
    // it.
    const int variant = pick(1000);
    switch (pick(12)) {
      case 0:
        text_ += fmt::format("```bash\nnpm install --save {0}-{1}\nexport {2}_HOME=\"$HOME/.{0}\"\n"
                             "{0} --config ./{0}.json run build # {1}\n```\n\n",
                             noun(), variant, noun());
        break;
      case 1:
        text_ += fmt::format("```js\nimport {{ {0} }} from './{0}.js';\n\nconst {1} = new Map();\n"
                             "export async function {2}{3}(input) {{\n  const result = await {0}(input, {{ retries: {3} }});\n"
                             "  {1}.set(input.id, result);\n  return result?.value ?? null;\n}}\n```\n\n",
                             noun(), noun(), verb(), variant);
        break;
      case 2:
        text_ += fmt::format("```python\nclass {0}{1}:\n    \"\"\"Keeps the {2} for later.\"\"\"\n\n"
                             "    def __init__(self, size: int = {1}) -> None:\n        self.items: dict[str, int] = {{}}\n"
                             "        self.size = size  # upper bound\n\n    def {3}(self, key):\n"
                             "        return self.items.get(key, f\"missing {{key}}\")\n```\n\n",
                             "Store", variant, noun(), verb());
        break;
      case 3:
        // With the noun cache and variant 7 this gives the name "cache-7" and the version "1.7.0".
        text_ += fmt::format("```json\n{{\n  \"name\": \"{0}-{1}\",\n  \"version\": \"1.{1}.0\",\n"
                             "  \"private\": true,\n  \"scripts\": {{ \"build\": \"{0} build\", \"test\": \"{0} test --ci\" }},\n"
                             "  \"limits\": [{1}, {2}, null, 3.5e2]\n}}\n```\n\n",
                             noun(), variant, pick(100));
        break;
      case 4:
        // The same number serves as retry count and as third part of the address, so it is kept to
        // 0 to 199, within the 255 an address part allows.
        text_ += fmt::format("```yaml\n{0}:\n  enabled: true\n  retries: {1}\n  hosts:\n    - \"{2}.example.com\"\n"
                             "    - 10.0.{1}.1 # fallback\n```\n\n",
                             noun(), pick(200), noun());
        break;
      case 5:
        text_ += fmt::format("```cpp\n#include <vector>\n\n// Returns the {0} count.\ntemplate <class T>\n"
                             "std::size_t count_{0}(const std::vector<T>& items) {{\n  std::size_t n = {1};\n"
                             "  for (const auto& item : items) n += item.{2}() ? 1 : 0;\n  return n;\n}}\n```\n\n",
                             noun(), variant, verb());
        break;
      case 6:
        // fmt gives meaning only to braces, so %d reaches the Go code unchanged.
        text_ += fmt::format("```go\nfunc ({0} *{1}) {2}(ctx context.Context) error {{\n\tif {0}.{3} == nil {{\n"
                             "\t\treturn fmt.Errorf(\"no {3}: %d\", {4})\n\t}}\n\treturn nil\n}}\n```\n\n",
                             "s", "Server", "Run", noun(), variant);
        break;
      case 7:
        text_ += fmt::format("```rust\npub fn {0}_{1}(input: &str) -> Result<Vec<u8>, Error> {{\n"
                             "    let mut out = Vec::with_capacity(input.len() + {2});\n"
                             "    out.extend_from_slice(input.as_bytes());\n    Ok(out)\n}}\n```\n\n",
                             verb(), noun(), variant);
        break;
      case 8:
        text_ += fmt::format("```ts\ninterface {0}Options {{\n  {1}?: number;\n  name: string;\n}}\n\n"
                             "export const default{0}: {0}Options = {{ name: '{1}-{2}', {1}: {2} }};\n```\n\n",
                             "Cache", noun(), variant);
        break;
      case 9:
        text_ += fmt::format("```sql\nSELECT id, name, COUNT(*) AS {0}s\nFROM {1}\nWHERE created_at > NOW() - INTERVAL '{2} days'\n"
                             "GROUP BY id, name\nORDER BY {0}s DESC\nLIMIT 10;\n```\n\n",
                             noun(), noun(), pick(90));
        break;
      case 10:
        text_ += fmt::format("```diff\n--- a/{0}.conf\n+++ b/{0}.conf\n@@ -{1},3 +{1},3 @@\n-timeout = 30\n+timeout = {2}\n"
                             " retries = 3\n```\n\n",
                             noun(), pick(100), pick(60));
        break;
      default:
        text_ += fmt::format("```\n$ {0} --help\nusage: {0} [options] <file>\n  -v  verbose\n  -n  dry run ({1})\n```\n\n",
                             noun(), variant);
        break;
    }
  }

  // Writes 3 to 8 rows. The colons in the delimiter row align the first column left and the second
  // right.
  void table() {
    text_ += "| Option | Default | Description |\n|:-------|--------:|-------------|\n";
    const int rows = 3 + pick(6);
    // The row index is part of the option name, so names within one table differ even when the
    // noun repeats.
    for (int i = 0; i < rows; ++i)
      text_ += fmt::format("| `{}{}` | {} | The {} that the {} {}. |\n", noun(), i, pick(1000), noun(), noun(),
                           verb());
    text_ += '\n';
  }

  // One time in three a short task list; otherwise 2 to 5 items, numbered or bulleted with equal
  // chance.
  void list() {
    if (pick(3) == 0) {
      text_ += fmt::format("- [x] {} the {}\n- [ ] {} the {}\n- [ ] document `{}`\n\n", verb(), noun(), verb(),
                           noun(), noun());
      return;
    }
    const bool ordered = pick(2) == 0;
    const int items = 2 + pick(4);
    for (int i = 0; i < items; ++i) {
      text_ += ordered ? fmt::format("{}. ", i + 1) : std::string("- ");
      text_ += fmt::format("**{}**: the {} {} the {}\n", noun(), noun(), verb(), noun());
      // Three spaces nest the line under both "- " and "1. ", whose text starts after two and
      // three characters. A two-digit number would need four, but the items end at 5.
      if (pick(4) == 0) text_ += fmt::format("   - nested {} with a [link](https://example.com/{})\n", noun(), n_);
    }
    text_ += '\n';
  }

  void section() {
    // Counted up first, so numbering starts at 1 and the test for n_ % 12 == 1 puts a title and
    // badges at the very start, then again at sections 13 and 25.
    ++n_;
    static constexpr std::array<std::string_view, 10> kTitles = {
        "Installation", "Usage", "Configuration", "API", "Examples", "FAQ", "Contributing", "License",
        "Troubleshooting", "Changelog"};
    if (n_ % 12 == 1) {
      text_ += fmt::format("# {} {}\n\n", noun(), n_);
      text_ += fmt::format(
          "<p align=\"center\"><img src=\"docs/logo-{}.png\" alt=\"logo\" width=\"120\"></p>\n\n"
          "[![build](https://img.example.com/build/{}.svg)](https://ci.example.com/{})\n\n",
          n_, n_, n_);
    }
    text_ += fmt::format("## {}\n\n", any(kTitles));
    paragraph();
    for (int block = 0; block < 3; ++block) {
      // Code takes two of the seven values, so three picks give about 0.86 code blocks per
      // section.
      switch (pick(7)) {
        case 0:
        case 1:
          code_block();
          break;
        case 2:
          table();
          break;
        case 3:
          list();
          break;
        case 4:
          text_ += fmt::format("> **Note**\n> The {} {} the {} only once.\n\n", noun(), verb(), noun());
          break;
        case 5:
          // The upper bound is 2 to 51. The triple braces are an escaped brace around a
          // placeholder: 7 prints as ^{7}.
          text_ += fmt::format("$$\nT({0}) = \\sum_{{i=1}}^{{{0}}} c_i \\cdot 2^{{-i}}\n$$\n\n", pick(50) + 2);
          break;
        default:
          text_ += fmt::format("### {} {}\n\n", verb(), noun());
          paragraph();
          break;
      }
      // Text between blocks also keeps two lists in a row from merging into one, as a blank line
      // alone doesn't separate them.
      paragraph();
    }
    // Sections 40, 80 and so on define all forty labels that sentence can refer to.
    if (n_ % 40 == 0)
      for (int i = 0; i < 40; ++i) text_ += fmt::format("[^{}]: Footnote {} about the {}.\n\n", i, i, noun());
  }

  std::string text_;
  // Must not be zero: shifts and xors of zero stay zero, and every pick would then return 0.
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
  // Number of the current section, also printed into links and image names to make them vary.
  int n_ = 0;
};

}  // namespace sorvel::test
