// The router panel's internet source: joining a Wi-Fi network as the router's uplink and reading
// the result back, the saved networks, and the policy of when the router may take one by itself.

import {useState} from 'react';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';

import {captureRouterBackup} from '../backup/router_backup';
import type {UplinkPolicy, UplinkScanEntry, UplinkStatus} from '../drivers/driver';
import {LoadingSection, type PanelTools} from './PanelSection';
import {UPLINK_TEXTS} from './texts';

export function InternetSourceSection({tools}: {tools: PanelTools}) {
  const [status, setStatus] = useState<UplinkStatus | null>(null);
  const [saved, setSaved] = useState<string[]>([]);
  const [found, setFound] = useState<UplinkScanEntry[]>([]);
  const [ssid, setSsid] = useState('');
  const [key, setKey] = useState('');
  const [policy, setPolicy] = useState<UplinkPolicy | null>(null);
  const [policyForm, setPolicyForm] = useState<UplinkPolicy | null>(null);
  const capturePolicy = (uplinkPolicy: UplinkPolicy) =>
    void captureRouterBackup({deviceId: tools.device.id, uplinkPolicy}, Date.now(), tools.options);
  const load = () =>
    tools.run(
      async ({driver, connection}) => {
        const read = driver.readUplink ? await driver.readUplink(connection) : null;
        const list = driver.readSavedUplinks ? await driver.readSavedUplinks(connection).catch(() => []) : [];
        const policy = driver.readUplinkPolicy ? await driver.readUplinkPolicy(connection).catch(() => null) : null;
        if (policy) capturePolicy(policy);
        return {read, list, policy};
      },
      ({read, list, policy}) => {
        setStatus(read);
        setSaved(list);
        setPolicy(policy);
        setPolicyForm(policy);
        return null;
      },
    );
  const savePolicy = (wanted: UplinkPolicy) =>
    tools.run(
      async ({driver, connection}) => {
        await driver.writeUplinkPolicy?.(connection, wanted);
        return driver.readUplinkPolicy ? await driver.readUplinkPolicy(connection).catch(() => wanted) : wanted;
      },
      (kept) => {
        setPolicy(kept);
        setPolicyForm(kept);
        capturePolicy(kept);
        // The read-back is the router's word: a change it did not keep is not reported as made.
        return samePolicy(kept, wanted)
          ? {text: UPLINK_TEXTS.policyUpdated, ok: true}
          : {text: UPLINK_TEXTS.policyNotKept, ok: false};
      },
    );
  const join = () =>
    tools.run(
      async ({driver, connection}) => {
        await driver.joinUplink?.(connection, {ssid, key, remember: true});
        await tools.wait(4000);
        return driver.readUplink ? await driver.readUplink(connection).catch(() => null) : null;
      },
      (read) => {
        if (read === null)
          return {
            text: 'Sent. The router changed radios, so this app may have lost its connection — reload in a moment to check.',
            ok: true,
          };
        setStatus(read);
        if (read.state === 'connected')
          return {text: `Connected to ${ssid} — the router is using it for internet instead of cellular.`, ok: true};
        if (read.state === 'connecting') return {text: 'Still connecting — reload in a moment.', ok: true};
        return {
          text: `The router could not join ${ssid}. Check the password, or whether that network needs a sign-in page.`,
          ok: false,
        };
      },
    );
  return (
    <LoadingSection
      title={`Internet source${status?.state === 'connected' && status.ssid ? ` — ${status.ssid}` : ''}`}
      onFirstOpen={() => void load()}
    >
      <button
        type="button"
        disabled={tools.busy}
        onClick={() =>
          tools.run(
            async ({driver, connection}) => (driver.scanUplinks ? driver.scanUplinks(connection) : []),
            (list) => {
              setFound(list);
              return null;
            },
          )
        }
      >
        Scan
      </button>
      {found.map((entry) => (
        <button key={`${entry.ssid}${entry.bssid ?? ''}`} type="button" onClick={() => setSsid(entry.ssid)}>
          {entry.ssid}
        </button>
      ))}
      <input
        maxLength={TEXT_LIMITS.ssid}
        aria-label="Network name"
        value={ssid}
        onChange={(e) => setSsid(e.target.value)}
      />
      <LimitNote length={ssid.length} max={TEXT_LIMITS.ssid} />
      <input
        maxLength={TEXT_LIMITS.wifiKey}
        type="password"
        aria-label="Network password"
        value={key}
        onChange={(e) => setKey(e.target.value)}
      />
      <LimitNote length={key.length} max={TEXT_LIMITS.wifiKey} />
      <button type="button" disabled={tools.locked || ssid === ''} onClick={() => void join()}>
        Join
      </button>
      <button
        type="button"
        disabled={tools.locked}
        onClick={() =>
          tools.run(
            async ({driver, connection}) => driver.disconnectUplink?.(connection),
            () => ({text: 'Disconnected — the router is back on cellular or its wired connection.', ok: true}),
          )
        }
      >
        Disconnect
      </button>
      {policy && policyForm && (
        <UplinkPolicyForm
          form={policyForm}
          changed={!samePolicy(policyForm, policy)}
          locked={tools.locked}
          onChange={setPolicyForm}
          onSave={() => void savePolicy(policyForm)}
        />
      )}
      <ul>
        {saved.map((name) => (
          <li key={name}>
            {name}
            <button
              type="button"
              disabled={tools.locked}
              onClick={() =>
                tools.run(
                  async ({driver, connection}) => driver.forgetUplink?.(connection, name),
                  () => {
                    setSaved(saved.filter((s) => s !== name));
                    return {text: `Forgot ${name}.`, ok: true};
                  },
                )
              }
            >
              {`Forget ${name}`}
            </button>
          </li>
        ))}
      </ul>
    </LoadingSection>
  );
}

const samePolicy = (a: UplinkPolicy, b: UplinkPolicy) => a.auto === b.auto && (a.lockBand ?? '') === (b.lockBand ?? '');

const BANDS: readonly {value: string; label: string}[] = [
  {value: '', label: 'Either band'},
  {value: '2g', label: '2.4 GHz only'},
  {value: '5g', label: '5 GHz only'},
];

/** When the router may take a saved Wi-Fi network as its uplink, and on which band. */
function UplinkPolicyForm({
  form,
  changed,
  locked,
  onChange,
  onSave,
}: {
  form: UplinkPolicy;
  changed: boolean;
  locked: boolean;
  onChange: (next: UplinkPolicy) => void;
  onSave: () => void;
}) {
  const band = form.lockBand ?? '';
  // A band the router names that is not one of ours stays on offer, so saving never drops it.
  const bands = BANDS.some((b) => b.value === band) ? BANDS : [...BANDS, {value: band, label: band}];
  const withBand = (lockBand: string): UplinkPolicy => (lockBand ? {auto: form.auto, lockBand} : {auto: form.auto});
  return (
    <fieldset>
      <legend>{UPLINK_TEXTS.policyLegend}</legend>
      <label>
        <input
          type="checkbox"
          checked={form.auto}
          disabled={locked}
          onChange={(event) => onChange({...form, auto: event.target.checked})}
        />
        {UPLINK_TEXTS.auto}
      </label>
      <label>
        {UPLINK_TEXTS.band}
        <select value={band} disabled={locked} onChange={(event) => onChange(withBand(event.target.value))}>
          {bands.map((b) => (
            <option key={b.value} value={b.value}>
              {b.label}
            </option>
          ))}
        </select>
      </label>
      <button type="button" disabled={locked || !changed} onClick={onSave}>
        Save policy
      </button>
    </fieldset>
  );
}
