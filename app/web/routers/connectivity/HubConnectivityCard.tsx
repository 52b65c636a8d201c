// The hub's card on the Connectivity page: whether it is heard (on this network, or through the
// cloud; since when it is silent on this network, once it answered here), its version, platform and uptime, and when its heartbeat last reached the cloud.

import {useCallback, useEffect, useRef, useState} from 'react';

import {useVisibleInterval} from '../../base/visible_interval';
import {hubDoor} from '../hub_door';
import {routerVessel, type VesselDevice} from '../vessel_access';
import {useHubHeardAt, useSensorState} from './cloud_readings';
import {useHubLanAnswer} from './hub_lan';
import {hubStatus, readHubRecord} from './hub_status';
import {agoText, formatSpan} from './router_sample';
import {CARD_TEXTS as T} from './texts';
import {hubOfflineThresholdMs} from './thresholds';

export const HUB_PROBE_MS = 30000;

export function HubConnectivityCard({device, now = Date.now}: {device: VesselDevice; now?: () => number}) {
  const record = useSensorState(device.id);
  const heardAt = useHubHeardAt();
  const [local, setLocal] = useState<Record<string, unknown> | null>(null);

  // The probe only feeds this card: it pauses while the page is hidden.
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  const probe = useCallback(() => {
    void hubDoor()
      .probeHub()
      .then((answer) => live.current && setLocal(answer.reachable ? answer.status : null));
  }, []);
  useVisibleInterval(probe, HUB_PROBE_MS);

  const hub = readHubRecord(record, heardAt);
  const at = now();
  const lan = useHubLanAnswer(routerVessel().activeVesselId() ?? '');
  // The standing request's silence is newer than any probe's answer.
  const answering = lan.answering || (local !== null && lan.silentSince === null);
  const status = hubStatus(hub, at, answering, hubOfflineThresholdMs(), answering ? null : lan.silentSince);
  const title = (typeof device.name === 'string' && device.name) || hub?.name || T.hubTitle;
  const version = status.version ?? (typeof local?.version === 'string' ? local.version : undefined);
  const platform = status.platform ?? (typeof local?.platform === 'string' ? local.platform : undefined);
  const uptime = typeof local?.uptimeSecs === 'number' ? ` · up ${formatSpan(local.uptimeSecs * 1000)}` : '';

  return (
    <article className="hub-card" aria-label={title}>
      <h3>
        {title} <span className="status-chip">{T.hubChip}</span>
      </h3>
      <p>
        {version ? `v${version}` : T.versionUnknown}
        {platform ? ` · ${platform}` : ''}
        {uptime}
      </p>
      {status.headline ? (
        <p className={status.headline.ok ? 'headline headline-ok' : 'headline headline-warn'}>
          {status.headline.icon} {status.headline.text}
        </p>
      ) : (
        <p>
          {T.waitingReport} — {T.notReporting}
        </p>
      )}
      <p>{T.hubNote}</p>
      <p>
        {hub && hub.at > 0 ? T.heartbeat(agoText(at - hub.at)) : T.noHeartbeat}
        {hub?.updateAvailable ? T.updateAvailable(hub.updateAvailable) : ''}
      </p>
    </article>
  );
}
