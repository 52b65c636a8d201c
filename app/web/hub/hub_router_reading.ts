// What the card of a hub-managed router shows of the hub's reading: who reads it and how often,
// model and firmware, the last error, the dish or modem lines, and the GPS line.

import {asFiniteNumber, asList, asRecord, asText, type JsonRecord} from '../base/json';

const NEEDS_SIGN_IN = new Set(['cradlepoint', 'peplink']);

const fixed = (n: number) => n.toFixed(5);

export function hubRouterReadingLines(
  view: JsonRecord,
  vendor: string,
  formatTime: (ms: number) => string = (ms) => new Date(ms).toLocaleString(),
): string[] {
  const dish = vendor === 'starlink';
  const thing = dish ? 'dish' : 'router';
  const poll = asFiniteNumber(view.pollSecs);
  const every = poll ? ` every ${Math.round(poll / 60)} min` : '';
  const lines = [
    `Managed by the vessel's hub — it ${NEEDS_SIGN_IN.has(vendor) ? 'signs in, ' : ''}reads this ${thing}${every} and reports for it.`,
  ];
  const state = asRecord(view.state);
  const probe = asRecord(state.probe);
  const model = [asText(probe.model), asText(probe.firmware)].filter(Boolean).join(' · ');
  if (model) lines.push(model);
  const error = asText(state.error);
  const okAt = asFiniteNumber(state.okAtMs);
  if (error) lines.push(`⚠️ The hub could not read it: ${error}${okAt ? ` (last good read ${formatTime(okAt)})` : ''}`);
  const dishState = state.dish === undefined ? null : asRecord(state.dish);
  const modem = state.modem === undefined ? null : asRecord(state.modem);
  if (dishState) {
    const outage = asText(dishState.outage);
    const parts = [outage ? `Outage: ${outage}` : 'Online'];
    const signal = asFiniteNumber(dishState.signalPct);
    if (signal !== null) parts.push(`signal ${signal}%`);
    const latency = asFiniteNumber(dishState.latencyMs);
    if (latency !== null) parts.push(`${latency} ms`);
    const loss = asFiniteNumber(dishState.lossPct);
    if (loss !== null) parts.push(`${loss}% loss`);
    lines.push(parts.join(' · '));
    const obstruction = asFiniteNumber(dishState.obstructionPct);
    if (obstruction !== null) lines.push(`Obstructed: ${obstruction}% of the sky`);
    const down = asFiniteNumber(dishState.downMbps);
    const up = asFiniteNumber(dishState.upMbps);
    if (down !== null || up !== null) lines.push(`${down ?? 0} Mbps down / ${up ?? 0} Mbps up`);
    const uptime = asFiniteNumber(dishState.uptimeS);
    if (uptime !== null) lines.push(`Up ${Math.round(uptime / 3600)} hours`);
    const alerts = asList(dishState.alerts).filter((a): a is string => typeof a === 'string');
    if (alerts.length > 0) lines.push(`Dish alerts: ${alerts.join(', ')}`);
  } else if (modem) {
    const rsrp = asFiniteNumber(modem.rsrp);
    const parts = [barsText(signalBars(rsrp)), asText(modem.carrier) ?? 'No carrier'];
    const mode = asText(modem.mode);
    if (mode) parts.push(mode);
    if (rsrp !== null) parts.push(`RSRP ${rsrp} dBm`);
    const sinr = asFiniteNumber(modem.sinr);
    if (sinr !== null) parts.push(`SINR ${sinr} dB`);
    const sim = asText(modem.sim);
    if (sim && sim.toLowerCase() !== 'ok') parts.push(`SIM ${sim}`);
    lines.push(parts.filter(Boolean).join(' · '));
    const wan = asRecord(state.wan);
    const bytes = (asFiniteNumber(modem.txBytes) ?? 0) + (asFiniteNumber(modem.rxBytes) ?? 0);
    const wanName = asText(wan.wan);
    if (wanName || bytes > 0) {
      lines.push(
        `${wanName ? `Internet: ${wanName}${wan.up === false ? ' (down)' : ''} · ` : ''}${Math.round(bytes / 1e6)} MB since the modem last reset`,
      );
    }
  } else if (!error) {
    lines.push('No read yet — the hub reads it on its next pass.');
  }
  lines.push(`GPS: ${gpsLine(view, dish, thing)}`);
  return lines;
}

function gpsLine(view: JsonRecord, dish: boolean, thing: string): string {
  if (view.gpsEnabled !== true) return 'off';
  if (view.gpsSupported === 'no')
    return `requested, but this ${thing} reports that it has no GPS — the hub is not polling it`;
  const state = asRecord(view.state);
  const fix = asRecord(state.fix);
  const lat = asFiniteNumber(fix.lat);
  const lon = asFiniteNumber(fix.lon);
  const extra = [asFiniteNumber(fix.sats) !== null ? `${asFiniteNumber(fix.sats)} satellites` : ''].filter(Boolean);
  if (lat !== null && lon !== null) return [`fix ${fixed(lat)}, ${fixed(lon)}`, ...extra].join(' · ');
  if (state.gpsEnabled === false) {
    return dish
      ? 'requested, but the dish will not share its position — Starlink switched off local GPS access in May 2026 (Priority plans got it back in July; the Mini and V4 have no setting for it). Use another position source for this vessel'
      : 'requested, but the router reports it off';
  }
  return 'on, no fix yet';
}

/** Signal bars (0 to 4) from RSRP in dBm. */
export function signalBars(rsrp: number | null | undefined): number {
  if (rsrp === null || rsrp === undefined || !Number.isFinite(rsrp)) return 0;
  if (rsrp >= -85) return 4;
  if (rsrp >= -95) return 3;
  if (rsrp >= -105) return 2;
  if (rsrp >= -115) return 1;
  return 0;
}

export const barsText = (bars: number) => '▂▄▆█'.slice(0, bars);
