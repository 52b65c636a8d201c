// Controls that sit together stay apart in the built app at 800 × 600: the Hub dialog's "Scan
// again", "Enter an address" and "Cancel", the anchor card's "Open Anchor Watch" and "Disarm", the
// Shelly set-up's choices with each description under its label, the Away Mode choices drawn by
// the app rather than the browser, the LoRa form's error beside the field it is about, and the
// settings' and support's rows of buttons: the snooze choices, the integration token's Hide and
// Copy, Rotate and Revoke, the crew invitation's copy button and its message, the ticket's
// attach choice and its preview.

import type {Locator} from 'playwright-core';
import {describe, expect, it} from 'vitest';

import {AT, layBuiltApp, MAST_GPS} from '../testing/built_app';

const app = layBuiltApp();

/**
 * The least room between any two of the controls, in pixels (negative when they overlap). Polled:
 * a card still settling into place under a busy machine is not where its controls sit.
 */
async function leastGap(controls: Locator[]): Promise<number> {
  const boxes = await Promise.all(
    controls.map((control) => control.evaluate((e) => e.getBoundingClientRect().toJSON())),
  );
  let least = Number.POSITIVE_INFINITY;
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const [a, b] = [boxes[i], boxes[j]];
      const across = Math.max(b.left - a.right, a.left - b.right);
      const down = Math.max(b.top - a.bottom, a.top - b.bottom);
      least = Math.min(least, Math.max(across, down));
    }
  }
  return least;
}

async function addDevice(page: import('playwright-core').Page, tile: RegExp): Promise<void> {
  // Controls at rest: a pulse caught halfway is not where a control sits.
  await page.emulateMedia({reducedMotion: 'reduce'});
  await page.getByRole('button', {name: 'Vessel and account menu'}).click();
  await page.getByRole('button', {name: '⚙️ Manage Vessel'}).click();
  await page.getByRole('tab', {name: 'Devices'}).click();
  await page.getByRole('tab', {name: '+ Add a device'}).click();
  await page.getByRole('button', {name: tile}).click();
}

