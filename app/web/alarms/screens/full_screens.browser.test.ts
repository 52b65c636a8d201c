// The full-screen modes a person opens during an alarm, in Chromium at the desktop window's
// 800×600 and at 1280×800, with the alarm banner up: every piece of text readable and every
// control's edge visible on the colours really behind it, the way out never covered, the anchor
// watch's and the trip's main actions in sight without scrolling, the ring controls apart, a
// vessel that has drifted far out of its ring still on the map, and the Away screen showing the
// zone by the fix its watch judged.

import type {Page} from 'playwright-core';
import {describe, expect, it} from 'vitest';
import {browserForThisFile} from '../../testing/browser';
import {contrastProblems, inSightAndUncovered} from '../../testing/contrast';
import {MAP_TEST_LIMIT, MAP_WAIT, mapPageBed} from '../../testing/map_page_bed';
import {TAP_AGAIN_TO_DISARM} from '../anchor_watch/texts';
import {TAP_AGAIN_TO_END} from '../trips/texts';

const browser = browserForThisFile();
const bed = mapPageBed();

const M_PER_DEG = (6371000 * Math.PI) / 180;
const NMEA = [{id: 'ovi_gps_a', type: 'gps_source', gpsSource: 'nmea'}];
const DRAG = 'Vessel is 40 m from the anchor point — outside the 30 m swing radius.';
const SIZES = [
  [800, 600],
  [1280, 800],
] as const;

interface Scene {
  name: string;
  screen: 'anchor' | 'away' | 'underway' | 'quiet';
  devices?: unknown[];
  /** Metres north of the anchor point; none for no position. */
  out?: number;
  anchor?: boolean;
  zone?: boolean;
  /** A trip underway since a minute ago. */
  trip?: boolean;
  alarm?: boolean;
  /** The exit and the first things a person needs, which must be in sight and uncovered. */
  mustSee: string[];
  /** Pressed before looking again (a second state of the same screen). */
  press?: string;
}

const SCENES: Scene[] = [
  {
    name: 'anchor watch before arming',
    screen: 'anchor',
    devices: NMEA,
    out: 0,
    mustSee: ['Exit Anchor Watch', '⚓ Drop anchor & arm'],
  },
  {
    name: 'anchor watch dragging under the banner',
    screen: 'anchor',
    devices: NMEA,
    out: 40,
    anchor: true,
    alarm: true,
    mustSee: ['Exit Anchor Watch', '🔕 Silence alarm', '⟲ Adjust rings', '⚓ Re-drop here', 'Disarm'],
    press: 'Disarm',
  },
  {
    name: 'anchor watch with no GPS source',
    screen: 'anchor',
    mustSee: ['Exit Anchor Watch', "📱 Use this device's location", 'Add a GPS source'],
  },
  {
    name: 'away mode armed under the banner',
    screen: 'away',
    devices: NMEA,
    out: 0,
    zone: true,
    alarm: true,
    mustSee: ['Exit Away Mode'],
  },
  {
    name: 'away mode with no GPS source',
    screen: 'away',
    mustSee: ['Exit Away Mode', 'Add a GPS source'],
  },
  {
    name: 'underway mode before a trip',
    screen: 'underway',
    devices: NMEA,
    out: 0,
    mustSee: ['Exit Underway Mode', '🧭 Start trip'],
  },
  {
    name: 'underway mode during a trip under the banner',
    screen: 'underway',
    devices: NMEA,
    out: 0,
    trip: true,
    alarm: true,
    mustSee: ['Exit Underway Mode', 'End trip'],
    press: 'End trip',
  },
  {
    name: 'quiet mode while an alarm sounds',
    screen: 'quiet',
    alarm: true,
    mustSee: ['Exit Quiet Mode', 'Notifications'],
  },
];

/** A scene by its name. */
function scene(name: string): Scene {
  const found = SCENES.find((s) => s.name === name);
  if (!found) throw new Error(`no scene named ${name}`);
  return found;
}

async function showScene(page: Page, scene: Scene) {
  await page.goto(`${bed.server.origin}/testing/pages/alarms.html`);
  await page.waitForFunction(() => window.__alarms !== undefined);
  await page.evaluate(
    ({scene, perDeg, drag}) => {
      localStorage.setItem('lt_active_vehicle_id', 'v1');
      // A vessel in metres, whose drag sentence reads as the one the scene puts up.
      localStorage.setItem('lt_unit', 'metric');
      // A member who may arm and disarm the watches, so their controls are there to see.
      localStorage.setItem('lt_my_role', 'coowner');
      if (scene.devices) localStorage.setItem('lt_devices', JSON.stringify(scene.devices));
      const now = Date.now();
      if (scene.anchor)
        localStorage.setItem(
          'lt_anchor_watch',
          JSON.stringify({lat: 50, lon: -4, radiusM: 30, warnRadiusM: 20, armedTs: now, src: 'nmea'}),
        );
      if (scene.zone)
        localStorage.setItem(
          'lt_security_zone',
          JSON.stringify({lat: 50, lon: -4, radiusM: 100, armedTs: now, src: 'nmea'}),
        );
      if (scene.trip)
        localStorage.setItem(
          'lt_underway',
          JSON.stringify({vid: 'v1', startedAt: now - 60000, name: '', voyageId: null}),
        );
      if (scene.out !== undefined) window.__alarms?.position(50 + scene.out / perDeg, -4, 5, now);
      if (scene.alarm) window.__alarms?.watchAlarm(drag);
      window.__alarms?.showFullScreen(scene.screen);
    },
    {scene, perDeg: M_PER_DEG, drag: DRAG},
  );
}

/** What a control that asks for a second press says after the first. */
const SECOND_PRESS: Record<string, string> = {Disarm: TAP_AGAIN_TO_DISARM, 'End trip': TAP_AGAIN_TO_END};

