// The size of what the first view needs, gzipped: the page's entry with the modules it imports
// at once, its stylesheets, and the sign-in client the start loads before the first answer.
// Screens loaded on demand do not count. The goal is under 250 KB.
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {gzipSync} from 'node:zlib';

import {build} from 'vite';

const GOAL_BYTES = 250 * 1024;
const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const out = mkdtempSync(join(tmpdir(), 'ovik-first-view-'));
try {
  await build({root: web, logLevel: 'warn', build: {outDir: out, emptyOutDir: true, manifest: true}});
  const manifest = JSON.parse(readFileSync(join(out, '.vite', 'manifest.json'), 'utf8'));
  const needed = new Set();
  const visit = (key) => {
    const chunk = manifest[key];
    if (!chunk || needed.has(chunk.file)) return;
    needed.add(chunk.file);
    for (const css of chunk.css ?? []) needed.add(css);
    for (const imported of chunk.imports ?? []) visit(imported);
  };
  visit('index.html');
  // The start loads the sign-in client at once, apart from the entry so that "Loading..." shows first.
  for (const [key, chunk] of Object.entries(manifest)) if (/firebase_service/.test(chunk.file)) visit(key);
  let total = 0;
  for (const file of needed) {
    const size = gzipSync(readFileSync(join(out, file))).length;
    total += size;
    console.log(`  ${file}: ${(size / 1024).toFixed(1)} KB gzipped`);
  }
  console.log(`first view: ${(total / 1024).toFixed(1)} KB gzipped (goal under ${GOAL_BYTES / 1024} KB)`);
  if (total >= GOAL_BYTES) process.exitCode = 1;
} finally {
  rmSync(out, {recursive: true, force: true});
}
