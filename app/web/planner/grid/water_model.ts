// The water of one box as the charts describe it: ENC Direct's depth, land and unsurveyed areas
// and charted dangers, the prepared land mask, depth tiles with their channel centerlines, and
// survey bathymetry. Whatever could not be asked leaves the model incomplete, never open.

import {type ChartEnv, pageChartEnv} from '../charts/chart_env';
import {type DepthArea, DepthSourceError, errorText, Pacer, type Ring} from '../charts/common';
import {type ChannelLane, readDepthTile} from '../charts/depth_tiles';
import {
  AREA_LAYERS,
  DANGER_LAYERS,
  type DangerClass,
  type DangerLayer,
  dangerFields,
  type EncAnswer,
  finiteNumber,
  type GeometryKind,
  readDepthAreas,
} from '../charts/enc_direct';
import {envelopeQuery} from '../charts/envelope';
import {featureVertices} from '../charts/hazards';
import {type LandMask, loadLandMask} from '../charts/land_mask';
import {fetchMeta, loadTiles, tileBounds, tileName} from '../charts/prepared_tiles';
import {type BathyGrid, readBathyTile} from '../charts/survey_tiles';
import type {Box} from '../route/geo';
import type {LegFailure} from './leg_result';

export interface ModelHazard {
  layerId: number;
  objectClass: DangerClass;
  geometryKind: GeometryKind;
  objectId: number | null;
  vertices: [number, number][];
  valsouM: number | null;
  objnam: string | null;
}

export interface SurveyData {
  regions: Box[];
  tiles: BathyGrid[];
  attribution: string;
  notForNavigation: string;
}

export interface WaterModel {
  bbox: Box;
  depthAreas: DepthArea[];
  landAreas: Ring[][];
  unsurveyedAreas: Ring[][];
  hazards: ModelHazard[];
  unplaceableHazardCount: number;
  landMask: LandMask | null;
  corridors: ChannelLane[];
  survey: SurveyData | null;
  complete: boolean;
  failures: LegFailure[];
  requestCount: number;
  log: string[];
}

const LAYER_BUDGET = 48;
const MAX_SPLIT_DEPTH = 3;
const TILE_TIMEOUT_MS = 45000;
const ENVELOPE_INTERVAL_MS = 120;

function quarters(box: Box): Box[] {
  const midLat = (box.minLat + box.maxLat) / 2,
    midLon = (box.minLon + box.maxLon) / 2;
  return [
    {minLat: box.minLat, maxLat: midLat, minLon: box.minLon, maxLon: midLon},
    {minLat: box.minLat, maxLat: midLat, minLon: midLon, maxLon: box.maxLon},
    {minLat: midLat, maxLat: box.maxLat, minLon: box.minLon, maxLon: midLon},
    {minLat: midLat, maxLat: box.maxLat, minLon: midLon, maxLon: box.maxLon},
  ];
}

/** A readable answer that says something wrong, as against no answer at all. */
const unusable = (error: unknown) =>
  error instanceof DepthSourceError && error.status !== null && error.status >= 200 && error.status <= 299;

/** A model of a box with nothing charted in it yet, and nothing left unanswered. */
export function emptyWaterModel(bbox: Box): WaterModel {
  return {
    bbox,
    depthAreas: [],
    landAreas: [],
    unsurveyedAreas: [],
    hazards: [],
    unplaceableHazardCount: 0,
    landMask: null,
    corridors: [],
    survey: null,
    complete: true,
    failures: [],
    requestCount: 0,
    log: [],
  };
}

