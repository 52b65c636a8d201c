// More of the router panel: the admin password change, the internet source (joining a Wi-Fi
// network as the uplink, and when the router may use one), the fixed addresses and port
// forwards, and the modem restart.

import {useState} from 'react';

import {captureRouterBackup} from '../backup/router_backup';
import type {PortForward, Reservation, UplinkPolicy, UplinkScanEntry, UplinkStatus} from '../drivers/driver';
import {normalizeMac} from '../lockdown/mac';
import {adminPasswordProblem} from '../lockdown/passwords';
import {resolveRouterCredentials, saveRouterCredentials} from '../records/credentials';
import type {PanelTools} from './PanelSection';
import {portForwardProblem} from './readings';
import {ACTION_TEXTS, NETWORK_TEXTS, UPKEEP_TEXTS, UPLINK_TEXTS} from './texts';
import type {RouterActionContext} from './with_router';

export function AdminPasswordForm({tools}: {tools: PanelTools}) {
  const [next, setNext] = useState('');
  const [again, setAgain] = useState('');
  const change = async () => {
    const saved = await resolveRouterCredentials(tools.device.id, tools.options);
    const problem = adminPasswordProblem(next, saved?.password);
    if (problem) return tools.show({text: problem, ok: false});
    if (next !== again) return tools.show({text: UPKEEP_TEXTS.mismatch, ok: false});
    await tools.run(
      async ({driver, connection, credentials}) => {
        await driver.setAdminPassword?.(connection, credentials.password, next);
        await saveRouterCredentials(tools.device.id, {username: 'root', password: next}, tools.options);
        return (await resolveRouterCredentials(tools.device.id, tools.options))?.password === next;
      },
      (kept) => (kept ? {text: UPKEEP_TEXTS.changed, ok: true} : {text: UPKEEP_TEXTS.changedNotSaved, ok: false}),
    );
    setNext('');
    setAgain('');
  };
  return (
    <div>
      <p>{UPKEEP_TEXTS.writeDown}</p>
      <input type="password" aria-label="New admin password" value={next} onChange={(e) => setNext(e.target.value)} />
      <input
        type="password"
        aria-label="New admin password again"
        value={again}
        onChange={(e) => setAgain(e.target.value)}
      />
      <button type="button" disabled={tools.locked} onClick={() => void change()}>
        Change the admin password
      </button>
    </div>
  );
}

export function InternetSourceSection({tools}: {tools: PanelTools}) {
  const [status, setStatus] = useState<UplinkStatus | null>(null);
  const [saved, setSaved] = useState<string[]>([]);
  const [found, setFound] = useState<UplinkScanEntry[]>([]);
  const [ssid, setSsid] = useState('');
  const [key, setKey] = useState('');
  const [opened, setOpened] = useState(false);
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
    <details
      className="router-section"
      onToggle={(event) => {
        if ((event.currentTarget as HTMLDetailsElement).open && !opened) {
          setOpened(true);
          void load();
        }
      }}
    >
      <summary>Internet source{status?.state === 'connected' && status.ssid ? ` — ${status.ssid}` : ''}</summary>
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
      <input aria-label="Network name" value={ssid} onChange={(e) => setSsid(e.target.value)} />
      <input type="password" aria-label="Network password" value={key} onChange={(e) => setKey(e.target.value)} />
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
    </details>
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

export function FixedAddresses({tools, forwards}: {tools: PanelTools; forwards: boolean}) {
  const [reservations, setReservations] = useState<Reservation[] | null>(null);
  const [rules, setRules] = useState<PortForward[]>([]);
  const [mac, setMac] = useState('');
  const [ip, setIp] = useState('');
  const [port, setPort] = useState('');
  // A change and the lists read again in one action, so that a refused change never reads as done.
  const change = (act: (context: RouterActionContext) => Promise<unknown>, text: string) =>
    tools.run(
      async (context) => {
        await act(context);
        const {driver, connection} = context;
        const list = driver.readReservations ? await driver.readReservations(connection).catch(() => []) : [];
        const fwd =
          forwards && driver.readPortForwards ? await driver.readPortForwards(connection).catch(() => []) : [];
        return {list, fwd};
      },
      ({list, fwd}) => {
        setReservations(list);
        setRules(fwd);
        void captureRouterBackup(
          {deviceId: tools.device.id, reservations: list, portForwards: fwd},
          Date.now(),
          tools.options,
        );
        return {text, ok: true};
      },
    );
  const reload = (text: string | null) => change(async () => {}, text ?? NETWORK_TEXTS.fixedLoaded);
  const addReservation = () => {
    const normal = normalizeMac(mac);
    if (normal === null || mac.includes('-')) return tools.show({text: NETWORK_TEXTS.badMac, ok: false});
    void change(
      async ({driver, connection}) => driver.addReservation?.(connection, {mac: normal, ip: ip.trim()}),
      NETWORK_TEXTS.fixedAdded,
    );
  };
  const addForward = () => {
    const problem = portForwardProblem(ip, port);
    if (problem) return tools.show({text: problem, ok: false});
    void change(
      async ({driver, connection}) =>
        driver.addPortForward?.(connection, {
          srcPort: port.trim(),
          destIp: ip.trim(),
          destPort: port.trim(),
          enabled: true,
        }),
      NETWORK_TEXTS.forwardAdded,
    );
  };
  return (
    <div>
      {reservations === null ? (
        <button type="button" disabled={tools.busy} onClick={() => void reload(null)}>
          Load fixed addresses{forwards ? ' and port forwards' : ''}
        </button>
      ) : (
        <ul>
          {reservations.map((r) => (
            <li key={r.mac}>
              {`${r.name ?? r.mac} — ${r.ip}`}
              <button
                type="button"
                disabled={tools.locked}
                onClick={() =>
                  void change(
                    async ({driver, connection}) => driver.removeReservation?.(connection, r.mac),
                    NETWORK_TEXTS.fixedRemoved,
                  )
                }
              >
                {`Remove ${r.ip}`}
              </button>
            </li>
          ))}
          {rules.map((r) => (
            <li key={r.id ?? `${r.srcPort}${r.destIp}`}>
              {`${r.srcPort} → ${r.destIp}:${r.destPort}`}
              {r.id !== undefined && (
                <button
                  type="button"
                  disabled={tools.locked}
                  onClick={() =>
                    void change(
                      async ({driver, connection}) => driver.removePortForward?.(connection, r.id ?? ''),
                      NETWORK_TEXTS.forwardRemoved,
                    )
                  }
                >
                  {`Remove the forward of ${r.srcPort}`}
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      <input aria-label="Device hardware address" value={mac} onChange={(e) => setMac(e.target.value)} />
      <input aria-label="Device IP address" value={ip} onChange={(e) => setIp(e.target.value)} />
      <button type="button" disabled={tools.locked} onClick={addReservation}>
        Add fixed address
      </button>
      {forwards && (
        <>
          <input aria-label="Port" value={port} onChange={(e) => setPort(e.target.value)} />
          <button type="button" disabled={tools.locked} onClick={addForward}>
            Add port forward
          </button>
        </>
      )}
    </div>
  );
}

export function ModemRestartButton({tools}: {tools: PanelTools}) {
  return (
    <button
      type="button"
      disabled={tools.locked}
      onClick={() =>
        tools.confirm(ACTION_TEXTS.modemWarning, 'Yes, restart modem', () =>
          tools.run(
            async ({driver, connection}) => driver.rebootModem?.(connection),
            () => ({text: ACTION_TEXTS.modemRestarting, ok: true}),
          ),
        )
      }
    >
      Restart modem
    </button>
  );
}
