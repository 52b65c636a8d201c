// Links that leave the app: the system browser from the desktop shell, else a new browsing context.
// Only web, mail and telephone links leave; anything else (a file, a script, another app's scheme)
// is refused before the shell or the browser sees it.

import {invokeNative} from './bridge';
import {isDesktopShell} from './hosts';

export const OPENABLE_SCHEMES: ReadonlySet<string> = new Set(['https:', 'http:', 'mailto:', 'tel:']);
export const LINK_REFUSED = "That link can't be opened from the app.";

/** Whether a link may leave the app: https, http, mailto or tel. */
export function isOpenableLink(url: string): boolean {
  try {
    return OPENABLE_SCHEMES.has(new URL(url).protocol);
  } catch {
    return false;
  }
}

/** Opens a link in the system browser; where the shell cannot, in a new browsing context. */
export async function openExternal(url: string): Promise<void> {
  if (!isOpenableLink(url)) throw new Error(LINK_REFUSED);
  if (isDesktopShell()) {
    try {
      await invokeNative('plugin:shell|open', {path: url});
      return;
    } catch {
      // The shell refused; a new window is the next best thing.
    }
  }
  window.open(url, '_blank', 'noopener');
}
