import react from '@vitejs/plugin-react';
import {defineConfig} from 'vitest/config';

import {NOT_SOURCE, TEST_PROJECTS, type TestProject} from './testing/test_projects.ts';

// Times in the tests are checked against a zone with a half-hour offset, so that a test that
// forgets the vessel's zone cannot pass by accident on a machine in UTC.
const TEST_ZONE = 'America/St_Johns';

// Set before the test workers start, so that every worker of every project has it from the first
// date it makes.
if (process.env.VITEST) process.env.TZ = TEST_ZONE;

// Node and jsdom tests run in worker threads, which start faster than processes; tests that wait
// for events get limits far above the normal case, for a busy machine. The jsdom files of a worker
// share one window and module cache instead of building their own (a third of the time): what a
// test leaves behind is undone after it (testing/dom_setup.ts, and the restores below).
// `expect.poll` waits as long as Testing Library's waits (testing/dom_setup.ts), not its own second.
// A worker's first import of a screen the app loads lazily transforms its whole module tree: on a
// machine whose every core is held several times over, that alone took over 10 s. The limits only
// end a wait that never ends; a test's or a hook's own limit stands above several such waits.
const POLL = {poll: {timeout: 30000}};
const TEST_LIMIT = 90000;
const PROJECT_SETTINGS: Record<TestProject['name'], object> = {
  node: {environment: 'node', pool: 'threads', testTimeout: TEST_LIMIT, hookTimeout: TEST_LIMIT, expect: POLL},
  dom: {
    environment: 'jsdom',
    pool: 'threads',
    isolate: false,
    restoreMocks: true,
    unstubGlobals: true,
    unstubEnvs: true,
    testTimeout: TEST_LIMIT,
    hookTimeout: TEST_LIMIT,
    expect: POLL,
    setupFiles: ['testing/dom_setup.ts'],
  },
  browser: {
    environment: 'node',
    // Builds the page (unless the build system made it) before the first browser test runs.
    globalSetup: ['testing/browser_setup.ts'],
    testTimeout: 120000,
    hookTimeout: 120000,
    expect: {poll: {timeout: 30000}},
  },
};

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
  test: {
    // Half the cores: under the build system the web tests share the machine with the others.
    maxWorkers: '50%',
    projects: TEST_PROJECTS.map((project) => ({
      extends: true,
      test: {
        name: project.name,
        include: project.include,
        exclude: [...NOT_SOURCE, ...project.exclude],
        ...PROJECT_SETTINGS[project.name],
      },
    })),
  },
});
