// A web storage in memory for node tests of modules that keep state in local storage: it can be
// given a quota (writes past it throw as a full storage does) or made unreadable.

import {KeyValueStore} from '../base/storage';

export class MemoryStorage implements Storage {
  private readonly items = new Map<string, string>();
  /** Characters of keys and values it holds at most; a write past it throws. */
  quota = Number.POSITIVE_INFINITY;
  /** Every read throws, as a storage the browser refuses does. */
  unreadable = false;

  get length(): number {
    return this.items.size;
  }

  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }

  getItem(key: string): string | null {
    if (this.unreadable) throw new DOMException('The operation is insecure.', 'SecurityError');
    return this.items.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    const used = [...this.items].reduce((n, [k, v]) => n + (k === key ? 0 : k.length + v.length), 0);
    if (used + key.length + value.length > this.quota) {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    }
    this.items.set(key, String(value));
  }

  removeItem(key: string): void {
    this.items.delete(key);
  }

  clear(): void {
    this.items.clear();
  }

  /** The items, for assertions. */
  snapshot(): Record<string, string> {
    return Object.fromEntries(this.items);
  }
}

export function memoryStore(storage = new MemoryStorage()): {storage: MemoryStorage; store: KeyValueStore} {
  return {storage, store: new KeyValueStore(() => storage)};
}
