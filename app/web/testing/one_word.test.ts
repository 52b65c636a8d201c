// One word for one thing in what a person reads: the product watches a boat, and no sentence of
// the front end calls it a "vehicle" (the cloud's collections, the settings tab's id and the demo
// vessel's id keep the word; they are names, not sentences); a kind of admin is one the crew list
// names. Read from the syntax tree, not by
// pattern: a sentence is a string or a template's text with a blank in it, or an element's text.

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {parseAst} from 'vite';
import {describe, expect, it} from 'vitest';

import {ROLE_LABELS} from '../vessel/roles';
import {NOT_CODE} from './layers';
import {readModules} from './source_graph';

const WEB = resolve(import.meta.dirname, '..');
const product = readModules(WEB, NOT_CODE).filter(
  (m) => !m.isTest && !['testing', 'bench', ''].includes(m.folder) && /\.tsx?$/.test(m.path),
);

const WORD = /\bvehicles?\b/i;

/**
 * Sentences that hold the word because another party says them: the page compares them with what
 * that party answered, and never shows them.
 */
const NOT_OURS = new Set([
  // The cloud relay's answer when no hub is connected; matched to tell waiting from failing.
  'No hub is connected for this vehicle right now.',
]);

// biome-ignore lint/suspicious/noExplicitAny: a walk over any node of the syntax tree
type Node = any;

function sentences(path: string, source: string): string[] {
  const found: string[] = [];
  const visit = (node: Node) => {
    if (Array.isArray(node)) {
      for (const child of node) visit(child);
      return;
    }
    if (node === null || typeof node !== 'object') return;
    if (node.type === 'Literal' && typeof node.value === 'string' && /\s/.test(node.value.trim()))
      found.push(node.value);
    else if (node.type === 'TemplateElement' && /\s/.test(String(node.value.cooked ?? node.value.raw).trim()))
      found.push(node.value.cooked ?? node.value.raw);
    else if (node.type === 'JSXText') found.push(node.value);
    for (const key of Object.keys(node)) if (key !== 'parent') visit(node[key]);
  };
  visit(parseAst(source, {lang: path.endsWith('.tsx') ? 'tsx' : 'ts'}, path));
  return found.map((text) => text.replace(/\s+/g, ' ').trim()).filter((text) => text !== '');
}

const read = product.map((m) => ({path: m.path, said: sentences(m.path, readFileSync(resolve(WEB, m.path), 'utf8'))}));

describe('the words a person reads', () => {
  it('are found by the scan (a scan that finds none proves nothing)', () => {
    expect(read.flatMap((m) => m.said).length).toBeGreaterThan(1000);
    // A template's holes written apart, so the probe's text is not read as one here.
    const probe = [
      "const a = 'x y'; const p = 'vehicles'; ",
      'const b = `one two $',
      '{a} /vehicles/ $',
      '{p}`; <p>Vehicle</p>;',
    ].join('');
    expect(sentences('probe.tsx', probe)).toEqual(['x y', 'one two', 'Vehicle']);
  });

  it('call the boat a boat or a vessel, never a vehicle', () => {
    const wrong = read.flatMap(({path, said}) =>
      said.filter((text) => WORD.test(text) && !NOT_OURS.has(text)).map((text) => `${path}: ${text}`),
    );
    expect(wrong).toEqual([]);
  });

  // A grade of admin that the crew list does not name ("a full admin") is a role nobody can be given.
  it('name the roles as the crew list names them', () => {
    const roles = Object.values(ROLE_LABELS);
    const wrong = read.flatMap(({path, said}) =>
      said
        .flatMap((text) => [...text.matchAll(/\b(full|super|limited|chief|head|main)[ -]admins?\b/gi)].map((m) => m[0]))
        .filter((phrase) => !roles.some((role) => phrase.startsWith(role)))
        .map((phrase) => `${path}: ${phrase}`),
    );
    expect(wrong).toEqual([]);
  });
});
