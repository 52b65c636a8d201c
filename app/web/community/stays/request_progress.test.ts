// A request's progress list by its state.

import {describe, expect, it} from 'vitest';

import {progress} from './request_progress';
import {readRequest} from './service_request';

describe('a request’s progress', () => {
  const request = (status: string, more: Record<string, unknown> = {}) =>
    readRequest('r', {status, kind: 'fuel_delivery', ...more});
  const marks = (r: ReturnType<typeof request>) => progress(r).map((s) => `${s.mark}${s.label}`);

  it.each([
    ['new', {}, ['●Requested', '○Acknowledged', '○Scheduled', '○In progress', '○Done']],
    ['in_progress', {scheduledAt: 5}, ['✓Requested', '✓Acknowledged', '✓Scheduled', '●In progress', '○Done']],
    ['in_progress', {}, ['✓Requested', '✓Acknowledged', '●In progress', '○Done']],
    ['done', {}, ['✓Requested', '✓Acknowledged', '✓In progress', '●Done']],
    ['declined', {}, ['✓Requested', '●Declined']],
    ['cancelled', {}, ['✓Requested', '●Cancelled']],
  ])('a %s request %j shows %j', (status, more, expected) => {
    expect(marks(request(status, more))).toEqual(expected);
  });
});
