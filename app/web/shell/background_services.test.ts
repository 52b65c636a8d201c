import {afterEach, describe, expect, it, vi} from 'vitest';

import {startBackgroundServices} from './background_services';
import type {BackgroundService} from './mounts';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return {promise, resolve, reject};
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('startBackgroundServices', () => {
  afterEach(() => vi.restoreAllMocks());

  it('starts the loaded ones once loaded, for the user, and stops every one in reverse order', async () => {
    const order: string[] = [];
    // A service that notes its start (with the user) and its stop.
    const noted =
      (name: string) =>
      (uid: string | null): (() => void) => {
        order.push(`start ${name} ${uid}`);
        return () => order.push(`stop ${name}`);
      };
    const loaded = deferred<(uid: string | null) => () => void>();
    const services: BackgroundService[] = [
      {name: 'first', start: noted('first')},
      {name: 'later', load: () => loaded.promise},
      {name: 'last', start: noted('last')},
    ];
    const stop = startBackgroundServices('u1', services);
    expect(order).toEqual(['start first u1', 'start last u1']);
    loaded.resolve(noted('later'));
    await settled();
    stop();
    expect(order).toEqual([
      'start first u1',
      'start last u1',
      'start later u1',
      'stop later',
      'stop last',
      'stop first',
    ]);
  });

  it('never starts a service stopped before it loaded', async () => {
    const loaded = deferred<(uid: string | null) => () => void>();
    const run = vi.fn(() => () => {});
    const stop = startBackgroundServices(null, [{name: 'later', load: () => loaded.promise}]);
    stop();
    loaded.resolve(run);
    await settled();
    expect(run).not.toHaveBeenCalled();
  });

  it('logs a service that fails to load or start, and runs the others', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const other = vi.fn(() => () => {});
    startBackgroundServices(null, [
      {name: 'broken load', load: () => Promise.reject(new Error('no chunk'))},
      {
        name: 'broken start',
        start: () => {
          throw new Error('no');
        },
      },
      {name: 'fine', start: other},
    ]);
    await settled();
    expect(other).toHaveBeenCalledOnce();
    expect(errors.mock.calls.map((call) => call[0])).toEqual([
      'The background service "broken start" did not start:',
      'The background service "broken load" did not load:',
    ]);
  });
});
