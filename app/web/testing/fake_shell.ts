// Puts the fake desktop shell into the jsdom window of a test, with an empty virtual LAN, and
// takes it out again (testing/dom_setup.ts does after every test).

import type {NativeArgs, NativeCommand, NativeEventName, NativeEvents, NativeResult} from '../platform/native_commands';
import source from './fake_shell_bridge.js?raw';
import {type HostReply, VirtualLan} from './virtual_lan';

export interface RecordedCall {
  command: string;
  args: Record<string, unknown>;
}

export interface HttpAddOnRequest {
  method: string;
  url: string;
  headers: [string, string][];
  data: string | null;
}

export interface HttpAddOnAnswer {
  status: number;
  headers?: [string, string][];
  body: string;
}

export interface FakeShell {
  /** Every command the page called, in order, with a copy of its arguments. */
  calls: RecordedCall[];
  /** The LAN that the shell's LAN commands reach. */
  lan: VirtualLan;
  /** Answers `command` with `respond(args)`; a thrown text or a rejection is the command's error. */
  answer<K extends NativeCommand>(
    command: K,
    respond: (args: NativeArgs<K>) => NativeResult<K> | Promise<NativeResult<K>>,
  ): void;
  /** Fails `command` with its one sentence. */
  fail(command: NativeCommand, sentence: string): void;
  answerHttp(respond: (request: HttpAddOnRequest) => HttpAddOnAnswer | Promise<HttpAddOnAnswer>): void;
  emit<K extends NativeEventName>(event: K, payload: NativeEvents[K]): void;
  /** A browser redirected to the loopback; answers whether the redirect add-on took it. */
  redirect(url: string): boolean;
  oauthPorts(): number[];
  callBack(id: number, message: unknown): void;
  listenerCount(event: string): number;
  callbackCount(): number;
}

declare global {
  interface Window {
    __fakeShell?: Omit<FakeShell, 'lan'>;
    __ovikTestHost?: (command: NativeCommand, args: unknown) => Promise<HostReply>;
  }
}

export function installFakeShell(): FakeShell {
  // The same script the browser tests inject; here it runs in the test's own window.
  new Function(source)();
  const lan = new VirtualLan();
  window.__ovikTestHost = (command, args) => lan.answer(command, args);
  const shell = window.__fakeShell as Omit<FakeShell, 'lan'>;
  lan.emitEvent = (event, payload) => shell.emit(event, payload);
  return Object.assign(shell, {lan});
}

export function removeFakeShell(): void {
  delete window.__OVIK_SHELL__;
  delete window.__OVIK_DESKTOP__;
  delete window.__OVIK_OS__;
  delete window.__fakeShell;
  delete window.__ovikTestHost;
}
