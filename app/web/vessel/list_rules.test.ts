// The rules by which this device's vessels follow the cloud's list: merging it in, the vessel to
// start on, and the vessels that leave.

import {describe, expect, it} from 'vitest';

import {type CloudVessels, mergedWithCloud, startChoice, vesselsGone} from './list_rules';
import type {VehiclesMap} from './vessel_keys';

const here = (...entries: [string, string][]): VehiclesMap =>
  Object.fromEntries(entries.map(([vid, name]) => [vid, {id: vid, config: {lt_vessel_name: name, lt_unit: 'metric'}}]));
const cloud = (...entries: [string, string][]): CloudVessels =>
  new Map(entries.map(([vid, name]) => [vid, {lt_vessel_name: name, configRev: 1}]));
const none = new Set<string>();

describe('merging the cloud list', () => {
  it('adds an unknown vessel with its document and renames a known one, keeping its own values', () => {
    const merged = mergedWithCloud(here(['v_a', 'Tern']), cloud(['v_a', 'Arctic Tern'], ['v_b', 'Owl']), none);
    expect(merged).toEqual({
      v_a: {id: 'v_a', config: {lt_vessel_name: 'Arctic Tern', lt_unit: 'metric'}},
      v_b: {id: 'v_b', config: {lt_vessel_name: 'Owl', configRev: 1}},
    });
  });

  it.each<[string, VehiclesMap, CloudVessels, Set<string>]>([
    ['the same names', here(['v_a', 'Tern']), cloud(['v_a', 'Tern']), none],
    ['a tombstoned vessel', here(), cloud(['v_gone', 'Old']), new Set(['v_gone'])],
    ['a document without a name', here(['v_a', 'Tern']), new Map([['v_a', {configRev: 2}]]), none],
  ])('changes nothing for %s', (_, map, vessels, tombstones) => {
    expect(mergedWithCloud(map, vessels, tombstones)).toBeNull();
  });
});

describe('the vessel to start on', () => {
  const map = here(['v_a', 'A'], ['v_b', 'B'], ['v_draft', 'Draft']);
  const start = (fields: Partial<Parameters<typeof startChoice>[0]>) =>
    startChoice({
      map,
      vessels: cloud(['v_a', 'A'], ['v_b', 'B']),
      tombstones: none,
      active: '',
      account: {startupMode: 'last', activeVehicleId: ''},
      freshLocalProfile: false,
      ...fields,
    });

  it.each<[string, Partial<Parameters<typeof startChoice>[0]>, ReturnType<typeof startChoice>]>([
    [
      'the account’s default',
      {active: 'v_a', account: {startupMode: 'default', activeVehicleId: 'v_b'}},
      {vid: 'v_b', forget: null},
    ],
    [
      'the active one the cloud lists, when the account keeps the last',
      {active: 'v_a', account: {startupMode: 'last', activeVehicleId: 'v_b'}},
      null,
    ],
    [
      'the active one, when the default is nowhere',
      {active: 'v_a', account: {startupMode: 'default', activeVehicleId: 'v_x'}},
      null,
    ],
    ['the cloud’s first, from a profile the cloud never saw', {active: 'v_draft'}, {vid: 'v_a', forget: null}],
    [
      'the cloud’s first, dropping a fresh profile made here',
      {active: 'v_draft', freshLocalProfile: true},
      {vid: 'v_a', forget: 'v_draft'},
    ],
    [
      'the cloud’s first that is not tombstoned',
      {active: 'v_draft', tombstones: new Set(['v_a'])},
      {vid: 'v_b', forget: null},
    ],
    ['never a vessel this device does not hold', {active: 'v_draft', vessels: cloud(['v_new', 'New'])}, null],
    ['the demo boat is never dropped', {active: 'demo-vehicle', freshLocalProfile: true}, {vid: 'v_a', forget: null}],
  ])('takes %s', (_, fields, choice) => {
    expect(start(fields)).toEqual(choice);
  });
});

it('lets go of vessels the cloud no longer lists, but not the demo, one being made or one tombstoned', () => {
  const gone = vesselsGone(
    ['v_a', 'v_gone', 'demo-vehicle', 'v_making', 'v_deleted'],
    cloud(['v_a', 'A']),
    new Set(['v_making']),
    new Set(['v_deleted']),
  );
  expect(gone).toEqual(['v_gone']);
});
