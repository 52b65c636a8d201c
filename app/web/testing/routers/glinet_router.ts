// A GL.iNet router on 4.x firmware at 192.168.8.1 of the virtual LAN for one driver test file: the
// fake shell, the fake router with the admin password's shadow, the sessions forgotten around each
// test, and the helpers that put another router there and sign in. The bindings below are live:
// each test sees its own.

import {afterEach, beforeEach} from 'vitest';
import {glinetDriver} from '../../routers/drivers/glinet';
import type {GlinetConnection} from '../../routers/drivers/glinet_connection';
import {forgetGlinetSession} from '../../routers/drivers/glinet_rpc';
import {installFakeShell} from '../fake_shell';
import {FakeGlinet} from './fake_glinet';
import {ADMIN_PASSWORD, ADMIN_SHADOW} from './shadows';

export const HOST = '192.168.8.1';
export const device = {id: 'ovi_net_9483c4123456', netVendor: 'glinet', netHost: ` ${HOST} `};
export const admin = {username: 'root', password: ADMIN_PASSWORD};

export let router: FakeGlinet;
export let shell: ReturnType<typeof installFakeShell>;

/** Puts a router made with these options at the address, in place of the one there. */
export function put(options: ConstructorParameters<typeof FakeGlinet>[0] = {shadow: ADMIN_SHADOW}): FakeGlinet {
  router = new FakeGlinet(options);
  shell.lan.add(HOST, router.device);
  return router;
}

/** Registers the file's hooks; call once at the top of a test file. */
export function setUpGlinetRouter(): void {
  beforeEach(() => {
    forgetGlinetSession();
    shell = installFakeShell();
    put();
  });
  afterEach(() => forgetGlinetSession());
}

export const login = () => glinetDriver.login(device, admin) as Promise<GlinetConnection>;
