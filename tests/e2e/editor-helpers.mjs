// Pieces the editor's browser tests share: opening a document in an editing mode, watching the
// page's messages to the desktop shell, and measuring the overlay against the text area.

// Opens `path` and switches to `mode`; resolves once the editor holds the file's source.
export async function openInEditor(page, service, path, mode = 'split') {
  await page.goto(service.pageUrl({ file: path }));
  await page.waitForFunction(() => document.getElementById('welcome').hidden && document.getElementById('article').childElementCount > 0);
  await page.click(`#btn-view-${mode}`);
  await page.waitForFunction(() => document.getElementById('editor').value.length > 0);
}

// Gives the page the desktop window's message channel, recording what it sends.
export async function recordNativeMessages(context) {
  await context.addInitScript(() => {
    window.nativeMessages = [];
    window.ipc = { postMessage: (message) => window.nativeMessages.push(message) };
  });
}

export const editorState = (page) =>
  page.evaluate(() => {
    const editor = document.getElementById('editor');
    return {
      value: editor.value,
      dirty: document.getElementById('doc-title').classList.contains('dirty'),
      saveShown: !document.getElementById('btn-save').hidden,
      selection: [editor.selectionStart, editor.selectionEnd],
    };
  });

// Runs in the page. For each sample index, where the overlay draws that character (a range over
// its text) against where the text area itself puts the caret next to it (hit-testing the text
// area at that spot). A character at a soft line break is probed from its right edge too, since a
// caret there may belong to either line.
function measureInPage(samples) {
  const textarea = document.getElementById('editor');
  const code = document.querySelector('.editor-hl code');
  const walker = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
  const nodes = [];
  let total = 0;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    nodes.push([node, total]);
    total += node.length;
  }
  const locate = (index) => nodes.find(([node, start]) => index < start + node.length);
  const view = textarea.getBoundingClientRect();
  const probe = (x, y) => {
    const caret = document.caretPositionFromPoint(x, y);
    const rect = caret?.offsetNode === textarea ? caret.getClientRect() : null;
    return rect && { offset: caret.offset, left: rect.left, top: rect.top };
  };
  const results = [];
  for (const index of samples) {
    const found = locate(index);
    if (!found) {
      results.push({ index, fault: 'not in the overlay' });
      continue;
    }
    const range = document.createRange();
    range.setStart(found[0], index - found[1]);
    range.setEnd(found[0], index - found[1] + 1);
    const rects = range.getClientRects();
    const box = rects[rects.length - 1];
    const y = (box.top + box.bottom) / 2;
    // Only what the text area shows can be compared.
    if (y < view.top + 1 || y > view.bottom - 1 || box.left < view.left || box.right > view.right) continue;
    const fromLeft = probe(box.left + 0.5, y);
    const fromRight = probe(box.right - 0.5, y);
    const leftGap = fromLeft && fromLeft.offset === index ? Math.max(Math.abs(fromLeft.left - box.left), Math.abs(fromLeft.top - box.top)) : Infinity;
    const rightGap = fromRight && fromRight.offset === index + 1 ? Math.max(Math.abs(fromRight.left - box.right), Math.abs(fromRight.top - box.top)) : Infinity;
    results.push({ index, gap: Math.min(leftGap, rightGap) });
  }
  return results;
}

// Measures `samples` (all non-line-break characters when omitted); answers how many were
// compared and the worst gap in pixels, with the indices that were off by more than a pixel.
export async function measureAlignment(page, samples) {
  const indices =
    samples ??
    (await page.$eval('#editor', ({ value }) => Array.from({ length: value.length }, (_, i) => i).filter((i) => value[i] !== '\n')));
  const results = await page.evaluate(measureInPage, indices);
  const worst = Math.max(0, ...results.map((r) => r.gap ?? Infinity));
  const off = results.filter((r) => !(r.gap <= 1)).map((r) => r.index);
  return { compared: results.length, worst, off };
}
