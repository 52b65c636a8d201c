// The cloud out of reach in the built app at 800 × 600: the line that says so is readable and sits
// above the header without covering its buttons.

import {expect, it} from 'vitest';

import {layBuiltApp} from '../testing/built_app';
import {contrastProblems, inSightAndUncovered} from '../testing/contrast';

const app = layBuiltApp();

it('says the cloud cannot be reached, readable and above the header', async () => {
  app.vessel();
  const {page} = await app.open();
  // Neither the socket nor the event stream it falls back to gets through.
  await page.route('**/api/feed/sse**', (route) => route.abort('connectionrefused'));
  app.cloud.feed.refuseUpgrades(1000);
  app.cloud.feed.closeAll(1011);
  const line = page.getByText(/^☁️ The cloud can’t be reached — /);
  await line.waitFor({timeout: 60000});
  expect(await inSightAndUncovered(line)).toEqual({inSight: true, uncovered: true});
  expect(await inSightAndUncovered(page.getByRole('button', {name: 'Vessel and account menu'}))).toEqual({
    inSight: true,
    uncovered: true,
  });
  expect(await contrastProblems(page, '.sync-banners')).toEqual([]);
});