describe('at 800×600', () => {
  it('keeps the Hub dialog’s buttons apart', async () => {
    app.vessel();
    const {page} = await app.open();
    await addDevice(page, /^🛰️ Hub/);
    const scan = page.getByRole('button', {name: 'Scan again'});
    await scan.waitFor({timeout: 60000});
    const buttons = [
      scan,
      page.getByRole('button', {name: 'Enter an address'}),
      page.getByRole('button', {name: 'Cancel', exact: true}),
    ];
    await expect.poll(() => leastGap(buttons)).toBeGreaterThanOrEqual(6);
  });

  it('puts each Shelly set-up description under its label, the choices apart', async () => {
    app.vessel();
    const {page} = await app.open();
    await addDevice(page, /^⚡ Shelly Sensor/);
    const choice = page.getByRole('button', {name: /Set up via Wi-Fi AP/});
    await choice.waitFor();
    const lines = await choice.evaluate((button) => {
      const small = button.querySelector('small') as HTMLElement;
      const range = document.createRange();
      range.selectNodeContents(button.firstChild as Node);
      return {label: range.getBoundingClientRect().bottom, description: small.getBoundingClientRect().top};
    });
    expect(lines.description).toBeGreaterThanOrEqual(lines.label);
    await expect
      .poll(() => leastGap([choice, page.getByRole('button', {name: /Existing Device/})]))
      .toBeGreaterThanOrEqual(6);
  });

  it('keeps the LoRa form’s error beside the DevEUI field, under the first line', async () => {
    app.vessel();
    const {page} = await app.open();
    await addDevice(page, /LoRa Sensor/);
    const form = page.getByRole('region', {name: 'LoRa Sensor'});
    await form.getByLabel('DevEUI').fill('12');
    await form.getByRole('button', {name: 'Add sensor'}).click();
    const error = form.getByRole('alert');
    await error.waitFor();
    const [lead, field, line] = await Promise.all(
      [form.getByText('Enter the details printed on the sensor or its box.'), form.getByLabel('DevEUI'), error].map(
        (locator) => locator.evaluate((e) => e.getBoundingClientRect().toJSON()),
      ),
    );
    expect(line.top).toBeGreaterThan(lead.bottom);
    expect(line.top).toBeGreaterThan(field.bottom);
    expect(line.top - field.bottom).toBeLessThan(200);
    expect(await form.getByText(/^Or type/).count()).toBe(0);
  });

  it('keeps the anchor card’s buttons apart and draws the Away Mode choices itself', async () => {
    const now = Date.now();
    app.vessel({
      lt_devices: JSON.stringify([MAST_GPS]),
      lt_vehicle_location: JSON.stringify({lat: AT.lat, lon: AT.lon, ts: now - 5000, src: 'nmea', acc: 3}),
      lt_anchor_watch: JSON.stringify({
        armed: true,
        lat: AT.lat,
        lon: AT.lon,
        radiusM: 40,
        armedTs: now - 60000,
        src: 'nmea',
      }),
    });
    const {page} = await app.open();
    await page.getByRole('tab', {name: /Location/}).click();
    const open = page.getByRole('button', {name: /Open Anchor Watch/}).first();
    await open.waitFor();
    expect(
      await leastGap([open, page.getByRole('button', {name: 'Disarm', exact: true}).first()]),
    ).toBeGreaterThanOrEqual(6);

    await page.getByRole('tab', {name: /Away Mode/}).click();
    const choices = page.getByRole('radiogroup', {name: 'Away Mode'}).locator('label');
    await choices.first().waitFor();
    const looks = await choices.evaluateAll((labels) =>
      labels.map((label) => {
        const input = label.querySelector('input') as HTMLInputElement;
        const style = getComputedStyle(label);
        return {accent: getComputedStyle(input).accentColor, border: style.borderTopStyle, chosen: input.checked};
      }),
    );
    for (const look of looks) expect(look).toMatchObject({accent: expect.stringMatching(/^rgb/), border: 'solid'});
    const all = await choices.all();
    await expect.poll(() => leastGap(all)).toBeGreaterThanOrEqual(6);
  });

  it('keeps the settings’ and support’s rows of buttons apart', async () => {
    app.vessel();
    const {page} = await app.open();
    await page.emulateMedia({reducedMotion: 'reduce'});
    await page.getByRole('button', {name: 'Vessel and account menu'}).click();
    await page.getByRole('button', {name: '⚙️ Manage Vessel'}).click();
    await page.getByRole('tab', {name: 'Notifications'}).click();
    const snooze = ['1h', '8h', '24h'].map((name) => page.getByRole('button', {name, exact: true}));
    await snooze[0]?.waitFor();
    await expect.poll(() => leastGap(snooze)).toBeGreaterThanOrEqual(6);
    await page.getByRole('button', {name: 'Create token'}).click();
    const token = ['Hide', 'Show', 'Copy', 'Rotate', 'Revoke'];
    await page.getByRole('button', {name: 'Rotate', exact: true}).waitFor();
    const shown: Locator[] = [];
    for (const name of token) {
      const button = page.getByRole('button', {name, exact: true});
      if ((await button.count()) > 0) shown.push(button);
    }
    expect(shown).toHaveLength(4);
    await expect.poll(() => leastGap(shown)).toBeGreaterThanOrEqual(6);

    await page.getByRole('tab', {name: 'Crew Sharing'}).click();
    await page.getByLabel('Crew Member’s Email').fill('bob@example.test');
    await page.getByRole('button', {name: 'Create Invite'}).click();
    const copy = page.getByRole('button', {name: '📋 Copy invitation message'});
    await copy.waitFor();
    await expect.poll(() => leastGap([page.getByLabel('Invitation message'), copy])).toBeGreaterThanOrEqual(6);

    await page.getByRole('button', {name: 'Help'}).click();
    await page.getByRole('button', {name: '✉️ New ticket'}).click();
    await page.getByLabel('Attach the diagnostics bundle').check();
    const preview = page.getByRole('button', {name: "See what's attached"});
    await preview.waitFor();
    await expect
      .poll(() => leastGap([page.locator('label', {hasText: 'Attach the diagnostics bundle'}), preview]))
      .toBeGreaterThanOrEqual(6);
  });
});
