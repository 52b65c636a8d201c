import {act, fireEvent, render, screen} from '@testing-library/react';
import {afterEach, beforeEach, expect, it, vi} from 'vitest';

import type {Place} from '../charts/place_search';
import {LOOKUP_FAILED, lookupFailureDetail, noMatches, PlaceSearchBox, SEARCH_DELAY_MS} from './PlaceSearchBox';

const place = (id: string, label: string): Place => ({
  id,
  label,
  address: `${label} address`,
  kind: null,
  osmKey: null,
  osmValue: null,
  countryCode: null,
  lat: 44,
  lon: -63,
});

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const type = (text: string) =>
  fireEvent.change(screen.getByRole('searchbox', {name: 'Find a place'}), {target: {value: text}});
const settle = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
  });

it('searches 350 ms after typing stops, from three characters, and wraps the highlight', async () => {
  const asked: string[] = [];
  const picked: Place[] = [];
  const search = async (query: string) => {
    asked.push(query);
    return [place('a', 'Halifax'), place('b', 'Halibut Bay')];
  };
  render(<PlaceSearchBox search={search} onPick={(p) => picked.push(p)} bias={{lat: 44, lon: -63}} />);
  type('Ha');
  await settle();
  expect(asked).toEqual([]);
  type('Hal');
  await act(async () => {
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS - 1);
  });
  expect(asked).toEqual([]);
  await settle();
  expect(asked).toEqual(['Hal']);
  const box = screen.getByRole('searchbox', {name: 'Find a place'});
  const current = () =>
    screen.getAllByRole('button').find((b) => b.getAttribute('aria-current') === 'true')?.textContent;
  expect(current()).toContain('Halifax');
  fireEvent.keyDown(box, {key: 'ArrowUp'});
  expect(current()).toContain('Halibut Bay');
  fireEvent.keyDown(box, {key: 'ArrowDown'});
  expect(current()).toContain('Halifax');
  fireEvent.keyDown(box, {key: 'Enter'});
  expect(picked.map((p) => p.id)).toEqual(['a']);
  expect((box as HTMLInputElement).value).toBe('');
});

it('shows only the latest answer, and says when nothing matched or the lookup failed', async () => {
  const answers: Record<string, () => Promise<Place[]>> = {
    slow: () => new Promise((resolve) => setTimeout(() => resolve([place('s', 'Stale')]), 5000)),
    none: async () => [],
    down: async () => Promise.reject(new Error('offline')),
  };
  render(<PlaceSearchBox search={(query) => (answers[query] as () => Promise<Place[]>)()} onPick={() => {}} />);
  type('slow');
  await settle();
  type('none');
  await settle();
  await act(async () => {
    await vi.advanceTimersByTimeAsync(5000);
  });
  expect(screen.queryByText('Stale')).toBeNull();
  expect(screen.getByText(noMatches('none'), {exact: false})).toBeTruthy();
  type('down');
  await settle();
  expect(screen.getByRole('alert').textContent).toContain(LOOKUP_FAILED);
  expect(screen.getByRole('alert').textContent).toContain('(offline)');
});

it.each([
  ['Photon request failed: Command lan_http_request not found', ''],
  ['Photon returned unparseable JSON: Unexpected token', ''],
  ['Photon request timed out after 8000 ms', 'no answer in 8 s'],
  ['Photon HTTP 503', 'the lookup answered 503'],
  ['offline', 'offline'],
])('a failure "%s" is bracketed as "%s"', (error, detail) => {
  expect(lookupFailureDetail(error)).toBe(detail);
});
