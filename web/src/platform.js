export function isMac() {
  try {
    const agent = navigator.userAgent;
    return /Macintosh|Mac OS X/i.test(agent) && !/iPhone|iPad/i.test(agent);
  } catch {
    return false;
  }
}
