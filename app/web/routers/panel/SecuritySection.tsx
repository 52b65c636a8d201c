// The router panel's security section: what the router's firewall enforces, the policy the member
// chooses (the approved devices, the keep-internet list), what applying it will do, and applying
// it through the agent's door or over SSH from the desktop app.

import {useState} from 'react';
import {invokeNative} from '../../platform/bridge';
import {isDesktopShell} from '../../platform/hosts';
import {LimitNote, TEXT_LIMITS} from '../../ui/LimitNote';
import {hubLiteStatus} from '../agent/door';
import type {RouterClient} from '../drivers/driver';
import {applyLockdownPolicy, readLockdown, storedLockdownPolicy} from '../lockdown/lockdown';
import {
  type ApprovedEntry,
  approvedDevices,
  DEVICE_ACLS,
  type DeviceAcl,
  deviceAclAdvice,
  type EnforcedState,
  firewallDrift,
  type LockdownPolicy,
  lockdownConsequences,
  lockdownMode,
  lockdownPlan,
  lockdownSummary,
  netModeEnforcement,
  OFFERED_DEVICE_ACLS,
  ownClientMac,
  releasedBanner,
  shownPolicy,
  unseenDevices,
  unseenDevicesWarning,
} from '../lockdown/lockdown_plan';
import {macProblem, normalizeMac, privateMacWarning} from '../lockdown/mac';
import {DEVICE_ACL_LABELS, ENTRY_LABELS, NOT_ON_THIS_ROUTER, SECURITY_TEXTS} from '../lockdown/texts';
import {resolveRouterCredentials} from '../records/credentials';
import {routerVessel} from '../vessel_access';
import type {PanelTools} from './PanelSection';

interface Loaded {
  clients: RouterClient[];
  mode: string | null;
  state: EnforcedState | null;
  ownMac: string | null;
  released: unknown;
}

