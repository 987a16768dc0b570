// The page operations the native menu can ask for, by action id. Each region registers its
// own actions when it is set up, so an id is known exactly when something can carry it out.
const actions = new Map();

export function registerMenuAction(id, run) {
  if (actions.has(id)) throw new Error(`menu action "${id}" registered twice`);
  actions.set(id, run);
}

export function hasMenuAction(id) {
  return actions.has(id);
}

// Answers whether the id was known; an unknown id does nothing.
export function dispatchMenuAction(id) {
  const run = actions.get(id);
  if (!run) return false;
  run();
  return true;
}
