// The trend line's geometry: the value band (widened for a flat series so it still draws across
// the middle), and each point's place in a 240 × 64 box with a margin of 3.

export interface TrendPoint {
  t: number;
  v: number;
}

export const TREND_WIDTH = 240;
export const TREND_HEIGHT = 64;
const MARGIN = 3;

export interface TrendGeometry {
  lo: number;
  hi: number;
  xy: {x: number; y: number}[];
}

export function trendBand(values: readonly number[]): {lo: number; hi: number} {
  let lo = Math.min(...values);
  let hi = Math.max(...values);
  const mid = (lo + hi) / 2;
  const span = Math.max(0.000001, Math.abs(mid) * 0.01);
  if (hi - lo < span) {
    lo = mid - span / 2;
    hi = mid + span / 2;
  }
  return {lo, hi};
}

/** Null for fewer than two points. */
export function trendGeometry(points: readonly TrendPoint[]): TrendGeometry | null {
  if (points.length < 2) return null;
  const {lo, hi} = trendBand(points.map((p) => p.v));
  const t0 = Math.min(...points.map((p) => p.t));
  const t1 = Math.max(...points.map((p) => p.t));
  const byIndex = t1 === t0;
  const inner = TREND_WIDTH - 2 * MARGIN;
  const xy = points.map((p, i) => ({
    x: MARGIN + (byIndex ? i / (points.length - 1) : (p.t - t0) / (t1 - t0)) * inner,
    y: MARGIN + (1 - (p.v - lo) / (hi - lo)) * 58,
  }));
  return {lo, hi, xy};
}

/** At most two decimals, without trailing zeros. */
export const formatTrendValue = (v: number): string => String(Math.round(v * 100) / 100);

/** The point nearest to `t` in time. */
export function nearestPoint(points: readonly TrendPoint[], t: number): TrendPoint | undefined {
  let best: TrendPoint | undefined;
  for (const p of points) if (best === undefined || Math.abs(p.t - t) < Math.abs(best.t - t)) best = p;
  return best;
}
