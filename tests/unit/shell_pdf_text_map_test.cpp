// The PDF text layer's radicals turned back into the ideographs they stand for, on small PDFs laid
// out as the web engine writes them: every object still found where the cross-reference says.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "shell/pdf_text_map.hpp"

namespace sorvel::shell {
namespace {

std::string deflated(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
  out.resize(size);
  return out;
}

std::string inflated(const std::string& data) {
  std::string out(1 << 16, '\0');
  uLongf size = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                       data.size()),
            Z_OK);
  out.resize(size);
  return out;
}

std::string cmap(const std::string& sections) {
  return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 begincodespacerange\n<00> <FF>\n"
         "endcodespacerange\n" + sections + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// A PDF of a font object pointing at its character map, the map, and a page after them, with a
// cross-reference table as the engine writes it.
std::string pdf_with(const std::string& map_text) {
  std::vector<std::string> objects = {
      "<</Type /Font\n/Subtype /Type3\n/ToUnicode 2 0 R>>",
      "<</Filter /FlateDecode\n/Length " + std::to_string(deflated(map_text).size()) + ">> stream\n" +
          deflated(map_text) + "\nendstream",
      "<</Type /Page>>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = pdf.size();
  pdf += "xref\n0 4\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string digits = std::to_string(offset);
    pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  pdf += "trailer\n<</Size 4\n/Root 3 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Each object as its cross-reference entry finds it, read back by number.
std::map<int, std::string> objects_of(const std::string& pdf) {
  std::size_t xref = std::stoul(pdf.substr(pdf.rfind("startxref") + 10));
  EXPECT_EQ(pdf.substr(xref, 4), "xref");
  std::map<int, std::string> objects;
  for (int number = 1; number <= 3; ++number) {
    std::size_t offset = std::stoul(pdf.substr(xref + 10 + 20 * number, 10));
    std::string head = std::to_string(number) + " 0 obj\n";
    EXPECT_EQ(pdf.substr(offset, head.size()), head) << "object " << number;
    objects[number] = pdf.substr(offset + head.size(), pdf.find("endobj", offset) - offset - head.size());
  }
  return objects;
}

std::string map_text_of(const std::string& pdf) {
  std::string stream = objects_of(pdf)[2];
  std::size_t length = std::stoul(stream.substr(stream.find("/Length") + 8));
  std::size_t data = stream.find("stream\n") + 7;
  EXPECT_EQ(stream.substr(data + length, 10), "\nendstream");
  return inflated(stream.substr(data, length));
}

TEST(PdfTextMap, RadicalsBecomeTheIdeographsTheyStandFor) {
  struct Case {
    std::string sections, expected;
  };
  std::vector<Case> cases = {
      // 一 and 文 named by their radicals, 导 left as it is.
      {"3 beginbfchar\n<01> <2F00>\n<02> <5BFC>\n<03> <2F42>\nendbfchar\n",
       "3 beginbfchar\n<01> <4E00>\n<02> <5BFC>\n<03> <6587>\nendbfchar\n"},
      // A run of consecutive radicals (⼀⼁⼂) becomes a list; a run of ideographs stays a run.
      {"2 beginbfrange\n<10> <12> <2F00>\n<20> <22> <4E00>\nendbfrange\n",
       "2 beginbfrange\n<10> <12> [<4E00><4E28><4E36>]\n<20> <22> <4E00>\nendbfrange\n"},
      // Lists, and the two supplement radicals with a compatibility form (⺟ 母, ⻳ 龟).
      {"1 beginbfrange\n<30> <32> [<2E9F> <0041> <2EF3>]\nendbfrange\n",
       "1 beginbfrange\n<30> <32> [<6BCD><0041><9F9F>]\nendbfrange\n"},
  };
  for (const auto& [sections, expected] : cases) {
    std::string mended = with_unified_ideographs(pdf_with(cmap(sections)));
    EXPECT_EQ(map_text_of(mended), cmap(expected)) << sections;
    EXPECT_EQ(objects_of(mended)[3], "<</Type /Page>>\n");
  }
}

TEST(PdfTextMap, FilesWithNothingToMendOrLaidOutOtherwiseComeBackUnchanged) {
  std::string radical = cmap("1 beginbfchar\n<01> <2F00>\nendbfchar\n");
  std::string incremental = pdf_with(radical);
  incremental.insert(incremental.rfind("startxref"), "/Prev 9\n");
  std::string unreadable = cmap("1 beginbfchar\n<01> <2F00> /Oops\nendbfchar\n");
  for (const std::string& pdf : {pdf_with(cmap("1 beginbfchar\n<01> <4E00>\nendbfchar\n")), incremental,
                                 pdf_with(unreadable), std::string("not a pdf"), std::string()})
    EXPECT_EQ(with_unified_ideographs(pdf), pdf);
}

}  // namespace
}  // namespace sorvel::shell
