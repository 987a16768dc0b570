// iPhones and iPads name "Mac OS X" in their user agent too, but have no ⌘ key labels to show.
export function isMacUserAgent(agent) {
  return /Macintosh|Mac OS X/i.test(agent) && !/iPhone|iPad/i.test(agent);
}

export function isMac() {
  try {
    return isMacUserAgent(navigator.userAgent);
  } catch {
    return false;
  }
}
