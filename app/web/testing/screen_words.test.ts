// The words a person reads, across every screen: in the desktop app they say what is true on a
// computer (no "this phone" or "Phone GPS" where this device is a computer, nothing is tapped, the
// app is not "your browser"; a phrase that stays true here is listed beside its word), and a way to a place ("Settings → Devices → Configuration")
// names places that exist, written one way.

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {describe, expect, it} from 'vitest';

import {NOT_CODE} from './layers';
import {readModules} from './source_graph';

const WEB = resolve(import.meta.dirname, '..');
const product = readModules(WEB, NOT_CODE).filter((m) => !m.isTest && !['testing', 'bench', ''].includes(m.folder));

/** Quoted texts and JSX text of the product that read as words (two or more, or a capitalised one). */
function wordsOf(source: string): string[] {
  const quoted = [...source.matchAll(/'((?:[^'\\\n]|\\.)*)'|"((?:[^"\\\n]|\\.)*)"|`((?:[^`\\]|\\.)*)`/g)].map(
    (m) => m[1] ?? m[2] ?? m[3] ?? '',
  );
  const jsx = [...source.matchAll(/>([^<>{}\n]*[A-Za-z][^<>{}\n]*)</g)].map((m) => m[1] ?? '');
  return [...quoted, ...jsx].filter((text) => /\s/.test(text.trim()) || /^[A-Z]/.test(text));
}

/** What a desktop app's screen must not say, and the phrases of it that stay true on a computer. */
const WORDS: {word: RegExp; trueHere: RegExp[]}[] = [
  {word: /\bthis phone\b|\bphone GPS\b/i, trueHere: [/\bthis phone or computer\b/i]},
  // A computer is clicked, and the app is no browser.
  {word: /\btap(s|ping|ped)?\b/i, trueHere: []},
  {word: /\byour browser\b/i, trueHere: []},
];

describe('the desktop app’s words', () => {
  it.each(WORDS.map((entry) => [String(entry.word), entry] as const))('never say %s of this computer', (_, entry) => {
    const found = product.flatMap((module) =>
      wordsOf(readFileSync(resolve(WEB, module.path), 'utf8'))
        .filter((text) => entry.word.test(entry.trueHere.reduce((rest, phrase) => rest.replace(phrase, ''), text)))
        .map((text) => `${module.path}: ${text.trim().slice(0, 100)}`),
    );
    expect(found).toEqual([]);
  });
});

/** The places a way may name: each tab and what a person finds in it, as the screens title them. */
const PLACES = [
  'Settings → Vessel',
  'Settings → Vessel → Advanced Vessel Settings',
  'Settings → Vessel → Advanced Vessel Settings → Vessel Wi-Fi',
  'Settings → Vessel → Danger Zone',
  'Settings → Devices',
  'Settings → Devices → Configuration',
  'Settings → Devices → + Add a device',
  'Settings → Devices → + Add a device → Router / Connectivity',
  'Settings → Notifications',
  'Settings → Crew Sharing',
  'Settings → Crew Sharing → Make owner',
  'Settings → Updates',
  'Account → Invitations & Shared Boats',
];

describe('a way to a place', () => {
  it('names a place that exists, with "→" between its steps', () => {
    const wrong = product.flatMap((module) =>
      wordsOf(readFileSync(resolve(WEB, module.path), 'utf8')).flatMap((text) =>
        [
          ...text.matchAll(
            /\b(Settings|Account)\s*([→›>]\s*[^.,;:()\n]+?)+(?=[.,;:()]|\s*$| and | to | first| then| before)/g,
          ),
        ]
          .map((m) => m[0].trim())
          .filter((way) => !PLACES.includes(way))
          .map((way) => `${module.path}: ${way}`),
      ),
    );
    expect(wrong).toEqual([]);
  });
});
