// Queries of one chart layer over a box, for the water model.

import type {Box} from '../route/geo';
import type {ChartEnv} from './chart_env';
import type {Pacer} from './common';
import {type EncAnswer, type EncService, encQuery, layerQueryUrl, layerWording} from './enc_direct';

const ENVELOPE_TIMEOUT_MS = 45000;
const round5 = (value: number) => Number(value.toFixed(5));

export async function envelopeQuery(
  env: ChartEnv,
  pacer: Pacer,
  layer: {id: number; service: EncService; serviceName: string},
  box: Box,
  fields: string,
): Promise<EncAnswer> {
  await pacer.wait();
  const geometry = JSON.stringify({
    xmin: round5(box.minLon),
    ymin: round5(box.minLat),
    xmax: round5(box.maxLon),
    ymax: round5(box.maxLat),
    spatialReference: {wkid: 4326},
  });
  return encQuery(
    env,
    layerQueryUrl(env.hosts.encDirect, layer),
    {
      method: 'POST',
      fields: {
        geometry,
        geometryType: 'esriGeometryEnvelope',
        inSR: 4326,
        outSR: 4326,
        spatialRel: 'esriSpatialRelIntersects',
        outFields: fields,
        returnGeometry: true,
        geometryPrecision: 5,
        f: 'json',
      },
    },
    ENVELOPE_TIMEOUT_MS,
    layerWording(layer.id, layer.serviceName, (e) => `ENC Direct envelope request failed on layer ${layer.id}: ${e}`),
  );
}
