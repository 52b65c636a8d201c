import {afterEach, describe, expect, it} from 'vitest';

import {emitSettingsUpdated} from '../../base/events';
import {localStore} from '../../base/storage';
import {VESSEL_LOCATION_KEY} from '../../vessel/location';
import {ACTIVE_VEHICLE_KEY} from '../../vessel/vessel_keys';
import {SHARE_UNTIL_KEY, statusPagePublishesKey} from './location_share';
import {type PositionPublisher, startPositionPublisher} from './position_publisher';

const NOW = 1_800_000_000_000;
let publisher: PositionPublisher | null = null;
afterEach(() => publisher?.stop());

function start(failFirst = false) {
  const sent: string[] = [];
  let fail = failFirst;
  publisher = startPositionPublisher({
    now: () => NOW,
    publish: async (vid, lat, lon, ts) => {
      if (fail) {
        fail = false;
        throw new Error('offline');
      }
      sent.push(`${vid} ${lat} ${lon} ${ts}`);
    },
  });
  return sent;
}

const fix = (lat: number, ts: number) => localStore.setJson(VESSEL_LOCATION_KEY, {lat, lon: -70, ts, src: 'device'});

describe('position publishing', () => {
  it('sends the same position once, and a new one again', async () => {
    localStore.setText(ACTIVE_VEHICLE_KEY, 'v1');
    localStore.setText(SHARE_UNTIL_KEY, String(NOW + 3600_000));
    fix(45, 100);
    const sent = start();
    await publisher!.evaluate();
    emitSettingsUpdated();
    await publisher!.evaluate();
    expect(sent).toEqual(['v1 45 -70 100']);
    fix(45.1, 200);
    await publisher!.evaluate();
    expect(sent).toEqual(['v1 45 -70 100', 'v1 45.1 -70 200']);
  });

  it('publishes for the status page alone, and retries after a failure', async () => {
    localStore.setText(ACTIVE_VEHICLE_KEY, 'v1');
    localStore.setText(statusPagePublishesKey('v1'), '1');
    fix(45, 100);
    const sent = start(true);
    await publisher!.evaluate();
    await publisher!.evaluate();
    expect(sent).toEqual(['v1 45 -70 100']);
  });

  it.each([
    ['no share in force', {share: String(NOW - 1), vid: 'v1'}],
    ['the demo vessel', {share: 'indefinite', vid: 'demo-vehicle'}],
    ['no vessel', {share: 'indefinite', vid: ''}],
  ])('sends nothing with %s', async (_, {share, vid}) => {
    if (vid) localStore.setText(ACTIVE_VEHICLE_KEY, vid);
    localStore.setText(SHARE_UNTIL_KEY, share);
    fix(45, 100);
    const sent = start();
    await publisher!.evaluate();
    expect(sent).toEqual([]);
  });
});
