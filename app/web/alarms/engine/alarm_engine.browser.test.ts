// The alarm engine in Chromium, on the browser's own web audio under the app's policy: what each
// quiet mode lets sound (the oscillator's wave and frequency schedule, as recorded), the desktop
// shell's notification command with the title and the body, the page's Notification in a plain
// browser, and the alarm screens drawn without a policy violation.

import {afterAll, beforeAll, expect, inject, it} from 'vitest';

import {expectedTone, recordedTones} from '../../testing/audio_recorder';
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

async function open(options: {desktopShell?: boolean; settings?: Record<string, string>} = {}) {
  const opened = await browser.open({desktopShell: options.desktopShell, recordAudio: true});
  await opened.page.goto(`${server.origin}/testing/pages/alarms.html`);
  await opened.page.waitForFunction(() => window.__alarms !== undefined);
  await opened.page.evaluate((settings) => {
    for (const [key, value] of Object.entries(settings)) localStorage.setItem(key, value);
  }, options.settings ?? {});
  const tones = () => recordedTones(opened.page);
  return {...opened, tones};
}

const shape = ({type, length, frequency, gain}: Awaited<ReturnType<typeof recordedTones>>[number]) => ({
  type,
  length,
  frequency,
  gain,
});

it('in non_emergency a water alert plays nothing and an anchor alert the chosen sound; the shell is told both', async () => {
  const {page, shell, tones} = await open({
    desktopShell: true,
    settings: {lt_alarm_sound: 'siren', lt_alarm_vol: '0.6'},
  });
  await page.evaluate(() => {
    window.__alarms?.start('flood');
    window.__alarms?.quietMode('non_emergency');
    window.__alarms?.trigger('VALVE OPENED', 'Fresh water is flowing.', false, {category: 'water'});
  });
  expect(await tones()).toEqual([]);
  await page.evaluate(() =>
    window.__alarms?.trigger('ANCHOR DRAG', 'Vessel is 42 m from the anchor.', false, {category: 'anchor'}),
  );
  expect((await tones()).map(shape)).toEqual([expectedTone('siren', 0.6)]);
  await expect
    .poll(() => shell?.calls.filter((call) => call.command === 'plugin:notification|notify').map((call) => call.args))
    .toEqual([
      {options: {title: 'VALVE OPENED', body: 'Fresh water is flowing.'}},
      {options: {title: 'ANCHOR DRAG', body: 'Vessel is 42 m from the anchor.'}},
    ]);
  expect(await page.evaluate(() => window.__alarms?.lines())).toEqual([
    ['danger', 'VALVE OPENED: Fresh water is flowing.'],
    ['danger', 'ANCHOR DRAG: Vessel is 42 m from the anchor.'],
  ]);
  // Each tone's context is let go once it is over.
  await expect.poll(async () => (await tones()).every((tone) => tone.closed), {timeout: 15000}).toBe(true);
});

it('plays the beep by default and the host’s siren whatever the chosen sound', async () => {
  const {page, tones} = await open({settings: {lt_alarm_sound: 'off'}});
  await page.evaluate(() => {
    window.__alarms?.start('anchor');
    window.__alarms?.play('siren');
    window.__alarms?.trigger('ANCHOR DRAG', 'out');
    localStorage.removeItem('lt_alarm_sound');
    window.dispatchEvent(new Event('settings_updated'));
    window.__alarms?.trigger('ANCHOR DRAG', 'out');
  });
  expect((await tones()).map(shape)).toEqual([expectedTone('siren'), expectedTone('beep')]);
});

it('in a plain browser shows the page’s notification, silent while quiet mode holds the sound back', async () => {
  const {page, context} = await open();
  await context.grantPermissions(['notifications'], {origin: server.origin});
  await page.evaluate(() => {
    const shown: {title: string; silent: boolean | undefined}[] = [];
    const Real = window.Notification;
    // The page's own Notification, watched: what the engine asks it to show.
    class Watched extends Real {
      constructor(title: string, options?: NotificationOptions) {
        super(title, options);
        shown.push({title, silent: options?.silent ?? undefined});
      }
    }
    window.Notification = Watched as typeof Notification;
    (window as {shown?: typeof shown}).shown = shown;
    window.__alarms?.start('water');
    window.__alarms?.quietMode('non_emergency');
    window.__alarms?.trigger('VALVE OPENED', 'Fresh water is flowing.');
    window.__alarms?.trigger('ANCHOR DRAG', 'out', false, {category: 'anchor'});
  });
  await expect
    .poll(() => page.evaluate(() => (window as {shown?: unknown}).shown))
    .toEqual([
      {title: 'VALVE OPENED', silent: true},
      {title: 'ANCHOR DRAG', silent: false},
    ]);
});

it('draws the banners and the Alerts screen under the app’s policy', async () => {
  const {page} = await open({
    settings: {lt_active_vehicle_id: 'v1', lt_devices: '[{"id":"demo-valve","name":"Valve"}]'},
  });
  await page.evaluate(() => {
    localStorage.setItem(
      'lt_event_log_demo-valve',
      JSON.stringify([{ts: Date.now() - 60000, type: 'warning', message: 'Valve closed by the hub'}]),
    );
    window.__alarms?.showScreens();
    window.__alarms?.watchAlarm('Vessel is 42 m from the anchor.');
    window.__alarms?.quietMode('all');
  });
  await page.getByText('Silent mode — Silence all Alarms').waitFor();
  await page.getByText('Anchor alarm:').waitFor();
  await page.getByRole('heading', {name: 'Needs attention (1)'}).waitFor();
  expect(await page.getByRole('region', {name: 'Recent events'}).textContent()).toContain('Valve closed by the hub');
  await page.getByRole('button', {name: '🔕 Silence 15 min'}).click();
  await page.getByText(/^Anchor alarm \(silenced until \d{1,2}:\d\d( [AP]M)?\):$/).waitFor();
});
