// What the valve card draws from its state: the event log grouped by day on the vessel's clock, the
// usage statistics' buckets, and the flow chart on a canvas (volumes in the vessel's unit, as
// run_profile.ts converts them).

import {dayKey, formatDate, formatTime} from '../../vessel/time';
import {type Unit, volumeIn} from './run_profile';
import type {UsageHistory, ValveLogEntry} from './valve_history';

export interface LogGroup {
  key: string;
  label: string;
  entries: {log: ValveLogEntry; time: string}[];
}

export function groupLogByDay(logs: readonly ValveLogEntry[], now: number): LogGroup[] {
  const today = dayKey(now);
  const yesterday = dayKey(now - 86400000);
  const thisYear = formatDate(now, {year: 'numeric'});
  const groups: LogGroup[] = [];
  for (const log of logs) {
    const known = Number.isFinite(log.ts);
    const key = known ? dayKey(log.ts) : 'unknown';
    let group = groups.at(-1);
    if (!group || group.key !== key) {
      let label: string;
      if (key === 'unknown') label = 'Date unknown';
      else if (key === today) label = 'Today';
      else if (key === yesterday) label = 'Yesterday';
      else {
        const sameYear = formatDate(log.ts, {year: 'numeric'}) === thisYear;
        label = formatDate(log.ts, {
          weekday: 'short',
          month: 'short',
          day: 'numeric',
          ...(sameYear ? {} : {year: 'numeric'}),
        });
      }
      group = {key, label, entries: []};
      groups.push(group);
    }
    group.entries.push({
      log,
      time: known ? formatTime(log.ts, {hour: '2-digit', minute: '2-digit', second: '2-digit'}) : '--:--:--',
    });
  }
  return groups;
}

export type StatsTab = 'hourly' | 'daily' | 'weekly' | 'monthly';

export interface UsageBucket {
  key: string;
  label: string;
  litres: number;
}

const HOUR = 3600000;
const DAY = 24 * HOUR;
const SPANS: Record<StatsTab, number> = {hourly: DAY, daily: 7 * DAY, weekly: 30 * DAY, monthly: 365 * DAY};

/** The buckets of one tab from the hourly history, oldest first. */
export function usageBuckets(history: UsageHistory, tab: StatsTab, now: number): UsageBucket[] {
  const buckets = new Map<string, UsageBucket>();
  const entries = Object.entries(history)
    .map(([hour, litres]) => [Date.parse(hour), litres] as const)
    .filter(([at, litres]) => Number.isFinite(at) && litres > 0 && at > now - SPANS[tab] && at <= now)
    .sort(([a], [b]) => a - b);
  for (const [at, litres] of entries) {
    let key: string;
    let label: string;
    if (tab === 'hourly') {
      key = String(at);
      label = formatTime(at, {hour: 'numeric'});
    } else if (tab === 'daily') {
      key = dayKey(at);
      label = formatDate(at, {weekday: 'short', month: 'short', day: 'numeric'});
    } else if (tab === 'weekly') {
      const date = new Date(at);
      const sunday = new Date(date.getFullYear(), date.getMonth(), date.getDate() - date.getDay()).getTime();
      key = dayKey(sunday);
      label = `Week of ${formatDate(sunday, {month: 'short', day: 'numeric'})}`;
    } else {
      key = dayKey(at).slice(0, 7);
      label = formatDate(at, {month: 'short', year: 'numeric'});
    }
    const bucket = buckets.get(key) ?? {key, label, litres: 0};
    bucket.litres += litres;
    buckets.set(key, bucket);
  }
  return [...buckets.values()];
}

export interface FlowSample {
  ts: number;
  speed: number;
}

/** Draws the flow timeline: the awaiting text with fewer than two samples, else the line. */
export function drawFlowChart(canvas: HTMLCanvasElement, samples: readonly FlowSample[], unit: Unit): void {
  const width = canvas.clientWidth || canvas.width;
  const height = canvas.clientHeight || canvas.height;
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  ctx.clearRect(0, 0, width, height);
  if (samples.length < 2) {
    ctx.fillStyle = '#64748b';
    ctx.font = '14px sans-serif';
    ctx.textAlign = 'center';
    ctx.fillText('Awaiting flow rate data logs...', width / 2, height / 2);
    return;
  }
  const speeds = samples.map((s) => volumeIn(s.speed, unit));
  const top = Math.max(10, 1.2 * Math.max(...speeds));
  ctx.font = '10px monospace';
  ctx.fillStyle = '#64748b';
  ctx.strokeStyle = 'rgba(100, 116, 139, 0.25)';
  ctx.lineWidth = 1;
  ctx.textAlign = 'left';
  for (let i = 0; i < 3; i++) {
    const y = ((i + 1) * height) / 4;
    ctx.beginPath();
    ctx.moveTo(40, y);
    ctx.lineTo(width - 20, y);
    ctx.stroke();
    ctx.fillText(((top * (4 - (i + 1))) / 4).toFixed(1), 10, y);
  }
  const x = (i: number) => 40 + (i * (width - 60)) / (speeds.length - 1);
  const y = (speed: number) => height - (speed / top) * (height - 20) - 10;
  const gradient = ctx.createLinearGradient(0, 0, 0, height);
  gradient.addColorStop(0, '#0b7a4c');
  gradient.addColorStop(1, '#0052d4');
  ctx.beginPath();
  speeds.forEach((speed, i) => {
    if (i === 0) ctx.moveTo(x(i), y(speed));
    else ctx.lineTo(x(i), y(speed));
  });
  ctx.strokeStyle = gradient;
  ctx.lineWidth = 3;
  ctx.stroke();
  ctx.lineTo(x(speeds.length - 1), height);
  ctx.lineTo(x(0), height);
  ctx.closePath();
  ctx.fillStyle = 'rgba(11, 122, 76, 0.06)';
  ctx.fill();
  const last = speeds.length - 1;
  ctx.beginPath();
  ctx.arc(x(last), y(speeds[last] ?? 0), 5, 0, Math.PI * 2);
  ctx.fillStyle = '#0052d4';
  ctx.fill();
}
