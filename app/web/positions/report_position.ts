// Sends a position source's fix to the cloud: with this device's position-reporter token when the
// vessel's webhook secret is not here, else as a sensor event with the secret. The token travels
// in the query as the cloud's contract has it; no URL of these calls is ever logged.

import {asRecord, isRecord, parseJson} from '../base/json';
import {localStore} from '../base/storage';
import {type CloudCallOptions, cloudCall} from '../cloud/cloud_call';
import {routerVessel} from '../routers/vessel_access';
import type {Fix} from './nmea';

export const REPORTER_KEY = 'sh_phone_reporter';
export const WEBHOOK_SECRET_KEY = 'sh_webhook_secret';
export const WEBHOOK_SECRET_VID_KEY = 'sh_webhook_secret_vid';

export const REPORTER_ATTEMPTS = 4;
export const REPORTER_FIRST_WAIT_MS = 1500;

export interface ReportOptions extends CloudCallOptions {
  /** The pause between token attempts; a timer by default. */
  sleep?: (ms: number) => Promise<void>;
  /** The background token fetch, so a test can wait for it. */
  onTokenFetch?: (pending: Promise<void>) => void;
}

/** The vessel's webhook secret, when this device holds the active vessel's. */
export function webhookSecret(vid: string): string | null {
  const secret = localStore.text(WEBHOOK_SECRET_KEY);
  if (!secret) return null;
  const owner = localStore.text(WEBHOOK_SECRET_VID_KEY);
  return owner && owner !== vid ? null : secret;
}

const reporterSlot = (vid: string, device: string) => `${vid}|${device}`;

export function reporterToken(vid: string, device: string): string | null {
  const token = asRecord(localStore.json(REPORTER_KEY))[reporterSlot(vid, device)];
  return typeof token === 'string' && token !== '' ? token : null;
}

function setReporterToken(vid: string, device: string, token: string | null): void {
  const all = {...asRecord(localStore.json(REPORTER_KEY))};
  if (token) all[reporterSlot(vid, device)] = token;
  else delete all[reporterSlot(vid, device)];
  if (Object.keys(all).length === 0) localStore.remove(REPORTER_KEY);
  else localStore.setJson(REPORTER_KEY, all);
}

const retryable = (status: number) => status === 404 || status === 429 || status >= 500;
const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Registers this device as the vessel's position reporter and keeps the token; only for this
 * device's own source ("phone_…"). Retries a 404, 429 or 5xx up to 4 attempts, 1.5 s doubling.
 */
export async function registerPositionReporter(vid: string, device: string, options: ReportOptions = {}) {
  if (!device.startsWith('phone_')) return false;
  const sleep = options.sleep ?? wait;
  let pause = REPORTER_FIRST_WAIT_MS;
  for (let attempt = 1; attempt <= REPORTER_ATTEMPTS; attempt++) {
    const answer = await cloudCall(
      '/api/phone/reporter',
      {method: 'POST', body: {vid, device}, auth: 'member'},
      options,
    );
    if (answer.kind === 'signed-out') {
      if ('failure' in answer) throw answer.failure;
      return false;
    }
    const status = answer.kind === 'answer' ? answer.status : 0;
    if (answer.kind === 'answer' && answer.ok) {
      const body = parseJson(answer.text);
      const token = isRecord(body) ? (body.token ?? body.t) : null;
      if (typeof token !== 'string' || token === '') return false;
      setReporterToken(vid, device, token);
      return true;
    }
    if (status !== 0 && !retryable(status)) return false;
    if (attempt < REPORTER_ATTEMPTS) {
      await sleep(pause);
      pause *= 2;
    }
  }
  return false;
}

/**
 * Whether this device can report the source's fixes for the vessel: it holds the vessel's webhook
 * secret or a reporter token, or the cloud gives it a token now.
 */
export async function canReportPositions(vid: string, device: string, options: ReportOptions = {}): Promise<boolean> {
  if (webhookSecret(vid) || reporterToken(vid, device)) return true;
  return registerPositionReporter(vid, device, options);
}

function positionQuery(fix: Fix): string[] {
  const parts = [`lat=${fix.lat.toFixed(6)}`, `lon=${fix.lon.toFixed(6)}`];
  // An unbounded accuracy is written as the hub writes one, so the cloud's copy of the fix keeps
  // its verdict: without an accuracy it would read back as a precise fix.
  if (fix.unreliable) parts.push('acc=inf');
  else if (fix.acc !== undefined) parts.push(`acc=${Math.round(fix.acc)}`);
  return parts;
}

const pair = (name: string, value: string) => `${name}=${encodeURIComponent(value)}`;

/** Sends one fix for the source of the active vessel; answers whether the cloud took it. */
export async function reportPosition(sourceId: string, fix: Fix, options: ReportOptions = {}): Promise<boolean> {
  const vid = routerVessel().activeVesselId();
  if (!vid) return false;
  const secret = webhookSecret(vid);
  const token = secret ? null : reporterToken(vid, sourceId);
  if (token) {
    const query = [pair('vid', vid), pair('device', sourceId), pair('t', token), ...positionQuery(fix)].join('&');
    // The reporter token rides in the query: no member token.
    const answer = await cloudCall(`/api/phone/gps?${query}`, {method: 'GET', auth: 'none'}, options);
    if (answer.kind !== 'answer') return false;
    const {status} = answer;
    if (status === 401 || status === 403) {
      setReporterToken(vid, sourceId, null);
      if (status === 401) {
        const pending = registerPositionReporter(vid, sourceId, options).then(
          () => {},
          () => {},
        );
        options.onTokenFetch?.(pending);
      }
    }
    return status >= 200 && status < 300;
  }
  if (!secret) return false;
  const query = [
    pair('vid', vid),
    pair('device', sourceId),
    pair('event', 'gps.measurement'),
    pair('k', secret),
    ...positionQuery(fix),
  ].join('&');
  // The webhook secret rides in the query: no member token.
  const answer = await cloudCall(`/api/shelly?${query}`, {method: 'GET', auth: 'none'}, options);
  return answer.kind === 'answer' && answer.ok;
}
