// The rules of layout that no compiler checks: the layer map of testing/layers.ts, no folder or
// module cycles, calls in their rooms, every test file in exactly one test project, and test helpers
// whose hooks every file that uses them meets.

import {readFileSync, statSync} from 'node:fs';
import {dirname, resolve} from 'node:path';
import {globSync} from 'tinyglobby';
import {describe, expect, it} from 'vitest';

import {AREA_EDGES, LAYER_OF, MAY_IMPORT, NOT_CODE, SEAMS} from './layers';
import {cyclesOf, filesUnder, folderOf, readModules} from './source_graph';
import {LOOKS_LIKE_A_TEST, NOT_SOURCE, TEST_PROJECTS} from './test_projects';

const WEB = resolve(import.meta.dirname, '..');
const modules = readModules(WEB, NOT_CODE);
/** The app's own modules: everything but tests, test helpers and benchmarks. */
const appModules = modules.filter((m) => !m.isTest && !['testing', 'bench', ''].includes(m.folder));

const describeLayer = (folder: string) => `${folder} (layer ${LAYER_OF[folder] ?? '?'})`;

describe('the layer map', () => {
  it('holds every folder of modules', () => {
    const folders = new Set(modules.map((m) => m.folder).filter((folder) => folder !== ''));
    const unmapped = [...folders].filter((folder) => !(folder in MAY_IMPORT));
    expect(unmapped.map((folder) => `${folder}/ is not in the layer map of testing/layers.ts`)).toEqual([]);
  });

  it("is never climbed: each import goes to the module's own folder or one it may import", () => {
    const offences: string[] = [];
    for (const module of modules) {
      if (module.folder === '') continue;
      const allowed = new Set([module.folder, ...(MAY_IMPORT[module.folder] ?? [])]);
      // Tests may also use the shared fakes and harness.
      if (module.isTest) allowed.add('testing');
      for (const {target} of module.imports) {
        if (target === null) continue;
        const folder = folderOf(target);
        if (folder === '' || allowed.has(folder)) continue;
        offences.push(
          `${module.path} imports ${target}: ${describeLayer(module.folder)} may import ` +
            `${[...(MAY_IMPORT[module.folder] ?? [])].join(', ') || 'nothing of the app'}, not ${describeLayer(folder)}`,
        );
      }
    }
    expect(offences).toEqual([]);
  });

  it('has no cycle between folders', () => {
    const graph = new Map<string, Set<string>>();
    for (const module of appModules) {
      const edges = graph.get(module.folder) ?? new Set<string>();
      graph.set(module.folder, edges);
      for (const {target} of module.imports) {
        const folder = target === null ? '' : folderOf(target);
        if (folder !== '' && folder !== module.folder) edges.add(folder);
      }
    }
    expect(cyclesOf(graph).map((cycle) => `folder cycle: ${cycle.join(' → ')}`)).toEqual([]);
  });

  it('allows no cycle between areas, and every edge it allows is taken', () => {
    const allowed = new Map(Object.entries(AREA_EDGES).map(([from, to]) => [from, new Set(to)]));
    expect(cyclesOf(allowed).map((cycle) => `allowed area cycle: ${cycle.join(' → ')}`)).toEqual([]);
    const taken = new Set(
      appModules.flatMap((m) =>
        m.imports.flatMap(({target}) => (target === null ? [] : [`${m.folder} → ${folderOf(target)}`])),
      ),
    );
    const unused = Object.entries(AREA_EDGES).flatMap(([from, to]) => to.map((area) => `${from} → ${area}`));
    expect(unused.filter((edge) => !taken.has(edge)).map((edge) => `no module takes the edge ${edge}`)).toEqual([]);
  });

  it('has no cycle between modules', () => {
    // Type-only imports vanish from the build and cannot leave a value undefined at start.
    const graph = new Map<string, Set<string>>();
    for (const module of modules.filter((m) => !m.isTest)) {
      const edges = new Set<string>();
      for (const {target, typeOnly} of module.imports) if (target !== null && !typeOnly) edges.add(target);
      graph.set(module.path, edges);
    }
    expect(cyclesOf(graph).map((cycle) => `module cycle: ${cycle.join(' → ')}`)).toEqual([]);
  });
});

