// Cuts an HTML fragment into runs of whole top-level elements, so that a very large document
// can be parsed and shown a piece at a time. Joined, the pieces give the text back exactly; each
// piece is balanced, so parsing the pieces one after another builds the same tree as parsing
// the whole. Where the nesting cannot be followed (an element left open), nothing is cut.

const VOID_ELEMENTS = new Set([
  'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr',
]);
const TAG = /<!--[\s\S]*?-->|<(\/?)([A-Za-z][A-Za-z0-9-]*)(?:[^>"']|"[^"]*"|'[^']*')*?(\/?)>/g;

export function splitTopLevel(html, pieceChars) {
  const pieces = [];
  let pieceStart = 0;
  let depth = 0;
  TAG.lastIndex = 0;
  for (let match = TAG.exec(html); match; match = TAG.exec(html)) {
    const [text, closing, rawName, selfClosing] = match;
    if (rawName === undefined) continue; // a comment
    const name = rawName.toLowerCase();
    if (closing) depth -= 1;
    else if (!selfClosing && !VOID_ELEMENTS.has(name)) depth += 1;
    // A closing tag without its opening one: the nesting is no longer known.
    if (depth < 0) return [html];
    const end = match.index + text.length;
    if (depth === 0 && end - pieceStart >= pieceChars && end < html.length) {
      pieces.push(html.slice(pieceStart, end));
      pieceStart = end;
    }
  }
  if (depth !== 0) return [html];
  const rest = html.slice(pieceStart);
  // Trailing white space is not worth a piece of its own.
  if (pieces.length && !rest.trim()) pieces[pieces.length - 1] += rest;
  else pieces.push(rest);
  return pieces;
}
