// A field's limit shows before it is reached: a long field counts from four fifths of the way, a
// short one (a port, a PIN) says only when it is full, as does one that shows its own count.

import {render} from '@testing-library/react';
import {expect, it} from 'vitest';

import {LimitNote} from './LimitNote';

it.each([
  [0, 60, ''],
  [47, 60, ''],
  [48, 60, '48 of 60 characters'],
  [59, 60, '59 of 60 characters'],
  [60, 60, 'That is the limit: 60 characters.'],
  [4, 5, ''],
  [5, 5, 'That is the limit: 5 characters.'],
  [25, 29, ''],
  [24, 30, '24 of 30 characters'],
  [1900, 2000, '', false],
  [2000, 2000, 'That is the limit: 2000 characters.', false],
])('%i characters of %i read “%s”', (length, max, text, counts = true) => {
  const {container} = render(<LimitNote length={length} max={max} counts={counts} />);
  expect(container.textContent).toBe(text);
});
