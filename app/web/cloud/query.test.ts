import {describe, expect, it} from 'vitest';

import {evaluateQuery, type PathDoc, type Query} from './query';

const docs: PathDoc[] = [
  {path: 'vehicles/v1/voyages/c', data: {rev: 2, km: 5, tags: ['night'], crew: {size: 2}}},
  {path: 'vehicles/v1/voyages/a', data: {rev: 2, km: 9, tags: [], crew: {size: 4}}},
  {path: 'vehicles/v1/voyages/b', data: {rev: 7, km: null, tags: ['day', 'night']}},
  {path: 'vehicles/v1/voyages/d', data: {km: 1}},
  {path: 'vehicles/v1/voyages/e', data: {rev: null, km: 3}},
  {path: 'vehicles/v1/voyages/a/legs/x', data: {rev: 1}},
  {path: 'vehicles/v2/voyages/z', data: {rev: 1}},
];

const paths = (query: Query) => evaluateQuery(query, docs).map((d) => d.path.slice('vehicles/v1/voyages/'.length));

describe('evaluating a query locally', () => {
  const cases: [string, Omit<Query, 'collection'>, string[]][] = [
    ['keeps only the collection’s own documents, by path', {}, ['a', 'b', 'c', 'd', 'e']],
    ['== on a number', {where: [{field: 'rev', op: '==', value: 2}]}, ['a', 'c']],
    ['!= fails where the field is missing', {where: [{field: 'rev', op: '!=', value: 2}]}, ['b', 'e']],
    ['in needs a list', {where: [{field: 'rev', op: 'in', value: [7, null]}]}, ['b', 'e']],
    ['in with a value that is no list', {where: [{field: 'rev', op: 'in', value: 7}]}, []],
    ['array-contains', {where: [{field: 'tags', op: 'array-contains', value: 'night'}]}, ['b', 'c']],
    ['array-contains on a field that is no list', {where: [{field: 'km', op: 'array-contains', value: 9}]}, []],
    ['a dotted path', {where: [{field: 'crew.size', op: '>=', value: 3}]}, ['a']],
    [
      '> and < together',
      {
        where: [
          {field: 'km', op: '>', value: 1},
          {field: 'km', op: '<', value: 9},
        ],
      },
      ['c', 'e'],
    ],
    ['<= includes equal values', {where: [{field: 'km', op: '<=', value: 3}]}, ['b', 'd', 'e']],
    [
      'orderBy drops documents without the field, nulls first, ties by path',
      {orderBy: {field: 'rev'}},
      ['e', 'a', 'c', 'b'],
    ],
    ['desc reverses order and ties', {orderBy: {field: 'rev', dir: 'desc'}}, ['b', 'c', 'a', 'e']],
    ['limit', {orderBy: {field: 'rev', dir: 'desc'}, limit: 2}, ['b', 'c']],
    ['a negative limit counts as 0', {limit: -3}, []],
    ['limit 0', {limit: 0}, []],
  ];
  it.each(cases)('%s', (_name, rest, expected) => {
    expect(paths({collection: 'vehicles/v1/voyages', ...rest})).toEqual(expected);
  });

  it('answers the documents themselves, not copies', () => {
    expect(evaluateQuery({collection: 'vehicles/v2/voyages'}, docs)[0]).toBe(docs[6]);
  });
});
