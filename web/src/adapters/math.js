import katex from 'katex';

// Loaded on demand by the page when a document holds formulas. Errors are thrown, not drawn,
// so the page can keep the source visible and mark the formula.
//
// Only KaTeX's HTML is drawn: its hidden MathML twin is laid out too and makes up a quarter of a
// formula's elements, which a long document scrolled fast pays for on every frame. Assistive
// technology reads the formula's source instead.
window.__sorvelMath = {
  render(element, displayMode) {
    const source = element.textContent ?? '';
    katex.render(source, element, {
      displayMode: Boolean(displayMode),
      output: 'html',
      throwOnError: true,
      strict: false,
      trust: false,
    });
    element.setAttribute('role', 'math');
    element.setAttribute('aria-label', source.trim());
  },
};
