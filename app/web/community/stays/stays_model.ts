// Stays, away windows and marina service requests as the Home Port segment reads and checks them:
// calendar dates and ranges, the order and labels of stays and requests, the slip-request and
// away-window checks, the service request form by kind with its checks and lead times, and a
// request's progress list.

import {asFiniteNumber, asList, isRecord, type JsonRecord} from '../../base/json';

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const n = (value: unknown) => asFiniteNumber(value) ?? 0;

// ---- dates

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** A real calendar date "YYYY-MM-DD", as days since the epoch; null otherwise. */
export function dayNumber(date: string): number | null {
  const match = DATE.exec(date);
  if (!match) return null;
  const [y, m, d] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const at = Date.UTC(y, m - 1, d);
  const back = new Date(at);
  if (back.getUTCFullYear() !== y || back.getUTCMonth() !== m - 1 || back.getUTCDate() !== d) return null;
  return at / 864e5;
}

export const isDate = (date: string) => dayNumber(date) !== null;

/** Today's date in the device's time zone. */
export function todayOf(now: number): string {
  const d = new Date(now);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

export const nightsBetween = (arrive: string, depart: string) => (dayNumber(depart) ?? 0) - (dayNumber(arrive) ?? 0);

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
export const plural = (count: number, one: string, many = `${one}s`) => `${count} ${count === 1 ? one : many}`;

/** "Jun 3 – Jun 7 · 4 nights", with the years when either date lies outside the reference year. */
export function rangeText(arrive: string, depart: string, referenceYear: number, nights?: number): string {
  const a = DATE.exec(arrive);
  const d = DATE.exec(depart);
  if (!a || !d) return '';
  const withYear = Number(a[1]) !== referenceYear || Number(d[1]) !== referenceYear;
  const show = (m: RegExpExecArray) => `${MONTHS[Number(m[2]) - 1]} ${Number(m[3])}${withYear ? `, ${m[1]}` : ''}`;
  const count = nights && nights > 0 ? nights : nightsBetween(arrive, depart);
  return `${show(a)} – ${show(d)} · ${plural(count, 'night')}`;
}

/** The date checks of a range: from = the first date's name, to = the second's. */
export function rangeProblem(
  first: string,
  second: string,
  today: string,
  names: {from: string; to: string},
): string | null {
  if (!isDate(first)) return `Pick an ${names.from} date.`;
  if (!isDate(second)) return `Pick a ${names.to} date.`;
  if ((dayNumber(first) as number) < (dayNumber(today) as number)) return `The ${names.from} date has already passed.`;
  if ((dayNumber(second) as number) <= (dayNumber(first) as number)) {
    return `The ${names.to} date must be after the ${names.from} date.`;
  }
  return null;
}

// ---- stays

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

export interface SlipRequest {
  arrive: string;
  depart: string;
  power: '' | '30A' | '50A' | '100A' | 'none' | null;
  notes: string;
  contactName: string;
  contactPhone: string;
  contactEmail: string;
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function slipRequestProblem(r: SlipRequest, today: string): string | null {
  const dates = rangeProblem(r.arrive, r.depart, today, {from: 'arrival', to: 'departure'});
  if (dates) return dates;
  if (r.power === null) return 'Pick a power option.';
  if (r.notes.length > 1000) return 'Notes can be at most 1000 characters.';
  if (r.contactName.trim().length > 80) return 'The contact name can be at most 80 characters.';
  if (r.contactPhone.trim().length > 32) return 'The phone number can be at most 32 characters.';
  if (r.contactEmail.trim().length > 254) return 'The e-mail can be at most 254 characters.';
  if (r.contactEmail.trim() !== '' && !EMAIL.test(r.contactEmail.trim()))
    return 'That e-mail address does not look right.';
  if ((r.contactPhone.trim() !== '' || r.contactEmail.trim() !== '') && r.contactName.trim() === '') {
    return 'Add a contact name.';
  }
  return null;
}

/** The body of a slip request: only what was filled in. */
export function slipRequestBody(vid: string, marinaId: string, r: SlipRequest): JsonRecord {
  const body: JsonRecord = {vid, marinaId, arrive: r.arrive, depart: r.depart};
  if (r.power) body.power = r.power;
  if (r.notes.trim() !== '') body.notes = r.notes.trim();
  const contact: JsonRecord = {};
  if (r.contactName.trim()) contact.name = r.contactName.trim();
  if (r.contactPhone.trim()) contact.phone = r.contactPhone.trim();
  if (r.contactEmail.trim()) contact.email = r.contactEmail.trim();
  body.contact = contact;
  return body;
}

export const awayProblem = (from: string, to: string, today: string) =>
  rangeProblem(from, to, today, {from: 'away', to: 'back'});

// ---- services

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

const FUEL = [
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

// ---- service requests

export const REQUEST_STATUSES = [
  'new',
  'acknowledged',
  'scheduled',
  'in_progress',
  'done',
  'cancelled',
  'declined',
] as const;
export type RequestStatus = (typeof REQUEST_STATUSES)[number];
export const REQUEST_LABELS: Record<RequestStatus, string> = {
  new: 'Requested',
  acknowledged: 'Acknowledged',
  scheduled: 'Scheduled',
  in_progress: 'In progress',
  done: 'Done',
  cancelled: 'Cancelled',
  declined: 'Declined',
};
const OPEN: ReadonlySet<RequestStatus> = new Set(['new', 'acknowledged', 'scheduled', 'in_progress']);
export const isOpen = (status: RequestStatus) => OPEN.has(status);
export const isCancellable = (status: RequestStatus) => ['new', 'acknowledged', 'scheduled'].includes(status);

export interface ServiceRequest {
  id: string;
  marinaId: string;
  marinaName: string;
  kind: string;
  kindLabel: string;
  title: string;
  details: string;
  wantedAt: number | null;
  deliverToBoat: boolean;
  fields: Record<string, string>;
  priority: 'urgent' | 'normal';
  status: RequestStatus;
  scheduledAt: number | null;
  priceNote: string;
  createdAt: number;
  updatedAt: number;
  closedAt: number;
  unreadForCrew: boolean;
}

export function readRequest(id: string, data: JsonRecord): ServiceRequest {
  const fields: Record<string, string> = {};
  if (isRecord(data.fields)) {
    for (const [k, v] of Object.entries(data.fields).slice(0, 10))
      if (typeof v === 'string') fields[k] = v.slice(0, 200);
  }
  const title = text(data.title);
  return {
    id,
    marinaId: text(data.marinaId),
    marinaName: text(data.marinaName),
    kind: isServiceKind(text(data.kind)) ? text(data.kind) : 'general_office',
    kindLabel: text(data.kindLabel) || title || 'Service request',
    title,
    details: text(data.details).slice(0, 2000),
    wantedAt: asFiniteNumber(data.wantedAt),
    deliverToBoat: data.deliverToBoat === true,
    fields,
    priority: data.priority === 'urgent' ? 'urgent' : 'normal',
    status: (REQUEST_STATUSES as readonly unknown[]).includes(data.status) ? (data.status as RequestStatus) : 'new',
    scheduledAt: asFiniteNumber(data.scheduledAt),
    priceNote: text(data.priceNote),
    createdAt: n(data.createdAt),
    updatedAt: n(data.updatedAt),
    closedAt: n(data.closedAt),
    unreadForCrew: data.unreadForCrew === true,
  };
}

/** Open first (newest creation first), then closed (newest close, else update, first); ties by id. */
export function requestOrder(requests: readonly ServiceRequest[]): ServiceRequest[] {
  const byId = (a: ServiceRequest, b: ServiceRequest) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
  const open = requests.filter((r) => isOpen(r.status)).sort((a, b) => b.createdAt - a.createdAt || byId(a, b));
  const closed = requests
    .filter((r) => !isOpen(r.status))
    .sort((a, b) => (b.closedAt || b.updatedAt) - (a.closedAt || a.updatedAt) || byId(a, b));
  return [...open, ...closed];
}

/** The service's list merged with the live records: the live record wins, keeping a known marina name. */
export function mergeRequests(listed: readonly ServiceRequest[], live: readonly ServiceRequest[]): ServiceRequest[] {
  const all = new Map(listed.map((r) => [r.id, r]));
  for (const record of live) {
    const known = all.get(record.id);
    all.set(record.id, {...record, marinaName: record.marinaName || known?.marinaName || ''});
  }
  return requestOrder([...all.values()]);
}

export type Step = {label: string; mark: '✓' | '●' | '○'};

const FLOW: RequestStatus[] = ['new', 'acknowledged', 'scheduled', 'in_progress', 'done'];

/** The progress list: passed ✓, current ●, to come ○. */
export function progress(request: ServiceRequest): Step[] {
  if (request.status === 'declined' || request.status === 'cancelled') {
    return [
      {label: 'Requested', mark: '✓'},
      {label: REQUEST_LABELS[request.status], mark: '●'},
    ];
  }
  const at = FLOW.indexOf(request.status);
  return FLOW.flatMap((status, i) => {
    // A request that moved past "Scheduled" without a time was never scheduled.
    if (status === 'scheduled' && i < at && request.scheduledAt === null) return [];
    const mark = i < at ? '✓' : i === at ? '●' : '○';
    return [{label: REQUEST_LABELS[status], mark}];
  });
}

export const FIELD_NAMES: Record<string, string> = {
  fuel: 'Fuel',
  gallons: 'Gallons',
  partySize: 'Party of',
  carrier: 'Carrier',
  expected: 'Expected',
};

/** "Fuel: Diesel", "Gallons: 40", …; the fuel by its label. */
export function fieldLines(request: ServiceRequest): string[] {
  return Object.entries(request.fields).map(([key, value]) => {
    const shown = key === 'fuel' ? (FUEL.find((f) => f.value === value)?.label ?? value) : value;
    return `${FIELD_NAMES[key] ?? key}: ${shown}`;
  });
}

export const requestsOf = (value: unknown) =>
  asList(value)
    .filter(isRecord)
    .map((r) => readRequest(text(r.id), r));
