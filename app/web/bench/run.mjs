// Runs the front end's benchmarks under Node: each TypeScript entry is bundled by Vite into the
// package's cache folder and imported; a plain script (.mjs) is imported as it is.
// Usage: node bench/run.mjs [entry...]
import {mkdirSync, rmSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {build} from 'vite';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const entries =
  process.argv.slice(2).length > 0 ? process.argv.slice(2) : ['bench/planner_bench.ts', 'bench/first_view.mjs'];
const out = join(web, 'node_modules', '.cache', 'bench');
mkdirSync(out, {recursive: true});
for (const entry of entries) {
  if (entry.endsWith('.mjs')) {
    await import(pathToFileURL(resolve(web, entry)).href);
    continue;
  }
  await build({
    root: web,
    configFile: false,
    logLevel: 'warn',
    ssr: {noExternal: true},
    build: {
      ssr: entry,
      outDir: out,
      emptyOutDir: true,
      minify: false,
      rollupOptions: {output: {entryFileNames: 'bench.mjs'}},
    },
  });
  await import(`${pathToFileURL(join(out, 'bench.mjs')).href}?${Date.now()}`);
}
rmSync(out, {recursive: true, force: true});
