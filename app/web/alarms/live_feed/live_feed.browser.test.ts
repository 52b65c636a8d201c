// The hub's live position, the watch lease and the position sources' health as the built app
// mounts them with its main view, against a hub on the LAN that holds a live-position poll while
// the revision it names is current: on Anchor Watch the lease is asked for, each poll after the
// first names the revision of the answer before and is held, and the hub's next fix becomes the
// vessel's position, shown at once and stamped with the hub's time of the fix, not the time of
// its arrival.

import {describe, expect, it} from 'vitest';

import {AT, layBuiltApp, MAST_GPS, VESSEL_ID} from '../../testing/built_app';
import {FakeHub} from '../../testing/fake_hub';

const app = layBuiltApp();

const HUB = {id: 'hub_fake0001', type: 'network_device', name: 'Hub', hubRole: true, enabled: true};
describe('the hub’s live position in the built app', () => {
  it('is followed on Anchor Watch: the lease asked for, each poll held until the hub’s next fix', async () => {
    const now = Date.now();
    const armedTs = now - 600000;
    app.vessel({
      lt_devices: JSON.stringify([HUB, MAST_GPS]),
      lt_anchor_watch: JSON.stringify({...AT, radiusM: 60, armedTs, src: 'nmea'}),
      lt_vehicle_location: JSON.stringify({lat: AT.lat + 0.0002, lon: AT.lon, ts: now - 60000, src: 'nmea'}),
    });
    // The hub's own judgement of the source, through the cloud: it signs the watch it judges.
    app.cloud.documents.seed(`vehicles/${VESSEL_ID}/gpsHealth/gps1`, {at: now, fixValid: true, sig: String(armedTs)});
    const hub = new FakeHub({vid: VESSEL_ID, token: 'dtok'});
    hub.keys.set(`hk_ann_${VESSEL_ID}`, 'owner');
    const {page} = await app.open({before: ({shell}) => shell.lan.add('127.0.0.1:8722', hub.device)});
    await page.bringToFront();
    const livePolls = () =>
      hub.requests.filter((request) => request.path.startsWith('/api/hub/gps/live')).map((request) => request.path);

    // The dashboard asks nothing of the live feed.
    await page.getByRole('button', {name: 'Vessel and account menu'}).click();
    expect(livePolls()).toEqual([]);
    await page.getByText('⚓ Anchor Watch Mode').click();

    // Before any fix the hub's revision is 0: the first poll is answered at once, the next held.
    await hub.heldAt(0);
    expect(livePolls()).toEqual(['/api/hub/gps/live?wait=25', '/api/hub/gps/live?since=0&wait=25']);
    await page.getByText('22 m', {exact: true}).waitFor();

    // A fix the source took 5 s ago reaches the hub, which answers the held poll with it.
    const fixAt = Date.now() - 5000;
    hub.recordFix({lat: AT.lat + 0.0003, lon: AT.lon, acc: 4, atMs: fixAt, devId: 'gps1'});
    await page.getByText('33 m', {exact: true}).waitFor();
    const stored = JSON.parse((await page.evaluate(() => localStorage.getItem('lt_vehicle_location'))) ?? 'null');
    expect(stored).toMatchObject({lat: AT.lat + 0.0003, lon: AT.lon, acc: 4, src: 'nmea'});
    expect(Math.abs(stored.ts - fixAt)).toBeLessThan(1000);
    // The next poll names the new revision and is held in turn.
    await hub.heldAt(1);
    expect(livePolls().at(-1)).toBe('/api/hub/gps/live?since=1&wait=25');

    // The lease is asked of the cloud for the vessel while someone looks at the live screen.
    await expect
      .poll(() => app.cloud.calls.filter((call) => call.path === '/api/hub/watch').map((call) => call.body))
      .toContainEqual({vid: VESSEL_ID, leaseSec: 120});
    // The hub's heartbeat from the source's health record judges the feed.
    await page.getByText(/^checked in \d+ (s|min) ago/).waitFor();
  });
});
