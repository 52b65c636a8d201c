import {describe, expect, it} from 'vitest';

import {DEFAULT_SURVEY_LABEL, mapMetadata, readChartMeta, readSurveyMeta} from './map_metadata';

const survey = {minZoom: 6, maxZoom: 11, bounds: [-93, 41, -75, 49], covered: ['9/132/188']};

describe('map metadata', () => {
  it('reads the chart metadata when its maximum zoom is a number', () => {
    expect(readChartMeta({maxZoom: 13, numTiles: 812})).toEqual({maxZoom: 13, version: 812});
    expect(readChartMeta({maxZoom: 13})).toEqual({maxZoom: 13, version: null});
    expect(readChartMeta({maxZoom: '13'})).toBeNull();
  });

  it('rejects survey metadata with bad zooms, tiles or bounds and fills the defaults', () => {
    expect(readSurveyMeta(survey)).toEqual({...survey, version: 0, label: DEFAULT_SURVEY_LABEL, edge: []});
    for (const bad of [
      {...survey, minZoom: null},
      {...survey, minZoom: 12},
      {...survey, covered: ['9/1']},
      {...survey, bounds: [1, 2, 3]},
      {...survey, bounds: [1, 2, 3, Number.NaN]},
    ]) {
      expect(readSurveyMeta(bad)).toBeNull();
    }
  });

  it('asks fresh and gives null on any failure', async () => {
    const asked: [string, RequestInit | undefined][] = [];
    const answers: Record<string, Response> = {
      'http://api/tiles/chart/meta.json': Response.json({maxZoom: 12, numTiles: 3}),
      'http://api/tiles/bathy-shade/meta.json': new Response('nope', {status: 500}),
      'http://ofm/styles/dark': Response.json({version: 8, sources: {}, layers: []}),
    };
    const fetchFn = (async (url: string, init?: RequestInit) => {
      asked.push([url, init]);
      const answer = answers[url];
      if (!answer) throw new TypeError('Failed to fetch');
      return answer;
    }) as typeof fetch;
    const provider = mapMetadata({fetchFn, apiBase: 'http://api', openFreeMap: 'http://ofm'});
    expect(await provider.chartMeta()).toEqual({maxZoom: 12, version: 3});
    expect(await provider.surveyMeta()).toBeNull();
    expect(await provider.streetStyle('dark')).toEqual({version: 8, sources: {}, layers: []});
    expect(await provider.streetStyle('light')).toBeNull();
    expect(asked.every(([, init]) => init?.cache === 'reload')).toBe(true);
  });
});
