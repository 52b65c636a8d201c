// The stand-in of a screen whose Part has not joined the views table yet: its name, and for a
// full-screen mode the way back, so that navigation works end to end before the screen exists.

import {leaveQuiet, openScreen} from './navigation';
import {FRAMES, type View} from './views';

const TITLES: Record<View, string> = {
  systems: 'Vessel',
  alerts: 'Alerts',
  friends: 'Community',
  trips: 'Trips',
  'trip-settings': 'Trip settings',
  settings: 'Settings',
  account: 'Account Profile',
  help: 'Help & Support',
  hub: 'Hub service',
  anchor: 'Anchor Watch Mode',
  underway: 'Underway Mode',
  away: 'Away Mode',
  quiet: 'Quiet Mode',
};

function exit(view: View): void {
  if (view === 'quiet') leaveQuiet();
  else openScreen('systems', 'location');
}

export function PendingScreen({view}: {view: View}) {
  return (
    <section aria-label={TITLES[view]}>
      <h2>{TITLES[view]}</h2>
      {FRAMES[view].fullScreen && (
        <button type="button" className="btn-secondary" onClick={() => exit(view)}>
          Exit
        </button>
      )}
    </section>
  );
}

export default PendingScreen;
