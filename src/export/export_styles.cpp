/*
 * Builds the shared style sheet from the embedded app.css and writes it with its fonts. The sheet
 * is scanned once; a font found in the embedded assets is written as its reference is met, while
 * the changed text is collected in memory. The sheet goes to disk only after that, so a failing
 * font write leaves no new sheet.
 */
#include "export/export_styles.hpp"

#include "export/destination_files.hpp"
#include "server/embedded_assets.hpp"

namespace sorvel {

namespace fs = std::filesystem;

// The selectors start from the class that fill_page_template sets on the html element. These rules
// follow the built-in sheet, so they win over its rules of equal specificity and importance.
const std::string_view kExportStyleAddition =
    "\n"
    ".sorvel-export, .sorvel-export body { height: auto; overflow: visible; }\n"
    ".sorvel-export body {\n"
    "  display: block;\n"
    "  padding: 40px 24px 96px;\n"
    "  box-sizing: border-box;\n"
    "}\n"
    ".sorvel-export body > article {\n"
    "  max-width: 860px;\n"
    "  margin: 0 auto;\n"
    "}\n"
    ".sorvel-export .mermaid {\n"
    "  font-family: var(--font-mono, monospace);\n"
    "  font-size: 13px;\n"
    "  background: var(--code-bg, #f6f8fa);\n"
    "  border: 1px solid var(--border, #d8dee4);\n"
    "  border-radius: 6px;\n"
    "  padding: 12px 16px;\n"
    "  overflow-x: auto;\n"
    "  white-space: pre;\n"
    "}\n"
    ".sorvel-export .math-inline, .sorvel-export .math-display {\n"
    "  font-family: var(--font-mono, monospace);\n"
    "}\n"
    ".sorvel-export .math-display { text-align: center; margin: 16px 0; }\n"
    ".sorvel-export .index-tree { list-style: none; padding-left: 22px; }\n"
    ".sorvel-export .index-tree > li { margin: 4px 0; }\n"
    ".sorvel-export .index-file-dim { color: var(--muted, #656d76); }\n";

namespace {

bool is_font_name(std::string_view name) {
  return name.ends_with(".woff2") || name.ends_with(".woff") || name.ends_with(".ttf");
}

// The style sheet with each font reference `url("./<font>")` turned into `url("fonts/<font>")`,
// writing the font beside it; a font the build does not carry becomes `url()`.
std::expected<std::string, std::string> rewrite_font_urls(std::string_view css, const fs::path& fonts) {
  constexpr std::string_view kOpening = "url(\"./";
  std::string out;
  out.reserve(css.size() + 512);
  std::size_t done = 0;
  for (auto at = css.find(kOpening); at != std::string_view::npos; at = css.find(kOpening, done)) {
    const std::size_t name_start = at + kOpening.size();
    const auto closing = css.find("\")", name_start);
    // An unclosed reference ends the scan; the final append then copies it as it stands.
    if (closing == std::string_view::npos) break;
    const std::string_view name = css.substr(name_start, closing - name_start);
    out.append(css.substr(done, at - done));
    // Moved on before the branches below, as each `continue` relies on it for the next search; the
    // 2 covers the closing quote and bracket.
    done = closing + 2;
    if (!is_font_name(name)) {
      out.append(css.substr(at, done - at));
      continue;
    }
    // A name with a slash counts as absent, because fonts go directly into one folder and
    // write_file_atomically refuses such names.
    const std::string* font = name.find('/') == std::string_view::npos
                                  ? embedded_assets().find("assets/" + std::string(name))
                                  : nullptr;
    if (!font) {
      out.append("url()");
      continue;
    }
    if (auto written = write_file_atomically(fonts, name, *font); !written)
      return std::unexpected("写字体 " + (fonts / name).string() + " 失败：" + written.error());
    // Relative to the sheet, which lies in _assets beside the fonts folder.
    out.append("url(\"fonts/").append(name).append("\")");
  }
  out.append(css.substr(done));
  return out;
}

}  // namespace

std::expected<void, std::string> write_export_styles(const fs::path& destination_root) {
  // Looked up first, so a build without the sheet creates nothing at the destination.
  const std::string* css = embedded_assets().find("assets/app.css");
  if (!css) return std::unexpected("缺少内置样式表 assets/app.css，请重新构建前端");
  std::error_code ec;
  // make_folder_inside creates only levels below its root, so the root has to exist before the
  // call.
  fs::create_directories(destination_root, ec);
  if (ec) return std::unexpected("创建 _assets/fonts 失败：" + ec.message());
  auto fonts = make_folder_inside(destination_root, destination_root / "_assets" / "fonts");
  if (!fonts) return std::unexpected("创建 _assets/fonts 失败：" + fonts.error());

  auto rewritten = rewrite_font_urls(*css, *fonts);
  if (!rewritten) return std::unexpected(std::move(rewritten.error()));
  std::string sheet = std::move(*rewritten);
  sheet.append("\n/* ---- 导出页覆写 ---- */").append(kExportStyleAddition);

  // _assets already exists as the parent of fonts; this call obtains its canonical path for the
  // write.
  auto assets = make_folder_inside(destination_root, destination_root / "_assets");
  if (!assets) return std::unexpected("创建 _assets 失败：" + assets.error());
  if (auto written = write_file_atomically(*assets, "style.css", sheet); !written)
    return std::unexpected("写入 style.css 失败：" + written.error());
  return {};
}

}  // namespace sorvel
