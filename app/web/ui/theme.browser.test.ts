// The theme as the screens draw it, in the built app at 800 × 600 (and 1280 × 800 where the layout
// turns on the width): the tab bar translucent over the page with the active tab's 36 × 3 gradient
// mark and 1.25 rem icons; the dashboard's sections one scrolling row, faded at its ends, the open
// one underlined in its colour; metric cards with 18-pixel corners that lift only when they open
// something; 10-pixel status dots; tiles of at least 250 pixels beside the rail from 1020 pixels;
// the Away Mode cards in the main layout; the anchor panel pulsing red while the vessel drags; and
// the ring that pings out of the vessel's mark on the map.

import type {Page} from 'playwright-core';
import {describe, expect, it} from 'vitest';

import {AT, layBuiltApp, MAST_GPS} from '../testing/built_app';

const app = layBuiltApp();

const ROUTER = {id: 'ovi_net_r', type: 'network_device', name: 'Mast router', netVendor: 'peplink'};
const BILGE = {id: 'sh1', type: 'shelly_sensor', role: 'Flood Sensor', name: 'Bilge', enabled: true};
const BANK = {id: 'sh2', type: 'shelly_sensor', role: 'Low Power Sensor', name: 'House bank', enabled: true};

const px = (text: string) => Number.parseFloat(text);

describe('the tab bar', () => {
  it('is translucent and blurred over the page, the active tab marked at its top', async () => {
    app.vessel();
    const {page} = await app.open();
    const bar = page.getByRole('navigation', {name: 'Tabs'});
    const look = await bar.evaluate((nav) => {
      const style = getComputedStyle(nav);
      const active = nav.querySelector('[aria-current="page"]') as HTMLElement;
      const mark = getComputedStyle(active, '::before');
      const icon = active.querySelector('.tab-icon') as HTMLElement;
      return {
        blur: style.backdropFilter,
        background: style.backgroundColor,
        position: style.position,
        mark: {width: mark.width, height: mark.height, image: mark.backgroundImage, top: mark.top},
        icon: getComputedStyle(icon).fontSize,
        rootFont: getComputedStyle(document.documentElement).fontSize,
        label: active.textContent,
      };
    });
    expect(look.blur).toMatch(/^blur\(\d+px\)$/);
    expect(look.background).toMatch(/^rgba\(255, 255, 255, 0\.\d+\)$/);
    expect(look.position).toBe('sticky');
    expect(look.mark).toMatchObject({width: '36px', height: '3px', image: expect.stringMatching(/^linear-gradient/)});
    expect(px(look.icon)).toBe(1.25 * px(look.rootFont));
    expect(look.label).toBe('📊Vessel');
  });
});

