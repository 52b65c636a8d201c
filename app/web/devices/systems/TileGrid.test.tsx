// The dashboard's tiles: moved, widened, hidden and reset with a layout that survives a reload,
// and the plain tile of a kind nobody mounted.

import {fireEvent, screen, within} from '@testing-library/react';
import {expect, it, vi} from 'vitest';

import {seed, sensor, show, tileNames} from '../../testing/dashboard';

it('are moved, widened, hidden and reset, and the layout survives a reload', async () => {
  seed([sensor('a', 'Flood Sensor'), sensor('b', 'Low Power Sensor'), sensor('c', 'Switch')]);
  const first = show();
  fireEvent.click(screen.getByRole('button', {name: '⚙️ Customize'}));
  expect(screen.getByText('← → to reorder · ↔ for double width · 🚫 to hide')).toBeTruthy();
  const tile = (name: string) => screen.getByRole('article', {name});
  fireEvent.click(within(tile('a')).getByRole('button', {name: 'Move later'}));
  expect(tileNames()).toEqual(['b', 'a', 'c']);
  fireEvent.click(within(tile('c')).getByRole('button', {name: 'Double width'}));
  expect(within(tile('c')).getByRole('button', {name: 'Double width'}).getAttribute('aria-pressed')).toBe('true');
  expect((tile('c').parentElement as HTMLElement).style.gridColumn).toBe('span 2');
  fireEvent.click(within(tile('b')).getByRole('button', {name: 'Hide tile'}));
  expect(tileNames()).toEqual(['a', 'c']);
  expect(screen.getByText('Hidden (1)')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', {name: '✓ Done'}));
  first.unmount();

  show();
  expect(tileNames()).toEqual(['a', 'c']);
  fireEvent.click(screen.getByRole('button', {name: '⚙️ Customize'}));
  fireEvent.click(screen.getByRole('button', {name: '👁 b'}));
  expect(tileNames()).toEqual(['b', 'a', 'c']);
  fireEvent.click(screen.getByRole('button', {name: '↺ Reset layout'}));
  expect(tileNames()).toEqual(['a', 'b', 'c']);
  expect(JSON.parse(localStorage.getItem('lt_dash_layout') ?? '{}')).toEqual({});
});

it('a kind nobody mounted shows its name and no data, and opens its page', () => {
  seed([sensor('Bilge', 'Flood Sensor')]);
  const onNavigate = vi.fn();
  show([], onNavigate, {tiles: {}});
  const tile = screen.getByRole('button', {name: 'Bilge'});
  expect(within(tile).getByText('—')).toBeTruthy();
  fireEvent.click(tile);
  expect(onNavigate).toHaveBeenCalledWith('flood');
});
