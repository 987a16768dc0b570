// How long the object URL stays valid: long enough for the browser to start the download.
const REVOKE_DELAY_MS = 5000;

// Hands the text to the browser as a download under the given name.
export function downloadFile(name, text, type) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), REVOKE_DELAY_MS);
}