export async function buildWaterModel(box: Box, env: ChartEnv = pageChartEnv()): Promise<WaterModel> {
  const pacer = new Pacer(ENVELOPE_INTERVAL_MS, env.clock);
  const model = emptyWaterModel(box);

  /** Asks one layer over a box, quartering truncated answers within the layer's budget. */
  async function askLayer(
    layer: {id: number; service: 'harbour' | 'coastal'; serviceName: string},
    kind: string,
    fields: string,
    read: (answer: EncAnswer) => void,
  ): Promise<void> {
    let budget = LAYER_BUDGET;
    const ask = async (part: Box, depth: number): Promise<void> => {
      if (budget <= 0) {
        model.failures.push({
          layerId: layer.id,
          serviceName: layer.serviceName,
          kind,
          bbox: part,
          reason: 'budget',
          error: `Tile budget exhausted before layer ${layer.id} (${layer.serviceName}) could be asked about this box`,
        });
        model.log.push(`layer ${layer.id} ${layer.serviceName}: BUDGET EXHAUSTED, one box left unasked`);
        return;
      }
      budget--;
      model.requestCount++;
      let answer: EncAnswer;
      try {
        answer = await envelopeQuery(env, pacer, layer, part, fields);
        read(answer);
      } catch (error) {
        const message = errorText(error);
        model.failures.push({
          layerId: layer.id,
          serviceName: layer.serviceName,
          kind,
          bbox: part,
          reason: 'request',
          error: message,
        });
        model.log.push(
          `layer ${layer.id} ${layer.serviceName}: ${unusable(error) ? 'UNUSABLE RESPONSE' : 'FAILED'} — ${message}`,
        );
        return;
      }
      if (!answer.exceededTransferLimit) return;
      if (depth < MAX_SPLIT_DEPTH && budget >= 4) {
        for (const q of quarters(part)) await ask(q, depth + 1);
        return;
      }
      model.failures.push({
        layerId: layer.id,
        serviceName: layer.serviceName,
        kind,
        bbox: part,
        reason: 'truncated',
        error: `ENC Direct truncated layer ${layer.id} (${layer.serviceName}) and the box could not be split further`,
      });
      model.log.push(
        `layer ${layer.id} ${layer.serviceName}: TRUNCATED and unsplittable; what arrived is kept, an unknown number is missing`,
      );
    };
    await ask(box, 0);
  }

  for (const layer of AREA_LAYERS) {
    let count = 0;
    await askLayer(layer, layer.kind, layer.fields, (answer) => {
      const areas = readDepthAreas(answer);
      count += areas.length;
      if (layer.kind === 'depth') model.depthAreas.push(...areas);
      else if (layer.kind === 'land') model.landAreas.push(...areas.map((a) => a.rings));
      else model.unsurveyedAreas.push(...areas.map((a) => a.rings));
    });
    model.log.push(`layer ${layer.id} ${layer.serviceName}: ${count} polygon(s)`);
  }

  const seen = new Set<string>();
  for (const layer of DANGER_LAYERS) {
    let count = 0;
    await askLayer(layer, 'danger', dangerFields(layer), (answer) => {
      for (const feature of answer.features) {
        const vertices = featureVertices(feature.geometry);
        const objectId = finiteNumber(feature.attributes.OBJECTID);
        if (vertices.length === 0) {
          model.unplaceableHazardCount++;
          continue;
        }
        const key = objectId !== null ? `${layer.id}:${objectId}` : `${layer.id}:${vertices[0]![1]},${vertices[0]![0]}`;
        if (seen.has(key)) continue;
        seen.add(key);
        count++;
        model.hazards.push(readModelHazard(layer, objectId, vertices, feature.attributes));
      }
    });
    if (count > 0) model.log.push(`layer ${layer.id} ${layer.serviceName}: ${count} charted danger(s)`);
  }

  const mask = await loadLandMask(box, env);
  model.landMask = mask.mask;
  model.log.push(...mask.log);
  for (const f of mask.failures) {
    model.failures.push({
      layerId: -1,
      serviceName: 'land mask',
      kind: 'landmask',
      bbox: f.bbox,
      reason: 'request',
      error: f.message,
    });
  }

  await addDepthTiles(model, box, env);
  await addSurvey(model, box, env);

  model.complete = model.failures.length === 0;
  model.log.push(
    `water model: ${model.requestCount} envelope request(s), ${model.depthAreas.length} depth area(s), ${
      model.landAreas.length
    } land area(s), ${model.unsurveyedAreas.length} unsurveyed area(s), ${model.hazards.length} charted danger(s)`,
  );
  if (model.unplaceableHazardCount > 0) {
    model.log.push(
      `${model.unplaceableHazardCount} charted danger(s) came back with no usable geometry and cannot be placed on the grid`,
    );
  }
  if (!model.complete) {
    model.log.push(
      `INCOMPLETE: ${model.failures.length} layer/tile query(ies) went unanswered. Water missing from this model is UNKNOWN, not open — it must not be routed through as though it were clear.`,
    );
  }
  return model;
}

