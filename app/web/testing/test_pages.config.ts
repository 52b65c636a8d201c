// Builds the browser tests' own pages (testing/pages/*.html) from the real modules, as the app is
// built, in the test mode; they are never part of the app.

import {resolve} from 'node:path';
import {globSync} from 'tinyglobby';
import {defineConfig} from 'vite';

const WEB = resolve(import.meta.dirname, '..');

export default defineConfig({
  root: WEB,
  base: './',
  mode: 'test',
  logLevel: 'warn',
  build: {
    outDir: resolve(WEB, 'dist-test-pages'),
    emptyOutDir: true,
    rollupOptions: {input: globSync('testing/pages/*.html', {cwd: WEB, absolute: true})},
  },
});
