// The fake desktop shell of a browser test, steered from Node: the test's answers and the virtual
// LAN live here and survive the page's navigations; the page's script reaches them through the
// binding window.__ovikTestHost that the harness exposes.

import type {BrowserContext} from 'playwright-core';

import {messageOf} from '../base/errors';
import type {NativeArgs, NativeCommand, NativeEventName, NativeEvents, NativeResult} from '../platform/native_commands';
import type {RecordedCall} from './fake_shell';
import {type HostReply, VirtualLan} from './virtual_lan';

type Respond = (args: never) => unknown;

export class BrowserShell {
  /** Every command the pages of the context called, in order. */
  readonly calls: RecordedCall[] = [];
  readonly lan = new VirtualLan();
  private readonly answers = new Map<string, Respond>();

  constructor(private readonly context: BrowserContext) {
    this.lan.emitEvent = (event, payload) => void this.emit(event, payload);
  }

  /** Answers `command` with `respond(args)`; a thrown text or Error is the command's failure. */
  answer<K extends NativeCommand>(
    command: K,
    respond: (args: NativeArgs<K>) => NativeResult<K> | Promise<NativeResult<K>>,
  ): void {
    this.answers.set(command, respond as Respond);
  }

  /** Fails `command` with its one sentence. */
  fail(command: NativeCommand, sentence: string): void {
    this.answers.set(command, () => {
      throw sentence;
    });
  }

  /** Sends a native event to the listeners of every page of the context. */
  async emit<K extends NativeEventName>(event: K, payload: NativeEvents[K]): Promise<void> {
    for (const page of this.context.pages()) {
      await page.evaluate(([e, p]) => window.__fakeShell?.emit(e as NativeEventName, p as never), [event, payload]);
    }
  }

  /** A browser redirected to the loopback: the page's redirect add-on takes it when it listens. */
  async redirect(url: string): Promise<boolean> {
    let delivered = false;
    for (const page of this.context.pages()) {
      delivered = (await page.evaluate((u) => window.__fakeShell?.redirect(u) ?? false, url)) || delivered;
    }
    return delivered;
  }

  /** What the page's fake shell asks for each command; unanswered ones get its own defaults. */
  async host(command: NativeCommand, args: Record<string, unknown>): Promise<HostReply> {
    this.calls.push({command, args});
    const respond = this.answers.get(command);
    if (!respond) return this.lan.answer(command, args);
    try {
      return {answered: true, failed: false, value: (await respond(args as never)) ?? null};
    } catch (reason) {
      return {answered: true, failed: true, error: messageOf(reason, String(reason))};
    }
  }
}
