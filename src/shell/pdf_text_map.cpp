#include "shell/pdf_text_map.hpp"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace sorvel::shell {

namespace {

// The ideograph each Kangxi radical U+2F00…U+2FD5 stands for (its compatibility form).
constexpr char16_t kKangxiIdeographs[] = {
    0x4E00, 0x4E28, 0x4E36, 0x4E3F, 0x4E59, 0x4E85, 0x4E8C, 0x4EA0, 0x4EBA, 0x513F, 0x5165, 0x516B,
    0x5182, 0x5196, 0x51AB, 0x51E0, 0x51F5, 0x5200, 0x529B, 0x52F9, 0x5315, 0x531A, 0x5338, 0x5341,
    0x535C, 0x5369, 0x5382, 0x53B6, 0x53C8, 0x53E3, 0x56D7, 0x571F, 0x58EB, 0x5902, 0x590A, 0x5915,
    0x5927, 0x5973, 0x5B50, 0x5B80, 0x5BF8, 0x5C0F, 0x5C22, 0x5C38, 0x5C6E, 0x5C71, 0x5DDB, 0x5DE5,
    0x5DF1, 0x5DFE, 0x5E72, 0x5E7A, 0x5E7F, 0x5EF4, 0x5EFE, 0x5F0B, 0x5F13, 0x5F50, 0x5F61, 0x5F73,
    0x5FC3, 0x6208, 0x6236, 0x624B, 0x652F, 0x6534, 0x6587, 0x6597, 0x65A4, 0x65B9, 0x65E0, 0x65E5,
    0x66F0, 0x6708, 0x6728, 0x6B20, 0x6B62, 0x6B79, 0x6BB3, 0x6BCB, 0x6BD4, 0x6BDB, 0x6C0F, 0x6C14,
    0x6C34, 0x706B, 0x722A, 0x7236, 0x723B, 0x723F, 0x7247, 0x7259, 0x725B, 0x72AC, 0x7384, 0x7389,
    0x74DC, 0x74E6, 0x7518, 0x751F, 0x7528, 0x7530, 0x758B, 0x7592, 0x7676, 0x767D, 0x76AE, 0x76BF,
    0x76EE, 0x77DB, 0x77E2, 0x77F3, 0x793A, 0x79B8, 0x79BE, 0x7A74, 0x7ACB, 0x7AF9, 0x7C73, 0x7CF8,
    0x7F36, 0x7F51, 0x7F8A, 0x7FBD, 0x8001, 0x800C, 0x8012, 0x8033, 0x807F, 0x8089, 0x81E3, 0x81EA,
    0x81F3, 0x81FC, 0x820C, 0x821B, 0x821F, 0x826E, 0x8272, 0x8278, 0x864D, 0x866B, 0x8840, 0x884C,
    0x8863, 0x897E, 0x898B, 0x89D2, 0x8A00, 0x8C37, 0x8C46, 0x8C55, 0x8C78, 0x8C9D, 0x8D64, 0x8D70,
    0x8DB3, 0x8EAB, 0x8ECA, 0x8F9B, 0x8FB0, 0x8FB5, 0x9091, 0x9149, 0x91C6, 0x91CC, 0x91D1, 0x9577,
    0x9580, 0x961C, 0x96B6, 0x96B9, 0x96E8, 0x9751, 0x975E, 0x9762, 0x9769, 0x97CB, 0x97ED, 0x97F3,
    0x9801, 0x98A8, 0x98DB, 0x98DF, 0x9996, 0x9999, 0x99AC, 0x9AA8, 0x9AD8, 0x9ADF, 0x9B25, 0x9B2F,
    0x9B32, 0x9B3C, 0x9B5A, 0x9CE5, 0x9E75, 0x9E7F, 0x9EA5, 0x9EBB, 0x9EC3, 0x9ECD, 0x9ED1, 0x9EF9,
    0x9EFD, 0x9F0E, 0x9F13, 0x9F20, 0x9F3B, 0x9F4A, 0x9F52, 0x9F8D, 0x9F9C, 0x9FA0,
};
constexpr char32_t kFirstKangxi = 0x2F00;

std::optional<char16_t> ideograph_for(std::uint32_t code) {
  if (code >= kFirstKangxi && code < kFirstKangxi + std::size(kKangxiIdeographs))
    return kKangxiIdeographs[code - kFirstKangxi];
  // The two radicals of the supplement that have a compatibility form.
  if (code == 0x2E9F) return u'\u6BCD';
  if (code == 0x2EF3) return u'\u9F9F';
  return std::nullopt;
}

std::string hex4(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return text;
}

std::optional<std::uint32_t> hex_value(std::string_view digits) {
  std::uint32_t value = 0;
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A "<…>" destination of one UTF-16 unit that is a radical, as the ideograph's digits.
std::optional<std::string> mended_destination(std::string_view digits) {
  if (digits.size() != 4) return std::nullopt;
  auto code = hex_value(digits);
  if (!code) return std::nullopt;
  auto ideograph = ideograph_for(*code);
  if (!ideograph) return std::nullopt;
  return hex4(*ideograph);
}

struct Token {
  std::string_view text;  // without the brackets for a hex string
  bool hex;
};

// The hex strings and brackets of a bfchar or bfrange section; none when something else is there.
std::optional<std::vector<Token>> tokens_of(std::string_view body) {
  std::vector<Token> tokens;
  for (std::size_t at = 0; at < body.size();) {
    char c = body[at];
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      ++at;
    } else if (c == '<') {
      std::size_t end = body.find('>', at);
      if (end == std::string_view::npos) return std::nullopt;
      tokens.push_back({body.substr(at + 1, end - at - 1), true});
      at = end + 1;
    } else if (c == '[' || c == ']') {
      tokens.push_back({body.substr(at, 1), false});
      ++at;
    } else {
      return std::nullopt;
    }
  }
  return tokens;
}

// Entries "<src> <dst>": each destination mended where it is a radical.
std::optional<std::string> mended_chars(std::string_view body, bool& changed) {
  auto tokens = tokens_of(body);
  if (!tokens || tokens->size() % 2 != 0) return std::nullopt;
  std::string out = "\n";
  for (std::size_t i = 0; i < tokens->size(); i += 2) {
    if (!(*tokens)[i].hex || !(*tokens)[i + 1].hex) return std::nullopt;
    std::string destination((*tokens)[i + 1].text);
    if (auto mended = mended_destination(destination)) destination = *mended, changed = true;
    out.append("<").append((*tokens)[i].text).append("> <").append(destination).append(">\n");
  }
  return out;
}

// Entries "<lo> <hi> <dst>" (consecutive destinations) or "<lo> <hi> [<dst>…]". A run that
// passes through radicals is written out as a list, one destination per code.
std::optional<std::string> mended_ranges(std::string_view body, bool& changed) {
  auto parsed = tokens_of(body);
  if (!parsed) return std::nullopt;
  const std::vector<Token>& tokens = *parsed;
  std::string out = "\n";
  for (std::size_t i = 0; i < tokens.size();) {
    if (i + 2 >= tokens.size() || !tokens[i].hex || !tokens[i + 1].hex) return std::nullopt;
    std::string_view low = tokens[i].text, high = tokens[i + 1].text;
    out.append("<").append(low).append("> <").append(high).append("> ");
    i += 2;
    if (tokens[i].hex) {
      std::string_view first = tokens[i++].text;
      auto from = hex_value(low), to = hex_value(high), start = hex_value(first);
      bool radicals = false;
      if (from && to && start && *to >= *from && first.size() == 4 && *start + (*to - *from) <= 0xFFFF)
        for (std::uint32_t code = *start; code <= *start + (*to - *from); ++code)
          radicals = radicals || ideograph_for(code).has_value();
      if (!radicals) {
        out.append("<").append(first).append(">\n");
        continue;
      }
      changed = true;
      out.append("[");
      for (std::uint32_t code = *start; code <= *start + (*to - *from); ++code)
        out.append("<").append(hex4(ideograph_for(code).value_or(static_cast<char16_t>(code)))).append(">");
      out.append("]\n");
    } else if (tokens[i].text == "[") {
      out.append("[");
      for (++i; i < tokens.size() && tokens[i].hex; ++i) {
        std::string destination(tokens[i].text);
        if (auto mended = mended_destination(destination)) destination = *mended, changed = true;
        out.append("<").append(destination).append(">");
      }
      if (i == tokens.size() || tokens[i].text != "]") return std::nullopt;
      ++i;
      out.append("]\n");
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// The character map with its radicals mended; none when it needs no change or cannot be read.
std::optional<std::string> mended_cmap(std::string_view cmap) {
  std::string out;
  bool changed = false;
  std::size_t at = 0;
  while (true) {
    std::size_t chars = cmap.find("beginbfchar", at), ranges = cmap.find("beginbfrange", at);
    std::size_t begin = std::min(chars, ranges);
    if (begin == std::string_view::npos) break;
    bool is_chars = begin == chars;
    std::string_view keyword = is_chars ? "beginbfchar" : "beginbfrange";
    std::size_t body = begin + keyword.size();
    std::size_t end = cmap.find(is_chars ? "endbfchar" : "endbfrange", body);
    if (end == std::string_view::npos) return std::nullopt;
    auto mended = is_chars ? mended_chars(cmap.substr(body, end - body), changed)
                           : mended_ranges(cmap.substr(body, end - body), changed);
    if (!mended) return std::nullopt;
    out.append(cmap.substr(at, body - at)).append(*mended);
    at = end;
  }
  if (!changed) return std::nullopt;
  out.append(cmap.substr(at));
  return out;
}

std::optional<std::string> inflate_all(std::string_view data) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  std::string out;
  char buffer[16384];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

std::optional<std::string> deflate_all(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
               static_cast<uLong>(data.size())) != Z_OK)
    return std::nullopt;
  out.resize(size);
  return out;
}

std::optional<std::size_t> number_at(std::string_view text, std::size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r')) ++at;
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  at = static_cast<std::size_t>(end - text.data());
  return value;
}

struct Edit {
  std::size_t at, length;
  std::string replacement;
};

struct CrossReference {
  std::size_t table;                          // where "xref" starts
  std::map<std::size_t, std::size_t> offset;  // object number -> where it starts
  std::vector<std::size_t> entries;           // where each entry's offset digits start
};

std::optional<CrossReference> cross_reference(std::string_view pdf) {
  std::size_t mark = pdf.rfind("startxref");
  if (mark == std::string_view::npos) return std::nullopt;
  std::size_t at = mark + 9;
  auto table = number_at(pdf, at);
  if (!table || pdf.substr(*table, 4) != "xref" || pdf.find("/Prev", *table) != std::string_view::npos)
    return std::nullopt;
  CrossReference xref{*table, {}, {}};
  at = *table + 4;
  while (true) {
    std::size_t before = at;
    auto first = number_at(pdf, at);
    auto count = first ? number_at(pdf, at) : std::nullopt;
    if (!count) {
      at = before;
      break;
    }
    while (at < pdf.size() && (pdf[at] == '\n' || pdf[at] == '\r' || pdf[at] == ' ')) ++at;
    for (std::size_t i = 0; i < *count; ++i, at += 20) {
      if (at + 20 > pdf.size() || (pdf[at + 17] != 'n' && pdf[at + 17] != 'f')) return std::nullopt;
      std::size_t digits = at;
      auto offset = number_at(pdf, digits);
      if (!offset) return std::nullopt;
      xref.entries.push_back(at);
      if (pdf[at + 17] == 'n') xref.offset[*first + i] = *offset;
    }
  }
  if (pdf.substr(at, 7) != "trailer") return std::nullopt;
  return xref;
}

// The edits that mend object `number`'s stream, when it is a Flate-compressed character map with
// radicals in it.
std::vector<Edit> mend_object(std::string_view pdf, const CrossReference& xref, std::size_t number) {
  auto found = xref.offset.find(number);
  if (found == xref.offset.end()) return {};
  std::size_t object = found->second;
  std::size_t stream = pdf.find("stream", object);
  std::size_t end_object = pdf.find("endobj", object);
  if (stream == std::string_view::npos || end_object == std::string_view::npos || stream > end_object) return {};
  std::string_view dictionary = pdf.substr(object, stream - object);
  std::size_t length_key = dictionary.find("/Length");
  if (length_key == std::string_view::npos || dictionary.find("/FlateDecode") == std::string_view::npos ||
      dictionary.find("/DecodeParms") != std::string_view::npos)
    return {};
  std::size_t at = length_key + 7;
  auto length = number_at(dictionary, at);
  std::size_t length_end = at;
  // An indirect length ("/Length 12 0 R") is left alone.
  if (!length || number_at(dictionary, at)) return {};
  std::size_t length_start = dictionary.find_first_not_of(" \r\n", length_key + 7);
  std::size_t data = stream + 6;
  if (pdf.substr(data, 2) == "\r\n")
    data += 2;
  else if (pdf.substr(data, 1) == "\n")
    data += 1;
  else
    return {};
  if (data + *length > end_object) return {};
  auto cmap = inflate_all(pdf.substr(data, *length));
  auto mended = cmap ? mended_cmap(*cmap) : std::nullopt;
  auto packed = mended ? deflate_all(*mended) : std::nullopt;
  if (!packed) return {};
  return {Edit{object + length_start, length_end - length_start, std::to_string(packed->size())},
          Edit{data, *length, std::move(*packed)}};
}

std::vector<std::size_t> to_unicode_objects(std::string_view pdf) {
  std::vector<std::size_t> objects;
  for (std::size_t at = pdf.find("/ToUnicode"); at != std::string_view::npos; at = pdf.find("/ToUnicode", at)) {
    at += 10;
    std::size_t after = at;
    if (auto number = number_at(pdf, after)) objects.push_back(*number);
  }
  std::sort(objects.begin(), objects.end());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  return objects;
}

}  // namespace

std::string with_unified_ideographs(std::string pdf) {
  auto xref = cross_reference(pdf);
  if (!xref) return pdf;
  std::vector<Edit> edits;
  for (std::size_t object : to_unicode_objects(pdf))
    for (Edit& edit : mend_object(pdf, *xref, object)) edits.push_back(std::move(edit));
  if (edits.empty()) return pdf;
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
  if (edits.back().at + edits.back().length > xref->table) return pdf;

  // Where a byte of the old file lands in the new one.
  auto moved = [&edits](std::size_t old) {
    std::ptrdiff_t shift = 0;
    for (const Edit& edit : edits)
      if (edit.at < old) shift += static_cast<std::ptrdiff_t>(edit.replacement.size()) - static_cast<std::ptrdiff_t>(edit.length);
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old) + shift);
  };
  std::string out;
  out.reserve(pdf.size() + 4096);
  std::size_t copied = 0;
  for (const Edit& edit : edits) {
    out.append(pdf, copied, edit.at - copied).append(edit.replacement);
    copied = edit.at + edit.length;
  }
  std::size_t mark = pdf.rfind("startxref");
  out.append(pdf, copied, mark - copied);
  for (std::size_t entry : xref->entries) {
    std::size_t digits = entry;
    auto offset = number_at(pdf, digits);
    if (pdf[entry + 17] != 'n') continue;
    std::string text = std::to_string(moved(*offset));
    if (text.size() > 10) return pdf;
    out.replace(moved(entry), 10, std::string(10 - text.size(), '0') + text);
  }
  out.append("startxref\n").append(std::to_string(moved(xref->table))).append("\n%%EOF\n");
  return out;
}

}  // namespace sorvel::shell
