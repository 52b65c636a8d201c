// The vessel's stays as the service and the marinas' records give them: the record, its states'
// labels and tones, their order, and the service's list merged with the live records.

import type {JsonRecord} from '../../base/json';
import {n, text} from './record_fields';
import {isDate, nightsBetween} from './stay_dates';

export const STAY_STATES = ['requested', 'confirmed', 'arrived', 'departed', 'cancelled', 'declined', 'away'] as const;
export type StayState = (typeof STAY_STATES)[number];
export const STAY_LABELS: Record<StayState, string> = {
  requested: 'Requested',
  confirmed: 'Confirmed',
  arrived: 'Arrived',
  departed: 'Departed',
  cancelled: 'Cancelled',
  declined: 'Declined',
  away: 'Away',
};
export type Tone = 'pending' | 'good' | 'bad' | 'muted';
export const STAY_TONES: Record<StayState, Tone> = {
  requested: 'pending',
  confirmed: 'good',
  arrived: 'good',
  away: 'good',
  declined: 'bad',
  departed: 'muted',
  cancelled: 'muted',
};
const LIVE_STAYS: ReadonlySet<StayState> = new Set(['requested', 'confirmed', 'arrived', 'away']);

export interface Stay {
  id: string;
  marinaId: string;
  marinaName: string;
  vesselName: string;
  arrive: string;
  depart: string;
  nights: number;
  power: string;
  state: StayState;
  slipId: string;
  slipLabel: string;
  notes: string;
  declineReason: string;
  vid: string;
  updatedAt: number;
}

export function readStay(id: string, data: JsonRecord): Stay {
  const arrive = isDate(text(data.arrive)) ? text(data.arrive) : '';
  const depart = isDate(text(data.depart)) ? text(data.depart) : '';
  const nights = n(data.nights) > 0 ? n(data.nights) : arrive && depart ? nightsBetween(arrive, depart) : 0;
  return {
    id,
    marinaId: text(data.marinaId),
    marinaName: text(data.marinaName),
    vesselName: text(data.vesselName),
    arrive,
    depart,
    nights,
    power: ['30A', '50A', '100A', 'none'].includes(text(data.power)) ? text(data.power) : '',
    state: (STAY_STATES as readonly unknown[]).includes(data.state) ? (data.state as StayState) : 'requested',
    slipId: text(data.slipId),
    slipLabel: text(data.slipLabel),
    notes: text(data.notes),
    declineReason: text(data.declineReason),
    vid: text(data.vid),
    updatedAt: n(data.updatedAt),
  };
}

export function stayLabel(stay: Stay): string {
  const label = STAY_LABELS[stay.state];
  const slip = stay.slipLabel || stay.slipId;
  return (stay.state === 'confirmed' || stay.state === 'arrived') && slip ? `${label} · slip ${slip}` : label;
}

/** Live stays first, earliest arrival first; then the others, latest arrival first; ties by id. */
export function stayOrder(stays: readonly Stay[]): Stay[] {
  const byId = (a: Stay, b: Stay) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
  const live = stays
    .filter((s) => LIVE_STAYS.has(s.state))
    .sort((a, b) => a.arrive.localeCompare(b.arrive) || byId(a, b));
  const rest = stays
    .filter((s) => !LIVE_STAYS.has(s.state))
    .sort((a, b) => b.arrive.localeCompare(a.arrive) || byId(a, b));
  return [...live, ...rest];
}

/** The service's list merged with the live records: the live record wins, keeping a known marina name and slip. */
export function mergeStays(listed: readonly Stay[], live: readonly Stay[]): Stay[] {
  const all = new Map(listed.map((s) => [s.id, s]));
  for (const record of live) {
    const known = all.get(record.id);
    all.set(record.id, {
      ...record,
      marinaName: record.marinaName || known?.marinaName || '',
      slipLabel: record.slipLabel || known?.slipLabel || '',
      slipId: record.slipId || known?.slipId || '',
    });
  }
  return stayOrder([...all.values()]);
}
