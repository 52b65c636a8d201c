// The Hub Service page: the background service on this computer (install, start, stop, auto-start,
// removal) and the hub's signing to the vessel, with its recent activity and where this app
// reaches it.

import {useCallback, useEffect, useRef, useState} from 'react';

import {messageOf} from '../base/errors';
import {asFiniteNumber, asText} from '../base/json';
import {useVisibleInterval} from '../base/visible_interval';
import {invokeNative} from '../platform/bridge';
import {isDesktopShell} from '../platform/hosts';
import type {HubServiceStatus} from '../platform/native_commands';
import {ResultLine} from '../ui/ResultLine';
import {can} from '../vessel/roles';
import {useStanding} from '../vessel/use_standing';
import {readActiveVehicleId} from '../vessel/vessel_keys';
import {
  bootstrapHub,
  defaultHubName,
  forgetOutcomeText,
  hubForgetStaleVessel,
  hubSetupSteps,
  hubSignedState,
  lockedStepText,
  reconcileHubDeviceRecord,
  rotateHubToken,
  type StepState,
  staleHubVessels,
  teardownHub,
} from './claiming';
import {
  DEFAULT_HUB_PORT,
  type HubCallOptions,
  type HubStatus,
  hubHost,
  hubIsLocal,
  hubLogs,
  hubPort,
  probeHub,
  setHubHost,
  setHubPort,
} from './hub_client';
import {hubPing} from './hub_discovery';
import {openHubConfiguration} from './navigation';
import {SERVICE_TEXTS as T} from './texts';
import {type ActionResult, useHubAction} from './use_hub_action';

export const SERVICE_POLL_MS = 5000;
export const MAX_LOG_LINES = 200;

const NOT_DESKTOP: HubServiceStatus = {
  supported: false,
  installed: false,
  running: false,
  auto_start: false,
  auto_start_note: '',
  auto_start_off_blocked: '',
  start_blocked: '',
  detail: T.needsDesktop,
};

async function readServiceStatus(): Promise<HubServiceStatus> {
  if (!isDesktopShell()) return NOT_DESKTOP;
  try {
    return await invokeNative('hub_service_status', {});
  } catch (reason) {
    return {...NOT_DESKTOP, detail: messageOf(reason, T.needsDesktop)};
  }
}

/** The log's lines, newest first, at most 200. */
export function recentLogLines(text: string): string[] {
  return text
    .split('\n')
    .map((line) => line.replace(/\r$/, ''))
    .filter((line) => line !== '')
    .reverse()
    .slice(0, MAX_LOG_LINES);
}

interface Checks {
  service: HubServiceStatus;
  present: boolean;
  registered: boolean;
  status: HubStatus | null;
  error: string;
}

const MARKS: Record<StepState, string> = {done: '✅', locked: '🔒', unsupported: '—', todo: '▶'};

function StepHeading({state, n, title}: {state: StepState; n: number; title: string}) {
  return <h3>{`${MARKS[state]} Step ${n} — ${title}`}</h3>;
}

export interface HubServicePageProps {
  vesselName: string;
  /** The vessel ids of the signed-in account, to find keys of vessels that are gone. */
  accountVesselIds: readonly string[];
  onBack: () => void;
  /** The vessel and cloud the calls go to; the active ones by default. */
  cloud?: HubCallOptions;
}

