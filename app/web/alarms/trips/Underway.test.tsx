// A trip from the underway screen against the fake cloud: started as a voyage with an id of its
// start time, ended on a second press with the cloud's fixes read back and the summary written,
// the history row it leaves; a discarded voyage ends without the cloud; the banner; deleting a
// voyage asks first and is offered only to those who may.

import {act, fireEvent, render, screen, waitFor} from '@testing-library/react';
import {afterAll, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {onWindowEvent} from '../../base/events';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {ACCOUNTS} from '../../testing/fake_cloud/accounts';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {writeVesselLocation} from '../../vessel/location';
import {TripBanner} from './TripBanner';
import {startTrackRecorder, startVoyageFixRecorder} from './trip_recorders';
import {readUnderwayTrip} from './trip_store';
import {UnderwayScreen} from './UnderwayScreen';
import {VoyageHistoryCard} from './VoyageHistoryCard';
import {readActiveVoyage} from './voyage_recording';

let cloud: FakeCloud;
let options: CloudCallOptions;
const M_PER_DEG = (6371000 * Math.PI) / 180;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  options = {workerBase: cloud.origin, getIdToken: async () => ACCOUNTS.ann.idToken};
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  cloud.documents.seed('vehicles/v1', {owner: 'ann', allowedUsers: ['ann']});
  localStorage.setItem('lt_active_vehicle_id', 'v1');
  localStorage.setItem('lt_devices', JSON.stringify([{id: 'ovi_gps_a', type: 'gps_source', gpsSource: 'nmea'}]));
  localStorage.setItem('lt_is_owner', '1');
});

const at = (ts: number, metres: number) =>
  writeVesselLocation({lat: 50 + metres / M_PER_DEG, lon: -4, acc: 4, ts, src: 'nmea'});

