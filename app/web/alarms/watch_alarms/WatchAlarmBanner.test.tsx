// The watch-alarm banner on fake time: its rows, silencing by time and by episode, and a silenced
// row that stays in sight, saying until when.

import {act, fireEvent, render, screen} from '@testing-library/react';
import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {formatTime} from '../../vessel/time';
import {createAlarmEngine} from '../engine/alarm_engine';
import {setCurrentQuietMode} from '../engine/quiet_mode';
import {WatchAlarmBanner} from './WatchAlarmBanner';
import {activeWatchAlarms, setWatchAlarm, WATCH_ALARM_KINDS} from './watch_alarms';

const at = (time: string) => Date.parse(`2025-06-01T${time}Z`);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(at('10:00:00'));
});
afterEach(() => {
  for (const kind of WATCH_ALARM_KINDS) setWatchAlarm(kind, null);
});

const rows = () => [...document.querySelectorAll('.watch-alarm-row')].map((row) => row.textContent);
const pass = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe('the watch-alarm banner', () => {
  it('shows nothing without an alarm, then one row per alarm in kind order', () => {
    const {container} = render(<WatchAlarmBanner />);
    expect(container.childElementCount).toBe(0);
    act(() => {
      setWatchAlarm('zone', 'Vessel is 180 m from where it was left — outside its 100 m area.', at('09:50:00'));
      setWatchAlarm('anchor-warn', 'Vessel is 35 m out', at('10:00:00'));
    });
    expect(rows()).toEqual([
      '⚓ Anchor warning: Vessel is 35 m out · started just now🔕 Silence 15 min',
      '🛡️ Away Mode: Vessel is 180 m from where it was left — outside its 100 m area. · started 10 min ago🔕 Silence 15 min',
    ]);
    const banner = screen.getByRole('alert');
    expect(banner.style.background).toBe('rgb(146, 64, 14)');
    expect((banner.children[1] as HTMLElement).style.background).toBe('rgb(127, 29, 29)');
  });

  it.each<['all' | 'non_emergency' | 'standard', string[]]>([
    ['all', ['anchor', 'zone']],
    ['non_emergency', []],
    ['standard', []],
  ])('with quiet mode %s says which rows make no sound: %j', (mode, quiet) => {
    setCurrentQuietMode(mode);
    render(<WatchAlarmBanner />);
    act(() => {
      setWatchAlarm('anchor', 'Vessel is 40 m from the anchor point — outside the 30 m swing radius.', at('10:00:00'));
      setWatchAlarm('zone', 'Vessel is 180 m from where it was left — outside its 100 m area.', at('10:00:00'));
      setWatchAlarm('offline', 'Valve radio link lost', at('10:00:00'), 1);
    });
    const silent = (row: string | null) => row?.includes('🔕 no sound (Quiet Mode)') ?? false;
    expect(rows().map(silent)).toEqual([quiet.includes('anchor'), quiet.includes('zone'), false]);
    setCurrentQuietMode('standard');
  });

  it('silenced for 15 minutes says until when, stays in sight while the alarm goes on, and rings again after', () => {
    setWatchAlarm('anchor', 'Vessel is 40 m out', at('10:00:00'));
    render(<WatchAlarmBanner />);
    fireEvent.click(screen.getByRole('button', {name: '🔕 Silence 15 min'}));
    const until = formatTime(at('10:15:00'), {hour: '2-digit', minute: '2-digit'});
    const silenced = `⚓ Anchor alarm (silenced until ${until}): Vessel is 40 m out · started just now`;
    expect(rows()).toEqual([silenced]);
    expect(screen.getByRole('alert').style.background).toBe('rgb(124, 45, 18)');
    // The watch screens still say it drags: the banner does not say otherwise.
    pass(60000);
    expect(rows()).toEqual([silenced.replace('just now', '1 min ago')]);
    expect(activeWatchAlarms()).toHaveLength(1);
    // 10:15: the mute is over and the alarm is back, unsilenced.
    pass(14 * 60 * 1000);
    expect(rows()).toEqual(['⚓ Anchor alarm: Vessel is 40 m out · started 15 min ago🔕 Silence 15 min']);
  });

  it('silenced until restored stays silenced for that outage only', () => {
    setWatchAlarm('offline', 'Galley valve is not answering', at('09:58:00'), at('09:58:00'));
    render(<WatchAlarmBanner />);
    fireEvent.click(screen.getByRole('button', {name: '🔕 Silence until restored'}));
    pass(6000);
    expect(rows()).toEqual([
      '📡 Valve link lost (silenced until restored): Galley valve is not answering · started 2 min ago',
    ]);
    // The link comes back and drops again: a new episode.
    act(() => {
      setWatchAlarm('offline', null);
      setWatchAlarm('offline', 'Galley valve is not answering', at('10:30:00'), at('10:30:00'));
    });
    expect(rows()).toEqual([
      '📡 Valve link lost: Galley valve is not answering · started just now🔕 Silence until restored',
    ]);
  });
});

// A web audio context as a browser with an autoplay rule makes it: suspended, and resumed only
// once the page has had a click.
let clicked = false;
let started = 0;
const param = () => ({
  setValueAtTime: () => {},
  linearRampToValueAtTime: () => {},
  exponentialRampToValueAtTime: () => {},
});
class HeldBackContext {
  state = clicked ? 'running' : 'suspended';
  currentTime = 0;
  destination = {};
  createOscillator() {
    return {
      type: '',
      frequency: param(),
      onended: null,
      connect: (node: unknown) => node,
      start: () => {
        if (this.state === 'running') started += 1;
      },
      stop: () => {},
    };
  }
  createGain() {
    return {gain: param(), connect: (node: unknown) => node};
  }
  resume() {
    if (!clicked) return new Promise<void>(() => {});
    this.state = 'running';
    return Promise.resolve();
  }
  close() {
    this.state = 'closed';
    return Promise.resolve();
  }
}

describe('a browser that holds the alarm sound back until a click', () => {
  it('says the sound is off, and a click on its button turns it on and sounds the alarm', async () => {
    clicked = false;
    started = 0;
    vi.stubGlobal('AudioContext', HeldBackContext);
    const engine = createAlarmEngine({
      log: () => {},
      defaultCategory: 'anchor',
      audio: () => new HeldBackContext() as unknown as AudioContext,
      notify: () => {},
    });
    render(<WatchAlarmBanner />);
    act(() => {
      setWatchAlarm('anchor', 'Vessel is 40 m from the anchor point — outside the 30 m swing radius.');
      engine.triggerAlert('ANCHOR DRAGGING', 'Vessel is 40 m from the anchor point.', false, {latch: true});
    });
    expect(screen.queryByText('🔇 The alarm sound is off — this browser plays sound only after a click.')).toBeNull();
    pass(4000);
    screen.getByText('🔇 The alarm sound is off — this browser plays sound only after a click.');
    expect(started).toBe(0);

    clicked = true;
    await act(async () => {
      fireEvent.click(screen.getByRole('button', {name: '🔊 Turn the sound on'}));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.queryByText('🔇 The alarm sound is off — this browser plays sound only after a click.')).toBeNull();
    expect(started).toBe(1);
    engine.dispose();
  });
});
