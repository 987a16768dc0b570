// Cuts an HTML fragment into runs of whole top-level elements, so that a very large document
// can be parsed and shown a piece at a time. Joined, the pieces give the text back exactly; each
// piece but the last is balanced, so parsing the pieces one after another builds the same tree
// as parsing the whole. Where the nesting cannot be followed (an element left open, a stray
// closing tag), the rest goes in one piece.

const VOID_ELEMENTS = new Set([
  'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr',
]);
const NON_SPACE = /\S/g;
const TAG = /<!--[\s\S]*?-->|<(\/?)([A-Za-z][A-Za-z0-9-]*)(?:[^>"']|"[^"]*"|'[^']*')*?(\/?)>/g;

// Trailing white space is not worth a piece of its own.
function moreFollows(html, from) {
  NON_SPACE.lastIndex = from;
  return NON_SPACE.test(html);
}

// Yields the pieces one at a time, reading no further than the next cut, so that the first piece
// of a huge document is ready long before the text has been read to its end.
export function* topLevelPieces(html, pieceChars) {
  const tags = new RegExp(TAG.source, 'g');
  let pieceStart = 0;
  let depth = 0;
  for (let match = tags.exec(html); match; match = tags.exec(html)) {
    const [text, closing, rawName, selfClosing] = match;
    if (rawName === undefined) continue; // a comment
    if (closing) depth -= 1;
    else if (!selfClosing && !VOID_ELEMENTS.has(rawName.toLowerCase())) depth += 1;
    // A closing tag without its opening one: the nesting is no longer known.
    if (depth < 0) break;
    const end = match.index + text.length;
    if (depth === 0 && end - pieceStart >= pieceChars && moreFollows(html, end)) {
      yield html.slice(pieceStart, end);
      pieceStart = end;
    }
  }
  yield html.slice(pieceStart);
}
