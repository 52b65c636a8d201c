// The system notification of an alarm, shown the way the host allows: in the desktop app through
// the shell's notification add-on (asking for permission when it is not granted yet), in a plain
// browser through the page's Notification (silent while quiet mode holds the alarm's sound back).
// Phone shells have notifications of their own, which this build does not carry. A failure is
// logged and goes no further.

import {invokeNative} from '../../platform/bridge';
import {isDesktopShell, isPhoneShell} from '../../platform/hosts';
import {NOTIFICATION_FAILED} from './texts';

async function desktopNotification(title: string, body: string): Promise<void> {
  let granted = (await invokeNative('plugin:notification|is_permission_granted')) === true;
  if (!granted) granted = (await invokeNative('plugin:notification|request_permission')) === 'granted';
  if (granted) await invokeNative('plugin:notification|notify', {options: {title, body}});
}

async function pageNotification(title: string, body: string, quiet: boolean): Promise<void> {
  if (typeof Notification === 'undefined') return;
  let permission = Notification.permission;
  if (permission === 'default') permission = await Notification.requestPermission();
  if (permission === 'granted') new Notification(title, {body, silent: quiet});
}

export async function showSystemNotification(title: string, body: string, quiet: boolean): Promise<void> {
  try {
    if (isDesktopShell()) await desktopNotification(title, body);
    else if (!isPhoneShell()) await pageNotification(title, body, quiet);
  } catch (error) {
    console.error(NOTIFICATION_FAILED, error);
  }
}
