// The movement filter of a live position feed: which fixes become the vessel's location and which
// go to the cloud. A fix is saved when the vessel moved a little or a few seconds passed, and
// reported when it moved further or the source's cloud interval passed.

import type {Fix} from './nmea';

export const SAVE_MOVE_M = 5;
export const SAVE_EVERY_MS = 5000;
export const REPORT_MOVE_M = 25;

export type Decider = (fix: Fix) => {save: boolean; report: boolean};

function metresBetween(a: Fix, b: Fix): number {
  const rad = Math.PI / 180;
  const dLat = (b.lat - a.lat) * rad;
  const dLon = (b.lon - a.lon) * rad;
  const h = Math.sin(dLat / 2) ** 2 + Math.cos(a.lat * rad) * Math.cos(b.lat * rad) * Math.sin(dLon / 2) ** 2;
  return 2 * 6371000 * Math.asin(Math.min(1, Math.sqrt(h)));
}

export function movementDecider(intervalMs: number, now: () => number = Date.now): Decider {
  let saved: {fix: Fix; at: number} | null = null;
  let reported: {fix: Fix; at: number} | null = null;
  return (fix) => {
    const at = now();
    const save = !saved || at - saved.at >= SAVE_EVERY_MS || metresBetween(saved.fix, fix) >= SAVE_MOVE_M;
    const report = !reported || at - reported.at >= intervalMs || metresBetween(reported.fix, fix) >= REPORT_MOVE_M;
    if (save) saved = {fix, at};
    if (report) reported = {fix, at};
    return {save, report};
  };
}
