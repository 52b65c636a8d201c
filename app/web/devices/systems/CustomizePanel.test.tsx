// The customising row's page buttons: shown or hidden per vessel, told to the systems view.

import {fireEvent, screen} from '@testing-library/react';
import {expect, it, vi} from 'vitest';

import {seed, sensor, show} from '../../testing/dashboard';

it('shows the water button only when chosen on a vessel without a valve, and tells the systems view', () => {
  seed([sensor('a', 'Flood Sensor')]);
  const told = vi.fn();
  window.addEventListener('systems_tabs_updated', told);
  show();
  fireEvent.click(screen.getByRole('button', {name: '⚙️ Customize'}));
  const water = screen.getByRole('button', {name: 'Show Water page button'});
  expect(water.getAttribute('aria-pressed')).toBe('false');
  expect(screen.getByRole('button', {name: 'Hide Flood page button'})).toBeTruthy();
  fireEvent.click(water);
  expect(screen.getByRole('button', {name: 'Hide Water page button'})).toBeTruthy();
  expect(JSON.parse(localStorage.getItem('lt_systems_tabs') ?? '{}')).toEqual({v1: {water: 'shown'}});
  expect(told).toHaveBeenCalled();
  window.removeEventListener('systems_tabs_updated', told);
});
