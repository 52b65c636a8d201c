// What a device flow answers instead of throwing: a value, or the sentence that says why not.
// Panels show it as a result line ("✓ …" or "✗ …").

export type Outcome<T = void> = {ok: true; value: T} | {ok: false; error: string};

export function succeeded(): Outcome<void>;
export function succeeded<T>(value: T): Outcome<T>;
export function succeeded<T>(value?: T): Outcome<T | undefined> {
  return {ok: true, value};
}

export function failed<T = never>(error: string): Outcome<T> {
  return {ok: false, error};
}
