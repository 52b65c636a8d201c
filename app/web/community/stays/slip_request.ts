// The checks and the body of a slip request, and the checks of an away window.

import type {JsonRecord} from '../../base/json';
import {rangeProblem} from './stay_dates';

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
