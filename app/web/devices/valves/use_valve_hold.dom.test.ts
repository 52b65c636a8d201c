// The held-command follower against the fake cloud's holds: delivery, expiry, a hidden page that
// stops polling and resumes when shown, cancelling, recovery after a reload, and the countdown.

import {act, renderHook, waitFor} from '@testing-library/react';
import {afterAll, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import type {HeldValveCommand} from '../../hub/valve_commands';
import {hubArea} from '../../testing/fake_cloud/routes/hub';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {holdCountdown} from './texts';
import {useValveHold} from './use_valve_hold';

const VID = 'v_boat00001';
let cloud: FakeCloud;
let lines: [string, string][];
let opts: {workerBase: string; getIdToken: () => Promise<string | null>};

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

beforeEach(() => {
  cloud.reset();
  lines = [];
  opts = {workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
  setHidden(false);
});

function setHidden(hidden: boolean) {
  Object.defineProperty(document, 'hidden', {configurable: true, get: () => hidden});
  document.dispatchEvent(new Event('visibilitychange'));
}

function seedHold(id: string, fields: Record<string, unknown> = {}): HeldValveCommand {
  const record = {id, devId: 'D1', action: 'close' as const, heldAt: Date.now(), until: Date.now() + 600000};
  hubArea(cloud).held.set(id, {...record, state: 'held', ...fields});
  return record;
}

const heldReads = () => cloud.calls.filter((c) => c.method === 'GET' && c.path === '/api/hub/held').length;

function mount(recover = false) {
  const onRecoveredDelivered = vi.fn();
  const hook = renderHook(() =>
    useValveHold({
      vid: VID,
      devId: 'D1',
      recover,
      log: (type, message) => lines.push([type, message]),
      onRecoveredDelivered,
      cloud: opts,
    }),
  );
  return {...hook, onRecoveredDelivered};
}

describe('following a hold', () => {
  it('shows the wait and resolves with the delivered view', async () => {
    const held = seedHold('h1');
    const {result} = mount();
    let delivered: Promise<HeldValveCommand | null> = Promise.resolve(null);
    act(() => {
      delivered = result.current.track(held);
    });
    expect(result.current.display).toMatchObject({kind: 'waiting', id: 'h1', cancelling: false});
    expect(lines).toEqual([['info', 'Waiting for the hub to reconnect…']]);
    const view = hubArea(cloud).held.get('h1') as Record<string, unknown>;
    Object.assign(view, {state: 'delivered', status: 200});
    await expect(delivered).resolves.toMatchObject({id: 'h1', state: 'delivered', status: 200});
    await waitFor(() => expect(result.current.display).toBeNull());
  });

  it('an expired hold shows its sentence and ends without delivery', async () => {
    const held = seedHold('h2', {state: 'expired'});
    const {result} = mount();
    let ended: Promise<HeldValveCommand | null> = Promise.resolve(null);
    act(() => {
      ended = result.current.track(held);
    });
    await expect(ended).resolves.toBeNull();
    await waitFor(() => expect(result.current.display).toEqual({kind: 'expired', action: 'close'}));
    expect(lines.at(-1)).toEqual(['danger', 'Not sent — the hub didn’t reconnect in time']);
    act(() => result.current.dismiss());
    expect(result.current.display).toBeNull();
  });

  it('a hidden page does not poll; shown again it follows the same hold', async () => {
    const held = seedHold('h3');
    setHidden(true);
    const {result} = mount();
    act(() => void result.current.track(held));
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(heldReads()).toBe(0);
    act(() => setHidden(false));
    await waitFor(() => expect(heldReads()).toBeGreaterThan(0));
    expect(result.current.display).toMatchObject({kind: 'waiting', id: 'h3'});
  });

  it('cancels a hold', async () => {
    const held = seedHold('h4');
    const {result} = mount();
    act(() => void result.current.track(held));
    await act(async () => result.current.cancel());
    expect(result.current.display).toEqual({kind: 'cancelled', action: 'close'});
    expect(lines.at(-1)).toEqual(['info', 'Cancelled — not sent']);
  });
});

describe('after a reload', () => {
  it('picks up the newest pending hold of this valve and reports its delivery', async () => {
    seedHold('old', {heldAt: 1000});
    seedHold('new', {heldAt: 2000});
    seedHold('other', {heldAt: 3000, devId: 'D2'});
    const {result, onRecoveredDelivered} = mount(true);
    await waitFor(() => expect(result.current.display).toMatchObject({kind: 'waiting', id: 'new'}));
    Object.assign(hubArea(cloud).held.get('new') as Record<string, unknown>, {state: 'delivered', status: 200});
    await waitFor(() => expect(onRecoveredDelivered).toHaveBeenCalledTimes(1));
    expect(lines.at(-1)).toEqual(['success', 'Close command sent through the hub, which owns this valve.']);
  });
});

describe('the countdown', () => {
  it.each([
    [90500, '1:31 left'],
    [59000, '0:59 left'],
    [-5, '0:00 left'],
  ])('%s ms reads %s', (ms, text) => {
    expect(holdCountdown(ms)).toBe(text);
  });
});
