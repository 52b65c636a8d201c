// What a device flow answers instead of throwing: a value, or the sentence that says why not.
// Panels show it as a result line ("✓ …" or "✗ …").

import {messageOf} from './errors';

export type Outcome<T = void> = {ok: true; value: T} | {ok: false; error: string};

export function succeeded(): Outcome<void>;
export function succeeded<T>(value: T): Outcome<T>;
export function succeeded<T>(value?: T): Outcome<T | undefined> {
  return {ok: true, value};
}

export function failed<T = never>(error: string): Outcome<T> {
  return {ok: false, error};
}

/** Runs `work` and answers its value, or its failure's sentence (`fallback` when it has none). */
export async function attempt<T>(work: () => Promise<T>, fallback: string): Promise<Outcome<T>> {
  try {
    return succeeded(await work());
  } catch (reason) {
    return failed(messageOf(reason, fallback));
  }
}
