/*
 * Feeds HTML fragments to sanitize_html and compares the whole output text, so quoting, letter
 * case and spacing count as well as what is removed. One table covers ordinary formatting, dropped
 * elements, attributes and malformed tags; a second covers markup whose reading depends on how a
 * browser treats an element's content. The last table checks decode_character_references by
 * itself, the decoding that decides what an attribute value really says.
 */
#include <gtest/gtest.h>

#include "markdown/character_references.hpp"
#include "markdown/sanitize.hpp"

namespace sorvel {
namespace {

// One fragment and the exact text expected back; both tables of sanitizer cases use it.
struct Case {
  const char* input;
  const char* output;
};

// An element removed with its content runs to the first matching closing tag, or to the end of the
// input if there is none. In "before<script>x</scripty>y" the name "scripty" does not match, so
// only "before" is left. Other elements lose just their tags: the form goes but its paragraph
// stays. A tag that never ends, for instance because a quote is left open, takes the rest of the
// input with it, while a "<" that starts no tag stays as text.
TEST(SanitizeHtml, Table) {
  // Schemes are judged on the decoded value, ignoring letter case, leading blanks and control
  // characters, and tabs or newlines inside. "&#106;avascript:" therefore counts as "javascript:",
  // but "&amp;javascript:x" decodes to "&javascript:x" and is kept, still in its written form. The
  // check is not limited to links, as the title case shows. Any attribute name beginning with "on"
  // goes, even the made-up "one". Values that stay are written in double quotes, whatever quoting
  // they came with.
  const Case cases[] = {
      // formatting markup stays; tag names lower-cased, attribute names as written
      {"<B>bold</B> <em>e</em>", "<b>bold</b> <em>e</em>"},
      {"<DIV Class=\"x\" data-A='1'><span>s</span></DIV>",
       "<div Class=\"x\" data-A=\"1\"><span>s</span></div>"},
      {"<details open><summary>S</summary>body</details>",
       "<details open><summary>S</summary>body</details>"},
      {"<kbd>K</kbd><sub>1</sub><sup>2</sup><table><tr><td>c</td></tr></table>",
       "<kbd>K</kbd><sub>1</sub><sup>2</sup><table><tr><td>c</td></tr></table>"},
      {"</div foo=\"bar\">", "</div>"},
      // removed with content
      {"<script>alert(1)</script>after", "after"},
      {"<SCRIPT type=\"x\">alert(1)</ScRiPt >after", "after"},
      {"<script>a</script\u3000>after", "after"},
      {"<script>alert(1)", ""},
      {"before<script>x</scripty>y", "before"},
      {"<style>a{}</stylesheet>rest", ""},
      {"<style>a{}</style>rest</style>", "rest"},
      {"a<iframe src=x></iframe>b<object></object>c<embed>d</embed>e", "abce"},
      {"x</script>y", "xy"},
      {"<noscript><p>n</p></noscript>ok", "ok"},
      {"<script>x</script", ""},
      // removed, tag only
      {"<form action=\"/api/save\"><p>para</p></form>", "<p>para</p>"},
      {"<svg width=\"1\"><circle r=\"1\"/></svg>", "<circle r=\"1\"/>"},
      {"<input type=\"checkbox\" checked>", ""},
      {"<title>T</title><meta charset=x><link rel=x><base href=x>", "T"},
      {"<button>b</button><select><option>o</option></select><textarea>t</textarea>", "b<option>o</option>t"},
      // comments, declarations, processing instructions
      {"<!-- c -->text", "text"},
      {"<!---->text", "text"},
      {"keep<!-- never closed", "keep"},
      {"<!DOCTYPE html><p>p</p>", "<p>p</p>"},
      {"<![CDATA[x]]>y", "y"},
      {"<?xml version=\"1.0\"?>z", "z"},
      {"a<!DOCTYPE", "a"},
      // attributes
      {"<img src=\"a.png\" onerror=\"alert(1)\">", "<img src=\"a.png\">"},
      {"<a ONCLICK=x onmouseover='y' one=1 href=u>t</a>", "<a href=\"u\">t</a>"},
      {"<a href=\"javascript:alert(1)\">t</a>", "<a>t</a>"},
      {"<a href=\"  javascript:alert(1)\">t</a>", "<a>t</a>"},
      {"<a href=\"JaVaScRiPt:alert(1)\">t</a>", "<a>t</a>"},
      {"<a href=\"&#106;avascript:alert(1)\">t</a>", "<a>t</a>"},
      {"<a href=\"&#x6A;avascript:alert(1)\">t</a>", "<a>t</a>"},
      {"<a href=\"&#x6a&#97;vascript:alert(1)\">t</a>", "<a>t</a>"},
      {"<a href=\"java&Tab;script:alert(1)\">t</a>", "<a>t</a>"},
      {"<a href=\"java&NewLine;script&colon;alert(1)\">t</a>", "<a>t</a>"},
      {"<a href=\"&#0000106avascript:alert(1)\">t</a>", "<a>t</a>"},
      {"<a href=\"java\tscript:x\">t</a>", "<a>t</a>"},
      {"<a href=\"\x01\x20vbscript:x\">t</a>", "<a>t</a>"},
      {"<a title=\"javascript:x\">t</a>", "<a>t</a>"},
      {"<iframe-not src=\"data:text/html,x\">", "<iframe-not>"},
      {"<img src=\"data:image/png;base64,AAAA\">", "<img src=\"data:image/png;base64,AAAA\">"},
      {"<a href=\"&amp;javascript:x\">t</a>", "<a href=\"&amp;javascript:x\">t</a>"},
      {"<a title='say \"hi\"'>t</a>", "<a title=\"say &quot;hi&quot;\">t</a>"},
      {"<a title=\"x>y\">t</a>", "<a title=\"x&gt;y\">t</a>"},
      {"<a title=unquoted>t</a>", "<a title=\"unquoted\">t</a>"},
      {"<a title = 'spaced' >t</a>", "<a title=\"spaced\">t</a>"},
      {"<a title=>t</a>", "<a title=\"\">t</a>"},
      {"<br/><hr />", "<br/><hr/>"},
      {"<a @x 9y \"q\" b>t</a>", "<a x y q b>t</a>"},
      {"<a x:y_z-1=v>t</a>", "<a x:y_z-1=\"v\">t</a>"},
      // text and malformed tags
      {"a < b and 3 > 2", "a < b and 3 > 2"},
      {"<1> <-> <>", "<1> <-> <>"},
      {"&amp; &lt;kept&gt;", "&amp; &lt;kept&gt;"},
      {"ok<a title=\"unclosed>rest", "ok"},
      {"ok<a href='x>rest", "ok"},
      {"ok<a", "ok"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_html(c.input), c.output) << c.input;
}

// Markup that a browser would read differently from this scanner: text-only elements that would hide a
// closing tag inside an attribute value, attribute values holding tags, and attributes that send the
// page's address (and its token) elsewhere or open made-up pages.
TEST(SanitizeHtml, NothingReachesThePageUnseen) {
  const Case cases[] = {
      // elements whose content a browser reads as text go with it
      {"<xmp><p title=\"</xmp><meta http-equiv=refresh content='0;url=http://x/'>\">", "\">"},
      {"<noembed><p title=\"</noembed><base href=//x/>\">ok", "\">ok"},
      {"<NOFRAMES>a</noframes >b", "b"},
      {"<plaintext><p>all text from here", ""},
      {"<noscript><p title=\"</noscript><meta name=referrer content=unsafe-url>\">", "\">"},
      {"<style>x</style><script>y</script><iframe>z</iframe>ok", "ok"},
      // listing, textarea and title are read as markup once their tags are gone
      {"<listing><b>b</b></listing>", "<b>b</b>"},
      {"<textarea><p title=\"</textarea><img src=x onerror=y>\">",
       "<p title=\"&lt;/textarea&gt;&lt;img src=x onerror=y&gt;\">"},
      {"<title><p title=\"</title><base href=//x/>\">", "<p title=\"&lt;/title&gt;&lt;base href=//x/&gt;\">"},
      // "<" and ">" inside values are references
      {"<p title='<b>'>t</p>", "<p title=\"&lt;b&gt;\">t</p>"},
      {"<a title=a<b>t</a>", "<a title=\"a&lt;b\">t</a>"},
      // no referrer policy of the document's own
      {"<img src=\"https://h/x.png\" referrerpolicy=\"unsafe-url\">", "<img src=\"https://h/x.png\">"},
      {"<a href=\"https://h/\" ReferrerPolicy=unsafe-url>t</a>", "<a href=\"https://h/\">t</a>"},
      // links to data: URLs go; data: images and other attributes stay
      {"<a href=\"data:text/plain,x\">t</a>", "<a>t</a>"},
      {"<a HREF=\" DATA:image/svg+xml,x\">t</a>", "<a>t</a>"},
      {"<a href=\"&#100;ata:x\">t</a>", "<a>t</a>"},
      {"<a xlink:href=\"data:x\">t</a>", "<a>t</a>"},
      {"<img src=\"data:image/png;base64,AA\" title=\"data:x\">",
       "<img src=\"data:image/png;base64,AA\" title=\"data:x\">"},
      {"<a href=\"https://h/data:x\">t</a>", "<a href=\"https://h/data:x\">t</a>"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_html(c.input), c.output) << c.input;
}

TEST(CharacterReferences, DecodeAsInAttributeValues) {
  // A named reference without its semicolon is left alone when "=" or a letter or digit follows,
  // so "&amp=x" and "&ampx" stay while a final "&amp" becomes "&". Numeric ones need no semicolon.
  // Zero, surrogates, values above U+10FFFF and numbers too large to hold become U+FFFD, and 0x80
  // to 0x9F follow the HTML table, so 0x80 gives the euro sign. Some names stand for two code
  // points, as the last case shows.
  const std::pair<const char*, const char*> cases[] = {
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"&copy &copy; &notit; &notin;", "\u00A9 \u00A9 &notit; \u2209"},
      {"&amp=x &ampx &amp", "&amp=x &ampx &"},
      {"&CounterClockwiseContourIntegral;", "\u2233"},
      {"&#65;&#x42;&#X43;&#x44", "ABCD"},
      {"&#0; &#xD800; &#x110000; &#99999999999;", "\uFFFD \uFFFD \uFFFD \uFFFD"},
      {"&#x80;&#x9F;", "\u20AC\u0178"},
      {"&#; &#x; &; &unknown; & x", "&#; &#x; &; &unknown; & x"},
      {"&NotNestedGreaterGreater;", "\u2AA2\u0338"},
  };
  for (const auto& [input, output] : cases) EXPECT_EQ(decode_character_references(input), output) << input;
}

}  // namespace
}  // namespace sorvel
