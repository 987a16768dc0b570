// Finding a query in the article's text, case-insensitively, and marking the finds in place.
// A find may span formatting ("**f**oo" holds "foo"): text runs on through inline elements and
// stops at the edge of a block, a button or a line break.
export const HIT_CLASS = 'sorvel-hit';

// Lowering can change a string's length ("İ" becomes two code units), so the lowered text keeps,
// for each of its code units, the offset of the original character it came from.
function loweredWithOffsets(text) {
  let lowered = '';
  const offsets = [];
  let index = 0;
  for (const char of text) {
    const lower = char.toLowerCase();
    for (let i = 0; i < lower.length; i += 1) offsets.push(index);
    lowered += lower;
    index += char.length;
  }
  offsets.push(text.length);
  return { lowered, offsets };
}

// [start, end) ranges of `text` that match `query`, from the start, never overlapping.
export function findMatchRanges(text, query) {
  if (query === '') return [];
  const needle = query.toLowerCase();
  const { lowered, offsets } = loweredWithOffsets(text);
  const ranges = [];
  for (let at = lowered.indexOf(needle); at !== -1; at = lowered.indexOf(needle, at + needle.length)) {
    ranges.push([offsets[at], offsets[at + needle.length]]);
  }
  return ranges;
}

// Cuts ranges of a run's text into the pieces of its text nodes: for each node (by its length),
// the [start, end, match index] parts that fall inside it, in node coordinates.
export function splitRangesByNode(nodeLengths, ranges) {
  const parts = nodeLengths.map(() => []);
  let nodeStart = 0;
  let node = 0;
  ranges.forEach(([start, end], match) => {
    while (nodeStart + nodeLengths[node] <= start) nodeStart += nodeLengths[node++];
    for (let at = node, from = nodeStart; from < end; from += nodeLengths[at++]) {
      const length = nodeLengths[at];
      if (length > 0) parts[at].push([Math.max(start, from) - from, Math.min(end, from + length) - from, match]);
    }
  });
  return parts;
}

const SKIPPED_PARENTS = new Set(['SCRIPT', 'STYLE', 'MARK']);
// Elements a sentence runs on through; every other element starts and ends a run.
const INLINE = new Set(['A', 'ABBR', 'B', 'BDI', 'BDO', 'CITE', 'CODE', 'DEL', 'DFN', 'EM', 'I', 'INS', 'KBD', 'Q', 'S', 'SAMP', 'SMALL', 'SPAN', 'STRONG', 'SUB', 'SUP', 'TIME', 'U', 'VAR']);

function runContainer(node) {
  let element = node.parentElement;
  while (element && INLINE.has(element.tagName)) element = element.parentElement;
  return element;
}

// The searchable text nodes under `root` in document order, grouped into runs of text read as
// one: consecutive nodes under the same block, with no other element between them.
export function textRuns(root) {
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
    acceptNode: (node) =>
      SKIPPED_PARENTS.has(node.nodeType === Node.TEXT_NODE ? node.parentElement?.tagName : node.tagName)
        ? NodeFilter.FILTER_REJECT
        : NodeFilter.FILTER_ACCEPT,
  });
  const runs = [];
  let run = null;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeType !== Node.TEXT_NODE) {
      if (!INLINE.has(node.tagName)) run = null;
      continue;
    }
    const container = runContainer(node);
    if (!run || run.container !== container) {
      run = { container, nodes: [] };
      runs.push(run);
    }
    run.nodes.push(node);
  }
  return runs.map((r) => r.nodes);
}

// Replaces the text node by its text with each part wrapped in a mark; adds the marks to their
// finds in `finds`.
function wrapParts(node, parts, finds, firstFind) {
  const doc = node.ownerDocument;
  const text = node.data;
  const fragment = doc.createDocumentFragment();
  let done = 0;
  for (const [start, end, match] of parts) {
    if (start > done) fragment.append(text.slice(done, start));
    const mark = doc.createElement('mark');
    mark.className = HIT_CLASS;
    mark.textContent = text.slice(start, end);
    fragment.append(mark);
    (finds[firstFind + match] ??= []).push(mark);
    done = end;
  }
  if (done < text.length) fragment.append(text.slice(done));
  node.replaceWith(fragment);
}

// Marks every find of `query` under `root`. Answers the finds in document order, each as the
// list of its marks (more than one when the find spans formatting).
export function markMatches(root, query) {
  const finds = [];
  for (const nodes of textRuns(root)) {
    const ranges = findMatchRanges(nodes.map((n) => n.data).join(''), query);
    if (ranges.length === 0) continue;
    const firstFind = finds.length;
    const parts = splitRangesByNode(nodes.map((n) => n.data.length), ranges);
    nodes.forEach((node, i) => {
      if (parts[i].length > 0) wrapParts(node, parts[i], finds, firstFind);
    });
  }
  return finds;
}

// Puts the text back as it was: each mark becomes its text and split text nodes join again.
export function removeMarks(root) {
  const parents = new Set();
  for (const mark of root.querySelectorAll(`mark.${HIT_CLASS}`)) {
    parents.add(mark.parentNode);
    mark.replaceWith(mark.textContent);
  }
  for (const parent of parents) parent.normalize();
}
