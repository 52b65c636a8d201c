// The hotspot road's first step: joining the new device's own Wi-Fi, and the check that this
// computer is on it (or the way on without it).

import type {StepProps} from './shelly_form';
import {checkHotspot} from './shelly_setup';
import {BackButton} from './step_parts';

export function HotspotStep({form, change, busy, run, go}: StepProps) {
  const {connected} = form;
  return (
    <div className="form-steps">
      <h3>Step 1 — join the device's Wi-Fi hotspot</h3>
      <p>
        A new Shelly broadcasts its own setup Wi-Fi. Connect this computer to it first — then we'll hand it your Boat/RV
        Wi-Fi.
      </p>
      <ol>
        <li>Make sure the Shelly is powered on.</li>
        <li>Open your computer's Wi-Fi menu.</li>
        <li>Join the open network named like ShellyPlus…-XXXXXX (no password).</li>
        <li>Your internet may drop while on that network — that's expected. Come back here.</li>
      </ol>
      <button
        type="button"
        disabled={busy}
        onClick={() =>
          run(async () => {
            const answer = await checkHotspot();
            change({connected: answer.ok ? answer.label : false});
          })
        }
      >
        {busy ? 'Checking…' : '🔌 Check connection'}
      </button>
      {connected ? <p>{`✓ Connected to ${connected}.`}</p> : null}
      {connected === false ? (
        <p>Not connected yet — join the “shelly…” Wi-Fi network above, then check again.</p>
      ) : null}
      {connected ? (
        <button type="button" className="btn-primary" onClick={() => go('credentials')}>
          Connect to vessel Wi-Fi →
        </button>
      ) : null}
      {connected === false ? (
        <button type="button" className="btn-secondary" onClick={() => go('credentials')}>
          Skip check and continue anyway
        </button>
      ) : null}
      <BackButton to="selection" go={go} busy={busy} />
    </div>
  );
}
