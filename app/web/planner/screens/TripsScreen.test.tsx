import {act, fireEvent, render, renderHook, screen, within} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {beforeEach, describe, expect, it, vi} from 'vitest';
import {IS_OWNER_KEY, MY_ROLE_KEY} from '../../vessel/roles';
import type {RoutePlan} from '../build/plan_route';
import type {Place} from '../charts/place_search';
import type {DepthCheckRun} from '../depth_check/run_depth_check';
import {noPathResult} from '../grid/leg_result';
import {PLANNER_SETTINGS_KEY, type PlannerSettings, savePlannerSettings} from '../route/planner_settings';
import type {Route, Waypoint} from '../route/route_model';
import {CURRENT_ROUTE_KEY, TRIP_LIBRARY_KEY} from '../route/trip_library';
import {NAV_ACK_KEY} from './NavAcknowledgement';
import {SEARCH_DELAY_MS} from './PlaceSearchBox';
import type {PlannerServices} from './planner_services';
import {NO_TIME_SET_SPEED} from './RouteCard';
import type {Timers} from './staleness';
import {forgetTripsPlace, TripsScreen} from './TripsScreen';
import {TRIP_GONE} from './TripView';
import {useRouteEditor} from './use_route_editor';

const NOW = 1_800_000_000_000;
const wp = (id: string, lat: number, name = '', via: Waypoint['via'] = 'placed'): Waypoint => ({
  id,
  name,
  lat,
  lon: -70,
  via,
});
const route = (id: string, waypoints: Waypoint[], extra: Partial<Route> = {}): Route => ({
  id,
  name: '',
  waypoints,
  plannedSpeedKts: null,
  departAt: null,
  updatedAt: 1,
  ...extra,
});

/** A plan whose one leg was routed through `inserted`, between the two placed ends. */
function routedPlan(placed: Waypoint[], inserted: Waypoint[]): RoutePlan {
  const [from, to] = placed as [Waypoint, Waypoint];
  const combined = {
    ...noPathResult(from, to, 1.5, []),
    outcome: 'routed' as const,
    waypoints: [from, ...inserted, to],
    routedBy: 'graph' as const,
  };
  return {
    legs: [{from, to, result: combined, midRouteLandM: 0, refusal: null}],
    failedLegs: [],
    routers: ['graph'],
    combined,
  };
}

class ManualTimers implements Timers {
  private next = 1;
  private pending = new Map<number, {at: number; run: () => void}>();
  now = 0;
  setTimeout(run: () => void, ms: number) {
    const id = this.next++;
    this.pending.set(id, {at: this.now + ms, run});
    return id;
  }
  clearTimeout(handle: unknown) {
    this.pending.delete(handle as number);
  }
  advance(ms: number) {
    this.now += ms;
    for (const [id, timer] of [...this.pending]) {
      if (timer.at <= this.now) {
        this.pending.delete(id);
        timer.run();
      }
    }
  }
}

function fakeServices(plan: (route: Route) => RoutePlan | null = () => null) {
  const builds: Route[] = [];
  const checks: Route[] = [];
  const timers = new ManualTimers();
  const services: PlannerServices = {
    search: async (query): Promise<Place[]> => [
      {
        id: query,
        label: query,
        address: '',
        kind: null,
        osmKey: null,
        osmValue: null,
        countryCode: null,
        lat: query === 'Halifax' ? 44.6 : 44.3,
        lon: -63.5,
      },
    ],
    build: async (asked) => {
      builds.push(asked);
      return plan(asked);
    },
    checkDepths: async (asked, _settings, onUpdate: (run: DepthCheckRun) => void) => {
      checks.push(asked);
      onUpdate({result: null, survey: null, quality: null, error: null, running: true});
    },
    now: () => NOW,
    timers,
  };
  return {services, builds, checks, timers};
}

const storeLibrary = (routes: unknown[], trips: unknown[] = []) =>
  localStorage.setItem(TRIP_LIBRARY_KEY, JSON.stringify({routes, trips}));
