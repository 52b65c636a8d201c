// Native commands and events. Outside the desktop shell commands reject at once and events are
// silently absent; the shell's client module is loaded only inside the shell.

import {isDesktopShell} from './hosts';
import type {
  NativeArgs,
  NativeCallArgs,
  NativeCommand,
  NativeEvent,
  NativeEventName,
  NativeEvents,
  NativeResult,
} from './native_commands';
import {NativeCommandError} from './native_error';

export const NO_DESKTOP_BRIDGE = 'The desktop bridge is not available here — this needs the desktop app.';

type ShellClient = typeof import('./shell_client');
let shellClient: Promise<ShellClient> | null = null;

/** The shell's client, loaded once on first use. */
export function loadShellClient(): Promise<ShellClient> {
  shellClient ??= import('./shell_client');
  return shellClient;
}

/** Calls a native command with named arguments; rejects with the command's own sentence. */
export async function invokeNative<K extends NativeCommand>(
  command: K,
  ...[args]: NativeCallArgs<K>
): Promise<NativeResult<K>> {
  if (!isDesktopShell()) throw new NativeCommandError(NO_DESKTOP_BRIDGE);
  const client = await loadShellClient();
  // A command without arguments is sent an empty object, as the shell expects.
  return client.invoke(command, args ?? ({} as NativeArgs<K>));
}

/** Subscribes to a native event; outside the desktop shell the handler never runs. */
export async function listenNative<K extends NativeEventName>(
  event: K,
  handler: (event: NativeEvent<NativeEvents[K]>) => void,
): Promise<() => void> {
  if (!isDesktopShell()) return () => {};
  const client = await loadShellClient();
  return client.listen(event, handler);
}
