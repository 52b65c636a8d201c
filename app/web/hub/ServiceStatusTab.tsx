// The Hub Service page's Status tab: the two steps of setting a hub up on this computer (the
// background service, then signing the hub to the vessel), the signed hub with its credential and
// removal, and the unpairing of a hub whose vessel is gone.

import {asFiniteNumber, asText} from '../base/json';
import {invokeNative} from '../platform/bridge';
import {LimitNote, TEXT_LIMITS} from '../ui/LimitNote';
import {
  bootstrapHub,
  forgetOutcomeText,
  hubForgetStaleVessel,
  hubSetupSteps,
  hubSignedState,
  lockedStepText,
  rotateHubToken,
  type StepState,
  staleHubVessels,
  teardownHub,
} from './claiming';
import {type HubCallOptions, hubHost, hubIsLocal} from './hub_client';
import {openHubConfiguration} from './navigation';
import type {HubServiceChecks} from './service_checks';
import {SERVICE_TEXTS as T} from './texts';
import type {HubAction} from './use_hub_action';

const MARKS: Record<StepState, string> = {done: '✅', locked: '🔒', unsupported: '—', todo: '▶'};

function StepHeading({state, n, title}: {state: StepState; n: number; title: string}) {
  return <h3>{`${MARKS[state]} Step ${n} — ${title}`}</h3>;
}

export function ServiceStatusTab(props: {
  checks: HubServiceChecks;
  vesselName: string;
  accountVesselIds: readonly string[];
  mayAdd: boolean;
  name: string;
  setName: (name: string) => void;
  action: HubAction;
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
            <input maxLength={TEXT_LIMITS.name} value={props.name} onChange={(e) => props.setName(e.target.value)} />
          </label>
          <LimitNote length={props.name.length} max={TEXT_LIMITS.name} />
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
            {`${asText(status.name) || 'Hub'} is signed to this boat${hubIsLocal() ? ' and running here' : ` at ${hubHost()}`}${hubId ? ` (${hubId})` : ''}`}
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
