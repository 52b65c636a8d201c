// Wiring a sleeping sensor from this app: probing the LAN for the sensor while the user presses
// its button, then writing its alert hooks.

import {sensorHub} from './sensor_hub';
import {identifyShelly, type ShellyCall} from './shelly_rpc';
import {
  CLOUD_REPORT_PATH,
  type DesiredHook,
  HUB_REPORT_PATH,
  readHooks,
  sensorReportUrl,
  urlParts,
  WAKE_HOOK_NAME,
} from './webhooks';

export interface Waits {
  now: () => number;
  sleep: (ms: number) => Promise<void>;
}

export const realWaits: Waits = {
  now: () => Date.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};

// ---- waking and wiring one sensor from the app ----

export const WAKE_WINDOW_MS = 300000;
export const PROBE_BATCH = 32;
export const WAITING_FOR_WAKE = 'Waiting for the sensor to wake — press its button now.';
export const NOT_WOKEN = 'The sensor did not wake within the setup window. Press its button and try again.';
export const ONE_PER_HOOK = 'This sensor only accepts one destination per hook — adding the rest separately.';
export const VERIFIED = 'Verified on the sensor: it will report to the hub and to the cloud.';
export const foundAt = (host: string) => `Found it at ${host} — writing its alert destinations.`;
export const someMissing = (n: number) =>
  `The sensor accepted some destinations but not all (${n} missing). Its hook slots may be full.`;

const QUAD = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/;

/** The /24 prefixes of the computer's own addresses, each once. */
export function ownPrefixes(addresses: readonly unknown[]): string[] {
  const prefixes: string[] = [];
  for (const address of addresses) {
    const match = typeof address === 'string' ? QUAD.exec(address.trim()) : null;
    if (!match || match.slice(1).some((p) => Number(p) > 255)) continue;
    if (match[1] === '127' || Number(match[1]) === 0) continue;
    const prefix = match.slice(1, 4).map(Number).join('.');
    if (!prefixes.includes(prefix)) prefixes.push(prefix);
  }
  return prefixes;
}

/** The device's own address first, then every host of the computer's /24s, without repeats. */
export function wakeHosts(localIp: string | undefined, addresses: readonly unknown[]): string[] {
  const hosts: string[] = [];
  if (localIp && localIp !== '0.0.0.0') hosts.push(localIp);
  for (const prefix of ownPrefixes(addresses)) {
    for (let n = 1; n <= 254; n++) {
      const host = `${prefix}.${n}`;
      if (!hosts.includes(host)) hosts.push(host);
    }
  }
  return hosts;
}

export interface WakeResult {
  ok: boolean;
  host: string | null;
  confirmed: string[];
  missing: string[];
  detail: string;
}

export interface WakeOptions {
  hosts: readonly string[];
  /** Whether the device at `host` says it is the sensor; its identity read by default. */
  identify?: (host: string) => Promise<boolean>;
  rpc: (host: string) => ShellyCall;
  onProgress?: (text: string) => void;
  window?: number;
  waits?: Waits;
}

const presentOn = (url: string, hooks: readonly {urls: string[]}[]) => {
  const want = urlParts(url);
  if (!want) return false;
  return hooks.some((hook) =>
    hook.urls.some((u) => {
      const got = urlParts(u);
      return (
        got !== null &&
        got.host === want.host &&
        got.path === want.path &&
        got.query.get('event') === want.query.get('event')
      );
    }),
  );
};

/**
 * Looks for the sensor while it is awake and writes its hooks. Each pass asks the device's own
 * address alone first, then the rest 32 at a time: one host at a time, a pass over a /24 would
 * take the whole wake window.
 */
export async function wakeAndWire(
  deviceId: string,
  desired: readonly DesiredHook[],
  options: WakeOptions,
): Promise<WakeResult> {
  const {hosts, rpc, onProgress = () => {}, window = WAKE_WINDOW_MS, waits = realWaits} = options;
  const identify = options.identify ?? ((host: string) => identifyShelly(host, deviceId));
  const allUrls = desired.flatMap((h) => h.urls);
  onProgress(WAITING_FOR_WAKE);
  const start = waits.now();
  const [first, ...rest] = hosts;
  const batches: string[][] = first === undefined ? [] : [[first]];
  for (let i = 0; i < rest.length; i += PROBE_BATCH) batches.push(rest.slice(i, i + PROBE_BATCH));
  const tryHost = async (host: string) => ((await identify(host).catch(() => false)) ? host : null);

  let found: string | null = null;
  search: while (waits.now() - start < window) {
    for (const batch of batches) {
      const answers = await Promise.all(batch.map(tryHost));
      found = answers.find((h): h is string => h !== null) ?? null;
      if (found || waits.now() - start >= window) break search;
    }
    await waits.sleep(1000);
  }
  if (!found) return {ok: false, host: null, confirmed: [], missing: allUrls, detail: NOT_WOKEN};

  onProgress(foundAt(found));
  const call = rpc(found);
  const list = async () => readHooks(await call('Webhook.List', {}).catch(() => null));
  const existing = await list();
  for (const hook of desired) {
    const same = existing.find((h) => h.event === hook.event);
    try {
      if (same) {
        const others = same.urls.filter((u) => !hook.urls.includes(u));
        await call('Webhook.Update', {id: same.id, enable: true, urls: [...hook.urls, ...others]});
      } else {
        await call('Webhook.Create', {cid: 0, enable: true, event: hook.event, name: WAKE_HOOK_NAME, urls: hook.urls});
      }
    } catch {
      // Verified below; what is missing is added one URL at a time.
    }
  }
  let hooks = await list();
  let missing = desired.flatMap((h) =>
    h.urls.filter((u) => !presentOn(u, hooks)).map((url) => ({event: h.event, url})),
  );
  if (missing.length > 0) {
    onProgress(ONE_PER_HOOK);
    for (const {event, url} of missing) {
      await call('Webhook.Create', {cid: 0, enable: true, event, name: WAKE_HOOK_NAME, urls: [url]}).catch(() => null);
    }
    hooks = await list();
    missing = missing.filter(({url}) => !presentOn(url, hooks));
  }
  const missingUrls = missing.map((m) => m.url);
  const confirmed = allUrls.filter((u) => !missingUrls.includes(u));
  const ok = missingUrls.length === 0;
  return {ok, host: found, confirmed, missing: missingUrls, detail: ok ? VERIFIED : someMissing(missingUrls.length)};
}

/** A flood sensor's two alarm hooks, to the hub when its address is known, else to the cloud. */
export function desiredFloodHooks(
  deviceId: string,
  role: string,
  secret: string,
  vid: string,
  cloudBase: string,
): DesiredHook[] {
  if (!/flood|leak/i.test(role) && !deviceId.toLowerCase().startsWith('shellyflood')) return [];
  const hub = sensorHub();
  const host = hub.hubHost().trim();
  const toHub = host !== '' && host !== '127.0.0.1' && host.toLowerCase() !== 'localhost';
  return ['flood.alarm', 'flood.alarm_off'].map((event) => ({
    event,
    urls: [
      toHub
        ? sensorReportUrl(`http://${host}:${hub.hubPort()}`, HUB_REPORT_PATH, vid, deviceId, event, secret)
        : sensorReportUrl(cloudBase, CLOUD_REPORT_PATH, vid, deviceId, event, secret),
    ],
  }));
}
