// The one place that tells the hosts apart: the desktop app's web view, a phone shell, the copy the
// hub serves on the boat's network, or a plain browser. Evaluated at call time, never cached, so a
// bridge the shell injects late still counts. Where there is no window (a worker, Node) the
// answers are those of a plain host.

import {Capacitor} from '@capacitor/core';

/** The page's window; undefined in a worker. */
function page(): Window | undefined {
  return typeof window === 'undefined' ? undefined : window;
}

export function isDesktopShell(): boolean {
  const host = page();
  return host !== undefined && (host.__OVIK_SHELL__ !== undefined || host.__OVIK_DESKTOP__ === true);
}

/** The phone-shell library is loaded in every host; outside a phone it answers "web". */
export function isPhoneShell(): boolean {
  return Capacitor.isNativePlatform();
}

export function phonePlatform(): 'ios' | 'android' | null {
  if (!isPhoneShell()) return null;
  const platform = Capacitor.getPlatform();
  return platform === 'ios' || platform === 'android' ? platform : null;
}

export function isHubServed(): boolean {
  return page()?.__SW_HUB_SERVED__ === true;
}

export function hubServedOrigin(): string | null {
  return isHubServed() ? (page()?.location.origin ?? null) : null;
}

/** The desktop's operating system as the web view's user agent names it. */
export type DesktopOs = 'mac' | 'windows' | 'linux' | 'other';

export function desktopOs(): DesktopOs {
  const agent = typeof navigator === 'undefined' ? '' : navigator.userAgent;
  if (agent.includes('Mac')) return 'mac';
  if (agent.includes('Win')) return 'windows';
  if (agent.includes('Linux')) return 'linux';
  return 'other';
}

/** The processor architecture the OS-information add-on places in the page, when it did. */
export function processorArchitecture(): string | null {
  const arch = page()?.__OVIK_OS__?.arch;
  return typeof arch === 'string' && arch !== '' ? arch : null;
}