/** A control by its name, whether it is named by its text or by its label. */
const control = (page: Page, name: string) => page.getByRole('button', {name, exact: true});

describe.each(SIZES)('at %i×%i', (width, height) => {
  it.each(SCENES)(
    '$name: readable, its exit and main actions in sight and uncovered',
    async (scene) => {
      const {page} = await browser.open({width, height});
      page.setDefaultTimeout(MAP_WAIT);
      await showScene(page, scene);
      if (scene.alarm) await page.getByText(DRAG).first().waitFor();
      for (const name of scene.mustSee) {
        const target = control(page, name);
        await target.waitFor();
        expect({name, ...(await inSightAndUncovered(target))}).toEqual({name, inSight: true, uncovered: true});
      }
      expect(await contrastProblems(page)).toEqual([]);
      if (scene.press) {
        await control(page, scene.press).click();
        await control(page, SECOND_PRESS[scene.press] ?? '').waitFor();
        expect(await contrastProblems(page)).toEqual([]);
      }
    },
    MAP_TEST_LIMIT,
  );
});

it(
  "keeps the ring controls' rows apart and the chip's title uncovered by the banner",
  async () => {
    const {page} = await browser.open({width: 800, height: 600});
    await showScene(page, scene('anchor watch before arming'));
    const rows = await page.locator('.ring-controls > label').evaluateAll((labels) =>
      labels.map((label) => {
        const box = label.getBoundingClientRect();
        return {top: box.top, bottom: box.bottom};
      }),
    );
    expect(rows.length).toBe(3);
    for (let i = 1; i < rows.length; i += 1) expect(rows[i]?.top).toBeGreaterThanOrEqual(rows[i - 1]?.bottom ?? 0);

    await showScene(page, scene('quiet mode while an alarm sounds'));
    await page.getByText(DRAG).first().waitFor();
    expect(await inSightAndUncovered(page.locator('.quiet-mode-top .status-chip'))).toEqual({
      inSight: true,
      uncovered: true,
    });
  },
  MAP_TEST_LIMIT,
);

it(
  'keeps a vessel that drifted far out of its ring on the map',
  async () => {
    const {page} = await browser.open({width: 800, height: 600});
    page.setDefaultTimeout(MAP_WAIT);
    await showScene(page, {...scene('anchor watch dragging under the banner'), out: 400, alarm: false});
    await page.locator('.mini-map[data-state="ready"]').waitFor();
    // The anchor and the vessel both: the map starts on the vessel, and a fit to the ring alone
    // would leave the vessel off it.
    const inMap = () =>
      page.evaluate(() => {
        const map = document.querySelector('.mini-map')?.getBoundingClientRect();
        const marks = [document.querySelector('.mini-map-vessel'), document.querySelector('[aria-label="Anchor"]')];
        if (!map) return false;
        return marks.every((mark) => {
          const box = mark?.getBoundingClientRect();
          if (!box) return false;
          const x = box.left + box.width / 2;
          const y = box.top + box.height / 2;
          return x >= map.left && x <= map.right && y >= map.top && y <= map.bottom;
        });
      });
    await expect.poll(inMap, {timeout: MAP_WAIT}).toBe(true);
    // And it follows a drift further out.
    await page.evaluate((lat) => window.__alarms?.position(lat, -4, 5, Date.now()), 50 + 900 / M_PER_DEG);
    await expect.poll(inMap, {timeout: MAP_WAIT}).toBe(true);
  },
  MAP_TEST_LIMIT,
);

it.each([
  ['anchor', 'the anchor watch'],
  ['away', 'Away Mode'],
] as const)(
  "says so when the browser refuses this device's location to %s",
  async (screen, _what) => {
    const {page} = await browser.open({width: 800, height: 600});
    await showScene(page, {name: screen, screen, mustSee: []});
    await page.evaluate(() => window.__alarms?.runPositionSources());
    await control(page, "📱 Use this device's location").click();
    const refusal = page.getByRole('alert').filter({
      hasText:
        "📱 This device's location is not reaching this vessel: Location permission denied — allow it in system settings.",
    });
    await refusal.waitFor();
    expect(await inSightAndUncovered(refusal)).toEqual({inSight: true, uncovered: true});
    // A refused location is never shown as on, and it can still be let go.
    expect(await page.getByText('is on for this vessel').count()).toBe(0);
    await control(page, 'Stop using it').waitFor();
    expect(await contrastProblems(page)).toEqual([]);
  },
  MAP_TEST_LIMIT,
);

it(
  'shows the zone by the fix its watch judged, not by a newer one it cannot trust',
  async () => {
    const {page} = await browser.open({width: 800, height: 600});
    page.setDefaultTimeout(MAP_WAIT);
    await showScene(page, {...scene('away mode armed under the banner'), out: 130, alarm: false});
    const figure = (label: string) => page.locator('.watch-figure').filter({hasText: label}).locator('dd');
    await page.getByText('🛡️ The vessel has moved from where it was left.').waitFor();
    await figure('From where it was left').getByText('130 m', {exact: true}).waitFor();
    // An untrusted fix at the centre, and in the same change the vessel's unit: the screen that
    // shows the new unit has read the new fix too.
    await page.evaluate(() => {
      localStorage.setItem('lt_unit', 'imperial');
      window.__alarms?.position(50, -4, 5, Date.now(), true);
    });
    await figure('From where it was left').getByText('427 ft', {exact: true}).waitFor();
    expect(await figure('Vessel moved').textContent()).toBe('Moved');
    expect(await page.getByText('🛡️ The vessel has moved from where it was left.').count()).toBe(1);
    expect(await contrastProblems(page)).toEqual([]);
  },
  MAP_TEST_LIMIT,
);
