// Where leaving the Quiet Mode screen goes: back to the screen it was opened from, when that may
// be shown, else the start screen.

/** The screens a community-only user may see. */
export const SOCIAL_VIEWS: ReadonlySet<string> = new Set([
  'friends',
  'account',
  'trips',
  'trip-settings',
  'quiet',
  'help',
]);

export function quietExitTarget(from: string | null | undefined, socialOnly: boolean): string {
  if (from && from !== 'quiet' && (!socialOnly || SOCIAL_VIEWS.has(from))) return from;
  return socialOnly ? 'friends' : 'systems';
}
