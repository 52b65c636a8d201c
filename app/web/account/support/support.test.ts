// Tickets' bodies and references, the screenshot's sizes, and support access requests.

import {describe, expect, it} from 'vitest';

import {dataUrlBytes, encodeWithinLimit, MAX_BYTES, scaledSize, TOO_LARGE} from './screenshot';
import {
  approvedMinutes,
  durationChoices,
  readSupportActivity,
  readSupportRequests,
  sinceText,
  stationName,
} from './support_access';
import {BODY_LIMIT, bugReportSubject, readTicket, ticketBody, ticketReference} from './tickets';

describe('ticketBody', () => {
  it('leaves the diagnostics out when fewer than 200 characters of room are left', () => {
    const text = 'a'.repeat(9900);
    expect(ticketBody(text, 'diag '.repeat(100))).toBe(text);
  });

  it('fits long diagnostics to exactly 10,000 characters, marked as truncated', () => {
    const body = ticketBody('b'.repeat(5000), 'd'.repeat(8000));
    expect(body).toHaveLength(BODY_LIMIT);
    expect(body.endsWith('\n\n[diagnostics truncated to fit]')).toBe(true);
    expect(body).toContain('\n\n--- diagnostics (attached from the app) ---\n');
  });

  it('appends short diagnostics whole and cuts an overlong description', () => {
    expect(ticketBody('  broken  ', ' x ')).toBe('broken\n\n--- diagnostics (attached from the app) ---\nx');
    expect(ticketBody('c'.repeat(12000))).toHaveLength(BODY_LIMIT);
  });

  it('takes the first line of the description for a bug report subject', () => {
    expect(bugReportSubject('  Valve stuck\nmore  ')).toBe('Bug report: Valve stuck');
    expect(bugReportSubject('x'.repeat(300))).toHaveLength(120);
  });
});

describe('readTicket', () => {
  it('normalises what the cloud sent; a ticket without ref is "#" and six characters', () => {
    const ticket = readTicket('AbCdEfGh', {status: 'weird', createdAt: 5});
    expect(ticket).toMatchObject({subject: '(no subject)', status: 'new', ref: null, lastMessageAt: 5});
    expect(ticketReference(ticket)).toBe('#AbCdEf');
    expect(ticketReference(readTicket('x', {ref: 42}))).toBe('#42');
  });
});

describe('screenshots', () => {
  it.each([
    [6000, 3000, {width: 2000, height: 1000}],
    [10, 20, {width: 10, height: 20}],
    [5000, 1, {width: 2000, height: 1}],
  ])('a %i × %i image is drawn at %j', (w, h, size) => {
    expect(scaledSize(w, h)).toEqual(size);
  });

  it('shrinks by a quarter until the encoding fits, lowering the quality after two tries', () => {
    const tries: [number, number, number][] = [];
    const big = `data:image/jpeg;base64,${'A'.repeat(Math.ceil((MAX_BYTES * 4) / 3) + 8)}`;
    const result = encodeWithinLimit(6000, 3000, (w, h, q) => {
      tries.push([w, h, q]);
      return tries.length < 4 ? big : 'data:image/jpeg;base64,AAA=';
    });
    expect(result).toEqual({ok: true, dataUrl: 'data:image/jpeg;base64,AAA='});
    expect(tries).toEqual([
      [2000, 1000, 0.85],
      [1500, 750, 0.85],
      [1125, 563, 0.7],
      [844, 422, 0.7],
    ]);
    expect(encodeWithinLimit(10, 10, () => big)).toEqual({ok: false, error: TOO_LARGE});
    expect(dataUrlBytes('data:x;base64,AAAA==')).toBe(2);
  });
});

describe('support access', () => {
  const good = {sid: 'A'.repeat(22), deviceKind: 'hub', deviceId: 'h1', state: 'requested', minutes: 45};

  it('drops malformed requests', () => {
    const list = readSupportRequests([
      good,
      {...good, sid: 'A'.repeat(21)},
      {...good, minutes: 0},
      {...good, minutes: 121},
      {...good, state: 'closed'},
      {...good, deviceKind: 'phone'},
      'junk',
    ]);
    expect(list).toHaveLength(1);
    expect(stationName(list[0] as never)).toBe('your station');
  });

  it.each([
    [45, [30, 45]],
    [120, [30, 60, 120]],
    [60, [30, 60]],
    [10, [10]],
  ])('a request for %i minutes offers %j', (minutes, offered) => {
    expect(durationChoices(minutes)).toEqual(offered);
  });

  it('never approves more minutes than were requested', () => {
    expect(approvedMinutes(120, 45)).toBe(45);
    expect(approvedMinutes(0, 45)).toBe(1);
    expect(approvedMinutes(30.4, 45)).toBe(30);
  });

  it('reads activity newest first and words the time since', () => {
    const list = readSupportActivity([
      {kind: 'probe', at: 1, text: 'old'},
      {kind: 'probe', at: 3, text: 'new'},
      {kind: '', at: 2, text: 'bad'},
    ]);
    expect(list.map((a) => a.text)).toEqual(['new', 'old']);
    expect([sinceText(-5), sinceText(59 * 60000), sinceText(90 * 60000), sinceText(50 * 3600000)]).toEqual([
      '0 min',
      '59 min',
      '2 h',
      '2 d',
    ]);
  });
});
