/*
 * Finds a media type by cutting the extension from a file name, lower-casing it and searching a
 * sorted table. The views returned point at string literals, so they stay valid for the whole run.
 */
#include "util/mime.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace sorvel {

namespace {

// Sorted by extension for binary search.
constexpr std::array<std::pair<std::string_view, std::string_view>, 48> kTypes = {{
    {"apng", "image/apng"},        {"avif", "image/avif"},
    {"bmp", "image/bmp"},          {"css", "text/css"},
    {"csv", "text/csv"},           {"gif", "image/gif"},
    {"htm", "text/html"},          {"html", "text/html"},
    {"ico", "image/x-icon"},       {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},         {"js", "text/javascript"},
    {"json", "application/json"},  {"m4a", "audio/m4a"},
    {"markdown", "text/markdown"}, {"md", "text/markdown"},
    {"mjs", "text/javascript"},    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},         {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"},        {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},          {"ogv", "video/ogg"},
    {"otf", "font/otf"},           {"pdf", "application/pdf"},
    {"png", "image/png"},          {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},      {"svgz", "image/svg+xml"},
    {"tar", "application/x-tar"},  {"tif", "image/tiff"},
    {"tiff", "image/tiff"},        {"toml", "text/x-toml"},
    {"ttf", "font/ttf"},           {"txt", "text/plain"},
    {"wasm", "application/wasm"},  {"wav", "audio/wav"},
    {"weba", "audio/webm"},        {"webm", "video/webm"},
    {"webp", "image/webp"},        {"woff", "application/font-woff"},
    {"woff2", "font/woff2"},       {"xhtml", "application/xhtml+xml"},
    {"xml", "text/xml"},           {"yaml", "text/x-yaml"},
    {"yml", "text/x-yaml"},        {"zip", "application/zip"},
}};

}  // namespace

std::string_view mime_type_for(std::string_view file_name) {
  auto slash = file_name.find_last_of('/');
  // Folders go first, so that a dot in a folder name is not taken for an extension: "a.b/readme"
  // has none.
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  auto dot = file_name.rfind('.');
  // A name whose only dot comes first, such as ".json", counts as having no extension. "notes."
  // passes on with an empty one, which the table lacks.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  std::string ext(file_name.substr(dot + 1));
  // The cast matters where char is signed: tolower is undefined for negative values other than
  // EOF.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // This finds the first entry not below the key, which may be another extension: "gz" lands on
  // "htm". Hence the equality test after it. An entry added out of order could be missed.
  auto it = std::lower_bound(kTypes.begin(), kTypes.end(), ext,
                             [](const auto& entry, const std::string& key) { return entry.first < key; });
  if (it != kTypes.end() && it->first == ext) return it->second;
  return "application/octet-stream";
}

}  // namespace sorvel
