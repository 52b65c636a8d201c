import {afterEach, describe, expect, it} from 'vitest';

import {allSeams} from '../base/seam';
import {cloudSession} from '../cloud/session';
import {SEAMS} from '../testing/layers';
import {wireSeams} from './seams';

let unwire = () => {};
afterEach(() => unwire());

describe("start-up's wiring", () => {
  it('leaves no member of a seam unprovided, but for the seams the layer map says are not wired', () => {
    unwire = wireSeams();
    const notWired = new Set(SEAMS.filter((s) => s.wiredBy === null).map((s) => s.name));
    const missing = allSeams()
      .filter((s) => !notWired.has(s.name))
      .flatMap((s) => s.missing().map((member) => `${s.name}: ${member}`));
    expect(missing).toEqual([]);
    const wired = SEAMS.filter((s) => s.wiredBy !== null).map((s) => s.name);
    expect(allSeams().map((s) => s.name)).toEqual(expect.arrayContaining(wired));
  });

  it('signs nobody in until the sign-in session provides itself', async () => {
    unwire = wireSeams();
    expect(cloudSession().uid()).toBeNull();
    expect(await cloudSession().idToken()).toBeNull();
  });
});
