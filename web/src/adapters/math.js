import katex from 'katex';

// Loaded on demand by the page when a document holds formulas. Errors are thrown, not drawn,
// so the page can keep the source visible and mark the formula.
window.__sorvelMath = {
  render(element, displayMode) {
    katex.render(element.textContent ?? '', element, {
      displayMode: Boolean(displayMode),
      throwOnError: true,
      strict: false,
      trust: false,
    });
  },
};
