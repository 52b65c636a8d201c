import {afterEach, describe, expect, it} from 'vitest';

import {chartMetaOnce, provideMapSources, streetStyleOnce, surveyMetaOnce} from './map_sources';

let stop = () => {};
afterEach(() => stop());

describe('map sources', () => {
  it('asks each source once per run and turns failures into nothing', async () => {
    const asked: string[] = [];
    stop = provideMapSources({
      chartMeta: async () => {
        asked.push('chart');
        return {maxZoom: 13, version: 1};
      },
      surveyMeta: async () => {
        asked.push('survey');
        throw new Error('offline');
      },
      streetStyle: async (theme) => {
        asked.push(theme);
        return null;
      },
    });
    expect(await chartMetaOnce()).toEqual({maxZoom: 13, version: 1});
    expect(await chartMetaOnce()).toEqual({maxZoom: 13, version: 1});
    expect(await surveyMetaOnce()).toBeNull();
    expect(await surveyMetaOnce()).toBeNull();
    await streetStyleOnce('dark');
    await streetStyleOnce('dark');
    await streetStyleOnce('light');
    expect(asked).toEqual(['chart', 'survey', 'dark', 'light']);
  });

  it('throws without a provider, naming what was not wired', () => {
    expect(() => chartMetaOnce()).toThrow(/the map sources: chartMeta/);
    expect(() => streetStyleOnce('light')).toThrow(/the map sources: streetStyle/);
  });
});
