import {act, fireEvent, render, screen} from '@testing-library/react';
import {afterEach, beforeEach, expect, it, vi} from 'vitest';

import type {Place} from '../charts/place_search';
import type {Route} from '../route/route_model';
import {STOP_LIMIT_TEXT} from './library_texts';
import {NEEDS_BOTH_ENDS, NewRouteForm} from './NewRouteForm';
import {SEARCH_DELAY_MS} from './PlaceSearchBox';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const place = (query: string): Place => ({
  id: query,
  label: query,
  address: '',
  kind: null,
  osmKey: null,
  osmValue: null,
  countryCode: null,
  lat: 44,
  lon: -63,
});

async function choose(label: string, query: string) {
  fireEvent.change(screen.getByRole('searchbox', {name: label}), {target: {value: query}});
  await act(async () => {
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
  });
  fireEvent.click(screen.getByRole('button', {name: query}));
}

it('makes a route of every chosen place and allows no eleventh stop', async () => {
  const created: Route[] = [];
  render(
    <NewRouteForm
      search={async (query) => [place(query)]}
      bias={null}
      defaultSpeedKts={6}
      onCreate={(route) => created.push(route)}
      onCancel={() => {}}
      now={() => 5}
    />,
  );
  expect(screen.getByText(NEEDS_BOTH_ENDS)).toBeTruthy();
  await choose('Departure', 'Halifax');
  for (let n = 1; n <= 10; n++) {
    fireEvent.click(screen.getByRole('button', {name: '+ Add a stop'}));
    await choose(`Stop ${n}`, `Stop place ${n}`);
  }
  const add = screen.getByRole('button', {name: '+ Add a stop'}) as HTMLButtonElement;
  expect(add.disabled).toBe(true);
  expect(screen.getByText(STOP_LIMIT_TEXT)).toBeTruthy();
  await choose('Destination', 'Lunenburg');
  fireEvent.click(screen.getByRole('button', {name: 'Create route'}));
  expect(created).toHaveLength(1);
  const route = created[0] as Route;
  expect(route.waypoints.map((w) => [w.name, w.via])).toEqual([
    ['Halifax', 'placed'],
    ...Array.from({length: 10}, (_, i) => [`Stop place ${i + 1}`, 'placed']),
    ['Lunenburg', 'placed'],
  ]);
  expect([route.plannedSpeedKts, route.updatedAt, route.name]).toEqual([6, 5, '']);
});
