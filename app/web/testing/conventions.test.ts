// The front end's one rule of layout that a compiler cannot check: only the platform folder
// touches the desktop shell's globals; every other module calls the platform's functions.

import {readdirSync, readFileSync} from 'node:fs';
import {join, relative, resolve} from 'node:path';
import {expect, it} from 'vitest';

const WEB = resolve(import.meta.dirname, '..');
const SHELL_GLOBALS = /__OVIK_(SHELL|DESKTOP|OS)__|__SW_HUB_SERVED__/;
const NOT_APP_CODE = new Set(['node_modules', 'dist', 'testing', 'browser_test', 'platform', 'public']);

function sources(folder: string): string[] {
  return readdirSync(folder, {withFileTypes: true}).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return NOT_APP_CODE.has(entry.name) ? [] : sources(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

it('no module outside platform/ reads the desktop shell\'s globals', () => {
  const files = sources(WEB);
  expect(files.length).toBeGreaterThan(5);
  const offenders = files.filter((file) => SHELL_GLOBALS.test(readFileSync(file, 'utf8')));
  expect(offenders.map((file) => relative(WEB, file))).toEqual([]);
});