describe('a trip', () => {
  it('is recorded as a voyage, ends on a second press, and is listed in the history', async () => {
    const t0 = Date.now();
    at(t0, 0);
    const stops = [startTrackRecorder(), startVoyageFixRecorder({cloud: options})];
    render(
      <>
        <UnderwayScreen onExit={() => {}} cloud={options} />
        <VoyageHistoryCard cloud={options} />
      </>,
    );
    fireEvent.change(screen.getByLabelText('Trip name'), {target: {value: ' Bay crossing '}});
    fireEvent.click(screen.getByRole('button', {name: '🧭 Start trip'}));
    await waitFor(() => expect(cloud.calls.some((call) => call.path === '/api/voyages/create')).toBe(true));
    const trip = readUnderwayTrip();
    expect(trip?.name).toBe('Bay crossing');
    expect(trip?.voyageId).toMatch(/^\d{13}_[a-z0-9]{6}$/);
    expect(screen.getByText('● Recording as a voyage')).toBeTruthy();
    act(() => {
      at(t0 + 10000, 100);
      at(t0 + 20000, 300);
    });
    expect(screen.getByText('Speed · Bay crossing')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', {name: 'End trip'}));
    fireEvent.click(screen.getByRole('button', {name: 'Click again to end trip'}));
    await waitFor(() => expect(readUnderwayTrip()).toBeNull());
    for (const stop of stops) stop();
    // The history reads the voyages again once the summary is written, after the trip ended.
    await waitFor(() => {
      const paths = cloud.calls.map((call) => call.path.split('?')[0]);
      expect(paths.slice(paths.lastIndexOf('/api/voyages/chunk'))).toEqual([
        '/api/voyages/chunk',
        '/api/voyages/fixes',
        '/api/read',
        '/api/voyages/update',
        '/api/read',
      ]);
    });
    expect(cloud.calls.find((call) => call.path === '/api/voyages/update')?.body).toMatchObject({
      name: 'Bay crossing',
      // The positions that came during the trip (the one before it began was recorded by nobody).
      fixCount: 2,
      chunkCount: 1,
    });
    expect(readActiveVoyage()).toBeNull();
    await screen.findByRole('button', {name: /^Bay crossing 0\.1 mi · /});
    // What the trip came to, and the way to where it is kept.
    const summary = screen.getByRole('region', {name: 'Trip ended'});
    expect(summary.querySelector('h3')?.textContent).toBe('Trip ended · Bay crossing');
    const figures = Object.fromEntries(
      [...summary.querySelectorAll('.watch-figure')].map((f) => [
        f.querySelector('dt')?.textContent,
        f.querySelector('dd')?.textContent,
      ]),
    );
    expect(Object.keys(figures)).toEqual(['Distance', 'Duration', 'Average', 'Top speed']);
    expect(figures.Distance).toMatch(/^0\.\d mi$/);
    expect(summary.textContent).toContain('It is kept in Voyage history on the Location page, with its track.');
    const asked: string[] = [];
    const stop = onWindowEvent('navigate_view', (word) => asked.push(word));
    fireEvent.click(screen.getByRole('button', {name: 'Open Voyage history'}));
    stop();
    expect(asked).toEqual(['location']);
  });

  it.each<[string, unknown[], number, boolean]>([
    ['this device’s location, 20 s after its last fix', [], 20000, true],
    ['this device’s location, a minute after its last fix', [], 60000, false],
    [
      'an NMEA source the hub reads, 2 min after',
      [{id: 'h', type: 'gps_source', gpsSource: 'nmea', gpsViaHub: true}],
      120000,
      true,
    ],
    [
      'an NMEA source the hub reads, 4 min after',
      [{id: 'h', type: 'gps_source', gpsSource: 'nmea', gpsViaHub: true}],
      240000,
      false,
    ],
  ])('shows speed and course from %s: %s', (_what, devices, after, shown) => {
    vi.useFakeTimers({now: 1_800_000_000_000});
    const t0 = Date.now();
    const src = devices.length === 0 ? 'phone' : 'nmea';
    localStorage.setItem('lt_devices', JSON.stringify(devices));
    if (src === 'phone') localStorage.setItem('lt_phone_gps', JSON.stringify({vid: 'v1', holders: ['underway']}));
    localStorage.setItem('lt_underway', JSON.stringify({vid: 'v1', startedAt: t0, name: '', voyageId: null}));
    const stop = startTrackRecorder();
    for (const [seconds, metres] of [
      [0, 0],
      [10, 50],
      [20, 100],
    ] as const)
      writeVesselLocation({lat: 50 + metres / M_PER_DEG, lon: -4, acc: 4, ts: t0 + seconds * 1000, src});
    vi.setSystemTime(t0 + 20000 + after);
    render(<UnderwayScreen onExit={() => {}} cloud={options} />);
    const main = document.querySelector('.watch-figure-main');
    expect(main?.querySelectorAll('dd')[0]?.textContent === '—').toBe(!shown);
    expect(main?.querySelectorAll('dd')[1]?.textContent === 'Course —').toBe(!shown);
    stop();
  });

  it('ends with the time it ran, the same as its running screen counted', async () => {
    vi.useFakeTimers({now: 1_800_000_000_000, shouldAdvanceTime: true});
    const t0 = Date.now();
    localStorage.setItem('lt_underway', JSON.stringify({vid: 'v1', startedAt: t0, name: '', voyageId: null}));
    const stop = startTrackRecorder();
    at(t0 + 1000, 0);
    at(t0 + 60000, 200);
    vi.setSystemTime(t0 + 150000);
    render(<UnderwayScreen onExit={() => {}} cloud={options} />);
    const figure = (name: string) =>
      [...document.querySelectorAll('.watch-figure')]
        .find((f) => f.querySelector('dt')?.textContent === name)
        ?.querySelector('dd')?.textContent;
    expect(figure('Elapsed')).toBe('2 min');
    fireEvent.click(screen.getByRole('button', {name: 'End trip'}));
    fireEvent.click(screen.getByRole('button', {name: 'Click again to end trip'}));
    await waitFor(() => expect(readUnderwayTrip()).toBeNull());
    expect(figure('Duration')).toBe('2 min');
    stop();
  });

  it('whose voyage was given up ends without the cloud', async () => {
    localStorage.setItem('lt_underway', JSON.stringify({vid: 'v1', startedAt: 5, name: '', voyageId: null}));
    render(<UnderwayScreen onExit={() => {}} cloud={options} />);
    fireEvent.click(screen.getByRole('button', {name: 'End trip'}));
    fireEvent.click(screen.getByRole('button', {name: 'Click again to end trip'}));
    await waitFor(() => expect(readUnderwayTrip()).toBeNull());
    expect(cloud.calls).toEqual([]);
    expect(
      screen.getByText('It was not recorded as a voyage, so these figures are all that is kept of it.'),
    ).toBeTruthy();
    expect(screen.queryByRole('button', {name: 'Open Voyage history'})).toBeNull();
  });

  it('sums up the time it ran as its duration, though the boat lay still and gave no track', async () => {
    localStorage.setItem(
      'lt_underway',
      JSON.stringify({vid: 'v1', startedAt: Date.now() - 125000, name: '', voyageId: null}),
    );
    render(<UnderwayScreen onExit={() => {}} cloud={options} />);
    expect(screen.getByText('2 min')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', {name: 'End trip'}));
    fireEvent.click(screen.getByRole('button', {name: 'Click again to end trip'}));
    const summary = await screen.findByRole('region', {name: 'Trip ended'});
    const duration = [...summary.querySelectorAll('.watch-figure')].find(
      (f) => f.querySelector('dt')?.textContent === 'Duration',
    );
    expect(duration?.querySelector('dd')?.textContent).toBe('2 min');
  });

  // Another of the crew's devices records the trip: this one says so rather than "Off".
  it.each([
    [
      'a named trip',
      {name: 'Out to the buoy', endedAt: null},
      'Trip on another device',
      /^“Out to the buoy” is under way, recorded by another device since /,
    ],
    [
      'an unnamed trip',
      {name: '', endedAt: null},
      'Trip on another device',
      /^A trip is under way, recorded by another device since /,
    ],
    ['a trip that ended', {name: 'Sunday sail', endedAt: 1_700_003_600_000}, 'Off', null],
  ] as const)('on another device says so for %s', async (_, voyage, chip, said) => {
    cloud.documents.seed('vehicles/v1/voyages/1700000000000_bbbbbb', {startedAt: 1_700_000_000_000, ...voyage});
    render(<UnderwayScreen onExit={() => {}} cloud={options} />);
    await waitFor(() => expect(cloud.calls.some((call) => call.path === '/api/read')).toBe(true));
    if (said) expect((await screen.findByRole('status')).textContent).toMatch(said);
    else expect(screen.queryByText(/recorded by another device/)).toBeNull();
    expect(screen.getByText(chip, {selector: 'strong'})).toBeTruthy();
  });

  it('shows in the banner on other views, and not on the underway view', () => {
    localStorage.setItem(
      'lt_underway',
      JSON.stringify({vid: 'v1', startedAt: Date.now() - 125000, name: 'Out', voyageId: null}),
    );
    const {rerender} = render(<TripBanner view="systems" />);
    expect(screen.getByRole('button').textContent).toBe('🧭 Underway · Out · 2 minOpen ›');
    rerender(<TripBanner view="underway" />);
    expect(screen.queryByRole('button')).toBeNull();
  });
});

describe('the voyage history', () => {
  const seed = () =>
    cloud.documents.seed('vehicles/v1/voyages/1700000000000_aaaaaa', {
      name: 'Sunday sail',
      startedAt: 1_700_000_000_000,
      endedAt: 1_700_003_600_000,
      distanceM: 16093.44,
    });

  it('asks before deleting a voyage, then deletes it', async () => {
    seed();
    render(<VoyageHistoryCard cloud={options} />);
    fireEvent.click(await screen.findByRole('button', {name: 'Delete voyage Sunday sail'}));
    expect(screen.getByText('Delete this voyage and its track? This cannot be undone.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', {name: 'Delete'}));
    await screen.findByText('No voyages recorded yet.');
    expect(cloud.calls.some((call) => call.path === '/api/voyages/delete')).toBe(true);
  });

  it('offers no delete to a watching member', async () => {
    seed();
    localStorage.setItem('lt_is_owner', '0');
    localStorage.setItem('lt_my_role', 'monitor');
    render(<VoyageHistoryCard cloud={options} />);
    await screen.findByRole('button', {name: 'Sunday sail 10.0 mi · 1 h 0 min'});
    expect(screen.queryByRole('button', {name: /^Delete voyage/})).toBeNull();
  });

  it('opens a voyage’s track, and says when it has only one fix', async () => {
    seed();
    render(<VoyageHistoryCard cloud={options} />);
    fireEvent.click(await screen.findByRole('button', {name: 'Sunday sail 10.0 mi · 1 h 0 min'}));
    await screen.findByText('Only one fix was recorded — not enough for a track.');
  });
});
