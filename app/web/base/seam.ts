// A seam: what a lower layer asks of code that lives above it, wired in by whoever may import both
// (start-up, mostly). A member nobody provided throws when it is used, naming the seam, so a
// missed wire is an error and never work dropped in silence. `testing/layers.ts` lists every seam
// beside the area edges, with the folder that wires it.

/** Every member of the seam, named once: the compiler keeps this list complete. */
export type SeamMembers<T> = {readonly [K in keyof T]-?: true};

export class SeamNotProvided extends Error {
  override name = 'SeamNotProvided';

  constructor(seam: string, member: string) {
    super(`${seam}: ${member} is used before start-up provided it`);
  }
}

export interface Seam<T extends object> {
  readonly name: string;
  /**
   * Provides (some of) the members over what was provided before; answers the function that puts
   * the previous ones back.
   */
  provide(members: Partial<T>): () => void;
  /** The seam's members: a provided one, or one that throws `SeamNotProvided` when called. */
  get(): T;
  /** The members nobody has provided yet. */
  missing(): string[];
}

const every: Seam<object>[] = [];

/**
 * The seams of every module loaded so far, for start-up's test that checks it wired them all.
 * @internal
 */
export const allSeams = (): readonly Seam<object>[] => every;

export function seam<T extends object>(name: string, members: SeamMembers<T>): Seam<T> {
  const names = Object.keys(members) as (keyof T & string)[];
  const unprovided = Object.fromEntries(
    names.map((member) => [
      member,
      () => {
        throw new SeamNotProvided(name, member);
      },
    ]),
  ) as T;
  let current: T = unprovided;
  const made: Seam<T> = {
    name,
    provide(next) {
      const previous = current;
      // Member by member, so that a class instance's methods count, each bound to it.
      const merged = {...current};
      for (const member of names) {
        const given: unknown = next[member];
        if (given === undefined) continue;
        merged[member] = (typeof given === 'function' ? given.bind(next) : given) as T[typeof member];
      }
      current = merged;
      return () => {
        if (current === merged) current = previous;
      };
    },
    get: () => current,
    missing: () => names.filter((member) => current[member] === unprovided[member]),
  };
  every.push(made as unknown as Seam<object>);
  return made;
}
