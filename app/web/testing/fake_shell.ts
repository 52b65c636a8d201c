// Puts the fake desktop shell into the jsdom window of a unit test, and takes it out again.

import source from './fake_shell_bridge.js?raw';

export interface RecordedCall {
  command: string;
  args: Record<string, unknown>;
}

export interface FakeShell {
  calls: RecordedCall[];
  answer(command: string, respond: (args: Record<string, unknown>) => unknown): void;
  answerHttp(respond: (request: {method: string; url: string; headers: [string, string][]; data: string | null}) => {
    status: number;
    headers?: [string, string][];
    body: string
  } | Promise<{status: number; headers?: [string, string][]; body: string}>): void;
  emit(event: string, payload: unknown): void;
  callBack(id: number, message: unknown): void;
  listenerCount(event: string): number;
  callbackCount(): number;
}

declare global {
  interface Window {
    __fakeShell?: FakeShell;
  }
}

export function installFakeShell(): FakeShell {
  new Function(source)();
  return window.__fakeShell as FakeShell;
}

export function removeFakeShell(): void {
  delete window.__OVIK_SHELL__;
  delete window.__OVIK_DESKTOP__;
  delete window.__OVIK_OS__;
  delete window.__fakeShell;
}
