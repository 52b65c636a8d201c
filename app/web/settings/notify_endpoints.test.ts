// The destination list: normal addresses, the public-https webhook rule, and the list operations.

import {describe, expect, it} from 'vitest';
import {CRITICAL_CATEGORY_KEYS} from '../vessel/alert_categories';
import {
  ADD_TO_ACCOUNT_FIRST,
  ALREADY_ON_LIST,
  addNotifyEndpoint,
  ENTER_VALID_DESTINATION,
  ensureAccountPushEndpoint,
  findMemberEndpoint,
  type NotifyEndpoint,
  normalizeDestinationAddress,
  normalizeWebhookUrl,
  ONE_INTEGRATION,
  ONE_VOICE,
  othersEndpoints,
  parseNotifyEndpoints,
  serializeNotifyEndpoints,
  setCallDelay,
  setOwnChannel,
  toggleEndpointCategory,
  toggleOwnCategory,
} from './notify_endpoints';

describe('normalizeWebhookUrl', () => {
  it.each([
    ['https://hooks.example.com/alert#frag', 'https://hooks.example.com/alert'],
    ['  https://Hooks.Example.COM./x?a=1  ', 'https://hooks.example.com./x?a=1'],
    ['https://8.8.8.8/hook', 'https://8.8.8.8/hook'],
    ['https://172.32.0.1/', 'https://172.32.0.1/'],
    ['https://100.128.0.1/', 'https://100.128.0.1/'],
    ['http://hooks.example.com/', null],
    ['https://user@hooks.example.com/', null],
    ['https://user:pw@hooks.example.com/', null],
    ['https://localhost/', null],
    ['https://printer.local/', null],
    ['https://box.home.arpa/', null],
    ['https://svc.internal/', null],
    ['https://app.localhost/', null],
    ['https://intranet/', null],
    ['https://[2001:db8::1]/', null],
    ['https://10.0.0.5/', null],
    ['https://127.0.0.1/', null],
    ['https://0.1.2.3/', null],
    ['https://172.16.0.1/', null],
    ['https://172.31.255.255/', null],
    ['https://100.64.0.1/', null],
    ['https://100.127.0.1/', null],
    ['https://169.254.1.1/', null],
    ['https://192.168.1.1/', null],
    ['https://192.0.2.1/', null],
    ['https://198.18.0.1/', null],
    ['https://198.19.5.5/', null],
    ['https://224.0.0.1/', null],
    ['https://255.255.255.255/', null],
    // Short, hexadecimal and single-number IPv4 forms are the addresses the parser makes of them.
    ['https://10.1/', null],
    ['https://0x7f.1/', null],
    ['https://2130706433/', null],
    ['https://0300.0250.1.1/', null],
    ['not a url', null],
    ['', null],
    [`https://example.com/${'a'.repeat(2040)}`, null],
  ])('%s → %s', (text, expected) => {
    expect(normalizeWebhookUrl(text)).toBe(expected);
  });
});

describe('normalizeDestinationAddress', () => {
  it.each([
    ['sms', '+1 (555) 123-4567', '+15551234567'],
    ['whatsapp', '555.123.4567', '5551234567'],
    ['voice', '123456', null],
    ['sms', '+1234567890123456', null],
    ['email', '  Ann@Example.COM ', 'ann@example.com'],
    ['email', 'ann@example', null],
    ['push', '  uid-1 ', 'uid-1'],
    ['push', '   ', null],
  ] as const)('%s %j → %j', (channel, address, expected) => {
    expect(normalizeDestinationAddress(channel, address)).toBe(expected);
  });
});

describe('addNotifyEndpoint', () => {
  it('adds the normal entry with the critical categories by default', () => {
    const {endpoints, error} = addNotifyEndpoint([], {channel: 'sms', address: '+1 (555) 123-4567', label: ' Mom '});
    expect(error).toBeNull();
    expect(endpoints).toEqual([
      {
        id: 'sms:+15551234567',
        channel: 'sms',
        address: '+15551234567',
        label: 'Mom',
        categories: CRITICAL_CATEGORY_KEYS,
      },
    ]);
  });

  it.each([
    ['an invalid address', [], {channel: 'voice', address: '123456'}, ENTER_VALID_DESTINATION],
    [
      'the same number twice',
      [{channel: 'sms', address: '+15551234567'}],
      {channel: 'sms', address: '+1 555 123 4567'},
      ALREADY_ON_LIST,
    ],
    [
      'a second webhook',
      [{channel: 'webhook', address: 'https://a.example.com/'}],
      {channel: 'webhook', address: 'https://b.example.com/'},
      ONE_INTEGRATION,
    ],
    [
      'a second voice call',
      [{channel: 'voice', address: '+15551234567'}],
      {channel: 'voice', address: '+15557654321'},
      ONE_VOICE,
    ],
  ] as const)('refuses %s and leaves the list alone', (_, existing, add, message) => {
    const list = existing.reduce<NotifyEndpoint[]>(
      (acc, item) => addNotifyEndpoint(acc, {...item, label: ''}).endpoints,
      [],
    );
    const result = addNotifyEndpoint(list, {...add, label: ''});
    expect(result.error).toBe(message);
    expect(result.endpoints).toEqual(list);
  });

  it('keeps the webhook format and the voice delay only on their channels, normalised', () => {
    const hook = addNotifyEndpoint([], {
      channel: 'webhook',
      address: 'https://h.example.com/#x',
      label: '',
      template: 'bogus',
    });
    expect(hook.endpoints[0]).toMatchObject({id: 'webhook:https://h.example.com/', template: 'generic'});
    const voice = addNotifyEndpoint([], {channel: 'voice', address: '+15551234567', label: '', callDelayMin: 7});
    expect(voice.endpoints[0]?.callDelayMin).toBe(2);
    expect(setCallDelay(voice.endpoints, 'voice:+15551234567', 15)[0]?.callDelayMin).toBe(15);
  });
});

