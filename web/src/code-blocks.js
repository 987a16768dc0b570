const COPIED_LABEL_MS = 1500;

function languageOf(code) {
  const marked = [...code.classList].find((name) => name.startsWith('language-'));
  return marked ? marked.slice('language-'.length) : '';
}

function header(language) {
  const bar = document.createElement('div');
  bar.className = 'code-header';
  const label = document.createElement('span');
  label.className = 'code-lang';
  label.textContent = language || 'text';
  const copy = document.createElement('button');
  copy.type = 'button';
  copy.className = 'code-copy';
  copy.textContent = 'Copy';
  bar.append(label, copy);
  return bar;
}

// Wraps every code block under `root` (the article, or a piece of it not yet in the page) in a
// frame with its language and a copy button. All blocks are found before any is changed.
export function addCodeHeaders(root) {
  const blocks = [];
  for (const pre of root.querySelectorAll('pre')) {
    const code = pre.querySelector(':scope > code');
    if (code && !pre.querySelector('.code-copy') && !pre.parentElement?.classList.contains('code-block')) {
      blocks.push({ pre, language: languageOf(code) });
    }
  }
  for (const { pre, language } of blocks) {
    const frame = document.createElement('div');
    frame.className = 'code-block';
    pre.replaceWith(frame);
    frame.append(header(language), pre);
  }
}

// Where the clipboard API is refused (an unfocused page, a strict host), the old copy command
// still works from a selected text area.
function copyThroughSelection(text) {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.append(area);
  area.select();
  try {
    document.execCommand('copy');
  } finally {
    area.remove();
  }
}

async function copyCode(button) {
  const code = button.closest('.code-block')?.querySelector('pre > code');
  if (!code) return;
  const text = code.textContent;
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    copyThroughSelection(text);
  }
  button.textContent = 'Copied';
  setTimeout(() => {
    button.textContent = 'Copy';
  }, COPIED_LABEL_MS);
}

// One listener for every copy button there will ever be.
export function installCodeCopy(article) {
  article.addEventListener('click', (event) => {
    const button = event.target.closest('.code-copy');
    if (button && article.contains(button)) copyCode(button);
  });
}