describe('the dashboard', () => {
  it('shows its sections as one scrolling row, faded at its ends, the open one underlined in its colour', async () => {
    app.vessel({lt_devices: JSON.stringify([MAST_GPS, ROUTER, BILGE, BANK])});
    const {page} = await app.open();
    const row = page.getByRole('tablist', {name: 'Sections'});
    const look = await row.evaluate((strip) => {
      const style = getComputedStyle(strip);
      const tabs = [...strip.querySelectorAll('[role="tab"]')] as HTMLElement[];
      return {
        overflow: style.overflowX,
        wrap: style.flexWrap,
        scrollbar: style.scrollbarWidth,
        mask: style.maskImage || style.webkitMaskImage,
        tops: new Set(tabs.map((tab) => Math.round(tab.getBoundingClientRect().top))).size,
        scrolls: strip.scrollWidth > strip.clientWidth,
      };
    });
    expect(look).toMatchObject({overflow: 'auto', wrap: 'nowrap', scrollbar: 'none', tops: 1, scrolls: true});
    expect(look.mask).toMatch(/linear-gradient\(90deg, (rgba\(0, 0, 0, 0\)|transparent)/);
    const underline = async (name: RegExp) => {
      await row.getByRole('tab', {name}).click();
      const tab = row.getByRole('tab', {name, selected: true});
      return tab.evaluate((button) => {
        const style = getComputedStyle(button);
        return {colour: style.borderBottomColor, width: style.borderBottomWidth, text: style.color};
      });
    };
    const primary = 'rgb(11, 31, 30)';
    expect(await underline(/Flood/)).toMatchObject({colour: 'rgb(59, 130, 246)', text: primary});
    expect(await underline(/Away Mode/)).toMatchObject({colour: 'rgb(244, 114, 182)', text: primary});
    expect(await underline(/Dashboard/)).toMatchObject({colour: 'rgb(6, 102, 60)', text: primary});
    // A section not open carries no underline of its own.
    expect(
      await row.getByRole('tab', {name: /Location/}).evaluate((button) => getComputedStyle(button).borderBottomColor),
    ).toBe('rgba(0, 0, 0, 0)');
  });

  it('draws cards with 18-pixel corners, lifting only those that open something, and 10-pixel dots', async () => {
    app.vessel({lt_devices: JSON.stringify([ROUTER, BILGE, BANK])});
    const {page} = await app.open();
    const card = page.getByRole('button', {name: 'Bilge', exact: true});
    await card.waitFor();
    expect(await card.evaluate((c) => getComputedStyle(c).borderRadius)).toBe('18px');
    await card.hover();
    await expect.poll(() => card.evaluate((c) => getComputedStyle(c).transform)).toBe('matrix(1, 0, 0, 1, 0, -2)');
    const dots = page.getByRole('region', {name: 'System status'}).locator('.status-dot');
    expect(await dots.first().evaluate((d) => [getComputedStyle(d).width, getComputedStyle(d).height])).toEqual([
      '10px',
      '10px',
    ]);
    // While the tiles are being arranged none opens anything, and none lifts.
    await page.getByRole('button', {name: '⚙️ Customize'}).click();
    const still = page.getByRole('article', {name: 'Bilge'});
    await still.hover();
    expect(await still.evaluate((c) => [c.classList.contains('metric-static'), getComputedStyle(c).transform])).toEqual(
      [true, 'none'],
    );
  });

  it.each([
    [800, 600, 1],
    [1280, 800, 2],
  ])(
    'at %i × %i lays its tiles in columns of at least 250 pixels, with the rail beside them from 1020',
    async (width, height, columns) => {
      app.vessel({lt_devices: JSON.stringify([ROUTER, BILGE, BANK])});
      const {page} = await app.open({width, height});
      const grid = page.locator('.dashboard-tiles');
      await page.getByRole('button', {name: 'Bilge', exact: true}).waitFor();
      const tiles = await grid.evaluate((g) =>
        getComputedStyle(g).gridTemplateColumns.split(' ').map(Number.parseFloat),
      );
      expect(tiles.length).toBeGreaterThan(1);
      for (const column of tiles) expect(column).toBeGreaterThanOrEqual(250);
      const body = await page
        .locator('.dashboard-body')
        .evaluate((b) => getComputedStyle(b).gridTemplateColumns.split(' ').map(Number.parseFloat));
      expect(body.length).toBe(columns);
      if (columns === 2) {
        expect(body[1]).toBeGreaterThanOrEqual(340);
        expect(body[1]).toBeLessThanOrEqual(420);
      }
    },
  );
});

describe('the Away Mode section', () => {
  it.each([
    [800, 600, 1],
    [1280, 800, 2],
  ])('at %i × %i lays its cards in the main layout, apart', async (width, height, columns) => {
    app.vessel();
    const {page} = await app.open({width, height});
    await page.getByRole('tab', {name: /Away Mode/}).click();
    const layout = page.locator('.main-layout');
    await layout.getByRole('region', {name: 'Away Mode', exact: true}).waitFor();
    const look = await layout.evaluate((grid) => {
      const [first, second] = [...grid.children].map((c) => c.getBoundingClientRect());
      return {
        columns: getComputedStyle(grid).gridTemplateColumns.split(' ').map(Number.parseFloat),
        apart: first && second ? Math.max(second.top - first.bottom, second.left - first.right) : 0,
      };
    });
    expect(look.columns.length).toBe(columns);
    if (columns === 2) expect(look.columns[0]).toBeCloseTo(2 * (look.columns[1] ?? 0), 0);
    expect(look.apart).toBeGreaterThanOrEqual(16);
  });
});

async function openDraggingWatch(page: Page) {
  await page.getByRole('tab', {name: /Location/}).click();
  await page
    .getByRole('button', {name: /Open Anchor Watch/})
    .first()
    .click();
}

describe('the anchor watch and the map', () => {
  it('pulses the anchor panel red while the vessel drags, and pings a ring out of the vessel’s mark', async () => {
    const now = Date.now();
    app.vessel({
      lt_devices: JSON.stringify([MAST_GPS]),
      lt_anchor_watch: JSON.stringify({...AT, radiusM: 30, armedTs: now - 600000, src: 'nmea'}),
      lt_vehicle_location: JSON.stringify({lat: AT.lat + 0.0006, lon: AT.lon, ts: now - 5000, src: 'nmea', acc: 3}),
    });
    const {page} = await app.open();
    const ring = page.locator('.dashboard .mini-map-vessel .marker-ping');
    await ring.waitFor({state: 'attached'});
    expect(await ring.evaluate((r) => [getComputedStyle(r).animationName, getComputedStyle(r).position])).toEqual([
      'marker-ping',
      'absolute',
    ]);
    await openDraggingWatch(page);
    const panel = page.locator('section.anchor-panel');
    await panel.waitFor();
    const look = await panel.evaluate((p) => ({
      alarm: p.classList.contains('anchor-panel-alarm'),
      animation: getComputedStyle(p).animationName,
      seconds: getComputedStyle(p).animationDuration,
      border: getComputedStyle(p).borderTopColor,
    }));
    expect(look).toEqual({alarm: true, animation: 'anchor-alarm-pulse', seconds: '1s', border: 'rgb(239, 68, 68)'});
  });
});
