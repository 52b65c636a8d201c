// Links that leave the app: the system browser from the desktop shell, else a new browsing context.

import {invokeNative} from './bridge';
import {isDesktopShell} from './hosts';

/** Opens a link in the system browser; where the shell cannot, in a new browsing context. */
export async function openExternal(url: string): Promise<void> {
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
