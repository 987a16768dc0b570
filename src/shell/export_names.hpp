#pragma once
// File names proposed for a document export.
#include <string>
#include <string_view>

namespace sorvel::shell {

// "pdf" and "png" keep their own extension; every other format is written as HTML.
std::string_view export_extension(std::string_view format);

// The name the save dialog proposes: `name` itself when it already ends with "." + extension
// (case-sensitive), else `name` + "." + extension.
std::string proposed_export_name(std::string_view name, std::string_view format);

// The file actually written for a chosen path: the path itself when its extension is the format's
// (ignoring ASCII case), else the path with its extension replaced ("untitled" when the path has no
// usable file name).
std::string ensure_extension(const std::string& path, std::string_view format);

}  // namespace sorvel::shell