export function HubServicePage({vesselName, accountVesselIds, onBack, cloud = {}}: HubServicePageProps) {
  const options = useRef(cloud).current;
  const [checks, setChecks] = useState<Checks | null>(null);
  const [tab, setTab] = useState<'status' | 'configuration'>('status');
  const [name, setName] = useState(defaultHubName());
  const standing = useStanding();
  const mayAdd = can(standing, 'add_device');

  const check = useCallback(async () => {
    const service = await readServiceStatus();
    const ping = await hubPing();
    let status: HubStatus | null = null;
    let error = '';
    if (ping.present) {
      const probe = await probeHub(options);
      if (probe.reachable) status = probe.status;
      else error = probe.error;
    } else {
      error = T.noHubHere;
    }
    const hubId = status ? asText(status.hubId) : null;
    // Only a hub signed to this vessel may replace this vessel's hub record.
    const vid = options.vid ?? readActiveVehicleId();
    const hubVid = status ? asText(status.vid) : null;
    if (hubId && (!hubVid || hubVid === vid)) reconcileHubDeviceRecord(hubId, asText(status?.name));
    setChecks({service, present: ping.present, registered: ping.registered, status, error});
  }, [options]);

  const action = useHubAction(check);
  const {running} = action;
  // The page's checks feed only what is on screen: they pause while the page is hidden.
  const poll = useCallback(() => {
    if (!running.current) void check();
  }, [check, running]);
  useVisibleInterval(poll, SERVICE_POLL_MS);

  return (
    <section className="hub-service-page">
      <button type="button" onClick={onBack}>
        ← Back
      </button>
      <h2>Hub Service</h2>
      <div role="tablist">
        <button type="button" role="tab" aria-selected={tab === 'status'} onClick={() => setTab('status')}>
          Status
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'configuration'}
          onClick={() => setTab('configuration')}
        >
          Configuration
        </button>
      </div>
      {checks === null ? (
        <p>{T.checking}</p>
      ) : tab === 'status' ? (
        <StatusTab
          checks={checks}
          vesselName={vesselName}
          accountVesselIds={accountVesselIds}
          mayAdd={mayAdd}
          name={name}
          setName={setName}
          action={action}
          retry={check}
          cloud={options}
        />
      ) : (
        <ConfigurationTab checks={checks} action={action} cloud={options} />
      )}
      {action.result && <ResultLineOf result={action.result} />}
    </section>
  );
}

function ResultLineOf({result}: {result: ActionResult}) {
  return (
    <ResultLine outcome={result.ok ? {ok: true, value: null} : {ok: false, error: result.text}} done={result.text} />
  );
}

type Action = ReturnType<typeof useHubAction>;

