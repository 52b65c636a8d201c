// The Trips tab's forms in Chromium at the desktop window's 800×600: a place search's label over
// its field and its suggestions one under another, each place's name over its address; the route
// editor's controls apart; Trip Settings' choices apart, the chosen one marked, and its page
// styled when it is the first planner page opened.

import type {Page} from 'playwright-core';
import {expect, it} from 'vitest';

import {browserForThisFile} from '../../testing/browser';
import {contrastProblems} from '../../testing/contrast';
import {touchingControls, touchingLabels, unstyledControls} from '../../testing/control_looks';
import {MAP_TEST_LIMIT, MAP_WAIT, mapPageBed} from '../../testing/map_page_bed';

const browser = browserForThisFile();
const bed = mapPageBed();

/** Photon's answer for the places whose name holds the query's first word. */
function photonAnswer(path: string): string {
  const q = new URL(`http://photon${path}`).searchParams.get('q')?.toLowerCase() ?? '';
  const places = [
    ['Halyard Cove Marina', 'Falmouth', 50.15, -4.1],
    ['Halwyn Point', 'Penryn', 50.16, -4.12],
  ] as const;
  const features = places
    .filter(([name]) => name.toLowerCase().startsWith(q))
    .map(([name, city, lat, lon], i) => ({
      type: 'Feature',
      geometry: {type: 'Point', coordinates: [lon, lat]},
      properties: {name, city, country: 'United Kingdom', osm_id: i + 1, osm_type: 'N'},
    }));
  return JSON.stringify({type: 'FeatureCollection', features});
}

async function openTrips(page: Page, search = '') {
  await page.emulateMedia({reducedMotion: 'reduce'});
  await page.goto(`${bed.server.origin}/testing/pages/trips.html${search}`);
}

it('lays each place search’s label over its field and its suggestions one under another', async () => {
  const {page, shell} = await browser.open({desktopShell: true, width: 800, height: 600});
  // The test build's place lookup, reached through the shell as the app reaches it.
  shell?.lan.add('127.0.0.1:9', (request) => ({
    status: 200,
    headers: {'content-type': 'application/json'},
    body: photonAnswer(request.path),
  }));
  await openTrips(page);
  await page.getByRole('button', {name: 'I understand — this is not for navigation'}).click();
  await page.getByRole('button', {name: '+ New route'}).click();
  await page.getByPlaceholder('Where are you leaving from?').fill('Hal');
  const suggestions = page.getByRole('list', {name: 'Place suggestions'});
  await suggestions.getByRole('button').nth(1).waitFor();
  expect(await touchingLabels(page)).toEqual([]);
  expect(await unstyledControls(page)).toEqual([]);
  expect(await touchingControls(suggestions)).toEqual([]);
  const lines = await suggestions.getByRole('button').evaluateAll((buttons) =>
    buttons.map((button) => {
      const [name, address] = [...button.children].map((part) => part.getBoundingClientRect());
      return {
        nameAbove: (address?.top ?? 0) >= (name?.bottom ?? 0),
        bullet: getComputedStyle(button.parentElement as Element).listStyleType,
      };
    }),
  );
  expect(lines).toEqual([
    {nameAbove: true, bullet: 'none'},
    {nameAbove: true, bullet: 'none'},
  ]);
  expect(await contrastProblems(page)).toEqual([]);
});

it(
  'keeps the route editor’s controls apart and its place search’s label off its field',
  async () => {
    const {page} = await browser.open({width: 800, height: 600});
    page.setDefaultTimeout(MAP_WAIT);
    await openTrips(page);
    await page.getByRole('button', {name: 'I understand — this is not for navigation'}).click();
    await page.getByRole('button', {name: /^Harbour run/}).click();
    const editor = page.getByRole('region', {name: 'Route editor'});
    await editor.getByLabel('Find a place').waitFor();
    expect(await touchingLabels(page)).toEqual([]);
    expect(
      await touchingControls(editor, ':scope > button, :scope > label, :scope > div > *, .glass-card > button'),
    ).toEqual([]);
    const back = await editor
      .getByRole('button', {name: '← All routes'})
      .evaluate((b) => b.getBoundingClientRect().width);
    expect(back).toBeLessThan(300);
  },
  MAP_TEST_LIMIT,
);

it('shows Trip Settings’ choices apart, the chosen one unlike the others, styled as the first page opened', async () => {
  const {page} = await browser.open({width: 800, height: 600});
  await openTrips(page, '?settings');
  const card = page.getByRole('region', {name: 'Planner settings'});
  await card.waitFor();
  expect(await touchingControls(card)).toEqual([]);
  const face = (name: string) =>
    card.getByRole('button', {name, exact: true}).evaluate((button) => {
      const style = getComputedStyle(button);
      return `${style.backgroundColor} ${style.borderTopColor} ${style.fontWeight}`;
    });
  expect(await card.getByRole('button', {name: 'Nautical (nm, kn)'}).getAttribute('aria-pressed')).toBe('true');
  expect(await face('Nautical (nm, kn)')).not.toBe(await face('Statute (mi, mph)'));
  expect(await face('Automatic')).not.toBe(await face('Chart raster'));
  // Each value beside its name, not under it.
  const [name, value] = await Promise.all(
    [card.getByText('Boat draft', {exact: true}), card.getByText('Not set').first()].map((l) =>
      l.evaluate((e) => e.getBoundingClientRect().toJSON()),
    ),
  );
  expect(value.top).toBeLessThan(name.bottom);
  await card.getByRole('button', {name: 'Set draft'}).click();
  expect(await touchingLabels(page)).toEqual([]);
  expect(await touchingControls(card)).toEqual([]);
  expect(await contrastProblems(page)).toEqual([]);
});
