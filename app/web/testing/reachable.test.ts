// Every product module, every exported component and every background service is reached from
// the built app's entry (index.html), not only from tests: a piece built and tested alone that
// nothing mounts cannot pass for built. The dependency graph is knip's (knip.json), read without
// the tests; constants and helpers exported for the tests' sake are not pieces and stay allowed.

import {execFileSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {expect, it} from 'vitest';

const WEB = resolve(import.meta.dirname, '..');
const KNIP = join(WEB, 'node_modules', 'knip', 'bin', 'knip.js');

interface KnipExport {
  name: string;
  pos: number;
}

interface KnipReport {
  issues: {file: string; files?: unknown[]; exports?: KnipExport[]}[];
}

/** A component (a function named like one) or a background service; a class is neither. */
function isPiece(source: string, exported: KnipExport): boolean {
  if (exported.name === 'default') return true;
  const line = source.slice(source.lastIndexOf('\n', exported.pos) + 1, exported.pos);
  if (/\bclass\s*$/.test(line)) return false;
  return /^[A-Z]\w*[a-z]/.test(exported.name) || /^start[A-Z]/.test(exported.name);
}

it('leaves no product module, component or background service that the built app does not reach', () => {
  const output = execFileSync(
    process.execPath,
    [
      KNIP,
      '--production',
      '--reporter',
      'json',
      '--include',
      'files,exports',
      '--no-exit-code',
      '--no-progress',
      '--no-config-hints',
    ],
    {cwd: WEB, encoding: 'utf8', maxBuffer: 64 * 1024 * 1024},
  );
  const report = JSON.parse(output) as KnipReport;
  const unreached = report.issues.flatMap(({file, files = [], exports = []}) => {
    const source = readFileSync(join(WEB, file), 'utf8');
    return [
      ...(files.length > 0 ? [`${file} (the module)`] : []),
      ...exports.filter((exported) => isPiece(source, exported)).map((exported) => `${file}: ${exported.name}`),
    ];
  });
  expect(unreached).toEqual([]);
  // Reading the whole app takes seconds, more on a busy machine.
}, 180000);
