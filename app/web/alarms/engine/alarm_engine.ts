// The alarm engine: one instance per host (the anchor watch, the vessel-moved watch, the valve
// page), each with its own default category, latched sound and repeat timer. Raising an alarm
// plays the chosen sound (unless quiet mode silences its category), writes one line to the host's
// event log and shows a system notification. A latched sound repeats until the host clears it.

import {onWindowEvent} from '../../base/events';
import {
  type AlarmDeviceSettings,
  isToneName,
  type RepeatSetting,
  readAlarmDeviceSettings,
  repeatSeconds,
  type ToneName,
} from './device_settings';
import {isCategorySilenced} from './quiet_mode';
import {showSystemNotification} from './system_notification';
import {type AudioContextFactory, pageAudioContext, playTone} from './tones';

/** The kinds of event-log line, shared with the event logs. */
export type LogType = 'danger' | 'warning' | 'success' | 'info';

/** Where a host's alarms are written: its event log. */
export type AlarmLog = (type: LogType, message: string) => void;

export interface AlertOptions {
  /** The alarm's category; the instance's default when absent. */
  category?: string;
  /** Latch the chosen sound, so that it repeats until the host clears it. */
  latch?: boolean;
}

export interface AlarmEngineOptions {
  log: AlarmLog;
  defaultCategory: string;
  /** Makes the audio context of one tone; the page's by default. */
  audio?: AudioContextFactory;
  /** Shows a system notification; the host's own by default. */
  notify?: (title: string, body: string, quiet: boolean) => Promise<void> | void;
}

export interface AlarmEngine {
  triggerAlert(title: string, body: string, informational?: boolean, options?: AlertOptions): void;
  /** Plays one tone: the chosen sound and the default category unless given. */
  playSynthesizedAlarm(sound?: string, category?: string): void;
  /** The latched sound, or null. */
  readonly activeAlarmSound: ToneName | null;
  /** Latches a sound (it repeats) or, with null, clears the latch (it stops). */
  setActiveAlarmSound(sound: string | null): void;
  /** The repeat setting, for hosts that offer acknowledging only when the alarm repeats. */
  readonly alarmRepeatInterval: RepeatSetting;
  /** Hears of every change of the latch or the settings; answers the function that stops it. */
  subscribe(listener: () => void): () => void;
  /** Stops the repetition, forgets the latch and stops reading the settings. */
  dispose(): void;
}

export function createAlarmEngine({
  log,
  defaultCategory,
  audio = pageAudioContext,
  notify = showSystemNotification,
}: AlarmEngineOptions): AlarmEngine {
  let settings: AlarmDeviceSettings = readAlarmDeviceSettings();
  let latched: ToneName | null = null;
  let timer: ReturnType<typeof setInterval> | undefined;
  const listeners = new Set<() => void>();
  const changed = () => {
    for (const listener of [...listeners]) listener();
  };

  const play = (sound: string = settings.alarmSound, category: string = defaultCategory) => {
    if (sound === 'off' || isCategorySilenced(category)) return;
    playTone(sound, settings.alarmVolume, audio);
  };

  const restartRepetition = () => {
    if (timer !== undefined) clearInterval(timer);
    timer = undefined;
    const seconds = repeatSeconds(settings.alarmRepeatInterval);
    const sound = latched;
    // Each repetition is judged against the default category, whatever alarm latched it.
    if (sound !== null && seconds > 0) timer = setInterval(() => play(sound, defaultCategory), seconds * 1000);
  };

  const stopSettings = onWindowEvent('settings_updated', () => {
    const before = settings;
    settings = readAlarmDeviceSettings();
    if (settings.alarmRepeatInterval !== before.alarmRepeatInterval) restartRepetition();
    if (JSON.stringify(settings) !== JSON.stringify(before)) changed();
  });

  // Sound allowed again (a person clicked "turn the sound on"): the latched alarm sounds at once.
  const stopUnblocked = onWindowEvent('alarm_sound_blocked', (isBlocked) => {
    if (!isBlocked && latched !== null) play(latched, defaultCategory);
  });

  const setActiveAlarmSound = (sound: string | null) => {
    const next = isToneName(sound) ? sound : null;
    if (next === latched) return;
    latched = next;
    restartRepetition();
    changed();
  };

  return {
    triggerAlert(title, body, informational = false, options = {}) {
      const category = options.category ?? defaultCategory;
      const quiet = !informational && isCategorySilenced(category);
      if (!informational && settings.alarmSound !== 'off') {
        play(settings.alarmSound, category);
        // Latched even when quiet mode held the first tone back.
        if (options.latch) setActiveAlarmSound(settings.alarmSound);
      }
      log(informational ? 'info' : 'danger', `${title}: ${body}`);
      if (settings.notificationsEnabled) void notify(title, body, quiet);
    },
    playSynthesizedAlarm: play,
    get activeAlarmSound() {
      return latched;
    },
    setActiveAlarmSound,
    get alarmRepeatInterval() {
      return settings.alarmRepeatInterval;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispose() {
      stopSettings();
      stopUnblocked();
      if (timer !== undefined) clearInterval(timer);
      timer = undefined;
      latched = null;
      listeners.clear();
    },
  };
}
