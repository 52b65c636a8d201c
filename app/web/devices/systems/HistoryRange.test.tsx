// The history range: the one chosen is pressed and kept.

import {fireEvent, screen} from '@testing-library/react';
import {expect, it} from 'vitest';

import {seed, sensor, show} from '../../testing/dashboard';

it('sets the history range and keeps it', () => {
  seed([sensor('a', 'Switch')]);
  show();
  expect(screen.getByRole('button', {name: '48 h'}).getAttribute('aria-pressed')).toBe('true');
  fireEvent.click(screen.getByRole('button', {name: '6 h'}));
  expect(localStorage.getItem('lt_dash_range')).toBe('6h');
  expect(screen.getByRole('button', {name: '6 h'}).getAttribute('aria-pressed')).toBe('true');
});
