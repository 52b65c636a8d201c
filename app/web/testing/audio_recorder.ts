// The web audio recorder of the tests (audio_recorder_page.js): installed in a jsdom window here, and
// by the browser harness with `open({recordAudio: true})`; `recordedTones` reads what it heard,
// with every time relative to its oscillator's start.

import type {Page} from 'playwright-core';

import source from './audio_recorder_page.js?raw';

export interface ScheduledValue {
  method: string;
  value: number | null;
  /** Seconds after the oscillator's start. */
  time: number;
}

export interface RecordedTone {
  /** The wave type at the start: "square", "sine". */
  type: string | null;
  /** Seconds the oscillator ran. */
  length: number | null;
  frequency: ScheduledValue[];
  gain: ScheduledValue[];
  /** Its audio context was released. */
  closed: boolean;
}

interface RawTone {
  type: string | null;
  start: number | null;
  stop: number | null;
  frequency: ScheduledValue[];
  gain: ScheduledValue[];
  closed: boolean;
}

declare global {
  interface Window {
    __audioRecorder?: {native: typeof AudioContext | undefined; tones(): RawTone[]; reset(): void};
  }
}

const round = (seconds: number) => Math.round(seconds * 1000) / 1000;

function relative(raw: RawTone): RecordedTone {
  const start = raw.start ?? 0;
  const shift = (events: ScheduledValue[]) =>
    events.map((event) => ({...event, time: round(event.time - start), value: event.value}));
  return {
    type: raw.type,
    length: raw.stop === null ? null : round(raw.stop - start),
    frequency: shift(raw.frequency),
    gain: shift(raw.gain),
    closed: raw.closed,
  };
}

/** Puts the recorder (with its silent stand-in) into the jsdom window of a test. */
export function installAudioRecorder(): void {
  new Function(source)();
}

/** Takes the recorder out again, restoring what the window had. */
export function removeAudioRecorder(): void {
  const recorder = window.__audioRecorder;
  if (!recorder) return;
  if (recorder.native) window.AudioContext = recorder.native;
  else delete (window as {AudioContext?: unknown}).AudioContext;
  delete window.__audioRecorder;
}

/** What the jsdom window's recorder heard. */
export function tonesHere(): RecordedTone[] {
  return (window.__audioRecorder?.tones() ?? []).map(relative);
}

/** What a Chromium page's recorder heard. */
export async function recordedTones(page: Page): Promise<RecordedTone[]> {
  const raw = await page.evaluate(() => window.__audioRecorder?.tones() ?? []);
  return raw.map(relative);
}

/** The siren and the beep as the engine schedules them at volume factor `v`, for comparison. */
export function expectedTone(sound: 'siren' | 'beep', v = 1): Omit<RecordedTone, 'closed'> {
  const at = (method: string, value: number, time: number) => ({method, value, time});
  if (sound === 'siren') {
    return {
      type: 'square',
      length: 2,
      frequency: [
        at('setValueAtTime', 400, 0),
        at('linearRampToValueAtTime', 800, 0.5),
        at('linearRampToValueAtTime', 400, 1),
        at('linearRampToValueAtTime', 800, 1.5),
        at('linearRampToValueAtTime', 400, 2),
      ],
      gain: [at('setValueAtTime', 0.5 * v, 0), at('exponentialRampToValueAtTime', 0.01 * v, 2)],
    };
  }
  return {
    type: 'sine',
    length: 0.5,
    frequency: [at('setValueAtTime', 1000, 0)],
    gain: [
      at('setValueAtTime', v, 0),
      at('setValueAtTime', 0, 0.1),
      at('setValueAtTime', v, 0.2),
      at('setValueAtTime', 0, 0.3),
      at('setValueAtTime', v, 0.4),
      at('exponentialRampToValueAtTime', 0.01 * v, 0.5),
    ],
  };
}
