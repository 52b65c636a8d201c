// A router's card on the Connectivity page: its headline from a live check or its cloud sample,
// the facts, where the reading came from, its outage history and the diagnostics.

import {useCallback, useEffect, useRef, useState} from 'react';
import {isNativeBuild} from '../../platform/build_flags';
import {ResultLine} from '../../ui/ResultLine';
import type {VesselDevice} from '../vessel_access';
import {type CheckResult, canCheck, checkRouter} from './check_router';
import {useRouterSample} from './cloud_readings';
import {routerDiagnostics} from './diagnostics';
import {OutageHistory} from './OutageHistory';
import {signalBand, signalLabel, UPLINK_WORDS} from './router_sample';
import {gpsHeadline, routerSummary} from './router_summary';
import {SEVERITY_ICONS, CARD_TEXTS as T} from './texts';
import {deviceOfflineThresholdMs} from './thresholds';

export interface RouterCardProps {
  device: VesselDevice;
  now?: () => number;
}

export function RouterCard({device, now = Date.now}: RouterCardProps) {
  const sample = useRouterSample(device.id);
  const [checked, setChecked] = useState<CheckResult | null>(null);
  const [busy, setBusy] = useState(false);
  const hubManaged = device.netManagedBy === 'hub';
  const enrolled = device.netAgentEnrolled === true;
  const autoChecked = useRef(false);

  const check = useCallback(async () => {
    setBusy(true);
    setChecked(await checkRouter(device, sample !== null, now()));
    setBusy(false);
  }, [device, sample, now]);

  useEffect(() => {
    if (autoChecked.current || enrolled || hubManaged || !isNativeBuild || !canCheck(device)) return;
    autoChecked.current = true;
    void check();
  }, [check, device, enrolled, hubManaged]);

  const at = now();
  const summary = routerSummary(
    sample,
    at,
    hubManaged ? 'hub' : 'router',
    checked?.live ?? null,
    deviceOfflineThresholdMs(),
  );
  const facts = checked?.facts ?? {
    cloudReporting: sample !== null,
    modem: summary.modem,
    wan: summary.wan,
  };
  const diagnostics = checked || (sample && !summary.notConnected) ? routerDiagnostics(device, facts) : [];
  const headline = summary.headline;
  const modem = summary.modem;
  const gps = checked?.facts.gpsHealth ? gpsHeadline(checked.facts.gpsHealth) : null;
  const base = checked?.live?.sample ?? sample;
  const title = typeof device.name === 'string' && device.name ? device.name : 'Router';
  const model = (typeof device.netModel === 'string' && device.netModel) || String(device.netVendor ?? '');
  const firmware =
    typeof device.netFirmware === 'string' && device.netFirmware ? ` · firmware ${device.netFirmware}` : '';
  const noData = !headline && !checked?.live;

  return (
    <article className="router-card" aria-label={title}>
      <header>
        <h3>
          📶 {title} {device.hubRole === true && <span className="status-chip">{T.hubChip}</span>}
          {/* The agent runs on the router itself; a router the hub drives reports through the hub. */}
          {enrolled && !hubManaged && <span className="status-chip">{T.liteChip}</span>}
        </h3>
        <p>
          {model}
          {firmware}
        </p>
        {enrolled && sample && !summary.summary.stale && <p>{T.reporting}</p>}
        {(isNativeBuild || hubManaged) && canCheck(device) && (
          <button type="button" disabled={busy} onClick={() => void check()}>
            {busy ? T.checking : T.checkNow}
          </button>
        )}
      </header>
      {headline && (
        <p className={headline.ok ? 'headline headline-ok' : 'headline headline-warn'}>
          {headline.icon} {headline.title}
          {headline.detail ? ` — ${headline.detail}` : ''}
        </p>
      )}
      {noData && <p>{enrolled ? T.waitingFirst : isNativeBuild ? T.noStatusLan : T.noStatusWeb}</p>}
      {!summary.notConnected && (
        <ul className="router-facts">
          {summary.wan && (
            <li>
              Uplink: {UPLINK_WORDS[summary.wan.wan]}
              {summary.wan.up ? '' : ' (down)'}
            </li>
          )}
          {modem?.rsrp !== undefined && (
            <li>
              Signal: {signalLabel(signalBand(modem.rsrp))} ({modem.rsrp} dBm)
            </li>
          )}
          {summary.dish && base?.obstructionPct !== undefined && <li>Obstruction: {base.obstructionPct}%</li>}
          {summary.dish && base?.latencyMs !== undefined && <li>Latency: {base.latencyMs} ms</li>}
          {summary.dish && base?.uptimeS !== undefined && <li>Up for: {Math.floor(base.uptimeS / 3600)} h</li>}
          {summary.dish && base?.alerts && <li>Dish alerts: {base.alerts.join(', ')}</li>}
          {base?.dataMb !== undefined && <li>Data used: {base.dataMb} MB</li>}
          {device.netProvidesGps === true && device.netGpsKind === 'usb' && <li>GPS: USB receiver</li>}
          {gps && device.netGpsKind !== 'usb' && <li>GPS: {gps.title}</li>}
          {!gps && !checked && sample?.sats !== undefined && <li>GPS satellites: {sample.sats}</li>}
          {base?.agentVersion && (
            <li>
              Agent: {/^\d/.test(base.agentVersion) ? 'v' : ''}
              {base.agentVersion}
            </li>
          )}
        </ul>
      )}
      {summary.summary.provenance && (
        <p className="provenance">
          {summary.summary.provenance}
          {summary.summary.stale ? T.staleNote : ''}
        </p>
      )}
      {checked?.error && <ResultLine text={checked.error} tone="error" announce="none" />}
      <OutageHistory deviceId={device.id} />
      {diagnostics.length > 0 && (
        <ul className="diagnostics">
          {diagnostics.map((finding) => (
            <li key={finding.title}>
              {SEVERITY_ICONS[finding.severity]} {finding.title} — {finding.detail}
            </li>
          ))}
        </ul>
      )}
    </article>
  );
}
