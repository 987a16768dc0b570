import { bundleStep } from './bundle-step.js';
import { effectiveTheme } from './effective-theme.js';

// Mermaid keeps global state while it draws, so batches never overlap.
let drawing = Promise.resolve();

function showSource(element) {
  const block = document.createElement('pre');
  block.className = 'mermaid-error';
  block.textContent = element.getAttribute('data-sorvel-source') ?? element.textContent;
  element.replaceWith(block);
}

async function draw(elements) {
  const live = elements.filter((element) => element.isConnected);
  if (!live.length) return;
  try {
    await window.__sorvelMermaid.render(live, effectiveTheme() === 'dark' ? 'dark' : 'default');
  } catch {
    // Diagrams that did draw keep their drawing; the others show what the author wrote.
    for (const element of live) if (!element.querySelector('svg')) showSource(element);
  }
}

export const diagramStep = bundleStep({
  selector: '.mermaid',
  bundleUrl: '/assets/mermaid.js',
  // Drawing replaces the text, and a theme switch draws again from the source.
  prepare(elements) {
    for (const element of elements) {
      if (!element.hasAttribute('data-sorvel-source')) element.setAttribute('data-sorvel-source', element.textContent);
    }
  },
  renderBatch(elements) {
    drawing = drawing.then(() => draw(elements));
    return drawing;
  },
});
