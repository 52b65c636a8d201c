// Ordering version texts: the app's against the oldest one still safe to run, a router's firmware
// against the one an update stops keeping settings at.

/** Compares versions by their numeric parts, split at '.', '-' and '_' ("4.5.16-0310" < "4.6"); a
 * part that is not a number counts as 0. Negative when `a` is older than `b`. */
export function compareVersions(a: string, b: string): number {
  const parts = (v: string) =>
    v
      .split(/[.\-_]/)
      .map((p) => Number.parseInt(p, 10))
      .map((n) => (Number.isNaN(n) ? 0 : n));
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}