function StatusTab(props: {
  checks: Checks;
  vesselName: string;
  accountVesselIds: readonly string[];
  mayAdd: boolean;
  name: string;
  setName: (name: string) => void;
  action: Action;
  retry: () => Promise<void>;
  cloud: HubCallOptions;
}) {
  const {checks, action, mayAdd} = props;
  const signed = hubSignedState(checks.registered, checks.status);
  const steps = hubSetupSteps(checks.service, signed.signed, checks.present);
  const status = checks.status;
  const hubId = status ? asText(status.hubId) : null;
  const keysSynced = asFiniteNumber(status?.keysSynced) ?? 0;
  const stale = staleHubVessels(props.accountVesselIds);
  return (
    <div>
      <StepHeading state={steps.install} n={1} title="Install the background service" />
      <p>
        The background service keeps the hub running with nobody signed in, which makes this computer <em>always-on</em>{' '}
        rather than “on while the app is open”.
      </p>
      {steps.install === 'unsupported' ? (
        <p>{checks.service.detail || T.windowsFirst}</p>
      ) : steps.install === 'done' ? (
        <p>
          Installed on this machine.{' '}
          <button
            type="button"
            disabled={action.busy}
            onClick={() => void action.run(() => invokeNative('hub_service_remove', {}).then(() => undefined))}
          >
            Remove the service
          </button>
        </p>
      ) : (
        <button
          type="button"
          disabled={action.busy}
          onClick={() => void action.run(() => invokeNative('hub_service_install', {}).then(() => undefined))}
        >
          Install the background service
        </button>
      )}
      <p>{T.adminPrompt}</p>
      <StepHeading state={steps.register} n={2} title={`Sign this hub to ${props.vesselName || 'the vessel'}`} />
      {!mayAdd && <p>{T.needsCoOwner}</p>}
      {steps.register === 'locked' && (
        <>
          <p>{lockedStepText('register')}</p>
          {checks.error && <p>{`Looked at ${hubHost()} — ${checks.error}`}</p>}
        </>
      )}
      {steps.register === 'todo' && (
        <>
          <p>{T.notSigned}</p>
          <label>
            Name it (you can change this later on its device row)
            <input value={props.name} onChange={(e) => props.setName(e.target.value)} />
          </label>
          <button
            type="button"
            disabled={action.busy || !mayAdd}
            onClick={() =>
              void action.run(
                () => bootstrapHub(props.name, props.cloud),
                'Hub signed — it now appears under Systems → Connectivity.',
              )
            }
          >
            Sign this hub to the vessel
          </button>
        </>
      )}
      {steps.register === 'done' && status && (
        <>
          <p>
            {`${asText(status.name) || 'Hub'} is signed to this vehicle${hubIsLocal() ? ' and running here' : ` at ${hubHost()}`}${hubId ? ` (${hubId})` : ''}`}
          </p>
          <p>
            {`Reports every ${asFiniteNumber(status.heartbeatSecs) ?? 60}s · v${asText(status.version) ?? ''} on ${asText(status.platform) ?? ''} · `}
            {keysSynced > 0 ? `knows ${keysSynced} member(s)` : T.noMembersYet}
          </p>
          <button type="button" disabled={!hubId} onClick={() => hubId && openHubConfiguration(hubId)}>
            Open this hub’s configuration →
          </button>
          <button
            type="button"
            disabled={action.busy || !mayAdd || !hubId}
            onClick={() =>
              hubId && void action.run(() => rotateHubToken(hubId, props.cloud), 'The hub has a new cloud credential.')
            }
          >
            Re-issue its credential
          </button>
          <button
            type="button"
            disabled={action.busy || !mayAdd || !hubId}
            onClick={() =>
              hubId &&
              void action.run(() => teardownHub(hubId, props.cloud), 'Hub removed and its cloud access revoked.')
            }
          >
            Remove this hub
          </button>
        </>
      )}
      {steps.register === 'done' && !status && (
        <>
          <p>{T.signedUnread}</p>
          <p>{`Asked ${hubHost()} — ${checks.error}`}</p>
          <button type="button" disabled={action.busy} onClick={() => void props.retry()}>
            Try again
          </button>
          {stale.length > 0 && (
            <>
              <p>
                {`This device still holds hub access for ${stale.map((s) => s.vid).join(', ')}, which no longer exists. Unpairing uses the access this device already has, and does nothing else: it only tells the hub to forget its vessel, so it can be signed again.`}
              </p>
              <button
                type="button"
                disabled={action.busy}
                onClick={() =>
                  void action.run(async () => {
                    const outcome = await hubForgetStaleVessel(props.accountVesselIds);
                    const text = forgetOutcomeText(outcome);
                    return outcome.ok ? {ok: true, text} : {ok: false, error: text};
                  })
                }
              >
                Unpair this hub from the deleted vessel
              </button>
            </>
          )}
        </>
      )}
    </div>
  );
}

