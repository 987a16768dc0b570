// Finding a query in the article's text, case-insensitively, and marking the finds in place.
// A find may span formatting ("**f**oo" holds "foo"): text runs on through inline elements and
// stops at the edge of a block, a button or a line break.
export const HIT_CLASS = 'sorvel-hit';

// Lowering can change a string's length ("İ" becomes two code units), so the lowered text keeps,
// for each of its code units, the offset of the original character it came from. No character
// lowers to fewer code units, so a lowered text of the same length lines up unit for unit and
// needs no table.
function loweredWithOffsets(text) {
  const whole = text.toLowerCase();
  if (whole.length === text.length) return { lowered: whole, offsets: null };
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
  // A query without letters of either case (Chinese, digits, signs) finds the same in the text as
  // it is, without a lowered copy of it.
  const caseless = needle === query.toUpperCase();
  const { lowered, offsets } = caseless ? { lowered: text, offsets: null } : loweredWithOffsets(text);
  const ranges = [];
  for (let at = lowered.indexOf(needle); at !== -1; at = lowered.indexOf(needle, at + needle.length)) {
    const end = at + needle.length;
    ranges.push(offsets ? [offsets[at], offsets[end]] : [at, end]);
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

// The element a run of text that holds `node` begins in: its nearest ancestor that is not inline.
// A walk that starts there starts at the edge of a run.
export function runStart(node) {
  return node.nodeType === Node.TEXT_NODE ? runContainer(node) : INLINE.has(node.tagName) ? runContainer(node) : node;
}

// The searchable text nodes under `root` in document order, grouped into runs of text read as
// one: consecutive nodes under the same block, with no other element between them. The walk
// begins at `from` (an element that starts a run, `root` by default) and ends before `until`
// (another such element) or at the end. Runs are handed out one at a time; the caller may
// replace a run's nodes before asking for the next one, and the walk ends early when the part
// of the page it was in has been taken out of `root` meanwhile.
export function* textRuns(root, from = root, until = null) {
  // A walker without a filter stays in native code; skipped elements are stepped over here.
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  walker.currentNode = from;
  let run = null;
  // Text nodes side by side share their parent, and so their run's container.
  let lastParent = null;
  let lastContainer = null;
  for (let node = from === root ? walker.nextNode() : from; node && node !== until; node = walker.nextNode()) {
    const isText = node.nodeType === Node.TEXT_NODE;
    if (!isText && SKIPPED_PARENTS.has(node.tagName)) {
      node = stepOver(walker, root);
      if (!node || node === until) break;
    }
    let container = null;
    if (node.nodeType === Node.TEXT_NODE) {
      if (node.parentNode !== lastParent) {
        lastParent = node.parentNode;
        lastContainer = runContainer(node);
      }
      container = lastContainer;
    }
    const endsRun = container ? run?.container !== container : !INLINE.has(node.tagName);
    if (run && endsRun) {
      yield run.nodes;
      run = null;
      if (!root.contains(node)) return;
    }
    if (!container) continue;
    run ??= { container, nodes: [] };
    run.nodes.push(node);
  }
  if (run) yield run.nodes;
}

// Moves the walker from its current element to the first node after the element's subtree and
// answers that node, or null at the end of `root`. Skipped elements that follow are stepped over
// as well.
function stepOver(walker, root) {
  for (;;) {
    while (!walker.nextSibling()) {
      if (!walker.parentNode() || walker.currentNode === root) return null;
    }
    const node = walker.currentNode;
    if (node.nodeType === Node.TEXT_NODE || !SKIPPED_PARENTS.has(node.tagName)) return node;
  }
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

// Marks every find of `query` in one run of text nodes and appends the finds to `finds`, each as
// the list of its marks (more than one when the find spans formatting).
export function markRun(nodes, query, finds) {
  const ranges = findMatchRanges(nodes.length === 1 ? nodes[0].data : nodes.map((n) => n.data).join(''), query);
  if (ranges.length === 0) return;
  const firstFind = finds.length;
  const parts = splitRangesByNode(nodes.map((n) => n.data.length), ranges);
  nodes.forEach((node, i) => {
    if (parts[i].length > 0) wrapParts(node, parts[i], finds, firstFind);
  });
}

// Puts the text back as it was: each mark's text joins the text beside it, so that the text node
// it was cut from is whole again.
export function removeMarks(marks) {
  for (const mark of marks) {
    if (!mark.parentNode) continue;
    const before = mark.previousSibling;
    const after = mark.nextSibling;
    const text = mark.textContent;
    if (before?.nodeType === Node.TEXT_NODE) {
      before.appendData(text);
      mark.remove();
    } else {
      mark.replaceWith(text);
    }
    const joined = before?.nodeType === Node.TEXT_NODE ? before : after?.previousSibling;
    if (after?.nodeType === Node.TEXT_NODE && joined?.nodeType === Node.TEXT_NODE) {
      joined.appendData(after.data);
      after.remove();
    }
  }
}
