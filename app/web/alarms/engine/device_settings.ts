// This device's alarm settings, kept in its local storage and never synced: whether system
// notifications show, which sound plays, how loud, and how a latched alarm repeats.

import {type KeyValueStore, localStore} from '../../base/storage';

export const NOTIFICATIONS_ENABLED_KEY = 'lt_notif_enabled';
export const ALARM_SOUND_KEY = 'lt_alarm_sound';
export const ALARM_VOLUME_KEY = 'lt_alarm_vol';
export const ALARM_REPEAT_KEY = 'lt_alarm_repeat';

/** The sounds the engine can make; any other chosen name plays nothing. */
export type ToneName = 'siren' | 'beep';

export const REPEAT_SETTINGS = ['until', 'once', '5', '15', '30', '60'] as const;
export type RepeatSetting = (typeof REPEAT_SETTINGS)[number];

export interface AlarmDeviceSettings {
  notificationsEnabled: boolean;
  /** "siren", "beep", "off", or whatever else was stored (which plays nothing). */
  alarmSound: string;
  /** The volume factor of every tone. */
  alarmVolume: number;
  alarmRepeatInterval: RepeatSetting;
}

export function isToneName(sound: unknown): sound is ToneName {
  return sound === 'siren' || sound === 'beep';
}

function volumeOf(text: string | null): number {
  if (text === null || text.trim() === '') return 1;
  const volume = Number(text);
  return Number.isFinite(volume) ? volume : 1;
}

function repeatOf(text: string | null): RepeatSetting {
  return REPEAT_SETTINGS.find((setting) => setting === text) ?? 'until';
}

export function readAlarmDeviceSettings(store: KeyValueStore = localStore): AlarmDeviceSettings {
  const sound = store.text(ALARM_SOUND_KEY);
  return {
    notificationsEnabled: store.text(NOTIFICATIONS_ENABLED_KEY) !== 'false',
    alarmSound: sound === null || sound === '' ? 'beep' : sound,
    alarmVolume: volumeOf(store.text(ALARM_VOLUME_KEY)),
    alarmRepeatInterval: repeatOf(store.text(ALARM_REPEAT_KEY)),
  };
}

/** Seconds between the repetitions of a latched sound; 0 for none. */
export function repeatSeconds(setting: RepeatSetting): number {
  if (setting === 'once') return 0;
  if (setting === 'until') return 10;
  return Number(setting);
}
