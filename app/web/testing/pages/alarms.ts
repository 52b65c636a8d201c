// A page that runs the alarm engine and shows the alarm screens for the browser tests, built from
// the real modules: the browser's own web audio, Notification and storage, under the app's policy.

import {provideStandIns} from '../stand_ins';
import '../../ui/theme.css';
import '../../shell/frame.css';

import {createElement, Fragment} from 'react';
import {createRoot} from 'react-dom/client';
import {AnchorWatchScreen} from '../../alarms/anchor_watch/AnchorWatchScreen';
import {startAnchorAlarmHost} from '../../alarms/anchor_watch/anchor_alarm_host';
import {type AlarmEngine, type AlertOptions, createAlarmEngine, type LogType} from '../../alarms/engine/alarm_engine';
import {setCurrentQuietMode} from '../../alarms/engine/quiet_mode';
import {AwayScreen} from '../../alarms/presence/AwayScreen';
import {locationHolders, thisDeviceSource} from '../../alarms/presence/location_holders';
import {startZoneAlarmHost} from '../../alarms/presence/zone_alarm_host';
import {AlertsScreen} from '../../alarms/screens/AlertsScreen';
import {QuietModeScreen} from '../../alarms/screens/QuietModeScreen';
import {UnderwayScreen} from '../../alarms/trips/UnderwayScreen';
import {QuietModeBanner} from '../../alarms/watch_alarms/QuietModeBanner';
import {WatchAlarmBanner} from '../../alarms/watch_alarms/WatchAlarmBanner';
import {setWatchAlarm} from '../../alarms/watch_alarms/watch_alarms';
import {startGpsSourceRunner} from '../../positions/gps_runner';
import {writeVesselLocation} from '../../vessel/location';

// Where start-up has not run: its seams' stand-ins, which this page provides over where it needs more.
provideStandIns();

declare global {
  interface Window {
    __alarms?: {
      start(defaultCategory: string): void;
      trigger(title: string, body: string, informational?: boolean, options?: AlertOptions): void;
      play(sound?: string, category?: string): void;
      latch(sound: string | null): void;
      quietMode(mode: string): void;
      lines(): [LogType, string][];
      showScreens(): void;
      watchAlarm(message: string | null): void;
      showAnchorWatch(): void;
      /** A full-screen mode as the app frame holds it: the alarm banners above, the screen below. */
      showFullScreen(name: 'anchor' | 'away' | 'underway' | 'quiet'): void;
      /** Runs the position sources as the app does, this device's location among them. */
      runPositionSources(): void;
      /** A fix of the vessel's NMEA source; `unreliable` when the hub does not trust it. */
      position(lat: number, lon: number, acc: number, ts: number, unreliable?: boolean): void;
    };
  }
}

let engine: AlarmEngine | null = null;
const lines: [LogType, string][] = [];
const need = () => {
  if (!engine) throw new Error('Start the engine first.');
  return engine;
};

window.__alarms = {
  start(defaultCategory) {
    engine?.dispose();
    engine = createAlarmEngine({log: (type, message) => lines.push([type, message]), defaultCategory});
  },
  trigger: (title, body, informational, options) => need().triggerAlert(title, body, informational, options),
  play: (sound, category) => need().playSynthesizedAlarm(sound, category),
  latch: (sound) => need().setActiveAlarmSound(sound),
  quietMode: (mode) => setCurrentQuietMode(mode),
  lines: () => lines,
  showScreens() {
    const container = document.getElementById('root');
    if (!container) return;
    // The app starts the host with its background services; so does this page, for good.
    startAnchorAlarmHost();
    createRoot(container).render(
      createElement(
        Fragment,
        null,
        createElement(WatchAlarmBanner),
        createElement(QuietModeBanner, {onOpen: () => {}}),
        createElement(AlertsScreen),
      ),
    );
  },
  watchAlarm: (message) => setWatchAlarm('anchor', message),
  showAnchorWatch() {
    const container = document.getElementById('root');
    if (!container) return;
    // The app starts the host with its background services; so does this page, for good.
    startAnchorAlarmHost();
    createRoot(container).render(
      createElement(
        Fragment,
        null,
        createElement(WatchAlarmBanner),
        createElement(AnchorWatchScreen, {onExit: () => {}}),
      ),
    );
  },
  showFullScreen(name) {
    const container = document.getElementById('root');
    if (!container) return;
    const screens = {
      anchor: () => createElement(AnchorWatchScreen, {onExit: () => {}}),
      away: () => createElement(AwayScreen, {onExit: () => {}}),
      underway: () => createElement(UnderwayScreen, {onExit: () => {}}),
      quiet: () => createElement(QuietModeScreen, {onExit: () => {}, onNotificationSettings: () => {}}),
    };
    // The app starts both watches' hosts with its background services; so does this page, for good.
    startAnchorAlarmHost();
    startZoneAlarmHost();
    createRoot(container).render(
      createElement(
        'div',
        {className: 'app-frame'},
        createElement(WatchAlarmBanner),
        createElement(QuietModeBanner, {onOpen: () => {}}),
        createElement('main', {className: 'app-content app-content-full'}, screens[name]()),
      ),
    );
  },
  runPositionSources() {
    startGpsSourceRunner({thisDevice: () => (locationHolders().length > 0 ? thisDeviceSource() : null)});
  },
  position: (lat, lon, acc, ts, unreliable) =>
    writeVesselLocation({lat, lon, acc, ts, src: 'nmea', ...(unreliable ? {unreliable: true} : {})}),
};
