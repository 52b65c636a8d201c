// The setup's install of node packages: again whenever the lock file changed, not only when the
// packages are missing. A stand-in npm on PATH records its calls and installs nothing.

import {execFileSync} from 'node:child_process';
import {chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {afterAll, expect, it} from 'vitest';

const SCRIPT = resolve(import.meta.dirname, '../../../scripts/npm-ci-if-changed');
const work = mkdtempSync(join(tmpdir(), 'ovik-npm-ci-'));
const project = join(work, 'project');
const bin = join(work, 'bin');
const log = join(work, 'npm.log');

mkdirSync(project);
mkdirSync(bin);
writeFileSync(join(bin, 'npm'), `#!/bin/sh\necho "$*" >> "${log}"\nmkdir -p node_modules\n`);
chmodSync(join(bin, 'npm'), 0o755);

afterAll(() => rmSync(work, {recursive: true, force: true}));

const setup = () =>
  execFileSync(SCRIPT, [project], {env: {...process.env, PATH: `${bin}:${process.env.PATH}`}, stdio: 'pipe'});
const installs = () => (existsSync(log) ? readFileSync(log, 'utf8').trim().split('\n').length : 0);

it('installs when the packages are missing, when the lock changed, and only then', () => {
  writeFileSync(join(project, 'package-lock.json'), '{"lockfileVersion":3,"packages":{"node_modules/a":{}}}');
  setup();
  expect(installs()).toBe(1);
  setup();
  expect(installs()).toBe(1);

  writeFileSync(join(project, 'package-lock.json'), '{"lockfileVersion":3,"packages":{"node_modules/b":{}}}');
  setup();
  expect(installs()).toBe(2);
  expect(readFileSync(log, 'utf8')).toContain('ci --no-audit --no-fund');

  rmSync(join(project, 'node_modules'), {recursive: true});
  setup();
  expect(installs()).toBe(3);
});
