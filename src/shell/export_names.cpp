/*
 * Turns an export format into a file extension and makes file names carry it, both for the name a
 * save dialog proposes and for the path to write.
 */
#include "shell/export_names.hpp"

#include <filesystem>

#include "util/ascii.hpp"
#include "util/text.hpp"

namespace sorvel::shell {

std::string_view export_extension(std::string_view format) {
  if (format == "pdf") return "pdf";
  if (format == "png") return "png";
  return "html";
}

std::string proposed_export_name(std::string_view name, std::string_view format) {
  std::string suffix = ".";
  suffix.append(export_extension(format));
  std::string proposed(name);
  // Case counts here: "A.PDF" is proposed as "A.PDF.pdf", although ensure_extension would keep it
  // as it is.
  if (!name.ends_with(suffix)) proposed.append(suffix);
  return proposed;
}

std::string ensure_extension(const std::string& path, std::string_view format) {
  namespace fs = std::filesystem;
  std::string_view extension = export_extension(format);
  fs::path target(path);
  fs::path name = target.filename();
  bool has_name = !name.empty() && name != "." && name != "..";
  auto valid = [](const std::string& text) { return valid_utf8_prefix_length(text) == text.size(); };
  if (has_name) {
    std::string current = name.extension().string();  // ".pdf", or "" for ".pdf" alone
    if (current.size() > 1 && valid(current) && ascii_lowercase(current.substr(1)) == extension) return path;
  }
  // Only the last extension goes: "a.tar.gz" becomes "a.tar.pdf" for PDF. A bare ".pdf" is all
  // stem and becomes ".pdf.pdf"; "/tmp/" has no name and becomes "/tmp/untitled.pdf".
  std::string stem = has_name ? name.stem().string() : "";
  if (stem.empty() || !valid(stem)) stem = "untitled";
  std::string file_name = stem + "." + std::string(extension);
  if (has_name) return target.replace_filename(file_name).string();
  return (target / file_name).string();
}

}  // namespace sorvel::shell
