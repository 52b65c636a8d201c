// A marina's services as it lists them, and the request form of each kind: its fields and labels,
// when the service wants it done and the notice it needs, the checks in the form's order, the body
// sent, and a refusal as it reads.

import type {JsonRecord} from '../../base/json';
import {n, text} from './record_fields';
import {isDate, plural} from './stay_dates';

export const SERVICE_KINDS = [
  'maintenance',
  'boat_wash',
  'fuel_delivery',
  'pump_out',
  'food_to_go',
  'food_delivery',
  'provisions',
  'dockhand_assist',
  'launch_haul',
  'trash_pickup',
  'laundry',
  'package_hold',
  'transport',
  'reservation',
  'general_office',
] as const;

const CUSTOM = /^custom:[a-z0-9_-]{1,40}$/;
export const isServiceKind = (kind: string) => (SERVICE_KINDS as readonly string[]).includes(kind) || CUSTOM.test(kind);

export interface Service {
  kind: string;
  label: string;
  description: string;
  hours: string;
  priceNote: string;
  leadTimeMin: number;
  schedule: 'none' | 'optional' | 'required';
  deliverToBoat: boolean;
  menuText: string;
  menuUrl: string | null;
}

export function readService(data: JsonRecord): Service | null {
  const kind = text(data.kind);
  const label = text(data.label).slice(0, 40);
  if (!isServiceKind(kind) || label === '') return null;
  let menuUrl: string | null = null;
  try {
    const url = new URL(text(data.menuUrl));
    if (url.protocol === 'http:' || url.protocol === 'https:') menuUrl = url.href;
  } catch {
    menuUrl = null;
  }
  const lead = n(data.leadTimeMin);
  return {
    kind,
    label,
    description: text(data.description).slice(0, 300),
    hours: text(data.hours).slice(0, 80),
    priceNote: text(data.priceNote).slice(0, 80),
    leadTimeMin: Math.min(10_080, Math.max(0, Math.round(lead))),
    schedule: data.schedule === 'optional' || data.schedule === 'required' ? data.schedule : 'none',
    deliverToBoat: data.deliverToBoat === true,
    menuText: text(data.menuText).slice(0, 2000),
    menuUrl,
  };
}

export type FieldSpec =
  | {key: string; label: string; type: 'choice'; options: {value: string; label: string}[]; required: boolean}
  | {key: string; label: string; type: 'number'; min: number; max: number; whole: boolean; required: boolean}
  | {key: string; label: string; type: 'text'; placeholder: string; required: boolean}
  | {key: string; label: string; type: 'date'; required: boolean};

export interface FormSpec {
  detailsLabel: string;
  detailsPlaceholder: string;
  detailsRequired: boolean;
  timeLabel: string;
  urgentAllowed: boolean;
  showMenu: boolean;
  fields: FieldSpec[];
}

export const FUEL = [
  {value: 'gasoline', label: 'Gasoline'},
  {value: 'diesel', label: 'Diesel'},
];

export function formFor(kind: string): FormSpec {
  const base: FormSpec = {
    detailsLabel: 'Details',
    detailsPlaceholder: 'Anything the marina should know',
    detailsRequired: false,
    timeLabel: 'When',
    urgentAllowed: false,
    showMenu: false,
    fields: [],
  };
  const required = (label: string, placeholder: string) => ({
    ...base,
    detailsLabel: label,
    detailsPlaceholder: placeholder,
    detailsRequired: true,
  });
  switch (kind) {
    case 'maintenance':
      return {...required('What needs attention?', 'Describe the issue'), urgentAllowed: true};
    case 'dockhand_assist':
      return {...base, timeLabel: 'Your ETA', urgentAllowed: true};
    case 'fuel_delivery':
      return {
        ...base,
        fields: [
          {key: 'fuel', label: 'Fuel type', type: 'choice', options: FUEL, required: true},
          {key: 'gallons', label: 'Gallons', type: 'number', min: 1, max: 5000, whole: false, required: true},
        ],
      };
    case 'food_to_go':
      return {...required('Your order', 'What would you like?'), timeLabel: 'Pickup time', showMenu: true};
    case 'food_delivery':
      return {...required('Your order', 'What would you like?'), timeLabel: 'Delivery time', showMenu: true};
    case 'provisions':
      return required('Your list', 'Bag of ice, water, …');
    case 'package_hold':
      return {
        ...base,
        fields: [
          {key: 'carrier', label: 'Carrier', type: 'text', placeholder: 'UPS, FedEx, USPS…', required: false},
          {key: 'expected', label: 'Expected', type: 'date', required: false},
        ],
      };
    case 'reservation':
      return {
        ...base,
        fields: [{key: 'partySize', label: 'Party size', type: 'number', min: 1, max: 99, whole: true, required: true}],
      };
    case 'general_office':
      return required('Your request', 'How can the office help?');
    default:
      return CUSTOM.test(kind) ? required('Your request', 'How can the office help?') : base;
  }
}

