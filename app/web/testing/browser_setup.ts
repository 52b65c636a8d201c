// Before the first browser test: the built app and the test pages. The build system makes both
// once for all test files and names them in OVIK_WEB_DIST and OVIK_WEB_TEST_PAGES; run by hand,
// the harness builds them here, so a browser test never loads a stale or missing build.

import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {build} from 'vite';
import type {TestProject} from 'vitest/node';

declare module 'vitest' {
  export interface ProvidedContext {
    /** The folder of the built app. */
    webDist: string;
    /** The folder of the built test pages. */
    testPages: string;
  }
}

const WEB = resolve(import.meta.dirname, '..');

export default async function setup(project: TestProject): Promise<() => void> {
  const made: string[] = [];
  const folder = async (given: string | undefined, make: (outDir: string) => Promise<unknown>) => {
    if (given) return given;
    const outDir = mkdtempSync(join(tmpdir(), 'ovik-web-build-'));
    made.push(outDir);
    await make(outDir);
    return outDir;
  };
  const [webDist, testPages] = await Promise.all([
    folder(process.env.OVIK_WEB_DIST, (outDir) =>
      build({root: WEB, mode: 'test', logLevel: 'warn', build: {outDir, emptyOutDir: true}}),
    ),
    folder(process.env.OVIK_WEB_TEST_PAGES, (outDir) =>
      build({configFile: resolve(WEB, 'testing/test_pages.config.ts'), build: {outDir, emptyOutDir: true}}),
    ),
  ]);
  project.provide('webDist', webDist);
  project.provide('testPages', testPages);
  return () => {
    for (const outDir of made) rmSync(outDir, {recursive: true, force: true});
  };
}