const storedLibrary = () => JSON.parse(localStorage.getItem(TRIP_LIBRARY_KEY) ?? '{}');
const storedRoute = (): Route => JSON.parse(localStorage.getItem(CURRENT_ROUTE_KEY) ?? 'null');
const setDraft = (settings: Partial<PlannerSettings>) =>
  localStorage.setItem(PLANNER_SETTINGS_KEY, JSON.stringify({draftM: 1.5, ...settings}));

beforeEach(() => {
  forgetTripsPlace();
  sessionStorage.setItem(NAV_ACK_KEY, '1');
  // The planner's owner, who changes everything; the roles that may not come in their own tests.
  localStorage.setItem(MY_ROLE_KEY, 'coowner');
  localStorage.setItem(IS_OWNER_KEY, '1');
});

const screenWith = (services: PlannerServices, onTripSettings = () => {}) =>
  render(<TripsScreen services={services} onTripSettings={onTripSettings} />);

describe('the library', () => {
  it('lists routes and trips, says what could not be read and what a trip misses', async () => {
    const user = userEvent.setup();
    const bay = route('bay', [wp('a', 42, 'Salem'), wp('b', 42.1, 'Beverly')], {plannedSpeedKts: 6});
    const cape = route('cape', [wp('c', 42.2, 'Gloucester'), wp('d', 42.3, 'Rockport')]);
    storeLibrary(
      [bay, cape, {id: 'bad', waypoints: [{lat: 91, lon: 0}]}],
      [{id: 't1', name: 'Summer', routeIds: ['bay', 'gone', 'cape']}],
    );
    const {services} = fakeServices();
    screenWith(services);
    expect(
      screen.getByText('1 saved route could not be read and is not shown. Nothing else was changed.'),
    ).toBeTruthy();
    expect(screen.getByText('Salem → Beverly')).toBeTruthy();
    expect(screen.getByText('1 route missing. 6.0 nm between routes that no route plans.')).toBeTruthy();

    await user.click(screen.getByRole('button', {name: /^Summer/}));
    expect(screen.getByRole('heading', {name: 'Summer'})).toBeTruthy();
    expect(
      screen.getByText(
        '1 route in this trip has been deleted. What is shown is the rest of the trip, not the journey you planned.',
      ),
    ).toBeTruthy();
    expect(screen.getByText(/^6\.0 nm of this journey is between routes/)).toBeTruthy();
    expect(screen.getByText('over 2 routes')).toBeTruthy();
    expect(screen.getByText('No total time — one of these routes has no planned speed')).toBeTruthy();
    expect(screen.getByText('↕ 6.0 nm to the start of the next route, with no route planning it.')).toBeTruthy();

    // A route opened from the trip becomes the one being edited; the library is not rewritten.
    await user.click(screen.getByRole('button', {name: /^2\. Gloucester → Rockport/}));
    expect(screen.getByRole('region', {name: 'Route editor'})).toBeTruthy();
    expect(storedRoute().id).toBe('cape');
    expect(storedLibrary().routes.map((r: Route) => r.id)).toEqual(['bay', 'cape', 'bad']);
  });

  it('groups ticked routes into a trip in list order, and deletes after asking', async () => {
    const user = userEvent.setup();
    storeLibrary(
      [
        route('one', [wp('a', 42, 'Salem'), wp('b', 42.1, 'Beverly')]),
        route('two', [wp('c', 42.1, 'Beverly'), wp('d', 42.3, 'Rockport')]),
      ],
      [{id: 't0', name: '', routeIds: ['one']}],
    );
    const {services} = fakeServices();
    screenWith(services);
    await user.click(screen.getByRole('checkbox', {name: 'Select Beverly → Rockport for a trip'}));
    expect(screen.queryByRole('button', {name: 'Group into a trip'})).toBeNull();
    await user.click(screen.getByRole('checkbox', {name: 'Select Salem → Beverly for a trip'}));
    expect(
      screen.getByText('2 routes selected. They will be combined in the order they are listed above.'),
    ).toBeTruthy();
    await user.click(screen.getByRole('button', {name: 'Group into a trip'}));
    expect(screen.getByRole('heading', {name: 'Salem → Rockport'})).toBeTruthy();
    const trip = storedLibrary().trips[0];
    expect([trip.routeIds, trip.name, trip.updatedAt]).toEqual([['one', 'two'], '', NOW]);

    await user.click(screen.getByRole('button', {name: '← All routes'}));
    const row = screen.getByRole('checkbox', {name: 'Select Salem → Beverly for a trip'}).closest('li') as HTMLElement;
    await user.click(within(row).getByRole('button', {name: 'Delete'}));
    const question =
      'Delete “Salem → Beverly”? This cannot be undone. It is a leg of 2 trips, which will be left with a gap.';
    expect(screen.getByText(question)).toBeTruthy();
    await user.click(within(screen.getByRole('alertdialog', {name: question})).getByRole('button', {name: 'Cancel'}));
    expect(storedLibrary().routes).toHaveLength(2);
    await user.click(within(row).getByRole('button', {name: 'Delete'}));
    await user.click(within(screen.getByRole('alertdialog', {name: question})).getByRole('button', {name: 'Delete'}));
    expect(storedLibrary().routes.map((r: Route) => r.id)).toEqual(['two']);
  });

  it('a renamed trip is saved with its new name, first in the list as the most recently saved', async () => {
    const user = userEvent.setup();
    const bay = route('bay', [wp('a', 42, 'Salem'), wp('b', 42.1, 'Beverly')]);
    storeLibrary(
      [bay],
      [
        {id: 't1', name: 'Summer', routeIds: ['bay']},
        {id: 't2', name: 'Autumn', routeIds: ['bay']},
      ],
    );
    const {services} = fakeServices();
    screenWith(services);
    await user.click(screen.getByRole('button', {name: /^Autumn/}));
    const field = screen.getByLabelText('Trip name');
    await user.clear(field);
    await user.type(field, 'Fall');
    await user.tab();
    expect(storedLibrary().trips.map((t: {id: string; name: string}) => [t.id, t.name])).toEqual([
      ['t2', 'Fall'],
      ['t1', 'Summer'],
    ]);
  });

  it('says when an opened trip is gone', async () => {
    const user = userEvent.setup();
    storeLibrary([], [{id: 't1', name: 'Gone soon', routeIds: []}]);
    const {services} = fakeServices();
    screenWith(services);
    await user.click(screen.getByRole('button', {name: /^Gone soon/}));
    act(() => storeLibrary([], []));
    // Another window's write reaches the screen through the storage event.
    act(() => window.dispatchEvent(new StorageEvent('storage', {key: TRIP_LIBRARY_KEY})));
    expect(screen.getByText(TRIP_GONE)).toBeTruthy();
  });

  it('explains an empty library and opens Trip Settings', async () => {
    const user = userEvent.setup();
    const opened = vi.fn();
    const {services} = fakeServices();
    screenWith(services, opened);
    expect(screen.getByText(/^Nothing planned yet\./)).toBeTruthy();
    await user.click(screen.getByRole('button', {name: '⚙️ Trip Settings'}));
    expect(opened).toHaveBeenCalledTimes(1);
  });
});