describe('parseNotifyEndpoints', () => {
  it('skips what is not a destination, keeps the first of an id and reads members strictly', () => {
    const text = JSON.stringify([
      'nonsense',
      {channel: 'fax', address: '123'},
      {channel: 'sms', address: '12', label: 'short'},
      {channel: 'sms', address: '+1 555 123 4567', label: ' A ', categories: ['flood', 'flood', 'x'], verified: 'yes'},
      {channel: 'sms', address: '+15551234567', label: 'dupe'},
      {channel: 'email', address: 'A@B.CO', verified: true, memberUid: 7, template: 'slack', callDelayMin: 5},
    ]);
    expect(parseNotifyEndpoints(text)).toEqual([
      {id: 'sms:+15551234567', channel: 'sms', address: '+15551234567', label: 'A', categories: ['flood']},
      {
        id: 'email:a@b.co',
        channel: 'email',
        address: 'a@b.co',
        label: '',
        categories: [],
        verified: true,
        memberUid: '7',
      },
    ]);
    expect(parseNotifyEndpoints('{oops')).toEqual([]);
    expect(parseNotifyEndpoints('')).toEqual([]);
  });

  it('reads back what it wrote', () => {
    const list = ensureAccountPushEndpoint([], 'u1');
    expect(parseNotifyEndpoints(serializeNotifyEndpoints(list))).toEqual(list);
  });
});

describe('own channels', () => {
  const me = (channel: 'push' | 'email' | 'sms', address: string | null) => ({uid: 'me', channel, address});

  it('switching e-mail off removes the entry, switching app notifications off keeps it empty', () => {
    let list = setOwnChannel([], me('email', 'me@example.com'), true).endpoints;
    list = setOwnChannel(list, me('push', 'me'), true).endpoints;
    expect(findMemberEndpoint(list, 'me', 'email')).toMatchObject({label: 'Me', verified: true});
    list = setOwnChannel(list, me('email', 'me@example.com'), false).endpoints;
    list = setOwnChannel(list, me('push', 'me'), false).endpoints;
    expect(list).toEqual([expect.objectContaining({id: 'push:me', categories: []})]);
  });

  it('unticking the last category of an own SMS entry removes it; ticking one adds it unverified', () => {
    const own = me('sms', '+15551234567');
    let {endpoints} = toggleOwnCategory([], own, 'battery', true);
    expect(endpoints).toEqual([expect.objectContaining({categories: ['battery'], memberUid: 'me'})]);
    expect(endpoints[0]?.verified).toBeUndefined();
    endpoints = toggleOwnCategory(endpoints, own, 'battery', false).endpoints;
    expect(endpoints).toEqual([]);
    expect(toggleOwnCategory([], own, 'flood', false).endpoints).toEqual([]);
  });

  it('needs an address to add a channel', () => {
    expect(setOwnChannel([], me('sms', null), true).error).toBe(ADD_TO_ACCOUNT_FIRST);
    expect(setOwnChannel([], me('push', ''), true).error).toBe('Sign in to receive app notifications.');
  });

  it('gives an existing entry without categories its defaults and leaves one with categories alone', () => {
    const empty = ensureAccountPushEndpoint([], 'me', 'This account', []);
    expect(setOwnChannel(empty, me('push', 'me'), true).endpoints[0]?.categories).toHaveLength(11);
    const some = toggleEndpointCategory(empty, 'push:me', 'anchor', true);
    expect(setOwnChannel(some, me('push', 'me'), true).endpoints[0]?.categories).toEqual(['anchor']);
  });

  it('others are every voice entry and the entries of other members', () => {
    const list = [
      ...ensureAccountPushEndpoint([], 'me'),
      ...ensureAccountPushEndpoint([], 'you'),
      ...addNotifyEndpoint([], {channel: 'voice', address: '+15551234567', label: '', memberUid: 'me'}).endpoints,
    ];
    expect(othersEndpoints(list, 'me').map((e) => e.id)).toEqual(['push:you', 'voice:+15551234567']);
  });
});
