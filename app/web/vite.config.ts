// The page's build: what the desktop app embeds and the hub serves. The test runner's settings
// are in vitest.config.ts, which starts from these.

import react from '@vitejs/plugin-react';
import {defineConfig} from 'vite';

export default defineConfig({
  // Relative asset addresses: the same build is served from the desktop app's own origin and, by
  // the hub, from the root of its LAN address.
  base: './',
  plugins: [react()],
  // The fake cloud's control script (the only server build) runs from the build folder of other
  // programs' tests, where no node_modules is found: its websocket library goes into the bundle, and
  // it uses no other package. Not every package: the setting also has the test runner transform
  // every package it loads, and the browser harness's page functions then fail in the page.
  ssr: {noExternal: ['ws']},
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The desktop app embeds every file; one folder of hashed assets keeps its table flat.
    assetsDir: 'assets',
    // Scripts in plain ASCII (other characters as escapes): one character beyond Latin-1 makes the
    // web view hold a whole script as two bytes a character, the entry's half a megabyte twice over.
    rolldownOptions: {output: {charset: 'ascii'}},
  },
});
