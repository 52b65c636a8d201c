// Switches the jsdom page between shown and hidden, as the web view does when its window is
// minimised or covered, and tells the page's listeners; dom_setup shows it again after each test.

export function setPageVisibility(state: DocumentVisibilityState): void {
  Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => state});
  Object.defineProperty(document, 'hidden', {configurable: true, get: () => state === 'hidden'});
  document.dispatchEvent(new Event('visibilitychange'));
}

/** Back to jsdom's own answer (always shown), without telling anyone. */
export function resetPageVisibility(): void {
  delete (document as {visibilityState?: unknown}).visibilityState;
  delete (document as {hidden?: unknown}).hidden;
}
