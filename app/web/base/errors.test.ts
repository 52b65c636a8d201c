import {expect, it} from 'vitest';

import {messageOf} from './errors';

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
