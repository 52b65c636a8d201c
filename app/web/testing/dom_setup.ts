// Every jsdom test starts from an empty storage, a plain browser host, an empty and shown document,
// real timers and the seams' stand-ins (`stand_ins.ts`). The test files of a worker share one window, so whatever else a test puts on it, the
// test takes away again.

import {cleanup, configure} from '@testing-library/react';
import {afterEach, beforeAll, beforeEach, vi} from 'vitest';
import {resetFloodAlarm} from '../devices/flood/flood_alarm';
import {forgetWiring} from '../devices/shelly/local_events';
import {resetSensorReportTarget} from '../devices/shelly/report_target';
import {resetHubLocate} from '../hub/hub_discovery';
import {resetLinkTapFeed} from '../hub/linktap_feed';
import {forgetHubLitePort} from '../routers/agent/agent_port';
import {resetHubLanAnswer} from '../routers/connectivity/hub_lan';
import {forgetGlinetSession} from '../routers/drivers/glinet_rpc';
import {forgetPageCreates} from '../vessel/vehicle_manager';
import {removeAudioRecorder} from './audio_recorder';
import {removeFakeShell} from './fake_shell';
import {resetPageVisibility} from './page_visibility';
import {provideStandIns} from './stand_ins';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
// React checks this to know that updates in tests are wrapped in act().
globalThis.IS_REACT_ACT_ENVIRONMENT = true;
// Waits follow events, with a limit far above the normal case for a busy machine (as expect.poll's,
// vite.config.ts).
configure({asyncUtilTimeout: 30000});

// Before the file's own hooks, so what a test file provides lies over them; never taken back, since
// work a finished file left running may still use them, and the next file lays them afresh over
// whatever an earlier one forgot to take back.
beforeAll(() => {
  provideStandIns();
});

// Work a previous file left running (a late answer, a timer) may still write storage between
// tests: each test starts from an empty one all the same.
beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
  sessionStorage.clear();
  removeFakeShell();
  removeAudioRecorder();
  resetPageVisibility();
  // A clipboard a test put in place (user-event's set-up puts its own) goes with the test.
  delete (navigator as {clipboard?: unknown}).clipboard;
  // Vessels this page created and the cloud has not confirmed are the page's, not storage's: a
  // file that created one must not leave it pending for the next.
  forgetPageCreates();
  // What the page learnt about the devices at LAN addresses (where the hub and an agent answer, a
  // router's session, where sensors report, which were wired): the next test's devices at the
  // same addresses are others, and a file that found them first must not steer its calls.
  forgetHubLitePort();
  forgetGlinetSession();
  resetHubLocate();
  resetSensorReportTarget();
  forgetWiring();
  // A flood raised in one test is no flood of the next; nor is a hub it followed.
  resetFloodAlarm();
  resetLinkTapFeed();
  resetHubLanAnswer();
  delete window.__SW_HUB_SERVED__;
  delete window.__is_syncing_cloud;
});
