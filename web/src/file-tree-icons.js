// The icons of the file tree and the tabs. Each kind is drawn once, in its colour of the current
// theme and at the screen's pixel density, into a small picture that every row then shows as its
// background: the browser paints a picture far more cheaply than a masked drawing per row, which
// was a good part of each frame while a long folder scrolled.
import { DARK_SYSTEM_QUERY } from './effective-theme.js';

const VIEW_BOX = 16;

const PAGE_SHAPE = 'M4 1.5h5.2L13 5.3V13a1.5 1.5 0 0 1-1.5 1.5h-7.5A1.5 1.5 0 0 1 2.5 13V3A1.5 1.5 0 0 1 4 1.5z';

// Shapes in a 16 by 16 box; `evenodd` cuts the inner parts out of the page.
const KINDS = [
  { selector: '.ft-doc', colour: '--muted', evenodd: true, path: `${PAGE_SHAPE}m5 .8V5a.8.8 0 0 0 .8.8h2.7zM5 8v1h6V8zm0 2.5v1h6v-1z` },
  { selector: '.ft-md', colour: '--accent', evenodd: true, path: `${PAGE_SHAPE}M4.5 12.2h1.3V9.6l1.2 1.5 1.2-1.5v2.6h1.3V7.8H8.2L7 9.3 5.8 7.8H4.5zm6.4-4.4v2.2H9.9l1.6 2 1.6-2h-1v-2.2z` },
  { selector: '.ft-code', colour: '--ft-code', evenodd: true, path: `${PAGE_SHAPE}m2.3 6L4.6 9.6l1.7 2.1.8-.6-1.2-1.5 1.2-1.5zm3.4 0-.8.6 1.2 1.5-1.2 1.5.8.6 1.7-2.1z` },
  { selector: '.ft-img', colour: '--ft-img', evenodd: true, path: 'M3 2.5h10A1.5 1.5 0 0 1 14.5 4v8a1.5 1.5 0 0 1-1.5 1.5H3A1.5 1.5 0 0 1 1.5 12V4A1.5 1.5 0 0 1 3 2.5zm.2 9.3h9.6L9.6 7.5l-2.3 3-1.6-1.6zM5 4.5a1.3 1.3 0 1 0 0 2.6 1.3 1.3 0 0 0 0-2.6z' },
  { selector: '.ft-folder', colour: '--folder', evenodd: false, path: 'M1.5 4A1.5 1.5 0 0 1 3 2.5h3.2l1.5 1.6H13A1.5 1.5 0 0 1 14.5 5.6V12A1.5 1.5 0 0 1 13 13.5H3A1.5 1.5 0 0 1 1.5 12z' },
  {
    selector: '.ft-folder.open, .filetree-body li:not(.collapsed) > .ft-dir .ft-folder',
    colour: '--folder',
    evenodd: false,
    path: 'M1.5 4A1.5 1.5 0 0 1 3 2.5h3.2l1.5 1.6H12A1.5 1.5 0 0 1 13.5 5.6V6.5H4.6a1.5 1.5 0 0 0-1.4 1L1.5 12.2zm3.1 3.5h10l-2 5.3a1 1 0 0 1-.9.7H2.3z',
  },
];

// The places icons are shown, by the size they take there in CSS pixels: each gets pictures of
// its own size, so that none is scaled and blurred.
const PLACES = [
  { scope: '', size: 16 },
  { scope: '.tab-icon', size: 14 },
];

function picture(kind, colour, pixels) {
  const canvas = document.createElement('canvas');
  canvas.width = pixels;
  canvas.height = pixels;
  const context = canvas.getContext('2d');
  context.scale(pixels / VIEW_BOX, pixels / VIEW_BOX);
  context.fillStyle = colour;
  context.fill(new Path2D(kind.path), kind.evenodd ? 'evenodd' : 'nonzero');
  return canvas.toDataURL();
}

// One rule per kind and place; a place's rules follow the plain ones, so they win.
export function iconRules(colourOf, density) {
  const rules = [];
  for (const { scope, size } of PLACES) {
    const pixels = Math.max(1, Math.round(size * density));
    for (const kind of KINDS) {
      const selector = kind.selector.split(', ').map((one) => `${one}${scope}`).join(', ');
      rules.push(`${selector} { background-image: url("${picture(kind, colourOf(kind.colour), pixels)}"); }`);
    }
  }
  return rules.join('\n');
}

// Draws the icons now and again whenever the theme's colours or the pixel density change.
export function installFileIcons() {
  const style = document.createElement('style');
  style.id = 'file-icons';
  document.head.append(style);
  let density = 0;
  const draw = () => {
    const root = getComputedStyle(document.documentElement);
    style.textContent = iconRules((name) => root.getPropertyValue(name).trim(), window.devicePixelRatio || 1);
    if (density !== window.devicePixelRatio) {
      density = window.devicePixelRatio;
      window.matchMedia(`(resolution: ${density}dppx)`).addEventListener('change', draw, { once: true });
    }
  };
  new MutationObserver(draw).observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
  window.matchMedia(DARK_SYSTEM_QUERY).addEventListener('change', draw);
  draw();
}
