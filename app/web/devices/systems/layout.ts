// The dashboard's arrangement on this device: per vessel, the order of its tiles, the hidden ones
// and the wide ones (`lt_dash_layout`); the history range (`lt_dash_range`); and which page
// buttons the systems view shows (`lt_systems_tabs`). The operations are pure; the readers treat
// unreadable JSON as empty and the writers ignore a full storage.

import {emitWindowEvent} from '../../base/events';
import {isRecord} from '../../base/json';
import {localStore} from '../../base/storage';
import {
  readSectionChoices,
  SECTIONS,
  type SectionId,
  SYSTEMS_TABS_KEY,
  visibleSections,
} from '../../vessel/systems_sections';
import type {VesselDevice} from '../../vessel/vehicle_manager';

export const DASH_LAYOUT_KEY = 'lt_dash_layout';
export const DASH_RANGE_KEY = 'lt_dash_range';

export interface DashLayout {
  order: string[];
  hidden: string[];
  wide: string[];
}

export const EMPTY_LAYOUT: DashLayout = {order: [], hidden: [], wide: []};

const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];

function parseStored(text: string | null): Record<string, unknown> {
  if (text === null) return {};
  try {
    const value: unknown = JSON.parse(text);
    return isRecord(value) ? value : {};
  } catch {
    return {};
  }
}

export function parseLayout(text: string | null, vid: string): DashLayout {
  const entry = parseStored(text)[vid];
  if (!isRecord(entry)) return EMPTY_LAYOUT;
  return {order: texts(entry.order), hidden: texts(entry.hidden), wide: texts(entry.wide)};
}

/** Stores the vessel's layout; null deletes it (the reset). */
export function writeLayout(vid: string, layout: DashLayout | null): void {
  const all = parseStored(localStore.text(DASH_LAYOUT_KEY));
  if (layout === null) delete all[vid];
  else all[vid] = layout;
  localStore.trySetText(DASH_LAYOUT_KEY, JSON.stringify(all));
}

/** The ordered ids still present, each once, then the rest in their natural order. */
export function orderedTiles(ids: readonly string[], layout: DashLayout): string[] {
  const present = new Set(ids);
  const seen = new Set<string>();
  const first = layout.order.filter((id) => {
    if (!present.has(id) || seen.has(id)) return false;
    seen.add(id);
    return true;
  });
  return [...first, ...ids.filter((id) => !seen.has(id))];
}

const toggled = (list: readonly string[], id: string) =>
  list.includes(id) ? list.filter((x) => x !== id) : [...list, id];

export const toggleHidden = (id: string, layout: DashLayout): DashLayout => ({
  ...layout,
  hidden: toggled(layout.hidden, id),
});

export const toggleWide = (id: string, layout: DashLayout): DashLayout => ({...layout, wide: toggled(layout.wide, id)});

/**
 * Swaps the tile with its visible neighbour; hidden tiles keep their places. The whole current
 * order is stored, so later additions still come after it.
 */
export function moveTile(id: string, step: -1 | 1, ids: readonly string[], layout: DashLayout): DashLayout {
  const order = orderedTiles(ids, layout);
  const hidden = new Set(layout.hidden);
  const visible = order.filter((x) => !hidden.has(x));
  const at = visible.indexOf(id);
  const neighbour = visible[at + step];
  if (at < 0 || neighbour === undefined) return layout;
  const a = order.indexOf(id);
  const b = order.indexOf(neighbour);
  const next = [...order];
  next[a] = neighbour;
  next[b] = id;
  return {...layout, order: next};
}

export const tileColumnSpan = (wide: boolean, columns: number): string | undefined =>
  wide && columns >= 2 ? 'span 2' : undefined;

// ---- history range ----

export const RANGES = [
  {key: '1h', label: '1 h', ms: 3600000},
  {key: '6h', label: '6 h', ms: 6 * 3600000},
  {key: '24h', label: '24 h', ms: 24 * 3600000},
  {key: 'all', label: '48 h', ms: 48 * 3600000},
] as const;

export type RangeKey = (typeof RANGES)[number]['key'];

export function parseRange(text: string | null): RangeKey {
  return RANGES.find((r) => r.key === text)?.key ?? 'all';
}

export const rangeMs = (key: RangeKey): number => RANGES.find((r) => r.key === key)?.ms ?? 48 * 3600000;

export function writeRange(key: RangeKey): void {
  localStore.trySetText(DASH_RANGE_KEY, key);
}

// ---- page buttons ----

export type PageVisibility = Partial<Record<SectionId, boolean>>;

export const readPageVisibility = (vid: string): PageVisibility =>
  readSectionChoices(localStore.text(SYSTEMS_TABS_KEY), vid);

export function isPageShown(key: SectionId, devices: readonly VesselDevice[], visibility: PageVisibility): boolean {
  return visibleSections(devices, visibility, 'dashboard').includes(key);
}

/** The opposite of the page's effective state, stored explicitly; the dashboard never hides. */
export function togglePage(
  key: SectionId,
  devices: readonly VesselDevice[],
  visibility: PageVisibility,
): PageVisibility {
  if (key === 'dashboard') return visibility;
  return {...visibility, [key]: !isPageShown(key, devices, visibility)};
}

/** Stores the vessel's page buttons and tells the systems view. */
export function writePageVisibility(vid: string, visibility: PageVisibility): void {
  const all = parseStored(localStore.text(SYSTEMS_TABS_KEY));
  const mine: Record<string, string> = {};
  for (const {id} of SECTIONS) {
    const shown = visibility[id];
    if (id !== 'dashboard' && shown !== undefined) mine[id] = shown ? 'shown' : 'hidden';
  }
  all[vid] = mine;
  localStore.trySetText(SYSTEMS_TABS_KEY, JSON.stringify(all));
  emitWindowEvent('systems_tabs_updated');
}
