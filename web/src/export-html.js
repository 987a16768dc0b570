import { escapeHtml } from './editor-html.js';

// A self-contained copy of the article as the page shows it: highlighted code, typeset formulas
// and drawn diagrams stay as they are; local images and the math fonts travel inside the file as
// data URLs, so it opens from disk with nothing else around it.

const TYPE_BY_EXTENSION = {
  png: 'image/png',
  gif: 'image/gif',
  svg: 'image/svg+xml',
  webp: 'image/webp',
  woff2: 'font/woff2',
  woff: 'font/woff',
  ttf: 'font/ttf',
};

// Rules only exported files see: a plain white sheet of bounded width, nothing interactive. On
// paper, code, tables, formulas and diagrams move to the next page rather than being sliced (where
// one is taller than a page the engine still has to cut it), and their colours and backgrounds
// print as shown.
export const EXPORT_STYLES = `
.sorvel-export, .sorvel-export body { height: auto; overflow: visible; }
.sorvel-export body { display: block; padding: 40px 24px 96px; box-sizing: border-box; background: #fff; color: #1a1a1a; }
.sorvel-export body > article { max-width: 860px; margin: 0 auto; }
.sorvel-export .code-copy { display: none; }
.sorvel-export .img-zoom { cursor: default; }
@media print {
  .sorvel-export { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  .sorvel-export body { padding: 0; }
  .sorvel-export pre, .sorvel-export .code-block, .sorvel-export table, .sorvel-export .math-display,
  .sorvel-export .katex-display, .sorvel-export .mermaid, .sorvel-export img { break-inside: avoid; }
  .sorvel-export h1, .sorvel-export h2, .sorvel-export h3 { break-after: avoid; }
}
`;

const FONT_REFERENCE = /url\("\.\/([^"]+\.(?:woff2|woff|ttf))"\)/gi;
// A scheme ("https:", "data:") or a protocol-relative start means the image is not ours to inline.
const NOT_LOCAL = /^(?:[a-z]+:|\/\/)/i;

function typeFromExtension(url) {
  const path = url.split(/[?#]/)[0];
  const extension = path.slice(path.lastIndexOf('.') + 1).toLowerCase();
  return TYPE_BY_EXTENSION[extension] ?? 'application/octet-stream';
}

function base64(bytes) {
  const CHUNK = 0x8000;
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  return btoa(binary);
}

// Resolves to the data URL of the file, or to null when it cannot be had.
export async function fileToDataUrl(url) {
  try {
    const response = await fetch(url);
    if (!response.ok) return null;
    const bytes = new Uint8Array(await response.arrayBuffer());
    const type = response.headers.get('content-type') || typeFromExtension(url);
    return `data:${type};base64,${base64(bytes)}`;
  } catch {
    return null;
  }
}

// Replaces each font reference whose file became a data URL; the others stay as written.
export function inlineFontReferences(css, dataUrlByFile) {
  return css.replace(FONT_REFERENCE, (whole, file) => {
    const dataUrl = dataUrlByFile.get(file);
    return dataUrl ? `url("${dataUrl}")` : whole;
  });
}

export function fontFilesOf(css) {
  return [...new Set(Array.from(css.matchAll(FONT_REFERENCE), (match) => match[1]))];
}

async function exportStyleSheet() {
  try {
    const response = await fetch('/assets/app.css');
    if (!response.ok) return EXPORT_STYLES;
    const css = await response.text();
    const files = fontFilesOf(css);
    const dataUrls = await Promise.all(files.map((file) => fileToDataUrl(`/assets/${file}`)));
    const dataUrlByFile = new Map(files.map((file, i) => [file, dataUrls[i]]));
    return inlineFontReferences(css, dataUrlByFile) + EXPORT_STYLES;
  } catch {
    return EXPORT_STYLES;
  }
}

async function inlineLocalImages(root) {
  const images = Array.from(root.querySelectorAll('img')).filter((image) => {
    const src = image.getAttribute('src') ?? '';
    return src !== '' && !NOT_LOCAL.test(src);
  });
  await Promise.all(images.map(async (image) => {
    const dataUrl = await fileToDataUrl(image.getAttribute('src'));
    if (dataUrl) image.setAttribute('src', dataUrl);
  }));
}

export async function buildExportHtml(article, title) {
  const copy = article.cloneNode(true);
  // A large document is drawn near the view only, with estimated heights elsewhere; a capture and
  // a printout take the whole document, so the copy is laid out and painted whole.
  copy.classList.remove('large-document');
  for (const button of copy.querySelectorAll('.code-copy')) button.remove();
  for (const image of copy.querySelectorAll('img.img-zoom')) image.classList.remove('img-zoom');
  const [css] = await Promise.all([exportStyleSheet(), inlineLocalImages(copy)]);
  return [
    '<!doctype html>',
    '<html lang="zh-CN" class="sorvel-export">',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<title>${escapeHtml(title)}</title>`,
    `<style>${css}</style>`,
    '</head>',
    '<body>',
    copy.outerHTML,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}
