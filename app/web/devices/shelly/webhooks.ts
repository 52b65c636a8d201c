// The URLs a Shelly device calls to report, and the one routine that writes and cleans its hooks:
// our URLs (those at the bases we write, or at bases we wrote before) are replaced, anybody
// else's are kept after ours, at most five to a hook, one hook per event.

import {asList, asRecord} from '../../base/json';
import type {ShellyCall} from './shelly_rpc';

export const CLOUD_REPORT_PATH = '/api/shelly';
export const HUB_REPORT_PATH = '/api/hub/shelly';
export const APP_REPORT_PATH = '/api/shelly';
export const AGENT_REPORT_PATH = '/cgi-bin/report';
export const LOCAL_HOOK_NAME = 'ovik-local';
export const WAKE_HOOK_NAME = 'ovik';
export const MAX_HOOK_URLS = 5;

export const REPORT_EVENT =
  /flood|alarm|leak|smoke|over|under|sensor|temperature|humidity|motion|opened|closed|btn|voltmeter|voltage|switch\.(on|off)/i;

const IP = '&ip=${status.wifi.sta_ip}';

/** The values the device fills in when it calls, by event type. */
export function eventQueryParams(event: string): string {
  const e = event.toLowerCase();
  if (e.startsWith('voltmeter.')) return `&v=\${ev.xvoltage}&vraw=\${ev.voltage}${IP}`;
  if (e.startsWith('pm1.voltage')) return `&v=\${ev.voltage}${IP}`;
  if (e.startsWith('temperature.')) return `&tC=\${ev.tC}${IP}`;
  if (e.startsWith('humidity.')) return `&rh=\${ev.rh}${IP}`;
  if (e.startsWith('devicepower.')) return `&batt=\${ev.percent}${IP}`;
  if (e === 'switch.on') return `&out=1${IP}`;
  if (e === 'switch.off') return `&out=0${IP}`;
  return IP;
}

export function sensorReportUrl(
  base: string,
  path: string,
  vid: string,
  deviceId: string,
  event: string,
  secret?: string,
): string {
  const e = encodeURIComponent;
  const device = deviceId ? `&device=${e(deviceId)}` : '';
  const key = secret ? `&k=${e(secret)}` : '';
  return `${base.replace(/\/+$/, '')}${path}?vid=${e(vid)}${device}&event=${e(event)}${eventQueryParams(event)}${key}`;
}

/** The host (with port) and path of a URL; null when it does not parse. */
export function urlParts(url: string): {host: string; path: string; query: URLSearchParams} | null {
  // The device's placeholders are not URL syntax; they never sit in the host or the path.
  try {
    const parsed = new URL(url.replace(/\$\{[^}]*\}/g, 'x'));
    return {host: parsed.host.toLowerCase(), path: parsed.pathname, query: parsed.searchParams};
  } catch {
    return null;
  }
}

export const hostOf = (url: string | undefined): string | null => (url ? (urlParts(url)?.host ?? null) : null);

export interface DeviceHook {
  id: number;
  event: string;
  name: string;
  urls: string[];
}

export function readHooks(answer: unknown): DeviceHook[] {
  return asList(asRecord(answer)?.hooks).flatMap((value) => {
    const hook = asRecord(value);
    if (!hook || typeof hook.id !== 'number' || typeof hook.event !== 'string') return [];
    const urls = asList(hook.urls).filter((u): u is string => typeof u === 'string');
    return [{id: hook.id, event: hook.event, name: typeof hook.name === 'string' ? hook.name : '', urls}];
  });
}

export interface WireOptions {
  mode: 'local' | 'cloud' | 'hub';
  base: string;
  hubBase?: string;
  priorBases: readonly string[];
  vid: string;
  deviceId: string;
  secret?: string;
}

/**
 * The answer when a router agent owns the device's reporting: nothing was wired because nothing
 * needs to be; its report destination is in place. Callers tell it from a wiring that failed.
 */
const OWNED_BY_AGENT: readonly string[] = Object.freeze([]);

export const agentOwnsReporting = (wired: readonly string[]): boolean => wired === OWNED_BY_AGENT;

const quietly = async <T>(work: () => Promise<T>): Promise<T | null> => {
  try {
    return await work();
  } catch {
    return null;
  }
};

