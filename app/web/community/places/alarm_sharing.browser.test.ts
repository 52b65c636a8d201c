// A marina's alarm sharing card in Chromium at 800 × 600, as a co-owner sees it: "Which alarms"
// lists its choices one under another, each box at the start of its own line beside its name, and
// what an alarm means under its name rather than running on into the next box.

import {expect, inject, it} from 'vitest';

import {browserForThisFile} from '../../testing/browser';
import {contentPolicy} from '../../testing/content_policy';
import {touchingControls} from '../../testing/control_looks';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {PageServer} from '../../testing/page_server';

const browser = browserForThisFile();

it('lists the alarms to share one under another, each box beside its name', async () => {
  const cloud = await FakeCloud.start();
  const server = await PageServer.start(
    inject('testPages'),
    contentPolicy({auth: cloud.origin, api: cloud.origin, update: cloud.origin}),
  );
  try {
    const {page} = await browser.open({desktopShell: false, width: 800, height: 600});
    await page.goto(`${server.origin}/testing/pages/community.html`);
    await page.waitForFunction(() => window.__community !== undefined);
    await page.evaluate(() => window.__community?.showAlarmSharing());
    await page.getByRole('checkbox', {name: 'Share alarms with Harbour Marina staff'}).check();
    const choices = page.getByRole('group', {name: 'Which alarms'});
    await choices.waitFor();
    const rows = await choices.locator('label').evaluateAll((labels) =>
      labels.map((label) => {
        const box = (label.querySelector('input') as HTMLInputElement).getBoundingClientRect();
        const note = (label.querySelector('.community-note') as HTMLElement).getBoundingClientRect();
        const whole = label.getBoundingClientRect();
        return {
          left: Math.round(box.left),
          top: whole.top,
          bottom: whole.bottom,
          noteLeft: note.left,
          boxRight: box.right,
        };
      }),
    );
    expect(rows.length).toBeGreaterThan(2);
    // Every box at the same left edge, each choice below the one before, its words right of its box.
    expect(new Set(rows.map((row) => row.left)).size).toBe(1);
    for (let i = 1; i < rows.length; i++) expect(rows[i]!.top).toBeGreaterThanOrEqual(rows[i - 1]!.bottom);
    for (const row of rows) expect(row.noteLeft).toBeGreaterThan(row.boxRight);
    expect(await touchingControls(choices, 'label')).toEqual([]);
  } finally {
    await server.close();
    await cloud.close();
  }
});
