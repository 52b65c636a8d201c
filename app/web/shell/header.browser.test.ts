// The header's title at real window widths: the short name up to 640 pixels, the name in capitals
// from 641.

import {afterAll, beforeAll, describe, expect, inject, it} from 'vitest';

import {browserForThisFile} from '../testing/browser';
import {contentPolicy} from '../testing/content_policy';
import {PageServer} from '../testing/page_server';

const browser = browserForThisFile();
let server: PageServer;

beforeAll(async () => {
  const none = 'http://127.0.0.1:9';
  server = await PageServer.start(inject('testPages'), contentPolicy({auth: none, api: none, update: none}));
});
afterAll(async () => {
  await server?.close();
});

describe('the header', () => {
  it.each([
    [640, 'Saltwhistler', '16.8px'],
    [641, 'SALTWHISTLER', '22.4px'],
  ])('at %i pixels shows "%s"', async (width, title, size) => {
    const {page} = await browser.open({width});
    await page.goto(`${server.origin}/testing/pages/frame.html`);
    const shown = page.locator('.app-title span:visible');
    await shown.waitFor();
    expect(await shown.count()).toBe(1);
    expect(await shown.textContent()).toBe(title);
    expect(await shown.evaluate((span) => getComputedStyle(span).fontSize)).toBe(size);
  });
});
