// The harness itself, where a fault would mislead every browser test: pages and contexts are
// never shared, what a page throws is caught, and Chromium writes into a home of its own.

import {existsSync} from 'node:fs';
import {homedir} from 'node:os';
import {join} from 'node:path';
import {expect, it} from 'vitest';

import {browserForThisFile} from './browser';

const browser = browserForThisFile();

it('hands every caller a page of its own, and every test a fresh profile', async () => {
  const {page, context, newPage} = await browser.open();
  const [second, third] = await Promise.all([newPage(), newPage()]);
  expect(new Set([page, second, third]).size).toBe(3);
  await context.addCookies([{name: 'mark', value: '1', url: 'http://127.0.0.1:9/'}]);
  const other = await browser.open();
  expect(other.context).not.toBe(context);
  expect(await other.context.cookies()).toEqual([]);
});

it('catches what a page throws, so that the test fails unless it takes it', async () => {
  const opened = await browser.open();
  await opened.page.goto('data:text/html,<p>x</p>');
  await opened.page.evaluate(() => {
    setTimeout(() => {
      throw new Error('the vessel list is not a list');
    });
  });
  await expect.poll(() => opened.takeProblems()).toEqual([expect.stringContaining('the vessel list is not a list')]);
});

it('refuses every address off the loopback', async () => {
  const opened = await browser.open();
  await opened.page.goto('data:text/html,<p>x</p>');
  const outcome = await opened.page.evaluate(() =>
    fetch('https://tiles.example.test/0/0/0.png').then(
      () => 'answered',
      () => 'refused',
    ),
  );
  expect(outcome).toBe('refused');
  expect(opened.blocked).toEqual(['https://tiles.example.test/0/0/0.png']);
});

it('runs Chromium with a home of its own', () => {
  expect(browser.home).not.toBe(homedir());
  expect(existsSync(join(browser.home, '.config', 'chromium'))).toBe(true);
});
