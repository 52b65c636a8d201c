// A field's limit shows before it is reached: a long field counts from four fifths of the way, a
// short one (a port, a PIN) says only when it is full.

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
])('%i characters of %i read “%s”', (length, max, text) => {
  const {container} = render(<LimitNote length={length} max={max} />);
  expect(container.textContent).toBe(text);
});
