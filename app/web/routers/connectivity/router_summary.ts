// The headline of a router (its modem, its dish, its GPS) and the summary of what is known about
// it: from a live reading, or from a cloud sample that may be late or too old to show.

import {
  agoText,
  formatSpan,
  isDish,
  type ModemView,
  modemView,
  type RouterSample,
  signalText,
  type WanView,
  wanView,
} from './router_sample';
import {CONNECTIVITY_TEXTS as T} from './summary_texts';

export interface Headline {
  icon: string;
  title: string;
  detail: string;
  ok: boolean;
  /** A fix the member can run, named by its button. */
  fix?: string;
}

export function modemHeadline(modem: ModemView): Headline | null {
  if (modem.sim === 'unknown' && modem.connected === null) return null;
  if (modem.sim === 'missing') return {icon: '⚠️', title: T.noSim, detail: T.noSimDetail, ok: false};
  if (modem.sim === 'locked') return {icon: '🔒', title: T.simLocked, detail: T.simLockedDetail, ok: false};
  if (modem.sim === 'unregistered')
    return {icon: '⚠️', title: T.notRegistered, detail: T.notRegisteredDetail, ok: false};
  if (modem.connected === false) return {icon: '⚠️', title: T.noData, detail: T.noDataDetail, ok: false};
  const title = [modem.carrier, modem.mode].filter(Boolean).join(' · ') || T.connected;
  return {icon: '✅', title, detail: modem.rsrp !== undefined ? signalText(modem.rsrp) : T.connectedDetail, ok: true};
}

export function dishHeadline(sample: RouterSample): Headline | null {
  if (sample.outage) return {icon: '⚠️', title: T.dishOutage(sample.outage), detail: T.dishOutageDetail, ok: false};
  if (sample.up === undefined) return null;
  if (sample.up !== '1') return {icon: '⚠️', title: T.dishDown, detail: T.dishDownDetail, ok: false};
  const parts = [
    sample.latencyMs !== undefined ? `latency ${sample.latencyMs} ms` : '',
    sample.obstructionPct !== undefined ? `obstruction ${sample.obstructionPct}%` : '',
    sample.signalPct !== undefined ? `signal ${sample.signalPct}%` : '',
  ].filter(Boolean);
  return {icon: '✅', title: T.dishOnline, detail: parts.join(' · ') || T.connectedDetail, ok: true};
}

export interface GpsHealthView {
  state: string;
  sats?: number;
}

export function gpsHeadline(health: GpsHealthView): Headline {
  switch (health.state) {
    case 'fix':
      return {icon: '✅', title: T.gpsFix, detail: T.gpsFixDetail(health.sats), ok: true};
    case 'acquiring':
      return {icon: '🛰️', title: T.gpsAcquiring, detail: T.gpsAcquiringDetail(health.sats), ok: false};
    case 'off':
      return {icon: '⚪', title: T.gpsOff, detail: T.gpsOffDetail, ok: false, fix: T.gpsOffFix};
    default:
      return {icon: '📡', title: T.gpsNone, detail: T.gpsNoneDetail, ok: false};
  }
}

export const USB_GPS_HEADLINE: Headline = {icon: '🛰️', title: T.usbGps, detail: T.usbGpsDetail, ok: true};

export const LATE_AFTER_MS = 11100000;

export interface LiveReading {
  modem: ModemView | null;
  wan: WanView | null;
  sample: RouterSample | null;
}

export interface RouterSummary {
  dish: boolean;
  modem: ModemView | null;
  wan: WanView | null;
  headline: Headline | null;
  signal: string | null;
  summary: {source: 'hub' | 'router'; provenance: string | null; stale: boolean; late: boolean};
  notConnected: boolean;
}

export function routerSummary(
  sample: RouterSample | null,
  now: number,
  sourceKind: 'hub' | 'router',
  live: LiveReading | null,
  staleAfterMs: number,
): RouterSummary {
  const source = sourceKind === 'hub' ? 'the hub' : 'the router';
  let provenance: string | null = null;
  let stale = false;
  let late = false;
  const base = live?.sample ?? sample;
  if (live) {
    provenance = sourceKind === 'hub' ? T.readByHubNow : T.readFromRouterNow;
  } else if (sample) {
    if (!sample.ts) provenance = T.lastReportedBy(source);
    else {
      const age = now - sample.ts;
      stale = age > staleAfterMs;
      late = !stale && age > LATE_AFTER_MS;
      provenance = late ? T.lateCheckIn(source, formatSpan(age)) : T.reportedBy(source, agoText(age));
    }
  }
  const summary = {source: sourceKind, provenance, stale, late};
  if (stale) {
    return {
      dish: isDish(sample),
      modem: null,
      wan: null,
      headline: {icon: '⚠️', title: T.notConnected, detail: '', ok: false},
      signal: null,
      summary,
      notConnected: true,
    };
  }
  const modem = live?.modem ?? (base ? modemView(base) : null);
  const wan = live?.wan ?? (base ? wanView(base) : null);
  const dish = isDish(base) || live?.wan?.wan === 'starlink';
  const headline = dish && base ? dishHeadline(base) : modem ? modemHeadline(modem) : null;
  const signal = !dish && headline?.ok && modem?.rsrp !== undefined ? signalText(modem.rsrp) : null;
  return {dish, modem, wan, headline, signal, summary, notConnected: false};
}
