// API tokens, muting a shared vessel and the SMS ↔ WhatsApp move.

import {describe, expect, it} from 'vitest';

import {addNotifyEndpoint, type NotifyEndpoint} from '../settings/notify_endpoints';
import {isMuted, moveOnList, muteList, parseApiTokens, shortToken} from './account_lists';

describe('API tokens', () => {
  it('shows a token shortened', () => {
    const token = `ovik_${'ab'.repeat(24)}`;
    expect(shortToken(token)).toBe('ovik_abab…abab');
    expect(shortToken('ovik_1')).toBe('ovik_1');
  });

  it('reads only entries with a token', () => {
    const list = parseApiTokens(
      JSON.stringify([{token: ''}, {label: 'x'}, {token: 'ovik_a', label: 7, createdAt: 'x'}]),
    );
    expect(list).toEqual([{token: 'ovik_a', label: '7', createdAt: 0}]);
    expect(parseApiTokens('nope')).toEqual([]);
  });
});

describe('muting', () => {
  it('on an empty list first lists every member with every category, then empties only mine', () => {
    const muted = muteList([], 'me', ['owner', 'me'], true);
    expect(muted.map((e) => [e.id, e.categories.length])).toEqual([
      ['push:owner', 11],
      ['push:me', 0],
    ]);
    expect(isMuted(muted, 'me')).toBe(true);
    const unmuted = muteList(muted, 'me', ['owner', 'me'], false);
    expect(isMuted(unmuted, 'me')).toBe(false);
    expect(unmuted.find((e) => e.id === 'push:me')?.categories).toHaveLength(11);
  });
});

describe('moveOnList', () => {
  const own = (channel: 'sms' | 'whatsapp', address: string, categories: string[], verified = true) =>
    addNotifyEndpoint([], {channel, address, label: 'Me', categories, verified, memberUid: 'me'})
      .endpoints[0] as NotifyEndpoint;

  it('merges an SMS and a WhatsApp destination into one WhatsApp entry with both categories, unverified', () => {
    const list = [
      own('sms', '+15551234567', ['flood']),
      ...addNotifyEndpoint([], {channel: 'email', address: 'x@example.com', label: ''}).endpoints,
      own('whatsapp', '+15551234567', ['battery']),
    ];
    const moved = moveOnList(list, 'me', 'whatsapp', false);
    expect(moved.map((e) => e.id)).toEqual(['whatsapp:+15551234567', 'email:x@example.com']);
    expect(moved[0]).toMatchObject({channel: 'whatsapp', categories: ['battery', 'flood'], memberUid: 'me'});
    expect(moved[0]?.verified).toBeUndefined();
  });

  it('leaves a list without anything on the other channel alone', () => {
    const list = [own('whatsapp', '+15551234567', ['battery'])];
    expect(moveOnList(list, 'me', 'whatsapp', true)).toEqual(list);
  });

  it('moves a lone SMS entry to WhatsApp at its place', () => {
    const moved = moveOnList([own('sms', '+15551234567', ['flood'])], 'me', 'whatsapp', true);
    expect(moved).toEqual([expect.objectContaining({id: 'whatsapp:+15551234567', verified: true})]);
  });
});
