// Which e-mail action a page address asks for (?mode=…&oobCode=…): read at start-up, which then
// shows that action's page instead of the app.

export const EMAIL_ACTION_MODES = ['resetPassword', 'verifyEmail', 'recoverEmail', 'verifyAndChangeEmail'] as const;
export type EmailActionMode = (typeof EMAIL_ACTION_MODES)[number];

/** The e-mail action a page address asks for; null for the app itself. */
export function emailActionOf(search: string): {mode: EmailActionMode; oobCode: string} | null {
  const query = new URLSearchParams(search);
  const mode = query.get('mode');
  const oobCode = query.get('oobCode');
  if (!oobCode || !EMAIL_ACTION_MODES.includes(mode as EmailActionMode)) return null;
  return {mode: mode as EmailActionMode, oobCode};
}
