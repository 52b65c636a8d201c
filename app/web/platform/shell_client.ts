// The shell's command client: the only module that reads the shell's bridge object. It is loaded
// on first use, from inside the desktop shell only, and does nothing when loaded.

import type {HeaderPair, NativeArgs, NativeCommand, NativeEvent, NativeResult} from './native_commands';
import {asNativeError} from './native_error';

function bridge(): OvikShellBridge {
  const shell = window.__OVIK_SHELL__;
  if (!shell) throw asNativeError('The desktop shell has not injected its command bridge.');
  return shell;
}

export async function invoke<K extends NativeCommand>(command: K, args: NativeArgs<K>): Promise<NativeResult<K>> {
  try {
    // The shell answers the command's JSON result, whose shape the command map states.
    return (await bridge().invoke(command, args as Record<string, unknown>)) as NativeResult<K>;
  } catch (reason) {
    throw asNativeError(reason);
  }
}

/** A native callback id for `callback`, released with `release`. */
export function callback(callback: (message: unknown) => void): {id: number; release: () => void} {
  const shell = bridge();
  const id = shell.registerCallback(callback);
  return {id, release: () => shell.unregisterCallback(id)};
}

/** Subscribes to a native event sent to any window; answers the unsubscribe function. */
export async function listen<P>(event: string, handler: (event: NativeEvent<P>) => void): Promise<() => void> {
  const delivery = callback((message) => handler(message as NativeEvent<P>));
  let eventId: number;
  try {
    eventId = await invoke('plugin:event|listen', {event, target: {kind: 'Any'}, handler: delivery.id});
  } catch (reason) {
    delivery.release();
    throw reason;
  }
  let subscribed = true;
  return () => {
    if (!subscribed) return;
    subscribed = false;
    delivery.release();
    invoke('plugin:event|unlisten', {event, eventId}).catch(() => {});
  };
}

export interface HttpRequest {
  method: string;
  headers: Record<string, string> | undefined;
  body: string | undefined;
  timeoutMs: number | undefined;
}

/** An https request through the shell's HTTP add-on, aborted after `timeoutMs` when given. */
export async function httpFetch(
  url: string,
  request: HttpRequest,
): Promise<{status: number; headers: HeaderPair[]; body: string}> {
  const rid = await invoke('plugin:http|fetch', {
    clientConfig: {
      method: request.method,
      url,
      headers: Object.entries(request.headers ?? {}),
      data: request.body ?? null,
    },
  });
  let answerRid: number | null = null;
  let timedOut = false;
  const timer =
    request.timeoutMs === undefined
      ? undefined
      : setTimeout(() => {
          timedOut = true;
          const cancel =
            answerRid === null
              ? invoke('plugin:http|fetch_cancel', {rid})
              : invoke('plugin:http|fetch_cancel_body', {rid: answerRid});
          cancel.catch(() => {});
        }, request.timeoutMs);
  try {
    const answer = await invoke('plugin:http|fetch_send', {rid});
    answerRid = answer.rid;
    const body = await invoke('plugin:http|fetch_read_body', {rid: answer.rid});
    if (timedOut) throw new Error(`Request timed out after ${request.timeoutMs} ms`);
    return {status: answer.status, headers: answer.headers, body};
  } catch (reason) {
    if (timedOut) throw new Error(`Request timed out after ${request.timeoutMs} ms`, {cause: reason});
    throw reason;
  } finally {
    clearTimeout(timer);
  }
}