describe('the seams', () => {
  const defined = appModules.flatMap((m) =>
    [...m.text.matchAll(/\bseam<[^>]+>\(\s*'([^']+)'/g)].map((match) => ({module: m.path, name: match[1]})),
  );

  it('are each listed in the layer map, and each listed one is defined where it says', () => {
    expect(defined.length).toBeGreaterThan(0);
    const listed = SEAMS.map(({name, module}) => ({module, name}));
    expect(defined).toEqual(expect.arrayContaining(listed));
    expect(listed).toEqual(expect.arrayContaining(defined));
  });

  it('are made with base/seam.ts: no hand-made provide hook', () => {
    const seamModules = new Set(SEAMS.map((s) => s.module));
    const handMade = appModules.filter(
      (m) => /export (function|const) provide[A-Z]/.test(m.text) && !seamModules.has(m.path),
    );
    expect(handMade.map((m) => m.path)).toEqual([]);
  });

  it('are wired in by a module of the folder the layer map names', () => {
    const unwired = SEAMS.filter(({provide, wiredBy}) => {
      if (wiredBy === null) return false;
      const call = new RegExp(`(?<![\\w$])${provide}\\(`);
      return !appModules.some((m) => m.folder === wiredBy && call.test(m.text));
    });
    expect(unwired.map(({provide, wiredBy}) => `${provide} is not called in ${wiredBy}/`)).toEqual([]);
  });
});

describe("the page's build settings", () => {
  it('import nothing of the tests (their settings are in vitest.config.ts)', () => {
    const config = readFileSync(resolve(WEB, 'vite.config.ts'), 'utf8');
    expect(
      [...config.matchAll(/from '([^']+)'/g)].map((match) => match[1]).filter((from) => from?.includes('testing')),
    ).toEqual([]);
  });
});

describe("the README's edges between areas", () => {
  it('are the edges of layers.ts, area by area in its order', () => {
    const readme = readFileSync(resolve(WEB, 'README.md'), 'utf8');
    const listed = [...readme.matchAll(/^- `([a-z]+)` → (.+)$/gm)].map(
      (match) => `${match[1]} → ${[...(match[2] as string).matchAll(/`([a-z]+)`/g)].map((to) => to[1]).join(', ')}`,
    );
    const edges = Object.entries(AREA_EDGES).map(([from, to]) => `${from} → ${to.join(', ')}`);
    expect(listed).toEqual(edges);
  });
});

describe("the README's map of capabilities", () => {
  const readme = readFileSync(resolve(WEB, 'README.md'), 'utf8');
  const section = /## Where each capability lives\n([\s\S]*?)\n## /.exec(readme)?.[1] ?? '';
  const named = new Set([...section.matchAll(/`([a-z_/]+)\/`/g)].map((match) => match[1] as string));
  const isFolder = (path: string) => statSync(resolve(WEB, path), {throwIfNoEntry: false})?.isDirectory() === true;

  it('names only folders that exist', () => {
    expect(named.size).toBeGreaterThan(10);
    expect([...named].filter((folder) => !isFolder(folder))).toEqual([]);
  });

  it('names every folder of the app that holds modules', () => {
    const folders = new Set(appModules.map((m) => dirname(m.path)));
    expect([...folders].filter((folder) => !named.has(folder)).sort()).toEqual([]);
  });
});

interface Room {
  what: string;
  pattern: RegExp;
  /** Folders (or files) where it belongs. */
  only: string[];
}

const ROOMS: Room[] = [
  // The feed's event-stream fallback asks the cloud (not a hub) for its watch leases, the crew's key
  // refresh asks the cloud to send the hub its keys, and the router agent serves the hub's routes on
  // the router: its paths (with the cloud's agent calls) are named in one module of its own. The
  // sensors' webhooks name the hub's report path as a URL the sensor calls, never a call of ours.
  {
    what: 'a hub request path',
    pattern: /\/api\/hub\b/,
    only: [
      'hub',
      'cloud/feed/event_stream_transport.ts',
      'vessel/hub_keys.ts',
      'routers/agent/agent_paths.ts',
      'devices/shelly/webhooks.ts',
    ],
  },
  // One road to the cloud (cloud/cloud_call.ts): only it picks up the member's token and sends it as
  // bearer, so no call leaves without the token and a time limit. The agent's doors on the LAN take
  // a key as bearer, built in one module of their own. The cloud's address is read by the road and
  // by those that hand it on for something else to call: the feed's socket, the map's and the
  // planner's tile hosts, an agent's configuration, the address a sign-in provider sends back to,
  // the sensors' webhooks.
  {
    what: 'a bearer header',
    pattern: /Bearer (\$\{|['"`]\s*\+)/,
    only: ['cloud/cloud_call.ts', 'routers/agent/agent_auth.ts'],
  },
  {
    what: "the member's ID token",
    pattern: /cloudSession\(\)\.idToken\(/,
    only: ['cloud/cloud_call.ts', 'cloud/feed/FeedProvider.tsx'],
  },
  {
    what: "the cloud's address",
    pattern: /\bresolveWorkerBase\(|\bconfig\.cloudApiBase\b/,
    only: [
      'cloud',
      'planner/hosts.ts',
      'ui/map',
      'routers/flash',
      'account/DangerZone.tsx',
      'account/sign_in/federated_sign_in.ts',
      'devices',
      'settings/devices',
    ],
  },
  // `fetch(` and `window.fetch(`, not `nativeFetch(`: the page's fetch is the platform's and the cloud's.
  {what: "a call of the page's fetch", pattern: /(?<![\w$])fetch\(/, only: ['platform', 'cloud']},
  {what: 'the sign-in SDK', pattern: /from\s+['"](@?firebase)(\/[^'"]*)?['"]/, only: ['auth']},
  {what: 'a global of the desktop shell', pattern: /__OVIK_(SHELL|DESKTOP|OS)__|__SW_HUB_SERVED__/, only: ['platform']},
  {what: 'the build settings', pattern: /import\.meta\.env/, only: ['base/config.ts']},
  {what: "the web view's storage", pattern: /\b(localStorage|sessionStorage)\b/, only: ['base']},
  // One look and one announcement for every result under a form or panel.
  {
    what: 'a hand-made result line',
    pattern: /result-line|settings-(error|ok)\b|settings\/ErrorLine/,
    only: ['ui/ResultLine.tsx'],
  },
  // What the page's security policy refuses, or what would open it to outside text.
  {what: 'HTML from text', pattern: /\binnerHTML\b|dangerouslySetInnerHTML/, only: []},
  {what: 'code from text', pattern: /\beval\s*\(|\bnew\s+Function\b/, only: []},
  {what: 'an inline style attribute', pattern: /setAttribute\(\s*['"]style['"]/, only: []},
  {what: 'a style element', pattern: /<style[\s>]/, only: []},
];

describe('calls stay in their rooms', () => {
  it.each(ROOMS)('$what only in $only', ({pattern, only}) => {
    const offenders = appModules.filter(
      (m) => pattern.test(m.text) && !only.some((room) => m.path === room || m.path.startsWith(`${room}/`)),
    );
    expect(offenders.map((m) => m.path)).toEqual([]);
  });
});

it('every module begins with a comment that says what it is for', () => {
  const silent = appModules.filter((m) => !/^\s*(\/\/|\/\*)/.test(m.text));
  expect(silent.map((m) => m.path)).toEqual([]);
});

describe('the test projects', () => {
  const claimed = new Map<string, string[]>();
  for (const project of TEST_PROJECTS) {
    const files = globSync(project.include, {cwd: WEB, ignore: [...NOT_SOURCE, ...project.exclude]});
    for (const file of files) claimed.set(file, [...(claimed.get(file) ?? []), project.name]);
  }
  const tests = filesUnder(WEB, NOT_CODE).filter((path) => LOOKS_LIKE_A_TEST.test(path));

  it('find the tests', () => {
    expect(tests.length).toBeGreaterThan(10);
    expect(claimed.get('testing/conventions.test.ts')).toEqual(['node']);
  });

  it('take every test file exactly once', () => {
    const astray = tests.filter((path) => claimed.get(path)?.length !== 1);
    expect(astray.map((path) => `${path} is run by ${claimed.get(path)?.join(' and ') || 'no test project'}`)).toEqual(
      [],
    );
  });
});

// The jsdom files of a worker share their modules (vitest.config.ts): a hook at the top of a
// helper is registered for the first file to import it only, and every later file's tests run
// without it. A helper registers its hooks from a function each file calls, or undoes what a
// test started with `onTestFinished`; the setup file, run for every file, holds the rest.
it('a test helper registers its hooks only from a function the file calls', () => {
  const hookAtTop = /^(beforeAll|beforeEach|afterEach|afterAll)\(/m;
  const offenders = modules.filter((m) => !m.isTest && m.path !== 'testing/dom_setup.ts' && hookAtTop.test(m.text));
  expect(offenders.map((m) => m.path)).toEqual([]);
});
