// Bug reports whose ticket was filed but which could not be attached, kept for the app run by
// ticket, so that the ticket's conversation offers to attach them again.

import type {JsonRecord} from '../../base/json';

export interface UnattachedReport {
  report: JsonRecord;
  screenshot: string | null;
}

const reports = new Map<string, UnattachedReport>();

export function keepUnattached(ticketId: string, kept: UnattachedReport): void {
  if (ticketId !== '') reports.set(ticketId, kept);
}

export const unattachedReport = (ticketId: string): UnattachedReport | null => reports.get(ticketId) ?? null;

export function forgetUnattached(ticketId: string): void {
  reports.delete(ticketId);
}

/**
 * Forgets every kept report, for tests that start a new run.
 * @internal
 */
export function forgetUnattachedReports(): void {
  reports.clear();
}
