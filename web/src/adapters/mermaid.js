import mermaid from 'mermaid';

// Loaded on demand by the page when a document holds diagrams. Rendering again (after a theme
// switch) needs the original source back in each element and Mermaid's "done" mark removed.
window.__sorvelMermaid = {
  async render(elements, theme) {
    mermaid.initialize({
      startOnLoad: false,
      theme,
      securityLevel: 'strict',
      suppressErrorRendering: true,
    });
    const nodes = Array.from(elements);
    for (const element of nodes) {
      element.removeAttribute('data-processed');
      const source = element.getAttribute('data-sorvel-source');
      if (source !== null) element.textContent = source;
    }
    await mermaid.run({ nodes });
  },
};