describe('the route editor', () => {
  it('builds a new route, applies the joined path and checks its depths', async () => {
    vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout']});
    setDraft({defaultSpeedKts: 5});
    const mid = wp('m', 44.45, '', 'routed');
    const {services, builds, checks} = fakeServices((asked) => routedPlan(asked.waypoints, [mid]));
    screenWith(services);
    fireEvent.click(screen.getByRole('button', {name: '+ New route'}));
    for (const [label, query] of [
      ['Departure', 'Halifax'],
      ['Destination', 'Lunenburg'],
    ] as const) {
      fireEvent.change(screen.getByRole('searchbox', {name: label}), {target: {value: query}});
      await act(async () => {
        await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
      });
      fireEvent.click(screen.getByRole('button', {name: query}));
    }
    await act(async () => {
      fireEvent.click(screen.getByRole('button', {name: 'Create route'}));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(builds.map((r) => r.waypoints.map((w) => w.name))).toEqual([['Halifax', 'Lunenburg']]);
    // The joined path replaces the waypoints, and a depth check of it starts.
    expect(storedRoute().waypoints.map((w) => [w.name, w.via])).toEqual([
      ['Halifax', 'placed'],
      ['', 'routed'],
      ['Lunenburg', 'placed'],
    ]);
    expect(storedRoute().plannedSpeedKts).toBe(5);
    expect(checks).toHaveLength(1);
    expect(screen.getByText('Checking charted depths along the route…')).toBeTruthy();
    expect(screen.getByText('Every part of this path is charted deeper than your boat needs.')).toBeTruthy();

    // A rename in the table rebuilds nothing (the depth result goes with the changed route).
    fireEvent.click(screen.getByRole('button', {name: /^Show all 3 waypoints/}));
    const name = screen.getByRole('textbox', {name: 'Name for waypoint 2'});
    fireEvent.change(name, {target: {value: 'Mid'}});
    fireEvent.blur(name);
    expect(storedRoute().waypoints[1]?.name).toBe('Mid');
    expect(builds).toHaveLength(1);
    // Nor does removing a routed one: the placed waypoints are what a build works from.
    await act(async () => {
      fireEvent.click(screen.getByRole('button', {name: 'Remove waypoint 2'}));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(storedRoute().waypoints.map((w) => w.name)).toEqual(['Halifax', 'Lunenburg']);
    expect(builds).toHaveLength(1);
  });

  it('rebuilds an open route when the draft changes, and clears the route', async () => {
    const user = userEvent.setup();
    setDraft({});
    localStorage.setItem(CURRENT_ROUTE_KEY, JSON.stringify(route('r', [wp('a', 42), wp('b', 42.1)])));
    storeLibrary([route('r', [wp('a', 42), wp('b', 42.1)])]);
    const {services, builds} = fakeServices();
    screenWith(services);
    await user.click(screen.getByRole('button', {name: /^Unnamed route \(2 points\)/}));
    expect(builds).toHaveLength(0);
    expect(screen.getByText(NO_TIME_SET_SPEED)).toBeTruthy();
    await act(async () => savePlannerSettings({...JSON.parse(localStorage.getItem(PLANNER_SETTINGS_KEY)!), draftM: 2}));
    expect(builds).toHaveLength(1);

    await user.click(screen.getByRole('button', {name: 'Clear route'}));
    expect(localStorage.getItem(CURRENT_ROUTE_KEY)).toBe('');
    expect(
      screen.getByText('No waypoints yet. Turn on Edit route above and click the map to drop the first one.'),
    ).toBeTruthy();
  });

  it('comes back from Trip Settings to the open route, rebuilt for the new draft', async () => {
    const user = userEvent.setup();
    setDraft({});
    storeLibrary([route('r', [wp('a', 42), wp('b', 42.1)])]);
    const {services, builds} = fakeServices();
    const first = screenWith(services);
    await user.click(screen.getByRole('button', {name: /^Unnamed route \(2 points\)/}));
    // The Trip Settings page replaces the Trips view, which comes back when it is closed.
    first.unmount();
    savePlannerSettings({...JSON.parse(localStorage.getItem(PLANNER_SETTINGS_KEY)!), draftM: 2.5});
    await act(async () => {
      screenWith(services);
    });
    expect(screen.getByRole('region', {name: 'Route editor'})).toBeTruthy();
    expect(builds).toHaveLength(1);
  });

  it('asks for a draft before building', async () => {
    const user = userEvent.setup();
    storeLibrary([route('r', [wp('a', 42), wp('b', 42.1)])]);
    const {services} = fakeServices();
    screenWith(services);
    await user.click(screen.getByRole('button', {name: /^Unnamed route/}));
    expect(screen.getByText('Set your boat’s draft in Trip Settings to build this route.')).toBeTruthy();
    expect((screen.getByRole('button', {name: 'Auto-route'}) as HTMLButtonElement).disabled).toBe(true);
  });

  it('saves the planned speed in knots and clears it when emptied', async () => {
    const user = userEvent.setup();
    setDraft({distanceUnit: 'metric'});
    storeLibrary([route('r', [wp('a', 42), wp('b', 42.1)])]);
    const {services} = fakeServices();
    screenWith(services);
    await user.click(screen.getByRole('button', {name: /^Unnamed route/}));
    const speed = screen.getByRole('spinbutton', {name: 'Planned speed (km/h)'});
    await user.type(speed, '18.52');
    await user.tab();
    expect(storedRoute().plannedSpeedKts).toBeCloseTo(10, 6);
    expect(screen.getByText('18.5 km/h')).toBeTruthy();
    await user.clear(speed);
    await user.tab();
    expect(storedRoute().plannedSpeedKts).toBeNull();
  });
});

describe('runs started by edits', () => {
  const placedAndRouted = route('r', [wp('a', 42), wp('m', 42.05, '', 'routed'), wp('b', 42.1)]);

  it('re-checks depths 700 ms after the last drag of a routed point, and rebuilds when a placed one moves', async () => {
    setDraft({});
    localStorage.setItem(CURRENT_ROUTE_KEY, JSON.stringify(placedAndRouted));
    const {services, builds, checks, timers} = fakeServices();
    const {result} = renderHook(() => useRouteEditor(services, true));
    const moved = (id: string, lat: number) => ({
      ...result.current.route,
      waypoints: result.current.route.waypoints.map((w) => (w.id === id ? {...w, lat} : w)),
    });
    act(() => result.current.edit(moved('m', 42.06), 'map'));
    timers.advance(600);
    act(() => result.current.edit(moved('m', 42.07), 'map'));
    timers.advance(600);
    expect(checks).toHaveLength(0);
    await act(async () => timers.advance(100));
    expect(checks.map((r) => r.waypoints[1]?.lat)).toEqual([42.07]);
    expect(builds).toHaveLength(0);
    expect(result.current.depth?.running).toBe(true);

    // A placed waypoint dragged: the depth marks go at once and a build starts.
    await act(async () => result.current.edit(moved('a', 41.99), 'map'));
    expect(result.current.depth).toBeNull();
    expect(builds).toHaveLength(1);
    timers.advance(1000);
    expect(checks).toHaveLength(1);
  });

  it('drops a plan made for a route that has moved on since', async () => {
    setDraft({});
    localStorage.setItem(CURRENT_ROUTE_KEY, JSON.stringify(placedAndRouted));
    let finish: (plan: RoutePlan) => void = () => {};
    const {services, builds} = fakeServices();
    services.build = (asked) => {
      builds.push(asked);
      return new Promise((resolve) => {
        finish = resolve;
      });
    };
    const {result} = renderHook(() => useRouteEditor(services, true));
    act(() => result.current.build());
    const first = builds[0] as Route;
    // Moved while the build runs: its plan is for the old route, and the new one is built next.
    act(() =>
      result.current.edit(
        {
          ...result.current.route,
          waypoints: result.current.route.waypoints.map((w) => (w.id === 'b' ? {...w, lat: 42.2} : w)),
        },
        'map',
      ),
    );
    await act(async () =>
      finish(routedPlan([first.waypoints[0]!, first.waypoints[2]!], [wp('x', 42.05, '', 'routed')])),
    );
    expect(result.current.plan).toBeNull();
    expect(storedRoute().waypoints.map((w) => w.lat)).toEqual([42, 42.05, 42.2]);
    expect(builds.map((r) => r.waypoints.at(-1)?.lat)).toEqual([42.1, 42.2]);
  });
});
