// The valve's usage history and log against the fake cloud: the millilitre migration, the merge of
// the cloud's months, one roll-up per month 10 s after the last change, and the reset.

import {act, renderHook, waitFor} from '@testing-library/react';
import {afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi} from 'vitest';

import {provideCloudSession} from '../../cloud/session';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {
  mergeCloudMonth,
  readUsageHistory,
  readValveLog,
  resetValveHistory,
  syncValveHistory,
  useValveHistory,
} from './valve_history';

const VID = 'v_boat00001';
let cloud: FakeCloud;
let opts: {workerBase: string; getIdToken: () => Promise<string | null>};
let endSession: () => void;

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

beforeEach(() => {
  cloud.reset();
  cloud.documents.seed(`vehicles/${VID}`, {name: 'Tern', allowedUsers: ['ann']});
  localStorage.setItem('lt_active_vehicle_id', VID);
  opts = {workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
  endSession = provideCloudSession({uid: () => 'ann', idToken: async () => 'token-ann'});
});
afterEach(() => {
  endSession();
  vi.useRealTimers();
});

const rollups = () => cloud.calls.filter((c) => c.path === '/api/history/rollup');

describe('the stores', () => {
  it('reads millilitres written before the litre marker as litres, once', () => {
    localStorage.setItem('lt_usage_history_D1', JSON.stringify({'2026-12-16T09:00:00.000Z': 2500}));
    expect(readUsageHistory('D1')).toEqual({'2026-12-16T09:00:00.000Z': 2.5});
    expect(readUsageHistory('D1')).toEqual({'2026-12-16T09:00:00.000Z': 2.5});
    expect(localStorage.getItem('lt_usage_scale_l_D1')).toBe('1');
  });

  it('starts an empty log with one line', () => {
    expect(readValveLog('D1', 5)).toEqual([{ts: 5, type: 'info', message: 'Dashboard initialized.'}]);
  });

  it('merges a cloud month: the larger hour, legacy millilitres, events not already present', () => {
    const merged = mergeCloudMonth({h1: 3, h2: 1}, [{ts: 10, type: 'info', message: 'a'}], {
      usageL: {h1: 2},
      usage: {h2: 4000, h3: 500},
      events: {'10': {type: 'info', message: 'a'}, '20': {type: 'danger', message: 'b'}},
    });
    expect(merged.usage).toEqual({h1: 3, h2: 4, h3: 0.5});
    expect(merged.logs.map((e) => e.ts)).toEqual([20, 10]);
  });
});

describe('the cloud copy', () => {
  it('rolls up each month once, and reset deletes the valve’s documents', async () => {
    await syncValveHistory(
      VID,
      'D1',
      {'2026-11-30T23:00:00.000Z': 1, '2026-12-01T00:00:00.000Z': 2},
      [{ts: Date.parse('2026-12-01T00:10:00Z'), type: 'warning', message: 'x'}],
      opts,
    );
    expect(
      rollups()
        .map((c) => (c.body as {month: string}).month)
        .sort(),
    ).toEqual(['2026-11', '2026-12']);
    expect(cloud.documents.peek('ann', `vehicles/${VID}/history/D1_2026-12`)).toMatchObject({
      usageL: {'2026-12-01T00:00:00.000Z': 2},
      events: {[String(Date.parse('2026-12-01T00:10:00Z'))]: {type: 'warning', message: 'x'}},
    });
    expect(await resetValveHistory(VID, 'D1', opts)).toEqual({ok: true, cloudDocsDeleted: 2});
  });

  it('two changes within 10 s make one roll-up', async () => {
    vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout', 'Date']});
    vi.setSystemTime(Date.parse('2026-12-16T12:00:00Z'));
    const {result} = renderHook(() => useValveHistory('D1', opts));
    act(() => result.current.addLog('info', 'one'));
    act(() => vi.advanceTimersByTime(6000));
    act(() => result.current.addLog('info', 'two'));
    act(() => vi.advanceTimersByTime(9999));
    expect(rollups()).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    vi.useRealTimers();
    await waitFor(() => expect(rollups().length).toBeGreaterThan(0));
    expect(rollups().map((c) => (c.body as {month: string}).month)).toEqual(['2026-12']);
  });
});
