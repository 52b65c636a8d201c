// The alarm tones, made on the spot with the web audio interface: one oscillator through one gain
// stage to the output, in a context of its own that is released when the tone is over. A failure
// of the audio interface is logged and goes no further.

import {emitWindowEvent} from '../../base/events';
import type {ToneName} from './device_settings';
import {AUDIO_FAILED} from './texts';

export const SIREN_SECONDS = 2;
export const BEEP_SECONDS = 0.5;

export type AudioContextFactory = () => AudioContext;

export const pageAudioContext: AudioContextFactory = () => new AudioContext();

function schedule(sound: ToneName, oscillator: OscillatorNode, gain: GainNode, t0: number, v: number): number {
  const frequency = oscillator.frequency;
  const level = gain.gain;
  if (sound === 'siren') {
    // A rising and falling wail, fading out over its two seconds.
    oscillator.type = 'square';
    frequency.setValueAtTime(400, t0);
    frequency.linearRampToValueAtTime(800, t0 + 0.5);
    frequency.linearRampToValueAtTime(400, t0 + 1);
    frequency.linearRampToValueAtTime(800, t0 + 1.5);
    frequency.linearRampToValueAtTime(400, t0 + 2);
    level.setValueAtTime(0.5 * v, t0);
    level.exponentialRampToValueAtTime(0.01 * v, t0 + SIREN_SECONDS);
    return SIREN_SECONDS;
  }
  // Three short pips.
  oscillator.type = 'sine';
  frequency.setValueAtTime(1000, t0);
  level.setValueAtTime(v, t0);
  level.setValueAtTime(0, t0 + 0.1);
  level.setValueAtTime(v, t0 + 0.2);
  level.setValueAtTime(0, t0 + 0.3);
  level.setValueAtTime(v, t0 + 0.4);
  level.exponentialRampToValueAtTime(0.01 * v, t0 + BEEP_SECONDS);
  return BEEP_SECONDS;
}

// Whether the browser held the last tone back until a person clicks (its autoplay rule). The
// desktop app's web view lets its own page play without one; a plain browser may not.
let blocked = false;

function noteBlocked(next: boolean): void {
  if (next === blocked) return;
  blocked = next;
  emitWindowEvent('alarm_sound_blocked', next);
}

/** The browser keeps the alarm sound off until a person clicks. */
export function isAlarmSoundBlocked(): boolean {
  return blocked;
}

/** From a click: lets the page play sound again (the click is the gesture the browser waits for). */
export function unlockAlarmSound(makeContext: AudioContextFactory = pageAudioContext): void {
  try {
    const context = makeContext();
    context
      .resume()
      .then(() => {
        if (context.state === 'running') noteBlocked(false);
      })
      .catch(() => {})
      .finally(() => closeQuietly(context));
  } catch (error) {
    console.error(AUDIO_FAILED, error);
  }
}

function closeQuietly(context: AudioContext): void {
  try {
    context.close().catch(() => {});
  } catch {
    // Already closed, or never fully made: nothing is held.
  }
}

/** Plays one tone at the volume factor; a name that is not a tone, or no volume, plays nothing. */
export function playTone(sound: string, volume: number, makeContext: AudioContextFactory = pageAudioContext): void {
  if ((sound !== 'siren' && sound !== 'beep') || !(volume > 0)) return;
  let context: AudioContext | null = null;
  try {
    const made = makeContext();
    context = made;
    const oscillator = made.createOscillator();
    const gain = made.createGain();
    oscillator.connect(gain);
    gain.connect(made.destination);
    const t0 = made.currentTime;
    const seconds = schedule(sound, oscillator, gain, t0, volume);
    let released = false;
    const release = () => {
      if (released) return;
      released = true;
      // A tone whose context never ran was held back by the browser: the banner says so.
      noteBlocked(made.state === 'suspended');
      closeQuietly(made);
    };
    oscillator.onended = release;
    oscillator.start(t0);
    oscillator.stop(t0 + seconds);
    // A context the page holds suspended never ends its tone; it is let go all the same.
    setTimeout(release, (seconds + 1) * 1000);
    if (made.state === 'suspended') made.resume().catch(() => {});
  } catch (error) {
    console.error(AUDIO_FAILED, error);
    if (context) closeQuietly(context);
  }
}
