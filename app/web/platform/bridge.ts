// Native commands and events. Outside the desktop shell commands reject at once and events are
// silently absent; the shell's client module is loaded only inside the shell.

import {isDesktopShell} from './hosts';
import {NativeCommandError} from './native_error';
import type {NativeCommand, NativeEvent, NativeEventName, NativeEvents} from './native_commands';

export const NO_DESKTOP_BRIDGE = 'The desktop bridge is not available here — this needs the desktop app.';

type ShellClient = typeof import('./shell_client');
let shellClient: Promise<ShellClient>|null = null;

/** The shell's client, loaded once on first use. */
export function loadShellClient(): Promise<ShellClient> {
  shellClient ??= import('./shell_client');
  return shellClient;
}

/** Calls a native command with named arguments; rejects with the command's own sentence. */
export async function invokeNative<T = unknown>(
    command: NativeCommand, args: Record<string, unknown> = {}): Promise<T> {
  if (!isDesktopShell()) throw new NativeCommandError(NO_DESKTOP_BRIDGE);
  const client = await loadShellClient();
  return client.invoke<T>(command, args);
}

/** Subscribes to a native event; outside the desktop shell the handler never runs. */
export async function listenNative<K extends NativeEventName>(
    event: K, handler: (event: NativeEvent<NativeEvents[K]>) => void): Promise<() => void> {
  if (!isDesktopShell()) return () => {};
  const client = await loadShellClient();
  return client.listen(event, handler);
}
