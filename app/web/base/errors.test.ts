import {expect, it} from 'vitest';

import {messageOf} from './errors';
import {attempt, failed, succeeded} from './outcome';

it.each([
  [new Error('Couldn’t reach 192.168.1.20.'), 'fallback', 'Couldn’t reach 192.168.1.20.'],
  ['Command read_nmea not found', 'fallback', 'Command read_nmea not found'],
  [{code: 'conflict', message: 'The vessel changed meanwhile.'}, 'fallback', 'The vessel changed meanwhile.'],
  [new Error(''), 'Update install failed', 'Update install failed'],
  ['  ', 'Update check failed', 'Update check failed'],
  [{message: 42}, 'fallback', 'fallback'],
  [null, 'fallback', 'fallback'],
  [undefined, '', ''],
  [17, 'fallback', 'fallback'],
])('messageOf(%j, %j) is %j', (reason, fallback, sentence) => {
  expect(messageOf(reason, fallback)).toBe(sentence);
});

it('attempt answers the value, or the failure as its sentence', async () => {
  expect(await attempt(async () => 7, 'x')).toEqual(succeeded(7));
  expect(
    await attempt(async () => {
      throw 'The router refused the sign-in — check the admin username and password.';
    }, 'x'),
  ).toEqual(failed('The router refused the sign-in — check the admin username and password.'));
  expect(
    await attempt(async () => {
      throw new Error();
    }, 'The gateway did not answer.'),
  ).toEqual({ok: false, error: 'The gateway did not answer.'});
  expect(succeeded()).toEqual({ok: true, value: undefined});
});
