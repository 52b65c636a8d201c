// The hub this repository builds, started for a front-end test: over a state folder of its own, on
// its port 8722 and with its built-in cloud address, so only inside a network namespace that the
// test runs in (the build system's test entry gives it one and names the program).

import {type ChildProcess, spawn} from 'node:child_process';
import {mkdirSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

export const HUB_PORT = 8722;
const BANNER = `hub: management API on 0.0.0.0:${HUB_PORT}`;

/** The hub program and its built-in cloud address, when this run may start it; else null. */
export function realHubSettings(): {program: string; cloud: URL} | null {
  const program = process.env.OVIK_HUB_PROGRAM;
  const cloud = process.env.OVIK_HUB_CLOUD_API_BASE;
  // Never on the machine's own network: the hub binds every address and calls its cloud.
  if (!program || !cloud || process.env.OVIK_IN_NETNS !== '1') return null;
  return {program, cloud: new URL(cloud)};
}

export interface RealHub {
  /** What it wrote to standard error so far (its log). */
  log(): string;
  /** Resolves once the log holds `text`; rejects when the hub exits or `limitMs` passes first. */
  logged(text: string, limitMs?: number): Promise<void>;
  stop(): Promise<void>;
}

/**
 * Starts the hub and waits for its API's banner (a sanitized build on a busy machine is slow). With
 * `config`, the hub starts from that hub.json (a hub already signed to a vessel, say).
 */
export async function startRealHub(program: string, limitMs = 120000, config?: object): Promise<RealHub> {
  const state = mkdtempSync(join(tmpdir(), 'ovik-real-hub-'));
  if (config) {
    mkdirSync(join(state, 'Saltwhistler'), {recursive: true});
    writeFileSync(join(state, 'Saltwhistler', 'hub.json'), JSON.stringify(config), {mode: 0o600});
  }
  const env: NodeJS.ProcessEnv = {...process.env, SW_HUB_STATE_DIR: state};
  delete env.SW_HUB_LOG_DIR;
  const child: ChildProcess = spawn(program, [], {env, stdio: ['ignore', 'ignore', 'pipe']});
  let text = '';
  let exited: string | null = null;
  const waiters = new Set<() => void>();
  child.stderr?.on('data', (chunk: Buffer) => {
    text += chunk.toString('utf8');
    for (const wake of [...waiters]) wake();
  });
  child.on('exit', (code, signal) => {
    exited = `the hub exited (${signal ?? code})`;
    for (const wake of [...waiters]) wake();
  });
  const hub: RealHub = {
    log: () => text,
    logged: (wanted, limit = limitMs) =>
      new Promise<void>((resolve, reject) => {
        const timer = setTimeout(() => finish(new Error(`the hub did not log “${wanted}”:\n${text}`)), limit);
        const check = () => {
          if (text.includes(wanted)) finish(null);
          else if (exited) finish(new Error(`${exited} before logging “${wanted}”:\n${text}`));
        };
        function finish(failure: Error | null) {
          clearTimeout(timer);
          waiters.delete(check);
          if (failure) reject(failure);
          else resolve();
        }
        waiters.add(check);
        check();
      }),
    stop: async () => {
      if (!exited) {
        const gone = new Promise<void>((resolve) => child.once('exit', () => resolve()));
        child.kill('SIGTERM');
        await gone;
      }
      rmSync(state, {recursive: true, force: true});
    },
  };
  try {
    await hub.logged(BANNER);
  } catch (failure) {
    await hub.stop();
    throw failure;
  }
  return hub;
}