function ConfigurationTab({checks, action, cloud}: {checks: Checks; action: Action; cloud: HubCallOptions}) {
  const [host, setHost] = useState(hubHost() === '127.0.0.1' ? '' : hubHost());
  const [port, setPort] = useState(hubPort() === DEFAULT_HUB_PORT ? '' : String(hubPort()));
  const [log, setLog] = useState<{path: string; lines: string[]} | {error: string} | null>(null);
  const [reading, setReading] = useState(false);
  const signed = hubSignedState(checks.registered, checks.status);
  const steps = hubSetupSteps(checks.service, signed.signed, checks.present);
  const service = checks.service;
  const hubId = checks.status ? asText(checks.status.hubId) : null;
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  const readLog = async () => {
    setReading(true);
    try {
      const read = await hubLogs(cloud);
      if (mounted.current) setLog({path: read.path, lines: recentLogLines(read.lines)});
    } catch (reason) {
      if (mounted.current) setLog({error: messageOf(reason, 'The hub is not answering.')});
    } finally {
      if (mounted.current) setReading(false);
    }
  };

  return (
    <div>
      <h3>Service settings</h3>
      {!service.supported ? (
        <p>{service.detail || T.windowsFirst}</p>
      ) : (
        <>
          {steps.runService === 'locked' ? (
            <p>{lockedStepText('runService')}</p>
          ) : service.running ? (
            <p>
              🟢 Running{' '}
              <button
                type="button"
                disabled={action.busy}
                onClick={() => void action.run(() => invokeNative('hub_service_stop', {}).then(() => undefined))}
              >
                Stop it
              </button>
            </p>
          ) : (
            <p>
              🟡 Installed, not running{' '}
              <button
                type="button"
                disabled={action.busy || service.start_blocked !== ''}
                onClick={() => void action.run(() => invokeNative('hub_service_start', {}).then(() => undefined))}
              >
                Start it
              </button>
              {service.start_blocked && <span>{service.start_blocked}</span>}
            </p>
          )}
          <label>
            <input
              type="checkbox"
              checked={service.auto_start}
              disabled={
                action.busy || !service.installed || (service.auto_start && service.auto_start_off_blocked !== '')
              }
              onChange={(e) =>
                void action.run(() =>
                  invokeNative('hub_service_set_auto_start', {enabled: e.target.checked}).then(() => undefined),
                )
              }
            />
            Start the hub with this computer
          </label>
          {service.auto_start && service.auto_start_off_blocked && <p>{`🔒 ${service.auto_start_off_blocked}`}</p>}
          {service.auto_start_note && <p>{service.auto_start_note}</p>}
          {!service.installed && <p>Install the service first (Status tab).</p>}
        </>
      )}
      <h3>The hub’s own settings</h3>
      {hubId ? (
        <>
          <p>{T.ownSettings}</p>
          <button type="button" onClick={() => openHubConfiguration(hubId)}>
            Open this hub’s configuration →
          </button>
        </>
      ) : signed.signed ? (
        <p>{`${T.noIdToOpen} ${checks.error || 'Step 3 on the Status tab has the reason.'}`}</p>
      ) : (
        <p>Available once a hub is signed to this vessel.</p>
      )}
      {signed.signed && (
        <>
          <h3>Recent activity</h3>
          <button type="button" disabled={reading} onClick={() => void readLog()}>
            {reading ? 'Reading…' : log === null ? 'Show recent activity' : 'Refresh'}
          </button>
          {log !== null && 'error' in log && <p>{log.error}</p>}
          {log !== null && 'lines' in log && log.lines.length === 0 && <p>{T.emptyLog}</p>}
          {log !== null && 'lines' in log && log.lines.length > 0 && (
            <>
              <p>{`Newest first · on the hub at ${log.path}`}</p>
              <ol className="hub-log">
                {log.lines.map((line, at) => (
                  // Lines repeat; their place is what tells them apart.
                  // biome-ignore lint/suspicious/noArrayIndexKey: a log line has no identity of its own
                  <li key={at}>{line}</li>
                ))}
              </ol>
            </>
          )}
        </>
      )}
      <h3>Where this app reaches the hub</h3>
      <input aria-label="Hub address" placeholder="127.0.0.1" value={host} onChange={(e) => setHost(e.target.value)} />
      <input
        aria-label="Hub port"
        placeholder={String(DEFAULT_HUB_PORT)}
        value={port}
        onChange={(e) => setPort(e.target.value)}
      />
      <p>{T.addressNote}</p>
      <button
        type="button"
        disabled={action.busy}
        onClick={() =>
          void action.run(async () => {
            setHubHost(host);
            const number = Number(port);
            setHubPort(port.trim() === '' || Number.isNaN(number) ? DEFAULT_HUB_PORT : number);
          }, 'Looking for a hub at the new address…')
        }
      >
        Use this address
      </button>
    </div>
  );
}
