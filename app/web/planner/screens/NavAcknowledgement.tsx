// The warning the Trips tab shows until it is acknowledged, once per app run: the flag lives in
// the temporary store, which the app's closing clears.

import {type ReactNode, useEffect, useRef, useState} from 'react';

import {sessionStore} from '../../base/storage';

export const NAV_ACK_KEY = 'lt_planner_nav_ack';
export const NAV_ACK_TITLE = 'Do not use this for navigation';
export const NAV_ACK_BUTTON = 'I understand — this is not for navigation';

export const isNavAcknowledged = () => sessionStore.text(NAV_ACK_KEY) === '1';

/** The warning in place of `children` until the user has acknowledged it in this run. */
export function NavAcknowledgementGate({children}: {children: ReactNode}) {
  const [acknowledged, setAcknowledged] = useState(isNavAcknowledged);
  if (acknowledged) return <>{children}</>;
  return (
    <NavAcknowledgement
      onAcknowledge={() => {
        sessionStore.setText(NAV_ACK_KEY, '1');
        setAcknowledged(true);
      }}
    />
  );
}

export function NavAcknowledgement({onAcknowledge}: {onAcknowledge: () => void}) {
  const button = useRef<HTMLButtonElement | null>(null);
  useEffect(() => button.current?.focus(), []);
  return (
    <div
      className="planner-ack"
      role="dialog"
      aria-modal="true"
      aria-labelledby="planner-ack-title"
      // Focus stays on the one button while the dialog is up.
      onKeyDown={(event) => {
        if (event.key === 'Tab') {
          event.preventDefault();
          button.current?.focus();
        }
      }}
    >
      <h2 id="planner-ack-title">{NAV_ACK_TITLE}</h2>
      <p>
        This is a planning tool. It is <strong>not a navigation system</strong>, and it is not a substitute for official
        charts, a chart plotter, or your own judgement on the water.
      </p>
      <p>What it draws comes from chart data that may be wrong, out of date, or missing entirely:</p>
      <ul>
        <li>
          Depths shown are what a chart <em>recorded</em>, not what is under your boat today.
        </li>
        <li>It is not corrected for Notices to Mariners, and knows nothing of recent changes.</li>
        <li>No tides, no currents, no weather, no water levels.</li>
        <li>No traffic, no rules of the road, no local knowledge, no aids that have moved or failed.</li>
        <li>Where no chart data exists it says so — and “nothing known” is never “deep enough”.</li>
      </ul>
      <p>
        You are responsible for the safety of your vessel and everybody aboard. Verify any route against official charts
        and current information before you leave the dock.
      </p>
      <button ref={button} type="button" onClick={onAcknowledge}>
        {NAV_ACK_BUTTON}
      </button>
    </div>
  );
}
