// The Hub Service page's Configuration tab: the background service's own settings (running,
// starting with this computer), where the hub's settings live, its recent activity, and the
// address this app reaches the hub at.

import {useState} from 'react';
import {asText} from '../base/json';
import {PORT_RULE} from '../base/number_field';
import {invokeNative} from '../platform/bridge';
import {LimitNote, TEXT_LIMITS} from '../ui/LimitNote';
import {useNumberField} from '../ui/use_number_field';
import {hubSetupSteps, hubSignedState, lockedStepText} from './claiming';
import {HubActivity} from './HubActivity';
import {DEFAULT_HUB_PORT, type HubCallOptions, hubHost, hubPort, setHubHost, setHubPort} from './hub_client';
import {openHubConfiguration} from './navigation';
import type {HubServiceChecks} from './service_checks';
import {SERVICE_TEXTS as T} from './texts';
import type {HubAction} from './use_hub_action';

export function ServiceConfigurationTab({
  checks,
  action,
  cloud,
}: {
  checks: HubServiceChecks;
  action: HubAction;
  cloud: HubCallOptions;
}) {
  const [host, setHost] = useState(hubHost() === '127.0.0.1' ? '' : hubHost());
  const port = useNumberField(
    {...PORT_RULE, blank: DEFAULT_HUB_PORT},
    hubPort() === DEFAULT_HUB_PORT ? '' : String(hubPort()),
  );
  const signed = hubSignedState(checks.registered, checks.status);
  const steps = hubSetupSteps(checks.service, signed.signed, checks.present);
  const service = checks.service;
  const hubId = checks.status ? asText(checks.status.hubId) : null;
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
      <HubActivity cloud={cloud} shown={signed.signed} />
      <h3>Where this app reaches the hub</h3>
      <input
        maxLength={TEXT_LIMITS.host}
        aria-label="Hub address"
        placeholder="127.0.0.1"
        value={host}
        onChange={(e) => setHost(e.target.value)}
      />
      <LimitNote length={host.length} max={TEXT_LIMITS.host} />
      <input {...port.inputProps} aria-label="Hub port" placeholder={String(DEFAULT_HUB_PORT)} />
      {port.problemLine}
      <p>{T.addressNote}</p>
      <button
        type="button"
        disabled={action.busy || port.problem !== null}
        onClick={() =>
          void action.run(async () => {
            setHubHost(host);
            setHubPort(port.value ?? DEFAULT_HUB_PORT);
          }, 'Looking for a hub at the new address…')
        }
      >
        Use this address
      </button>
    </div>
  );
}
