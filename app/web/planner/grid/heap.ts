// Priority queues of the routers. The grid's is indexed by cell with decrease-key over typed
// arrays; the graph's orders by (key, insertion order), which pops exactly as a stable sort of an
// open list by key would.

/** A min-heap of integer items 0..capacity-1, each present at most once. */
export class IndexedMinHeap {
  private readonly items: Int32Array;
  private readonly keys: Float64Array;
  /** Position of an item in the heap, -1 when absent. */
  private readonly where: Int32Array;
  private count = 0;

  constructor(capacity: number) {
    this.items = new Int32Array(capacity);
    this.keys = new Float64Array(capacity);
    this.where = new Int32Array(capacity).fill(-1);
  }

  get size(): number {
    return this.count;
  }

  has(item: number): boolean {
    return this.where[item]! >= 0;
  }

  /** Adds an item, or lowers its key when it is already in and the key is lower. */
  push(item: number, key: number): void {
    const at = this.where[item]!;
    if (at >= 0) {
      if (key < this.keys[item]!) {
        this.keys[item] = key;
        this.up(at);
      }
      return;
    }
    this.keys[item] = key;
    this.items[this.count] = item;
    this.where[item] = this.count;
    this.up(this.count++);
  }

  pop(): number {
    const top = this.items[0]!;
    this.where[top] = -1;
    this.count--;
    if (this.count > 0) {
      const last = this.items[this.count]!;
      this.items[0] = last;
      this.where[last] = 0;
      this.down(0);
    }
    return top;
  }

  private up(i: number): void {
    const items = this.items,
      keys = this.keys,
      where = this.where;
    const item = items[i]!;
    const key = keys[item]!;
    while (i > 0) {
      const parent = (i - 1) >> 1;
      const p = items[parent]!;
      if (keys[p]! <= key) break;
      items[i] = p;
      where[p] = i;
      i = parent;
    }
    items[i] = item;
    where[item] = i;
  }

  private down(i: number): void {
    const items = this.items,
      keys = this.keys,
      where = this.where,
      n = this.count;
    const item = items[i]!;
    const key = keys[item]!;
    for (;;) {
      let child = 2 * i + 1;
      if (child >= n) break;
      if (child + 1 < n && keys[items[child + 1]!]! < keys[items[child]!]!) child++;
      const c = items[child]!;
      if (keys[c]! >= key) break;
      items[i] = c;
      where[c] = i;
      i = child;
    }
    items[i] = item;
    where[item] = i;
  }
}

/**
 * A min-heap of entries keyed (key, sequence), the sequence counting pushes. Pushing the same
 * item again adds a second entry, as appending it to an open list would.
 */
export class SequencedHeap {
  private items: Int32Array;
  private keys: Float64Array;
  private seqs: Float64Array;
  private count = 0;
  private sequence = 0;

  constructor(capacity = 1024) {
    this.items = new Int32Array(capacity);
    this.keys = new Float64Array(capacity);
    this.seqs = new Float64Array(capacity);
  }

  get size(): number {
    return this.count;
  }

  push(item: number, key: number): void {
    if (this.count === this.items.length) this.grow();
    let i = this.count++;
    const seq = this.sequence++;
    while (i > 0) {
      const parent = (i - 1) >> 1;
      if (this.keys[parent]! < key || (this.keys[parent] === key && this.seqs[parent]! < seq)) break;
      this.move(parent, i);
      i = parent;
    }
    this.items[i] = item;
    this.keys[i] = key;
    this.seqs[i] = seq;
  }

  pop(): number {
    const top = this.items[0]!;
    const n = --this.count;
    if (n > 0) {
      const item = this.items[n]!,
        key = this.keys[n]!,
        seq = this.seqs[n]!;
      let i = 0;
      for (;;) {
        let child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && this.less(child + 1, child)) child++;
        if (this.keys[child]! > key || (this.keys[child] === key && this.seqs[child]! > seq)) break;
        this.move(child, i);
        i = child;
      }
      this.items[i] = item;
      this.keys[i] = key;
      this.seqs[i] = seq;
    }
    return top;
  }

  private less(a: number, b: number): boolean {
    return this.keys[a]! < this.keys[b]! || (this.keys[a] === this.keys[b] && this.seqs[a]! < this.seqs[b]!);
  }

  private move(from: number, to: number): void {
    this.items[to] = this.items[from]!;
    this.keys[to] = this.keys[from]!;
    this.seqs[to] = this.seqs[from]!;
  }

  private grow(): void {
    const size = this.items.length * 2;
    const items = new Int32Array(size),
      keys = new Float64Array(size),
      seqs = new Float64Array(size);
    items.set(this.items);
    keys.set(this.keys);
    seqs.set(this.seqs);
    this.items = items;
    this.keys = keys;
    this.seqs = seqs;
  }
}
