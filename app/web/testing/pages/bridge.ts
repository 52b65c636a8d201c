// A page that hands the platform bridge to the browser test, built from the real modules.

import {messageOf} from '../../base/errors';
import {invokeNative, listenNative} from '../../platform/bridge';
import {nativeFetch, unifiedFetch} from '../../platform/lan_fetch';
import type {NativeCallArgs, NativeCommand} from '../../platform/native_commands';

type Outcome =
  | {
      status: number;
      ok: boolean;
      body: string;
    }
  | {error: string};

async function settle(
  request: () => Promise<{status: number; ok: boolean; text(): Promise<string>}>,
): Promise<Outcome> {
  try {
    const response = await request();
    return {status: response.status, ok: response.ok, body: await response.text()};
  } catch (error) {
    return {error: messageOf(error, String(error))};
  }
}

const heard: unknown[] = [];

const platform = {
  nativeFetch: (url: string, options?: Parameters<typeof nativeFetch>[1]) => settle(() => nativeFetch(url, options)),
  unifiedFetch: (url: string, init?: Parameters<typeof unifiedFetch>[1]) => settle(() => unifiedFetch(url, init)),
  invokeNative: async (command: NativeCommand, args?: object) => {
    try {
      // The test names the command and its arguments as text; their types are the test's to get right.
      return {result: await invokeNative(command, ...([args] as NativeCallArgs<NativeCommand>))};
    } catch (error) {
      return {error: messageOf(error, String(error))};
    }
  },
  listenFlood: async () => {
    const stop = await listenNative('flood-alarm', (event) => heard.push(event.event));
    return typeof stop;
  },
  heard,
};

declare global {
  interface Window {
    __platform?: typeof platform;
  }
}

window.__platform = platform;