function readModelHazard(
  layer: DangerLayer,
  objectId: number | null,
  vertices: [number, number][],
  attributes: Record<string, unknown>,
): ModelHazard {
  const name = attributes.OBJNAM;
  return {
    layerId: layer.id,
    objectClass: layer.objectClass,
    geometryKind: layer.geometryKind,
    objectId,
    vertices,
    valsouM: finiteNumber(attributes.VALSOU),
    objnam: typeof name === 'string' && name.trim() !== '' ? name.trim() : null,
  };
}

async function addDepthTiles(model: WaterModel, box: Box, env: ChartEnv): Promise<void> {
  const meta = await fetchMeta(env, 'depth', TILE_TIMEOUT_MS);
  if (meta.kind === 'http') {
    model.log.push(`depth tiles: not available (HTTP ${meta.status}) — running without them, as before they existed`);
    return;
  }
  if (meta.kind === 'unreachable') {
    model.log.push(`depth tiles: meta unreachable (${meta.message}) — running without them`);
    return;
  }
  const loaded = await loadTiles(env, 'depth', box, meta.meta, TILE_TIMEOUT_MS, readDepthTile);
  if (loaded.regions.length === 0 || meta.meta.zoom === null) {
    model.log.push('depth tiles: this box is outside every declared coverage region');
    return;
  }
  for (const f of loaded.failures) {
    model.log.push(`depth tile ${tileName(f.tile)}: FAILED — ${f.message}`);
    model.failures.push({
      layerId: -2,
      serviceName: 'depth tiles',
      kind: 'depthtiles',
      bbox: tileBounds(f.tile),
      reason: 'request',
      error: `depth tile ${tileName(f.tile)}: ${f.message}`,
    });
  }
  let areas = 0;
  const laneIds = new Set(model.corridors.map((c) => c.id));
  for (const {data} of loaded.tiles) {
    model.depthAreas.push(...data.areas);
    areas += data.areas.length;
    for (const lane of data.lanes) {
      if (laneIds.has(lane.id)) continue;
      laneIds.add(lane.id);
      model.corridors.push(lane);
    }
  }
  model.log.push(
    `depth tiles: ${loaded.tiles.length} tile(s), ${areas} charted depth area(s), ${
      model.corridors.length
    } channel centerline(s) over ${loaded.regions.length} region(s)`,
  );
}

async function addSurvey(model: WaterModel, box: Box, env: ChartEnv): Promise<void> {
  const meta = await fetchMeta(env, 'bathy', TILE_TIMEOUT_MS);
  if (meta.kind === 'http') {
    model.log.push(`survey bathymetry: not available (HTTP ${meta.status}) — running without it, as before it existed`);
    return;
  }
  if (meta.kind === 'unreachable') {
    model.log.push(`survey bathymetry: meta unreachable (${meta.message}) — running without it`);
    return;
  }
  const loaded = await loadTiles(env, 'bathy', box, meta.meta, TILE_TIMEOUT_MS, (value, tile) => {
    try {
      return readBathyTile(value);
    } catch (error) {
      throw new Error(`bathymetry tile ${tileName(tile)}: ${errorText(error)}`);
    }
  });
  if (loaded.regions.length === 0 || meta.meta.zoom === null) {
    model.log.push('survey bathymetry: this box is outside every declared coverage region');
    return;
  }
  for (const f of loaded.failures) {
    const message = f.message.startsWith('bathymetry tile ')
      ? f.message
      : `bathymetry tile ${tileName(f.tile)}: ${f.message}`;
    model.log.push(
      f.message.startsWith('bathymetry tile ')
        ? f.message
        : `bathymetry tile ${tileName(f.tile)}: FAILED — ${f.message}`,
    );
    model.failures.push({
      layerId: -4,
      serviceName: 'survey bathymetry',
      kind: 'bathytiles',
      bbox: tileBounds(f.tile),
      reason: 'request',
      error: message,
    });
  }
  const tiles = loaded.tiles.map((t) => t.data).filter((t): t is BathyGrid => t !== null);
  let sounded = 0;
  for (const t of tiles) for (const v of t.values) if (v !== t.nodata) sounded++;
  model.survey = {
    regions: loaded.regions,
    tiles,
    attribution: meta.meta.attribution ?? 'Depth from survey bathymetry',
    notForNavigation:
      meta.meta.notForNavigation ?? 'Not to be used for navigation. This is survey data, not a nautical chart.',
  };
  model.log.push(
    `survey bathymetry: ${tiles.length} tile(s), ${sounded} sounded cell(s) over ${loaded.regions.length} region(s)`,
  );
}
