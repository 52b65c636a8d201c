// The test runner's settings: the page's build (vite.config.ts) with the test projects of
// testing/test_projects.ts.

import {defineConfig, mergeConfig} from 'vitest/config';

import {NOT_SOURCE, TEST_PROJECTS, type TestProject} from './testing/test_projects.ts';
import viteConfig from './vite.config.ts';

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

export default mergeConfig(
  viteConfig,
  defineConfig({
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
  }),
);
