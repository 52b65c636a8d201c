// The boat as the planner sees it (draft, clearance under the keel, height, default speed), the
// display units and the routing model: one record per device, in local storage.

import {emitSettingsUpdated} from '../../base/events';
import {localStore} from '../../base/storage';
import type {DepthUnit, DistanceUnit} from './units';

export type RoutingModel = 'auto' | 'graph' | 'raster';

export interface PlannerSettings {
  draftM: number | null;
  keelClearanceM: number | null;
  distanceUnit: DistanceUnit;
  routingModel: RoutingModel;
  defaultSpeedKts: number | null;
  vesselHeightM: number | null;
}

export const PLANNER_SETTINGS_KEY = 'lt_planner_settings';
export const APP_UNIT_KEY = 'lt_unit';

/** The upper bound of each measured field, in its own unit; every one is above 0. */
export const SETTING_LIMITS = {draftM: 30, keelClearanceM: 10, defaultSpeedKts: 80, vesselHeightM: 60} as const;

function bounded(value: unknown, max: number): number | null {
  const number =
    typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(number) && number > 0 && number <= max ? number : null;
}

/**
 * The planner's units until the person picks some: the vessel's own system, so a metric boat is
 * planned in kilometres and km/h as its trips are logged; nautical miles for any other.
 */
export function vesselDistanceUnit(): DistanceUnit {
  try {
    return localStore.text(APP_UNIT_KEY) === 'metric' ? 'metric' : 'nautical';
  } catch {
    return 'nautical';
  }
}

/** The stored settings as read on this device: units not stored are the vessel's. */
export const storedPlannerSettings = (value: unknown) => parsePlannerSettings(value, vesselDistanceUnit());

export function parsePlannerSettings(value: unknown, fallbackUnit: DistanceUnit = 'nautical'): PlannerSettings {
  const record =
    typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const unit = record.distanceUnit;
  const model = record.routingModel;
  return {
    draftM: bounded(record.draftM, SETTING_LIMITS.draftM),
    keelClearanceM: bounded(record.keelClearanceM, SETTING_LIMITS.keelClearanceM),
    distanceUnit: unit === 'statute' || unit === 'metric' || unit === 'nautical' ? unit : fallbackUnit,
    routingModel: model === 'graph' || model === 'raster' || model === 'auto' ? model : 'auto',
    defaultSpeedKts: bounded(record.defaultSpeedKts, SETTING_LIMITS.defaultSpeedKts),
    vesselHeightM: bounded(record.vesselHeightM, SETTING_LIMITS.vesselHeightM),
  };
}

export function loadPlannerSettings(): PlannerSettings {
  return storedPlannerSettings(localStore.json(PLANNER_SETTINGS_KEY));
}

export function savePlannerSettings(settings: PlannerSettings): void {
  localStore.setJson(PLANNER_SETTINGS_KEY, parsePlannerSettings(settings));
  emitSettingsUpdated();
}

export const hasDraft = (settings: PlannerSettings): boolean => settings.draftM !== null;
export const clearanceOrZero = (settings: PlannerSettings): number => settings.keelClearanceM ?? 0;

/** Feet for nautical and statute units; with no planner settings, the app-wide unit decides. */
export function depthUnit(): DepthUnit {
  try {
    const stored = localStore.text(PLANNER_SETTINGS_KEY);
    if (stored !== null)
      return storedPlannerSettings(localStore.json(PLANNER_SETTINGS_KEY)).distanceUnit === 'metric' ? 'm' : 'ft';
    const app = localStore.text(APP_UNIT_KEY);
    return app === null || app === 'imperial' ? 'ft' : 'm';
  } catch {
    return 'ft';
  }
}
