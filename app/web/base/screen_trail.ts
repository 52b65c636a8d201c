// The last screens the user saw, for support reports: {t, screen}, the newest ten, a screen the
// same as the last one not added again.

export interface TrailEntry {
  t: number;
  screen: string;
}

export const TRAIL_LENGTH = 10;

const trail: TrailEntry[] = [];

export function recordScreen(screen: string, now: number = Date.now()): void {
  if (trail.at(-1)?.screen === screen) return;
  trail.push({t: now, screen});
  if (trail.length > TRAIL_LENGTH) trail.splice(0, trail.length - TRAIL_LENGTH);
}

export const screenTrail = (): readonly TrailEntry[] => [...trail];

/**
 * Empties the trail, so each test starts without the screens of the last.
 * @internal
 */
export function clearScreenTrail(): void {
  trail.length = 0;
}
