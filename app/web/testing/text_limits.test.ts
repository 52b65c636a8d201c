// Every free-text field of the product holds a limit and says so when it is reached: an <input> of a
// text-like type or a <textarea> takes its maxLength, and a LimitNote with the same limit stands in
// the same module, so a new field cannot stop typing without a word. Read from the syntax tree, not
// by pattern, so an attribute spread over lines or a field in a ternary is still found.

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {parseAst} from 'vite';
import {describe, expect, it} from 'vitest';

import {NOT_CODE} from './layers';
import {readModules} from './source_graph';

const WEB = resolve(import.meta.dirname, '..');
const product = readModules(WEB, NOT_CODE).filter(
  (m) => !m.isTest && !['testing', 'bench', ''].includes(m.folder) && m.path.endsWith('.tsx'),
);

/** The input types a person types free text into; the others (numbers, dates, boxes) bound themselves. */
const TEXT_TYPES = new Set(['text', 'email', 'tel', 'url', 'search', 'password']);

interface Field {
  where: string;
  max: string | null;
}

// biome-ignore lint/suspicious/noExplicitAny: a walk over any node of the syntax tree
type Node = any;

function attribute(element: Node, name: string): Node | undefined {
  return element.attributes.find((a: Node) => a.type === 'JSXAttribute' && a.name.name === name);
}

/** An attribute's value as written, blanks folded, so two spellings of one limit compare equal. */
function valueText(source: string, attr: Node | undefined): string | null {
  const value = attr?.value;
  if (!value) return null;
  if (value.type === 'Literal') return JSON.stringify(value.value);
  if (value.type !== 'JSXExpressionContainer' || value.expression.type === 'JSXEmptyExpression') return null;
  return source.slice(value.expression.start, value.expression.end).replace(/\s+/g, ' ');
}

/** A field whose type is written as a string (or absent); a type chosen at run time counts as text. */
function isTextField(source: string, element: Node): boolean {
  const tag = element.name.type === 'JSXIdentifier' ? element.name.name : '';
  // A field nobody types into (a report shown before it is sent) holds no limit.
  const readOnly = attribute(element, 'readOnly');
  if (readOnly && (readOnly.value === null || valueText(source, readOnly) !== 'false')) return false;
  if (tag === 'textarea') return true;
  if (tag !== 'input') return false;
  // A number field's own props (ui/use_number_field.tsx) make it one: it bounds itself by its rule.
  const spread = element.attributes.find((a: Node) => a.type === 'JSXSpreadAttribute');
  if (spread && /\.inputProps$/.test(source.slice(spread.argument.start, spread.argument.end))) return false;
  const type = attribute(element, 'type');
  if (!type?.value) return true;
  if (type.value.type === 'Literal') return TEXT_TYPES.has(String(type.value.value));
  const strings = [...(valueText(source, type) ?? '').matchAll(/'([^']*)'|"([^"]*)"/g)].map((m) => m[1] ?? m[2] ?? '');
  return strings.length === 0 || strings.some((s) => TEXT_TYPES.has(s));
}

function lineOf(source: string, offset: number): number {
  return source.slice(0, offset).split('\n').length;
}

function scan(path: string, source: string): {fields: Field[]; notes: string[]} {
  const fields: Field[] = [];
  const notes: string[] = [];
  const visit = (node: Node) => {
    if (Array.isArray(node)) {
      for (const child of node) visit(child);
      return;
    }
    if (node === null || typeof node !== 'object') return;
    if (node.type === 'JSXOpeningElement') {
      const tag = node.name.type === 'JSXIdentifier' ? node.name.name : '';
      if (tag === 'LimitNote') notes.push(valueText(source, attribute(node, 'max')) ?? '');
      else if (isTextField(source, node))
        fields.push({
          where: `${path}:${lineOf(source, node.start)}`,
          max: valueText(source, attribute(node, 'maxLength')),
        });
    }
    for (const key of Object.keys(node)) if (key !== 'parent') visit(node[key]);
  };
  visit(parseAst(source, {lang: 'tsx'}, path));
  return {fields, notes};
}

/**
 * The modules whose fields do not hold a limit yet, with how many: the list only shrinks. A field
 * given its limit lowers its module's count here; a new field without one fails the check.
 */
const NOT_YET_LIMITED: Record<string, number> = {
  'account/AltEmailField.tsx': 1,
  'account/ContactVerification.tsx': 1,
  'account/DangerZone.tsx': 1,
  'account/sign_in/ConfirmEmailScreen.tsx': 1,
  'community/places/HomePortSegment.tsx': 1,
  'community/places/JoinWithCode.tsx': 1,
  'community/places/MarinaNameField.tsx': 1,
  'community/places/PlaceBoard.tsx': 1,
  'community/places/PlaceRoster.tsx': 1,
  'community/profile/PairingCode.tsx': 1,
  'community/profile/YouSegment.tsx': 1,
  'community/stays/RequestForm.tsx': 2,
  'community/stays/RequestThread.tsx': 1,
  'planner/screens/PlaceSearchBox.tsx': 1,
  'planner/screens/PlannerSettingsCard.tsx': 1,
  'planner/screens/RouteCard.tsx': 1,
  'planner/screens/RouteView.tsx': 1,
  'settings/CodeEntryRow.tsx': 1,
  'settings/vessel/AdvancedVesselSettings.tsx': 2,
};

const scanned = product.map((m) => scan(m.path, readFileSync(resolve(WEB, m.path), 'utf8')));

describe('free-text fields', () => {
  it('are found by the scan (a scan that finds none proves nothing)', () => {
    expect(scanned.flatMap((s) => s.fields).length).toBeGreaterThan(100);
    const probe = scan(
      'probe.tsx',
      '<><input value={a} /><input type="number" /><input {...port.inputProps} /><textarea readOnly value={b} /><textarea maxLength={L.n} /><LimitNote max={L.n} /></>',
    );
    expect(probe.fields.map((f) => f.max)).toEqual([null, 'L.n']);
    expect(probe.notes).toEqual(['L.n']);
  });

  it('each hold a limit and say so when it is reached', () => {
    const without = scanned.flatMap(({fields, notes}) =>
      fields
        .filter((f) => f.max === null || !notes.includes(f.max))
        .map((f) => `${f.where} ${f.max ?? 'no maxLength'}`),
    );
    const counts: Record<string, number> = {};
    for (const where of without) {
      const module = where.slice(0, where.indexOf(':'));
      counts[module] = (counts[module] ?? 0) + 1;
    }
    // On a failure the fields themselves, so the one without a limit is found at once.
    expect(counts, without.join('\n')).toEqual(NOT_YET_LIMITED);
  });
});