/** Writes the device's report hooks; answers the event types wired. Never fails as a whole. */
export async function wireShellyWebhooks(rpc: ShellyCall, options: WireOptions): Promise<string[]> {
  const {mode, base, hubBase, vid, deviceId} = options;
  const own = new Set([hostOf(base), hostOf(hubBase)].filter((h): h is string => h !== null));
  const prior = new Set(options.priorBases.map((b) => hostOf(b)).filter((h): h is string => h !== null && !own.has(h)));
  const secret = mode === 'local' ? undefined : options.secret;
  const ours = (url: string) => {
    const parts = urlParts(url);
    if (!parts) return false;
    return own.has(parts.host) || prior.has(parts.host) || (mode !== 'local' && parts.path === HUB_REPORT_PATH);
  };

  const supported = asRecord(await quietly(() => rpc('Webhook.ListSupported', {})));
  const types = Array.isArray(supported?.hook_types)
    ? supported.hook_types.filter((t): t is string => typeof t === 'string')
    : Object.keys(asRecord(supported?.types) ?? {});
  const wanted = types.filter((t) => REPORT_EVENT.test(t)).slice(0, 10);

  const componentIds = new Map<string, number>();
  for (const key of Object.keys(asRecord(await quietly(() => rpc('Shelly.GetStatus', {}))) ?? {})) {
    const match = /^([^:]+):(\d+)$/.exec(key);
    if (match && !componentIds.has(match[1] as string)) componentIds.set(match[1] as string, Number(match[2]));
  }
  const hooks = readHooks(await quietly(() => rpc('Webhook.List', {})));

  if (mode === 'hub' && hooks.some((h) => h.urls.some((u) => urlParts(u)?.path === AGENT_REPORT_PATH))) {
    return OWNED_BY_AGENT as string[];
  }

  for (const hook of hooks.filter((h) => !REPORT_EVENT.test(h.event))) {
    const rest = hook.urls.filter((u) => !ours(u));
    if (rest.length === hook.urls.length) continue;
    await quietly(() =>
      rest.length === 0
        ? rpc('Webhook.Delete', {id: hook.id})
        : rpc('Webhook.Update', {
            id: hook.id,
            enable: true,
            event: hook.event,
            name: hook.name || LOCAL_HOOK_NAME,
            urls: rest,
          }),
    );
  }

  const wired: string[] = [];
  for (const event of wanted) {
    const url = hubBase
      ? sensorReportUrl(hubBase, HUB_REPORT_PATH, vid, deviceId, event, secret)
      : sensorReportUrl(base, mode === 'local' ? APP_REPORT_PATH : CLOUD_REPORT_PATH, vid, deviceId, event, secret);
    const same = hooks.filter((h) => h.event === event);
    try {
      const [first, ...others] = same;
      if (first) {
        const urls = [...new Set([url, ...first.urls.filter((u) => !ours(u))])].slice(0, MAX_HOOK_URLS);
        await rpc('Webhook.Update', {id: first.id, enable: true, event, name: first.name || LOCAL_HOOK_NAME, urls});
        for (const extra of others) await rpc('Webhook.Delete', {id: extra.id});
      } else {
        const cid = componentIds.get(event.split('.')[0] as string) ?? 0;
        await rpc('Webhook.Create', {cid, enable: true, event, name: LOCAL_HOOK_NAME, urls: [url]});
      }
      wired.push(event);
    } catch {
      // This type stays as it was; the next wiring tries again.
    }
  }
  return wired;
}

export const wireLocalWebhooks = (
  rpc: ShellyCall,
  appBase: string,
  vid: string,
  deviceId: string,
  previousAppBase?: string,
) =>
  wireShellyWebhooks(rpc, {
    mode: 'local',
    base: appBase,
    priorBases: previousAppBase ? [previousAppBase] : [],
    vid,
    deviceId,
  });

export const wireCloudWebhooks = (
  rpc: ShellyCall,
  cloudBase: string,
  vid: string,
  deviceId: string,
  previousCloudBase: string | undefined,
  secret: string,
) =>
  wireShellyWebhooks(rpc, {
    mode: 'cloud',
    base: cloudBase,
    priorBases: previousCloudBase ? [previousCloudBase] : [],
    vid,
    deviceId,
    secret,
  });

export const wireHubWebhooks = (
  rpc: ShellyCall,
  {hubBase, cloudBase}: {hubBase: string; cloudBase: string},
  vid: string,
  deviceId: string,
  secret: string,
  previousCloudBase?: string,
) =>
  wireShellyWebhooks(rpc, {
    mode: 'hub',
    base: cloudBase,
    hubBase,
    priorBases: previousCloudBase ? [previousCloudBase] : [],
    vid,
    deviceId,
    secret,
  });

// ---- the hooks a sleeping sensor needs ----

export interface DesiredHook {
  event: string;
  urls: string[];
}

// ---- whether a device's reporting is known to work ----

export interface ReportingHealth {
  health: 'ok' | 'unknown' | 'unconfigured';
  detail: string;
  urgent: boolean;
}

const PLAIN_QUAD = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/;

export function reachedOnLan(localIp: unknown): boolean {
  if (typeof localIp !== 'string') return false;
  const match = PLAIN_QUAD.exec(localIp.trim());
  if (!match || match.slice(1).some((p) => Number(p) > 255)) return false;
  return localIp.trim() !== '0.0.0.0' && match[1] !== '127';
}

export function reportingHealth({
  appWroteWebhooks,
  sleepy,
  everReachedOnLan,
  alarmCritical,
}: {
  appWroteWebhooks: boolean;
  sleepy: boolean;
  everReachedOnLan: boolean;
  alarmCritical: boolean;
}): ReportingHealth {
  if (appWroteWebhooks) return {health: 'ok', detail: '', urgent: false};
  if (sleepy && !everReachedOnLan) {
    return {
      health: 'unknown',
      urgent: alarmCritical,
      detail: alarmCritical
        ? 'This sensor sleeps to save battery, so the app has never been able to check where it reports. Wake it (press its button) while the app is open to set up and verify its alerts.'
        : 'This sensor sleeps to save battery, so the app has not been able to check where it reports. Wake it while the app is open to verify.',
    };
  }
  return {
    health: 'unconfigured',
    urgent: alarmCritical,
    detail: alarmCritical
      ? 'This sensor has no alert destination set up, so a flood would not reach you or close the valve. Open it in the app while it is awake to fix this.'
      : 'This sensor has no reporting destination set up yet.',
  };
}
