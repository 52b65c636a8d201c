// A signed-in GL.iNet connection as the driver's operations use it: one call of a router module's
// method through the shared session, and a call whose failure counts as no answer.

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

/** The work's answer, or undefined when it failed. */
export const settled = async <T>(work: () => Promise<T>): Promise<T | undefined> => {
  try {
    return await work();
  } catch {
    return undefined;
  }
};
