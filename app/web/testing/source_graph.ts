// The front end's modules and their imports, read from the source text, for the conventions test.

import {readdirSync, readFileSync} from 'node:fs';
import {dirname, join, normalize, sep} from 'node:path';

import {LOOKS_LIKE_A_TEST} from './test_projects';

export interface Import {
  /** As written: "../base/storage", "react". */
  specifier: string;
  /** The imported file relative to the web folder, for a relative import; null for a package. */
  target: string | null;
  typeOnly: boolean;
  /** import('…'): loaded when first used, not with the importer. */
  dynamic: boolean;
}

export interface Module {
  /** Relative to the web folder, with "/" separators: "vessel/location.ts". */
  path: string;
  /** The top folder: "vessel"; "" for a file at the top. */
  folder: string;
  isTest: boolean;
  text: string;
  imports: Import[];
}

const SOURCE = /\.(ts|tsx)$/;
// Statements at the start of a line, so that examples in comments are not read as imports.
const STATIC_IMPORT = /^\s*(import|export)\s+(type\s+)?(?:[^'";]*?\s+from\s+)?['"]([^'"]+)['"]/gm;
const DYNAMIC_IMPORT = /\bimport\(\s*['"]([^'"]+)['"]\s*\)/g;
const MOCKED = /\bvi\.(?:doMock|mock)\(\s*['"]([^'"]+)['"]/g;

function resolveTarget(from: string, specifier: string, files: ReadonlySet<string>): string | null {
  if (!specifier.startsWith('.')) return null;
  const base = normalize(join(dirname(from), specifier.replace(/\?.*$/, '')))
    .split(sep)
    .join('/');
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`]) {
    if (files.has(candidate)) return candidate;
  }
  return base;
}

function listFiles(root: string, folder: string, skip: readonly string[]): string[] {
  return readdirSync(join(root, folder), {withFileTypes: true}).flatMap((entry) => {
    const path = folder === '' ? entry.name : `${folder}/${entry.name}`;
    if (entry.isDirectory()) return skip.includes(entry.name) ? [] : listFiles(root, path, skip);
    return [path];
  });
}

/** Every file under `root` (relative paths), skipping the named folders at any depth. */
export function filesUnder(root: string, skip: readonly string[]): string[] {
  return listFiles(root, '', skip).sort();
}

export function readModules(root: string, skip: readonly string[]): Module[] {
  const paths = filesUnder(root, skip).filter((path) => SOURCE.test(path) && !path.endsWith('.d.ts'));
  const known = new Set(paths);
  return paths.map((path) => {
    const text = readFileSync(join(root, path), 'utf8');
    const imports: Import[] = [];
    const add = (specifier: string, typeOnly: boolean, dynamic = false) =>
      imports.push({specifier, target: resolveTarget(path, specifier, known), typeOnly, dynamic});
    for (const match of text.matchAll(STATIC_IMPORT)) add(match[3] as string, match[2] !== undefined);
    for (const match of text.matchAll(DYNAMIC_IMPORT)) add(match[1] as string, false, true);
    for (const match of text.matchAll(MOCKED)) add(match[1] as string, false);
    const slash = path.indexOf('/');
    return {
      path,
      folder: slash < 0 ? '' : path.slice(0, slash),
      isTest: LOOKS_LIKE_A_TEST.test(path),
      text,
      imports,
    };
  });
}

/** The folder of a path relative to the web folder; "" for one at the top or outside. */
export function folderOf(path: string): string {
  const slash = path.indexOf('/');
  return slash < 0 || path.startsWith('..') ? '' : path.slice(0, slash);
}

/** Every cycle of a graph, each once, as the list of its nodes starting from the smallest. */
export function cyclesOf(graph: ReadonlyMap<string, ReadonlySet<string>>): string[][] {
  // Tarjan's strongly connected components; a component of more than one node, or a node that
  // reaches itself, is a cycle, reported along one path through it.
  let index = 0;
  const indices = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const components: string[][] = [];
  const visit = (node: string) => {
    indices.set(node, index);
    low.set(node, index);
    index++;
    stack.push(node);
    onStack.add(node);
    for (const next of graph.get(node) ?? []) {
      if (!indices.has(next)) {
        visit(next);
        low.set(node, Math.min(low.get(node) as number, low.get(next) as number));
      } else if (onStack.has(next)) {
        low.set(node, Math.min(low.get(node) as number, indices.get(next) as number));
      }
    }
    if (low.get(node) === indices.get(node)) {
      const component: string[] = [];
      let member: string;
      do {
        member = stack.pop() as string;
        onStack.delete(member);
        component.push(member);
      } while (member !== node);
      if (component.length > 1 || graph.get(node)?.has(node)) components.push(component.sort());
    }
  };
  for (const node of [...graph.keys()].sort()) if (!indices.has(node)) visit(node);
  return components.map((component) => pathThrough(graph, component));
}

/** A closed path through a strongly connected set, from its first node back to it. */
function pathThrough(graph: ReadonlyMap<string, ReadonlySet<string>>, component: string[]): string[] {
  const members = new Set(component);
  const start = component[0] as string;
  const previous = new Map<string, string>();
  const queue = [start];
  while (queue.length > 0) {
    const node = queue.shift() as string;
    for (const next of graph.get(node) ?? []) {
      if (!members.has(next)) continue;
      if (next === start) {
        const path = [node];
        while (path[0] !== start) path.unshift(previous.get(path[0] as string) as string);
        return [...path, start];
      }
      if (!previous.has(next) && next !== start) {
        previous.set(next, node);
        queue.push(next);
      }
    }
  }
  return [...component, start];
}
