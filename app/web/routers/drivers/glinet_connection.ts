// A signed-in GL.iNet connection as the driver's operations use it: one call of a router module's
// method through the shared session, and the readers of the loose answers the modules give (a
// list under one of several names, members that may be absent).

import {asRecord, isRecord, type JsonRecord} from '../../base/json';
import {ownConnection, type RouterConnection} from './driver';
import {glinetCall} from './glinet_rpc';

/** The time-out of a call that changes the router's configuration. */
export const LONG_MS = 20000;

export interface GlinetConnection extends RouterConnection {
  vendor: 'glinet';
  base: string;
  password: string;
}

export const own = (connection: RouterConnection) => ownConnection<GlinetConnection>(connection, 'glinet');

export const call = (c: GlinetConnection, module: string, method: string, params: unknown = {}, timeoutMs?: number) =>
  glinetCall(c.base, c.password, module, method, params, timeoutMs);

/** The first list found: the value itself, or one of the named members. */
export function listIn(value: unknown, ...names: string[]): unknown[] {
  if (Array.isArray(value)) return value;
  const record = asRecord(value);
  for (const name of names) if (Array.isArray(record[name])) return record[name] as unknown[];
  return [];
}

export const records = (list: unknown[]) => list.filter(isRecord);

/** The members that have a value. */
export const defined = (entries: Record<string, unknown>): JsonRecord =>
  Object.fromEntries(Object.entries(entries).filter(([, v]) => v !== undefined));

/** The work's answer, or undefined when it failed. */
export const settled = async <T>(work: () => Promise<T>): Promise<T | undefined> => {
  try {
    return await work();
  } catch {
    return undefined;
  }
};
