// What the first views load with them, read from the sources: the page's entry, and the dashboard
// that a signed-in start shows with its position card. The big modules that no first view shows
// (the map with its library, the router drivers, the hash library) must be loaded on demand, or
// they ride along with every start (bench/first_view.mjs weighs the result).

import {resolve} from 'node:path';
import {describe, expect, it} from 'vitest';

import {NOT_CODE} from './layers';
import {readModules} from './source_graph';

const WEB = resolve(import.meta.dirname, '..');
const modules = new Map(readModules(WEB, NOT_CODE).map((module) => [module.path, module]));

/** Every module and package a module brings with it when it loads (type-only and import() aside). */
function loadedWith(start: string): Set<string> {
  const seen = new Set<string>();
  const visit = (path: string) => {
    if (seen.has(path)) return;
    seen.add(path);
    for (const used of modules.get(path)?.imports ?? []) {
      if (used.typeOnly || used.dynamic) continue;
      if (used.target) visit(used.target);
      else seen.add(used.specifier);
    }
  };
  visit(start);
  return seen;
}

describe('the first views', () => {
  it.each([
    ['the page’s entry', 'shell/main.tsx'],
    ['the dashboard', 'shell/dashboard_mounts.tsx'],
  ])('%s brings no map, map library, router driver or hash library with it', (_name, start) => {
    expect(modules.has(start)).toBe(true);
    const heavy = [...loadedWith(start)].filter(
      (path) =>
        path === 'ui/map/MiniMap.tsx' ||
        path.startsWith('maplibre-gl') ||
        path.startsWith('routers/drivers/') ||
        path.startsWith('@noble/hashes'),
    );
    expect(heavy).toEqual([]);
  });
});
