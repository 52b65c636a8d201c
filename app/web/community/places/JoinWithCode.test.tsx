// A place's join code field: kept in capitals, at most five characters, "Join" from four and not
// while held off, handing over the code as shown.

import {render, screen} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {expect, it} from 'vitest';
import {JoinWithCode} from './JoinWithCode';

it.each([
  ['dk7', false, 'DK7', null],
  ['dk7qx', false, 'DK7QX', 'DK7QX'],
  ['ab12cd', false, 'AB12C', 'AB12C'],
  ['ab12', true, 'AB12', null],
])('typed %s (held off: %s) shows %s and joins with %s', async (typed, disabled, shown, joined) => {
  const codes: string[] = [];
  const user = userEvent.setup();
  render(<JoinWithCode disabled={disabled} onJoin={(code) => codes.push(code)} />);
  const field = screen.getByRole('textbox', {name: 'Or join with a code'}) as HTMLInputElement;
  await user.type(field, typed);
  expect(field.value).toBe(shown);
  await user.click(screen.getByRole('button', {name: 'Join'}));
  expect(codes).toEqual(joined ? [joined] : []);
});
