// Which test project runs a test file is decided by its name alone, never by its folder, so a new
// area's tests run without anyone listing them. The conventions test fails on a test file that no
// project takes, and on one that two take.

/** What no project looks into: installed packages, builds. */
export const NOT_SOURCE = ['**/node_modules/**', '**/dist/**', 'dist-test-pages/**'];

export interface TestProject {
  name: 'node' | 'dom' | 'browser';
  include: string[];
  exclude: string[];
}

export const TEST_PROJECTS: TestProject[] = [
  // Models, fakes and rules: no DOM, the fastest start.
  {name: 'node', include: ['**/*.test.ts'], exclude: ['**/*.dom.test.ts', '**/*.browser.test.ts']},
  // Screens and hooks (jsdom, Testing Library), and modules that need a window or storage.
  {name: 'dom', include: ['**/*.test.tsx', '**/*.dom.test.ts'], exclude: ['**/*.browser.test.tsx']},
  // Only what needs a real browser: one Chromium per file, a fresh context per test.
  {name: 'browser', include: ['**/*.browser.test.ts'], exclude: []},
];

/** Anything named like a test, so that one with a misspelt suffix is found and refused. */
export const LOOKS_LIKE_A_TEST = /\.(test|spec)\.[cm]?[jt]sx?$/;
