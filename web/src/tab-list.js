// The open tabs as plain data: operations over ({tabs, active}) that answer the new state.
const LABEL_LENGTH = 32;

export function tabTitle(path) {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return name || path;
}

export function isMarkdownPath(path) {
  return /\.(md|mdown|markdown)$/i.test(path);
}

export function tabFor(path) {
  return { path, title: tabTitle(path), isMarkdown: isMarkdownPath(path) };
}

// Long titles are cut to leave room for the ellipsis; the tooltip keeps the whole title.
export function tabLabel(title) {
  return title.length > LABEL_LENGTH ? `${title.slice(0, LABEL_LENGTH - 1)}…` : title;
}

export function addOrActivate({ tabs }, tab) {
  const index = tabs.findIndex((t) => t.path === tab.path);
  if (index === -1) return { tabs: [...tabs, tab], active: tab.path };
  const kept = { ...tab, title: tab.title || tabs[index].title };
  return { tabs: tabs.map((t, i) => (i === index ? kept : t)), active: tab.path };
}

export function updateTab({ tabs, active }, tab) {
  return { tabs: tabs.map((t) => (t.path === tab.path ? tab : t)), active };
}

// The tab that moves into the removed one's place becomes active, or the new last one.
export function removeTab({ tabs, active }, path) {
  const index = tabs.findIndex((t) => t.path === path);
  if (index === -1) return { tabs, active };
  const rest = tabs.filter((_, i) => i !== index);
  if (active !== path) return { tabs: rest, active };
  return { tabs: rest, active: rest[Math.min(index, rest.length - 1)]?.path ?? null };
}

export function keepOnly({ tabs, active }, path) {
  return { tabs: tabs.filter((t) => t.path === path), active };
}

export function keepUpTo({ tabs, active }, path) {
  const index = tabs.findIndex((t) => t.path === path);
  return { tabs: index === -1 ? tabs : tabs.slice(0, index + 1), active };
}

export function moveTab({ tabs, active }, from, to) {
  const inRange = (i) => Number.isInteger(i) && i >= 0 && i < tabs.length;
  if (from === to || !inRange(from) || !inRange(to)) return { tabs, active };
  const moved = [...tabs];
  moved.splice(to, 0, ...moved.splice(from, 1));
  return { tabs: moved, active };
}

// Every tab whose path `follow` changes takes the new path and the title that goes with it; the
// tabs keep their order.
export function followTabs({ tabs, active }, follow) {
  const moved = tabs.map((tab) => (follow(tab.path) === tab.path ? tab : tabFor(follow(tab.path))));
  return { tabs: moved, active: active === null ? null : follow(active) };
}

// Removes every tab whose path `gone` answers, each as remove(path) would.
export function removeTabsWhere(state, gone) {
  return state.tabs.filter((tab) => gone(tab.path)).reduce((kept, tab) => removeTab(kept, tab.path), state);
}
