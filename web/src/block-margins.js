// The margins of a top-level block of the article, as the document's styles give them, in em of
// the article's text. A box of a large document lays out on its own, so the margins of the blocks
// at its edges no longer collapse with their neighbours'; the boxes carry those margins instead
// (see article-boxes.js), and this is where they are read.

// Blocks of one kind (tag and classes) always have the same margins: each kind is read once, on a
// bare copy in a hidden stand-in for the article, which shares its text size and styles.
export class BlockMargins {
  #article;
  #known = new Map();

  constructor(article) {
    this.#article = article;
  }

  of(block) {
    const kind = `${block.tagName}.${block.className}`;
    let margins = this.#known.get(kind);
    if (!margins) {
      margins = this.#measure(block);
      this.#known.set(kind, margins);
    }
    return margins;
  }

  #measure(block) {
    const standIn = document.createElement('div');
    standIn.className = 'markdown-body';
    standIn.hidden = true;
    const copy = block.cloneNode(false);
    copy.removeAttribute('id');
    // Neither first nor last: the article's own first and last blocks lose their outer margins.
    standIn.append(document.createElement('div'), copy, document.createElement('div'));
    this.#article.after(standIn);
    const style = getComputedStyle(copy);
    const em = parseFloat(getComputedStyle(standIn).fontSize);
    const margins = { top: parseFloat(style.marginTop) / em, bottom: parseFloat(style.marginBottom) / em };
    standIn.remove();
    return margins;
  }
}
