// The size of what the first view needs, gzipped, in the two starts users have: a fresh install
// (the page's entry with the modules it imports at once, its stylesheets, and the sign-in client
// the start loads before the first answer) and a vessel with a stored position (the same, and the
// dashboard that the signed-in start shows, with its position card). Modules loaded on demand do
// not count, except that the map component loads the map library the moment it mounts: wherever
// it is part of a first view, so is the library. The goal is under 250 KB for both.
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {gzipSync} from 'node:zlib';

import {build} from 'vite';

const GOAL_BYTES = 250 * 1024;
// The map component's chunk, by its source when it is an entry of its own, else by its name.
const MAP_COMPONENT = 'ui/map/MiniMap.tsx';
const DASHBOARD = 'shell/dashboard_mounts.tsx';
const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const out = mkdtempSync(join(tmpdir(), 'ovik-first-view-'));
try {
  await build({root: web, logLevel: 'warn', build: {outDir: out, emptyOutDir: true, manifest: true}});
  const manifest = JSON.parse(readFileSync(join(out, '.vite', 'manifest.json'), 'utf8'));
  const firstView = (starts) => {
    const needed = new Set();
    const visit = (key) => {
      const chunk = manifest[key];
      if (!chunk || needed.has(chunk.file)) return;
      needed.add(chunk.file);
      for (const css of chunk.css ?? []) needed.add(css);
      for (const imported of chunk.imports ?? []) visit(imported);
      if (chunk.src === MAP_COMPONENT || chunk.name === 'MiniMap')
        for (const loaded of chunk.dynamicImports ?? []) visit(loaded);
    };
    for (const key of starts) visit(key);
    return needed;
  };
  // The start loads the sign-in client at once, apart from the entry so that "Loading..." shows first.
  const signIn = Object.keys(manifest).filter((key) => /firebase_service/.test(manifest[key].file));
  if (!manifest[DASHBOARD]) throw new Error(`first view: the build has no ${DASHBOARD}`);
  const views = [
    ['fresh install', firstView(['index.html', ...signIn])],
    ['stored position', firstView(['index.html', ...signIn, DASHBOARD])],
  ];
  const sizes = new Map();
  const sizeOf = (file) => {
    if (!sizes.has(file)) sizes.set(file, gzipSync(readFileSync(join(out, file))).length);
    return sizes.get(file);
  };
  for (const [name, files] of views) {
    let total = 0;
    console.log(`first view, ${name}:`);
    for (const file of files) {
      total += sizeOf(file);
      console.log(`  ${file}: ${(sizeOf(file) / 1024).toFixed(1)} KB gzipped`);
    }
    console.log(`first view, ${name}: ${(total / 1024).toFixed(1)} KB gzipped (goal under ${GOAL_BYTES / 1024} KB)`);
    if (total >= GOAL_BYTES) process.exitCode = 1;
  }
} finally {
  rmSync(out, {recursive: true, force: true});
}
