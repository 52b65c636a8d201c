// The position reports: a device's position-reporter token (issued to a signed-in member for one
// vessel and device), the fixes sent with it, and the sensor-event road that carries a fix with
// the vessel's webhook secret. Tokens and secrets live in the query, so the call log (which keeps
// paths only) never holds them; the fixes are kept here for tests to read.

import {isRecord} from '../../../base/json';
import {CloudFailure} from '../reply';
import type {FakeCloud, Route} from '../server';

export interface ReportedFix {
  road: 'reporter' | 'event';
  vid: string;
  device: string;
  lat: string;
  lon: string;
  acc: string | null;
  event?: string;
}

export const positionsArea = (cloud: FakeCloud) =>
  cloud.area('positions', () => ({
    /** Tokens by "vid|device". */
    tokens: new Map<string, string>(),
    /** Webhook secrets by vessel. */
    secrets: new Map<string, string>(),
    fixes: [] as ReportedFix[],
    issued: 0,
  }));

export const routes: Route[] = [
  {
    method: 'POST',
    path: '/api/phone/reporter',
    handle: ({body}, cloud) => {
      const request = isRecord(body) ? body : {};
      if (typeof request.vid !== 'string' || typeof request.device !== 'string') {
        throw new CloudFailure(400, 'bad_request', 'vid and device are needed.');
      }
      const area = positionsArea(cloud);
      area.issued++;
      const token = `rt-${area.issued}`;
      area.tokens.set(`${request.vid}|${request.device}`, token);
      return {ok: true, token};
    },
  },
  {
    method: 'GET',
    path: '/api/phone/gps',
    public: true,
    handle: ({query}, cloud) => {
      const area = positionsArea(cloud);
      const vid = query.get('vid') ?? '';
      const device = query.get('device') ?? '';
      if (area.tokens.get(`${vid}|${device}`) !== query.get('t')) {
        throw new CloudFailure(401, 'bad_token', 'That reporter token is not valid.');
      }
      area.fixes.push({
        road: 'reporter',
        vid,
        device,
        lat: query.get('lat') ?? '',
        lon: query.get('lon') ?? '',
        acc: query.get('acc'),
      });
      return {ok: true};
    },
  },
  {
    method: 'GET',
    path: '/api/shelly',
    public: true,
    handle: ({query}, cloud) => {
      const area = positionsArea(cloud);
      const vid = query.get('vid') ?? '';
      if (!area.secrets.get(vid) || area.secrets.get(vid) !== query.get('k')) {
        throw new CloudFailure(403, 'bad_secret', 'That webhook secret is not valid.');
      }
      area.fixes.push({
        road: 'event',
        vid,
        device: query.get('device') ?? '',
        lat: query.get('lat') ?? '',
        lon: query.get('lon') ?? '',
        acc: query.get('acc'),
        event: query.get('event') ?? '',
      });
      return {ok: true};
    },
  },
];