/** "2 days", "2 hours", "45 minutes": whole days, else whole hours, else minutes. */
export function leadText(minutes: number): string {
  if (minutes > 0 && minutes % 1440 === 0) return plural(minutes / 1440, 'day');
  if (minutes > 0 && minutes % 60 === 0) return plural(minutes / 60, 'hour');
  return plural(minutes, 'minute');
}

const FIVE_MIN = 5 * 60_000;

/** The earliest time that may be picked: now + the lead time, rounded up to the next 5 minutes. */
export const earliestTime = (now: number, leadTimeMin: number) =>
  Math.ceil((now + leadTimeMin * 60_000) / FIVE_MIN) * FIVE_MIN;

export interface RequestDraft {
  details: string;
  /** "asap", "pick" or null (nothing chosen) for an optional time. */
  timing: 'asap' | 'pick' | null;
  /** The picked time as the time field gives it ("YYYY-MM-DDTHH:MM"), or "". */
  wantedAt: string;
  deliverToBoat: boolean;
  urgent: boolean;
  fields: Record<string, string>;
}

function fieldProblem(spec: FieldSpec, raw: string): string | null {
  const value = raw.trim();
  if (value === '') return spec.required ? `Add the ${spec.label}.` : null;
  if (value.length > 200) return `${spec.label} can be at most 200 characters.`;
  switch (spec.type) {
    case 'number': {
      const num = Number(value);
      const ok = Number.isFinite(num) && num >= spec.min && num <= spec.max && (!spec.whole || Number.isInteger(num));
      if (ok) return null;
      return spec.whole
        ? `${spec.label} must be a whole number from ${spec.min} to ${spec.max}.`
        : `${spec.label} must be a number from ${spec.min} to ${spec.max}.`;
    }
    case 'choice':
      return spec.options.some((o) => o.value === value) ? null : `Pick a ${spec.label}.`;
    case 'date':
      return isDate(value) ? null : `${spec.label} must be a date.`;
    default:
      return null;
  }
}

/** The first reason the request cannot be sent, in the form's order; null when it can. */
export function requestProblem(service: Service, draft: RequestDraft, now: number): string | null {
  const form = formFor(service.kind);
  for (const spec of form.fields) {
    const problem = fieldProblem(spec, draft.fields[spec.key] ?? '');
    if (problem) return problem;
  }
  if (Object.values(draft.fields).filter((v) => v.trim() !== '').length > 10)
    return 'Too many details for one request.';
  if (form.detailsRequired && draft.details.trim() === '') return `Fill in “${form.detailsLabel}”.`;
  if (draft.details.length > 2000) return `“${form.detailsLabel}” can be at most 2000 characters.`;
  if (service.schedule === 'none') return null;
  if (service.schedule === 'optional' && draft.timing === null) return 'Choose “As soon as possible” or pick a time.';
  if (service.schedule === 'optional' && draft.timing === 'asap') return null;
  if (draft.wantedAt === '') {
    return service.schedule === 'required'
      ? `Pick a time — ${service.label} needs one.`
      : 'Choose “As soon as possible” or pick a time.';
  }
  const at = new Date(draft.wantedAt).getTime();
  if (!Number.isFinite(at)) return 'That time does not look right.';
  if (at < now + service.leadTimeMin * 60_000 - 60_000) {
    return service.leadTimeMin > 0
      ? `${service.label} needs at least ${leadText(service.leadTimeMin)} of notice — pick a later time.`
      : 'That time has already passed.';
  }
  return null;
}

export function requestBody(vid: string, marinaId: string, service: Service, draft: RequestDraft): JsonRecord {
  const form = formFor(service.kind);
  const body: JsonRecord = {vid, marinaId, kind: service.kind, details: draft.details.trim()};
  const asap = service.schedule === 'none' || (service.schedule === 'optional' && draft.timing === 'asap');
  if (!asap && draft.wantedAt !== '') body.wantedAt = new Date(draft.wantedAt).getTime();
  if (service.deliverToBoat && draft.deliverToBoat) body.deliverToBoat = true;
  const fields = Object.fromEntries(
    Object.entries(draft.fields)
      .filter(([, v]) => v.trim() !== '')
      .map(([k, v]) => [k, v.trim()]),
  );
  if (Object.keys(fields).length > 0) body.fields = fields;
  if (form.urgentAllowed && draft.urgent) body.priority = 'urgent';
  return body;
}

/** The refusal of a request as it reads; the service's own error when that is a sentence. */
export function requestRefusal(status: number, serviceError: string): string {
  const sentence = serviceError.includes(' ') && !/^Failed \(\d+\)$/.test(serviceError) ? serviceError : '';
  if (status === 403) return sentence || 'This boat can’t request that service at this marina.';
  if (status === 400) return sentence || 'The marina could not accept that request as filled in.';
  if (status === 429) return sentence || 'Too many requests today. Try again tomorrow, or call the marina.';
  return 'Could not send the request.';
}
