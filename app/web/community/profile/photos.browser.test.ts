// The community's photos and pairing-code picture in Chromium, on a real canvas: a large photo is
// sent as a 1200 px JPEG, a small one as it is, and the drawn code reads back. (Chromium's encoder
// cannot make a 1200 px JPEG over 2 MiB, so the refusal is tested with a stand-in encoder.)

import jsQR from 'jsqr';
import {afterAll, beforeAll, describe, expect, inject, it} from 'vitest';

import {browserForThisFile} from '../../testing/browser';
import {contentPolicy} from '../../testing/content_policy';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {PageServer} from '../../testing/page_server';

const browser = browserForThisFile();
let cloud: FakeCloud;
let server: PageServer;

beforeAll(async () => {
  cloud = await FakeCloud.start();
  server = await PageServer.start(
    inject('testPages'),
    contentPolicy({auth: cloud.origin, api: cloud.origin, update: cloud.origin}),
  );
});

afterAll(async () => {
  await server?.close();
  await cloud?.close();
});

async function open() {
  const {page} = await browser.open({desktopShell: false});
  await page.goto(`${server.origin}/testing/pages/community.html`);
  await page.waitForFunction(() => window.__community !== undefined);
  return page;
}

describe('photos', () => {
  it('sends a 4000 × 3000 photo as a 1200 × 900 JPEG', async () => {
    const page = await open();
    const result = await page.evaluate(() => window.__community?.prepare(4000, 3000));
    expect(result).toMatchObject({type: 'image/jpeg', width: 1200, height: 900});
  });

  it('never enlarges a small photo', async () => {
    const page = await open();
    expect(await page.evaluate(() => window.__community?.prepare(640, 480))).toMatchObject({width: 640, height: 480});
  });
});

describe('the pairing-code picture', () => {
  it('is drawn 132 px square and reads back as the pairing link', async () => {
    const page = await open();
    const link = 'https://app.saltwhistler.example/?pair=AbCdEfGhIjKlMnOpQrStUv';
    await page.evaluate((url) => window.__community?.showCode('SE4G', url), link);
    // Drawn once a dark module is on the canvas.
    await page.waitForFunction(() => window.__community?.codePixels()?.data.some((v, i) => i % 4 === 0 && v === 0));
    const drawn = await page.evaluate(() => window.__community?.codePixels());
    expect([drawn?.width, drawn?.height]).toEqual([132, 132]);
    const decoded = jsQR(Uint8ClampedArray.from(drawn?.data ?? []), 132, 132);
    expect(decoded?.data).toBe(link);
  });
});
