// A page that hands the platform bridge to the browser test, built from the real modules.

import {invokeNative, listenNative} from '../platform/bridge';
import {nativeFetch, unifiedFetch} from '../platform/lan_fetch';

type Outcome = {
  status: number; ok: boolean; body: string
}|{error: string};

async function settle(request: () => Promise<{status: number; ok: boolean; text(): Promise<string>}>):
    Promise<Outcome> {
  try {
    const response = await request();
    return {status: response.status, ok: response.ok, body: await response.text()};
  } catch (error) {
    return {error: error instanceof Error ? error.message : String(error)};
  }
}

const heard: unknown[] = [];

const platform = {
  nativeFetch: (url: string, options?: Parameters<typeof nativeFetch>[1]) => settle(() => nativeFetch(url, options)),
  unifiedFetch: (url: string, init?: Parameters<typeof unifiedFetch>[1]) => settle(() => unifiedFetch(url, init)),
  invokeNative: async (command: Parameters<typeof invokeNative>[0], args?: Record<string, unknown>) => {
    try {
      return {result: await invokeNative(command, args)};
    } catch (error) {
      return {error: error instanceof Error ? error.message : String(error)};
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
