// The hotspot road's second step: the boat's Wi-Fi the device is to join, typed or picked from the
// networks the device sees, kept for the vessel when asked, then handed to the device.

import {useId} from 'react';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';

import type {StepProps} from './shelly_form';
import {scanNetworks} from './shelly_setup';
import {BackButton, PasswordEye, ProgressLine} from './step_parts';

export function WifiCredentialsStep({
  form,
  change,
  busy,
  run,
  go,
  progress,
  onConnect,
}: StepProps & {progress: string; onConnect: () => void}) {
  const ssidField = useId();
  const {networks, savedNetwork} = form;
  const listed = networks !== null && networks.length > 0;
  return (
    <div className="form-steps">
      <p>
        ✓ Connected to the Shelly hotspot. Now enter your Boat/RV Wi-Fi — the device will join it and leave its setup
        hotspot. <strong>Double-check the password</strong>; a wrong one is why a device keeps broadcasting its shelly…
        network.
      </p>
      <p>Enter the Wi-Fi details for your Boat/RV network (the device will join this).</p>
      <label htmlFor={ssidField}>Wi-Fi Network Name (SSID)</label>
      {listed ? (
        <select id={ssidField} value={form.ssid} onChange={(e) => change({ssid: e.target.value})}>
          {networks.map((n) => (
            <option key={n.ssid} value={n.ssid}>{`${n.ssid} (${n.rssi} dBm)`}</option>
          ))}
        </select>
      ) : (
        <>
          <input
            id={ssidField}
            maxLength={TEXT_LIMITS.ssid}
            value={form.ssid}
            placeholder="e.g. BoatNetwork"
            onChange={(e) => change({ssid: e.target.value})}
          />
          <LimitNote length={form.ssid.length} max={TEXT_LIMITS.ssid} />
        </>
      )}

      {listed ? (
        <button type="button" className="btn-link" onClick={() => change({networks: null})}>
          Enter manually instead
        </button>
      ) : null}
      <button
        type="button"
        disabled={busy}
        onClick={() =>
          run(async () => {
            try {
              const found = await scanNetworks();
              change((f) => ({
                networks: found,
                scanNote: found.length === 0 ? 'No networks reported. Enter the SSID manually below.' : '',
                ssid: f.ssid || (found[0]?.ssid ?? ''),
              }));
            } catch {
              change({
                scanNote:
                  "Couldn't reach the Shelly. Make sure you're connected to its Wi-Fi AP, then retry — or type the SSID manually.",
              });
            }
          })
        }
      >
        {busy && !progress ? 'Scanning…' : '📡 Scan'}
      </button>
      {form.scanNote ? <p>{form.scanNote}</p> : null}
      <label>
        Wi-Fi Password
        <input
          maxLength={TEXT_LIMITS.wifiKey}
          type={form.showPassword ? 'text' : 'password'}
          value={form.wifiPassword}
          onChange={(e) => change({wifiPassword: e.target.value})}
        />
      </label>
      <LimitNote length={form.wifiPassword.length} max={TEXT_LIMITS.wifiKey} />
      <PasswordEye form={form} change={change} />
      <label>
        <input
          type="checkbox"
          checked={savedNetwork ? form.differentWifi : form.remember}
          onChange={(e) =>
            change({
              ...(savedNetwork ? {differentWifi: e.target.checked} : {}),
              // Ticking either box keeps this network for the vessel.
              remember: e.target.checked || savedNetwork,
            })
          }
        />
        {savedNetwork ? 'Use a different Wi-Fi for this sensor' : 'Remember this network for this vessel'}
      </label>
      <small>
        {savedNetwork
          ? "The vessel's saved network is filled in above. Tick this to put this sensor on another network — it will become the vessel's saved network."
          : 'Prefills the next sensor you add, and lets a new router join it automatically.'}
      </small>
      <button type="button" className="btn-primary" disabled={busy || form.ssid.trim() === ''} onClick={onConnect}>
        {busy && progress ? 'Configuring…' : 'Connect & Arm'}
      </button>
      <ProgressLine progress={progress} />
      <BackButton to="ap_connect" go={go} busy={busy} />
    </div>
  );
}
