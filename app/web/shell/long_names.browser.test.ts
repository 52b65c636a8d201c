// Long text in the built app at the desktop window's 800 × 600: a vessel whose name another device
// stored at ten thousand characters leaves every entry of the header's menu in reach, and its name
// wraps inside the Settings card rather than running out of it or widening the page.

import {describe, expect, it} from 'vitest';

import {layBuiltApp} from '../testing/built_app';
import {inSightAndUncovered} from '../testing/contrast';

const app = layBuiltApp();
const LONG_NAME = `Sea Owl ${'W'.repeat(10000)}`;

describe('a vessel with a ten-thousand-character name', () => {
  it('keeps every menu entry in reach and its name inside the Settings card', async () => {
    app.vessel({lt_vessel_name: LONG_NAME});
    const {page} = await app.open();
    await page.getByRole('button', {name: 'Vessel and account menu'}).click();
    const menu = page.getByRole('list', {name: 'Vessel and account menu'});
    const entries = menu.getByRole('button');
    await entries.first().waitFor();
    for (const entry of await entries.all()) {
      expect({entry: (await entry.textContent())?.slice(0, 30), ...(await inSightAndUncovered(entry))}).toMatchObject({
        inSight: true,
        uncovered: true,
      });
    }

    await menu.getByRole('button', {name: '⚙️ Manage Vessel'}).click();
    const card = page.locator('section.glass-card', {has: page.getByRole('heading', {name: 'Vessel Nickname'})});
    await card.waitFor();
    const inside = await card.evaluate((section) => {
      const box = section.getBoundingClientRect();
      const name = [...section.querySelectorAll('span')].find((span) => span.textContent?.startsWith('Sea Owl'));
      const text = name?.getBoundingClientRect();
      return text !== undefined && text.left >= box.left && text.right <= box.right;
    });
    expect(inside).toBe(true);
    expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
    const edit = card.getByRole('button', {name: 'Edit'});
    await edit.scrollIntoViewIfNeeded();
    expect(await inSightAndUncovered(edit)).toEqual({inSight: true, uncovered: true});
  });
});
