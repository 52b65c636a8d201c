// Where a dashboard tile's "open" leads, by its category.

import {expect, it} from 'vitest';

import {pageOfCategory} from './tiles';

it('maps a card category to its section', () => {
  expect(['connectivity', 'high_water', 'fresh_water', 'environment', 'battery'].map(pageOfCategory)).toEqual([
    'connectivity',
    'flood',
    'water',
    'environment',
    'power',
  ]);
});
