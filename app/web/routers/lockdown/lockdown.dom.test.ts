// Applying and reading a lockdown: through the agent's door when it answers, else over SSH with the
// desktop app's commands, and the policy kept only once the router answered.

import {afterAll, beforeAll, beforeEach, describe, expect, it} from 'vitest';

import {routersArea} from '../../testing/fake_cloud/routes/routers';
import {FakeCloud} from '../../testing/fake_cloud/server';
import {installFakeShell} from '../../testing/fake_shell';
import {FakeAgent} from '../../testing/routers/fake_agent';
import {FakeRouterSsh, SSH_TEXTS} from '../../testing/routers/fake_router_ssh';
import {forgetHubLitePort} from '../agent/agent_port';
import {applyLockdown, applyLockdownPolicy, readLockdown, storedLockdownPolicy} from './lockdown';
import {SECURITY_TEXTS} from './texts';

const VID = 'v_boat00001';
const HOST = '192.168.8.1';
const ROUTER = {id: 'ovi_net_9483c4123456', netHost: HOST, netVendor: 'glinet', netAgentEnrolled: true};
const MAC = 'aa:bb:cc:00:11:22';

let cloud: FakeCloud;
let shell: ReturnType<typeof installFakeShell>;
let ssh: FakeRouterSsh;
let options: {vid: string; workerBase: string; getIdToken: () => Promise<string | null>};

beforeAll(async () => {
  cloud = await FakeCloud.start();
});
afterAll(() => cloud.close());

beforeEach(() => {
  cloud.reset();
  forgetHubLitePort();
  shell = installFakeShell();
  ssh = new FakeRouterSsh();
  shell.lan.addSsh(HOST, ssh.device);
  routersArea(cloud).mgmtKeys.set(`${VID}/${ROUTER.id}`, 'mgmt-key-1');
  options = {vid: VID, workerBase: cloud.origin, getIdToken: async () => 'token-ann'};
});

const sshCalls = () => shell.calls.filter((c) => c.command === 'apply_lockdown' || c.command === 'read_lockdown');

describe('the lockdown on the router', () => {
  it('goes through the agent door when it answers, and never over SSH', async () => {
    const agent = new FakeAgent('mgmt-key-1');
    shell.lan.add(`${HOST}:8722`, agent.device);
    const applied = await applyLockdown(ROUTER, ssh.password, {catchAll: true, allowMacs: [MAC]}, options);
    expect(applied).toEqual({ok: true, value: {catchAll: true, allowMacs: [MAC], guestCovered: false}});
    expect(await readLockdown(ROUTER, ssh.password, options)).toEqual(applied);
    expect(sshCalls()).toEqual([]);
  });

  it('falls back to the SSH commands when no agent answers', async () => {
    const applied = await applyLockdown(ROUTER, ssh.password, {catchAll: true, allowMacs: [MAC]}, options);
    expect(applied).toEqual({ok: true, value: {catchAll: true, allowMacs: [MAC], guestCovered: false}});
    expect(await readLockdown(ROUTER, ssh.password, options)).toEqual(applied);
    expect(sshCalls().map((c) => [c.command, c.args])).toEqual([
      ['apply_lockdown', {host: HOST, password: ssh.password, catchAll: true, allowMacs: [MAC], port: null}],
      ['read_lockdown', {host: HOST, password: ssh.password, port: null}],
    ]);
  });

  it('shows the SSH failure as its sentence', async () => {
    expect(await readLockdown(ROUTER, 'wrong', options)).toEqual({ok: false, error: SSH_TEXTS.wrongPassword});
    shell.fail('apply_lockdown', SSH_TEXTS.lockdownUnconfirmed);
    expect(await applyLockdown(ROUTER, ssh.password, {catchAll: false, allowMacs: []}, options)).toEqual({
      ok: false,
      error: SSH_TEXTS.lockdownUnconfirmed,
    });
    expect(await readLockdown({...ROUTER, netHost: ' '}, ssh.password, options)).toEqual({
      ok: false,
      error: SECURITY_TEXTS.noHost,
    });
  });

  it('keeps the policy only after the router answered, and says whether it matches', async () => {
    const policy = {deviceAcl: 'both', egressFilter: false} as const;
    shell.fail('apply_lockdown', SSH_TEXTS.lockdownUnconfirmed);
    expect(
      (await applyLockdownPolicy(ROUTER, ssh.password, policy, {catchAll: true, allowMacs: [MAC]}, options)).ok,
    ).toBe(false);
    expect(storedLockdownPolicy(ROUTER.id)).toBeNull();

    shell.answer('apply_lockdown', () => `OVIK_LK_APPLIED\nfirewall.@rule[0].name='ovik_lk_deny'\n`);
    const different = await applyLockdownPolicy(
      ROUTER,
      ssh.password,
      policy,
      {catchAll: true, allowMacs: [MAC]},
      options,
    );
    expect(different).toMatchObject({ok: true, value: {matches: false, text: SECURITY_TEXTS.appliedDifferent}});
    expect(storedLockdownPolicy(ROUTER.id)).toEqual(policy);
  });
});
