// Every product module, every exported component, function and background service is reached
// from the built app's entry (index.html), not only from tests: a piece built and tested alone
// that nothing mounts or calls cannot pass for built. The dependency graph is knip's (knip.json),
// read without the tests. Constants exported for the tests' sake (a sentence, a limit) are not
// pieces and stay allowed. A function a product module exports only for the tests (one that resets
// the module's state between tests) says so with the tag `@internal`, which knip leaves out of the
// built app's graph; each such function must be used by a test. A seam that the layer map lists as
// not wired yet keeps its provider, since the map says why.

import {execFileSync} from 'node:child_process';
import {readdirSync, readFileSync} from 'node:fs';
import {join, relative, resolve} from 'node:path';
import {expect, it} from 'vitest';

import {SEAMS} from './layers';

const WEB = resolve(import.meta.dirname, '..');
const KNIP = join(WEB, 'node_modules', 'knip', 'bin', 'knip.js');

interface KnipExport {
  name: string;
  pos: number;
}

interface KnipReport {
  issues: {file: string; files?: unknown[]; exports?: KnipExport[]}[];
}

/** A component (a function named like one), a background service, any other function, or a class. */
function isPiece(source: string, exported: KnipExport): boolean {
  if (exported.name === 'default') return true;
  const before = source.slice(source.lastIndexOf('\n', exported.pos) + 1, exported.pos);
  if (/\b(function\*?|class)\s*$/.test(before)) return true;
  const after = source.slice(exported.pos + exported.name.length, exported.pos + exported.name.length + 400);
  // `export const name = (…) =>`, `= async (…) =>`, `= x =>`, `= function`, with or without a type.
  return /^\s*(?::[^=]*)?=\s*(?:async\b\s*)?(?:\(|function\b|[A-Za-z_$][\w$]*\s*=>|<)/.test(after);
}

/** The files of a folder, its subfolders too, but for the dependencies. */
function filesUnder(folder: string): string[] {
  return readdirSync(folder, {withFileTypes: true}).flatMap((entry) => {
    if (entry.name === 'node_modules' || entry.name.startsWith('.')) return [];
    const path = join(folder, entry.name);
    return entry.isDirectory() ? filesUnder(path) : [path];
  });
}

const SOURCES = filesUnder(WEB).filter((path) => /\.tsx?$/.test(path) && !path.endsWith('.d.ts'));
const isTestSource = (path: string) => /\.test\.tsx?$/.test(path) || relative(WEB, path).startsWith('testing/');
const isProductSource = (path: string) => !isTestSource(path) && !relative(WEB, path).startsWith('bench/');

const INTERNAL_EXPORT =
  /\/\*\*(?:(?!\*\/)[\s\S])*@internal\b(?:(?!\*\/)[\s\S])*\*\/\s*export\s+(?:async\s+)?(?:function\*?|const|let|class)\s+([\w$]+)/g;

it('leaves no product module, component, function or background service that the built app does not reach', () => {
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
  const unwired = new Set(SEAMS.filter((seam) => seam.wiredBy === null).map((seam) => seam.provide));
  const unreached = report.issues.flatMap(({file, files = [], exports = []}) => {
    const source = readFileSync(join(WEB, file), 'utf8');
    return [
      ...(files.length > 0 ? [`${file} (the module)`] : []),
      ...exports
        .filter((exported) => isPiece(source, exported) && !unwired.has(exported.name))
        .map((exported) => `${file}: ${exported.name}`),
    ];
  });
  expect(unreached).toEqual([]);
  // Reading the whole app takes seconds, more on a busy machine.
}, 180000);

it('keeps an export for the tests only where a test uses it', () => {
  const tests = SOURCES.filter(isTestSource)
    .map((path) => readFileSync(path, 'utf8'))
    .join('\n');
  const unused = SOURCES.filter(isProductSource).flatMap((path) =>
    [...readFileSync(path, 'utf8').matchAll(INTERNAL_EXPORT)]
      .map((match) => match[1] as string)
      .filter((name) => !new RegExp(`\\b${name.replace(/\$/g, '\\$')}\\b`).test(tests))
      .map((name) => `${relative(WEB, path)}: ${name}`),
  );
  expect(unused).toEqual([]);
});
