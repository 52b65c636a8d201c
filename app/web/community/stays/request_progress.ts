// A request's progress list: the steps it has passed, the one it is at and those to come.

import {REQUEST_LABELS, type RequestStatus, type ServiceRequest} from './service_request';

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