export function SecuritySection({tools}: {tools: PanelTools}) {
  const {device} = tools;
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [policy, setPolicy] = useState<LockdownPolicy>({deviceAcl: 'off', egressFilter: false});
  const [manual, setManual] = useState<ApprovedEntry[]>([]);
  const [keep, setKeep] = useState<string[]>([]);
  const [typed, setTyped] = useState('');
  const [warning, setWarning] = useState<string | null>(null);
  const [opened, setOpened] = useState(false);
  const devices = routerVessel().devices();

  const approvedFor = (acl: DeviceAcl, from: Loaded) =>
    approvedDevices(from.clients, from.ownMac, acl, devices).map((entry) => entry.mac);

  const load = () =>
    tools.run(
      async ({driver, connection}) => {
        const clients = driver.readClients ? await driver.readClients(connection) : [];
        const mode = driver.readNetMode ? await driver.readNetMode(connection).catch(() => null) : null;
        const saved = await resolveRouterCredentials(device.id, tools.options);
        let state: EnforcedState | null = null;
        if (isDesktopShell() && saved?.password) {
          const read = await readLockdown(device, saved.password, tools.options);
          if (!read.ok) throw new Error(read.error || SECURITY_TEXTS.readFailed);
          state = read.value;
        }
        const locals = await invokeNative('local_ipv4s', {}).catch(() => [] as string[]);
        const status = device.netAgentEnrolled ? await hubLiteStatus(device, tools.options) : null;
        return {
          clients,
          mode,
          state,
          ownMac: ownClientMac(clients, device.netHost, locals),
          released: status?.released,
        };
      },
      (next) => {
        setLoaded(next);
        if (next.state)
          setPolicy(shownPolicy(storedLockdownPolicy(device.id), next.state, (acl) => approvedFor(acl, next)));
        return null;
      },
      SECURITY_TEXTS.readFailed,
    );

  const addManual = () => {
    const problem = macProblem(typed);
    if (problem) return tools.show({text: problem, ok: false});
    const mac = normalizeMac(typed) ?? '';
    setWarning(privateMacWarning(mac, policy.deviceAcl));
    if (!manual.some((entry) => entry.mac === mac))
      setManual([...manual, {mac, label: ENTRY_LABELS.manual, source: 'manual'}]);
    setTyped('');
  };

  const addKeep = () => {
    const problem = macProblem(typed);
    if (problem) return tools.show({text: problem, ok: false});
    const mac = normalizeMac(typed) ?? '';
    if (!keep.includes(mac)) setKeep([...keep, mac]);
    setTyped('');
  };

  const approved = loaded
    ? [...approvedDevices(loaded.clients, loaded.ownMac, policy.deviceAcl, devices), ...manual]
    : manual;
  const mode = lockdownMode(policy);
  const plan = lockdownPlan(
    mode,
    approved.map((entry) => entry.mac),
    keep,
  );
  const stored = storedLockdownPolicy(device.id);
  const drift =
    loaded?.state && stored && loaded
      ? firewallDrift(
          loaded.state,
          stored,
          lockdownPlan(lockdownMode(stored), approvedFor(stored.deviceAcl, loaded), []),
        )
      : false;
  const released = releasedBanner(loaded?.released);
  const enforcement = loaded ? netModeEnforcement(loaded.mode) : null;
  const unseen =
    loaded && policy.deviceAcl !== 'off' ? unseenDevicesWarning(unseenDevices(loaded.clients, devices)) : null;

  const apply = () => {
    if (!isDesktopShell()) return tools.show({text: SECURITY_TEXTS.desktopOnly, ok: false});
    const vessel = {
      hasLinkTap: devices.some((d) => d.type === 'linktap'),
      hasShelly: devices.some((d) => d.type === 'shelly'),
    };
    tools.confirm(
      <>
        <ul>
          {lockdownConsequences(policy, vessel).map((text) => (
            <li key={text}>{text}</li>
          ))}
        </ul>
        <p>{SECURITY_TEXTS.takesTenSeconds}</p>
      </>,
      'Apply',
      () =>
        tools.run(
          async () => {
            const saved = await resolveRouterCredentials(device.id, tools.options);
            const applied = await applyLockdownPolicy(device, saved?.password, policy, plan, tools.options);
            if (!applied.ok) throw new Error(applied.error || SECURITY_TEXTS.applyFailed);
            return applied.value;
          },
          (applied) => {
            setLoaded((previous) => (previous ? {...previous, state: applied.state} : previous));
            return {text: applied.text, ok: applied.matches};
          },
          SECURITY_TEXTS.applyFailed,
        ),
    );
  };

  const summary = lockdownSummary(mode);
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
      <summary>Security{loaded?.state ? ` — ${loaded.state.catchAll ? 'restricted' : 'off'}` : ''}</summary>
      {released && (
        <p>
          {released.lead}
          <strong>{released.bold}</strong>
          {released.rest}
        </p>
      )}
      {drift && <p>{SECURITY_TEXTS.drift}</p>}
      {enforcement?.warning && <p>{enforcement.warning}</p>}
      <h4>{summary.title}</h4>
      <p>{summary.text}</p>
      <label>
        Approved devices
        <select
          value={policy.deviceAcl}
          onChange={(event) => setPolicy({...policy, deviceAcl: event.target.value as DeviceAcl})}
        >
          {DEVICE_ACLS.map((acl) => (
            <option key={acl} value={acl} disabled={!OFFERED_DEVICE_ACLS.includes(acl)}>
              {OFFERED_DEVICE_ACLS.includes(acl)
                ? DEVICE_ACL_LABELS[acl]
                : `${DEVICE_ACL_LABELS[acl]} ${NOT_ON_THIS_ROUTER}`}
            </option>
          ))}
        </select>
      </label>
      <p>{deviceAclAdvice(policy.deviceAcl).text}</p>
      <label>
        <input
          type="checkbox"
          checked={policy.egressFilter}
          onChange={(event) => setPolicy({...policy, egressFilter: event.target.checked})}
        />
        Only Saltwhistler traffic
      </label>
      {unseen && <p>{unseen}</p>}
      <ul>
        {approved.map((entry) => (
          <li key={entry.mac}>{`${entry.label} — ${entry.mac}`}</li>
        ))}
        {keep.map((mac) => (
          <li key={`keep-${mac}`}>{`${ENTRY_LABELS.keepsInternet} — ${mac}`}</li>
        ))}
      </ul>
      <input
        maxLength={TEXT_LIMITS.mac}
        aria-label="Hardware address"
        value={typed}
        onChange={(event) => setTyped(event.target.value)}
      />
      <LimitNote length={typed.length} max={TEXT_LIMITS.mac} />
      <button type="button" onClick={addManual}>
        Approve this address
      </button>
      <button type="button" onClick={addKeep}>
        Keep its internet
      </button>
      {warning && <p>{warning}</p>}
      {!isDesktopShell() && <p>{SECURITY_TEXTS.desktopOnly}</p>}
      <button type="button" disabled={tools.locked || !isDesktopShell()} onClick={apply}>
        Apply security settings
      </button>
    </details>
  );
}
