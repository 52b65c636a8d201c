import {describe, expect, it} from 'vitest';

import {SeamNotProvided, seam} from './seam';

describe('a seam', () => {
  interface Door {
    open(): string;
    knock(times: number): number;
  }
  const door = seam<Door>('the test door', {open: true, knock: true});

  it('throws, naming itself and the member, where nobody provided it', () => {
    expect(() => door.get().open()).toThrow(SeamNotProvided);
    expect(() => door.get().knock(2)).toThrow('the test door: knock is used before start-up provided it');
    expect(door.missing()).toEqual(['open', 'knock']);
  });

  it('lays a partial provision over the earlier one, and each undo puts its predecessor back', () => {
    const first = door.provide({open: () => 'first', knock: (n) => n});
    const second = door.provide({open: () => 'second', knock: undefined});
    expect([door.get().open(), door.get().knock(3)]).toEqual(['second', 3]);
    second();
    expect(door.get().open()).toBe('first');
    first();
    expect(door.missing()).toEqual(['open', 'knock']);
  });

  it("takes a class instance's methods, called on the instance", () => {
    class Porch implements Door {
      private greeting = 'porch';
      open(): string {
        return this.greeting;
      }
      knock(times: number): number {
        return times * 2;
      }
    }
    const undo = door.provide(new Porch());
    expect([door.get().open(), door.get().knock(2)]).toEqual(['porch', 4]);
    undo();
  });
});
