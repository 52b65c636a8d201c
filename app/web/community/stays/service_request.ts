// A service request as the service and the marina's record give it: its states and their labels,
// which may be cancelled, the order of the list, the list merged with the live records, and the
// request's fields as lines.

import {asFiniteNumber, asList, isRecord, type JsonRecord} from '../../base/json';
import {n, text} from './record_fields';
import {FUEL, isServiceKind} from './request_form';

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
