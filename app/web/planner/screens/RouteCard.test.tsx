import {render, screen, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {expect, it, vi} from 'vitest';

import type {DepthCheckResult} from '../depth_check/depth_check';
import type {Route} from '../route/route_model';
import {RouteCard} from './RouteCard';

const route: Route = {
  id: 'r',
  name: '',
  waypoints: [
    {id: 'a', name: 'Salem', lat: 42, lon: -70, via: 'placed'},
    {id: 'm', name: '', lat: 42.1, lon: -70, via: 'routed'},
    {id: 'b', name: 'Beverly', lat: 42.1, lon: -69.9, via: 'placed'},
  ],
  plannedSpeedKts: 6,
  departAt: null,
  updatedAt: 0,
};

const depth = {legs: [{verdict: 'shallow'}, {verdict: 'hazard'}]} as unknown as DepthCheckResult;

it('lists the placed waypoints with roles and the fold with every leg', async () => {
  const user = userEvent.setup();
  const onRename = vi.fn();
  const onRemove = vi.fn();
  render(<RouteCard route={route} unit="nautical" depth={depth} onRename={onRename} onRemove={onRemove} />);
  const placed = screen.getAllByRole('listitem').map((item) => item.textContent);
  expect(placed).toEqual(['1 Salem departure —', '2 Beverly destination 10.5 nm']);
  expect(screen.getByText('1h 45m running')).toBeTruthy();
  expect(
    screen.getByText(
      'Legs are straight lines between waypoints. Times are running time at your planned speed (6.0 kn) — they don’t allow for stops, current, or waiting on a tide.',
    ),
  ).toBeTruthy();

  await user.click(
    screen.getByRole('button', {name: 'Show all 3 waypoints — positions, bearings and the charted depth on every leg'}),
  );
  const rows = screen.getAllByRole('row').slice(1);
  const cells = rows.map((row) =>
    within(row)
      .getAllByRole('cell')
      .map((cell) => cell.textContent),
  );
  expect(cells.map((row) => [row[0], ...row.slice(2, 6)])).toEqual([
    ['1', '—', '—', '—', '—'],
    ['2', '6.0 nm', '000°', '1h 0m', 'Shallower than needed'],
    ['3', '4.5 nm', '090°', '1h 45m', 'Charted obstruction'],
  ]);
  const unnamed = screen.getByRole('textbox', {name: 'Name for waypoint 2'}) as HTMLInputElement;
  expect(unnamed.placeholder).toBe('42.1000° N, 70.0000° W');
  await user.type(unnamed, 'Mid');
  await user.tab();
  expect(onRename).toHaveBeenCalledWith('m', 'Mid');
  await user.click(screen.getByRole('button', {name: 'Remove waypoint 3'}));
  expect(onRemove).toHaveBeenCalledWith('b');
});

it('asks for a speed when there is none', () => {
  render(
    <RouteCard
      route={{...route, plannedSpeedKts: null}}
      unit="nautical"
      depth={null}
      onRename={() => {}}
      onRemove={() => {}}
    />,
  );
  expect(screen.getByText('No passage time — set a planned speed')).toBeTruthy();
  expect(screen.getByRole('button', {name: 'Show all 3 waypoints — positions, bearings'})).toBeTruthy();
});
