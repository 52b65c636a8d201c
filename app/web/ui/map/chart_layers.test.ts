// The vector chart's layers: each drawn from one level below its zoom (the library's zoom), land
// left to the photo in the hybrid view, all hidden when the chart is off; and the hatch of paper
// no chart covers.

import {describe, expect, it} from 'vitest';

import {chartLayers, hatchPixels} from './chart_layers';

const shown = (view: Parameters<typeof chartLayers>[0], on: boolean) =>
  chartLayers(view, on)
    .filter((layer) => (layer.layout as {visibility?: string} | undefined)?.visibility !== 'none')
    .map((layer) => layer.id);

describe('the chart layers', () => {
  it('starts each layer one level below the zoom it is drawn from', () => {
    const minzooms = Object.fromEntries(chartLayers('chart', true).map((layer) => [layer.id, layer.minzoom]));
    expect(minzooms).toMatchObject({
      'chart-depare': undefined,
      'chart-depcnt': 8,
      'chart-hazards': 8,
      'chart-lights': 9,
      'chart-soundg': 10,
      'chart-buoys-label': 13,
    });
  });

  it.each([
    ['chart', true, 12],
    ['hybrid', true, 11],
    ['chart', false, 0],
  ] as const)('in the %s view with the chart on %s shows %i layers', (view, on, count) => {
    expect(shown(view, on)).toHaveLength(count);
    if (view === 'hybrid') expect(shown(view, on)).not.toContain('chart-lndare');
  });

  it('makes the hatch as 24 px stripes in its two colours', () => {
    const {width, height, data} = hatchPixels();
    expect([width, height, data.length]).toEqual([24, 24, 24 * 24 * 4]);
    expect([...data.slice(0, 4)]).toEqual([0xbc, 0xc7, 0xce, 255]);
    expect([...data.slice(6 * 4, 6 * 4 + 4)]).toEqual([0xdf, 0xe6, 0xea, 255]);
  });
});
