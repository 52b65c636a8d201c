// A vessel's notification destinations (`sh_notify_endpoints`): the record, the normal form of
// each channel's address, and the pure operations the screens change the list with. The cloud
// does the sending; this only keeps the list.
//
//   const {endpoints, error} = addNotifyEndpoint(list, {channel: 'sms', address: '+1 (555) 123-4567', label: 'Mom'});
//   // endpoints ends with {id: 'sms:+15551234567', categories: the critical keys, …}

import {isRecord} from '../base/json';
import {ALL_CATEGORY_KEYS, CRITICAL_CATEGORY_KEYS} from '../vessel/alert_categories';

export const CHANNELS = ['push', 'email', 'sms', 'whatsapp', 'voice', 'webhook'] as const;
export type Channel = (typeof CHANNELS)[number];

export const WEBHOOK_TEMPLATES = [
  {key: 'generic', label: 'Generic JSON'},
  {key: 'home_assistant', label: 'Home Assistant'},
  {key: 'ifttt', label: 'IFTTT'},
  {key: 'discord', label: 'Discord'},
  {key: 'slack', label: 'Slack'},
] as const;
export type WebhookTemplate = (typeof WEBHOOK_TEMPLATES)[number]['key'];

export const CALL_DELAYS = [1, 2, 5, 10, 15, 30, 60] as const;

export interface NotifyEndpoint {
  id: string;
  channel: Channel;
  address: string;
  label: string;
  categories: string[];
  verified?: true;
  memberUid?: string;
  template?: WebhookTemplate;
  callDelayMin?: number;
}

export function defaultCategoriesFor(channel: Channel): string[] {
  return channel === 'push' ? [...ALL_CATEGORY_KEYS] : [...CRITICAL_CATEGORY_KEYS];
}

export const CHANNEL_LABELS: Readonly<Record<Channel, string>> = {
  push: 'App notification',
  email: 'Email',
  sms: 'SMS',
  whatsapp: 'WhatsApp',
  voice: 'Voice call',
  webhook: 'Webhook',
};

export const CHANNEL_ICONS: Readonly<Record<Channel, string>> = {
  push: '📱',
  email: '✉️',
  sms: '💬',
  whatsapp: '🟢',
  voice: '📞',
  webhook: '🔗',
};

export const ENTER_VALID_DESTINATION = 'Enter a valid destination.';
export const ALREADY_ON_LIST = 'That destination is already on the list.';
export const ONE_INTEGRATION = 'This vessel already has an integration. Remove it before adding another.';
export const ONE_VOICE = 'This boat already has a voice call destination.';
export const SIGN_IN_FOR_PUSH = 'Sign in to receive app notifications.';
export const ADD_TO_ACCOUNT_FIRST = 'Add this to your account details first.';

const isChannel = (value: unknown): value is Channel => CHANNELS.includes(value as Channel);

export function webhookTemplate(value: unknown): WebhookTemplate {
  return WEBHOOK_TEMPLATES.some((t) => t.key === value) ? (value as WebhookTemplate) : 'generic';
}

export function templateLabel(value: unknown): string {
  const key = webhookTemplate(value);
  return WEBHOOK_TEMPLATES.find((t) => t.key === key)?.label ?? 'Generic JSON';
}

export function callDelay(value: unknown): number {
  return CALL_DELAYS.includes(value as (typeof CALL_DELAYS)[number]) ? (value as number) : 2;
}

const BLOCKED_SUFFIXES = ['.localhost', '.local', '.internal', '.home.arpa'];

/** True for four dotted parts that name a private, loopback, link-local, reserved or multicast address. */
function isNonPublicIpv4(parts: number[]): boolean {
  const [a, b] = parts as [number, number, number, number];
  if (parts.some((part) => part > 255)) return true;
  if (a === 0 || a === 10 || a === 127 || a >= 224) return true;
  if (a === 100 && b >= 64 && b <= 127) return true;
  if (a === 169 && b === 254) return true;
  if (a === 172 && b >= 16 && b <= 31) return true;
  if (a === 192 && (b === 168 || b === 0)) return true;
  return a === 198 && (b === 18 || b === 19);
}

/**
 * A public https address the cloud may post to, in its normal printed form without a fragment;
 * none for anything else. The host rules look at the host as the URL parser reads it, so short
 * and hexadecimal IPv4 forms ("10.1", "0x7f.1", "2130706433") are judged as the addresses they are.
 */
export function normalizeWebhookUrl(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === '' || trimmed.length > 2048) return null;
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return null;
  }
  if (url.protocol !== 'https:' || url.username !== '' || url.password !== '') return null;
  const host = url.hostname.toLowerCase().replace(/\.$/, '');
  if (host === '' || host === 'localhost' || host.startsWith('[')) return null;
  if (BLOCKED_SUFFIXES.some((suffix) => host.endsWith(suffix))) return null;
  if (/^[\d.]+$/.test(host)) {
    const parts = host.split('.');
    if (parts.length !== 4 || !parts.every((part) => /^\d{1,3}$/.test(part))) return null;
    if (isNonPublicIpv4(parts.map(Number))) return null;
  } else if (!host.includes('.')) {
    return null;
  }
  url.hash = '';
  return url.href;
}

/** The normal form of an address on a channel, or none when it is not a valid one. */
export function normalizeDestinationAddress(channel: Channel, address: string): string | null {
  const text = address.trim();
  switch (channel) {
    case 'email': {
      const lower = text.toLowerCase();
      return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(lower) ? lower : null;
    }
    case 'sms':
    case 'whatsapp':
    case 'voice': {
      const digits = text.replace(/\D/g, '');
      if (digits.length < 7 || digits.length > 15) return null;
      return text.startsWith('+') ? `+${digits}` : digits;
    }
    case 'push':
      return text === '' ? null : text;
    case 'webhook':
      return normalizeWebhookUrl(text);
  }
}

const endpointId = (channel: Channel, address: string) => `${channel}:${address}`;

function knownCategories(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return [...new Set(value.filter((key): key is string => typeof key === 'string' && ALL_CATEGORY_KEYS.includes(key)))];
}

export function parseNotifyEndpoints(text: string | null | undefined): NotifyEndpoint[] {
  if (!text) return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const list: NotifyEndpoint[] = [];
  const seen = new Set<string>();
  for (const item of value) {
    if (!isRecord(item) || !isChannel(item.channel)) continue;
    const channel = item.channel;
    const address = normalizeDestinationAddress(channel, typeof item.address === 'string' ? item.address : '');
    if (address === null) continue;
    const id = endpointId(channel, address);
    if (seen.has(id)) continue;
    seen.add(id);
    const entry: NotifyEndpoint = {
      id,
      channel,
      address,
      label: typeof item.label === 'string' ? item.label.trim() : '',
      categories: knownCategories(item.categories),
    };
    if (item.verified === true) entry.verified = true;
    if (item.memberUid !== undefined && item.memberUid !== null) entry.memberUid = String(item.memberUid);
    if (channel === 'webhook') entry.template = webhookTemplate(item.template);
    if (channel === 'voice') entry.callDelayMin = callDelay(item.callDelayMin);
    list.push(entry);
  }
  return list;
}

export const serializeNotifyEndpoints = (list: readonly NotifyEndpoint[]) => JSON.stringify(list);

export interface NewEndpoint {
  channel: Channel;
  address: string;
  label: string;
  categories?: readonly string[];
  verified?: boolean;
  template?: string;
  memberUid?: string;
  callDelayMin?: number;
}

export interface ListChange {
  endpoints: NotifyEndpoint[];
  error: string | null;
}

export function addNotifyEndpoint(list: readonly NotifyEndpoint[], add: NewEndpoint): ListChange {
  const refuse = (error: string): ListChange => ({endpoints: [...list], error});
  const address = normalizeDestinationAddress(add.channel, add.address);
  if (address === null) return refuse(ENTER_VALID_DESTINATION);
  const id = endpointId(add.channel, address);
  if (list.some((entry) => entry.id === id)) return refuse(ALREADY_ON_LIST);
  if (add.channel === 'webhook' && list.some((entry) => entry.channel === 'webhook')) return refuse(ONE_INTEGRATION);
  if (add.channel === 'voice' && list.some((entry) => entry.channel === 'voice')) return refuse(ONE_VOICE);
  const entry: NotifyEndpoint = {
    id,
    channel: add.channel,
    address,
    label: add.label.trim(),
    categories: knownCategories(add.categories ?? CRITICAL_CATEGORY_KEYS),
  };
  if (add.channel === 'push' || add.verified === true) entry.verified = true;
  if (add.channel === 'webhook') entry.template = webhookTemplate(add.template);
  if (add.memberUid !== undefined) entry.memberUid = add.memberUid;
  if (add.channel === 'voice') entry.callDelayMin = callDelay(add.callDelayMin);
  return {endpoints: [...list, entry], error: null};
}

export function removeNotifyEndpoint(list: readonly NotifyEndpoint[], id: string): NotifyEndpoint[] {
  return list.filter((entry) => entry.id !== id);
}

const replace = (list: readonly NotifyEndpoint[], id: string, change: (entry: NotifyEndpoint) => NotifyEndpoint) =>
  list.map((entry) => (entry.id === id ? change(entry) : entry));

export function setEndpointCategories(list: readonly NotifyEndpoint[], id: string, keys: readonly string[]) {
  return replace(list, id, (entry) => ({...entry, categories: knownCategories(keys)}));
}

export function toggleEndpointCategory(list: readonly NotifyEndpoint[], id: string, key: string, on: boolean) {
  const entry = list.find((item) => item.id === id);
  if (!entry || entry.categories.includes(key) === on) return [...list];
  const categories = on ? [...entry.categories, key] : entry.categories.filter((k) => k !== key);
  return setEndpointCategories(list, id, categories);
}

export function markEndpointVerified(list: readonly NotifyEndpoint[], id: string, uid?: string) {
  return replace(list, id, (entry) => ({...entry, verified: true, ...(uid ? {memberUid: uid} : {})}));
}

export function setCallDelay(list: readonly NotifyEndpoint[], id: string, minutes: number) {
  const delay = callDelay(minutes);
  const entry = list.find((item) => item.id === id);
  if (entry?.channel !== 'voice' || entry.callDelayMin === delay) return [...list];
  return replace(list, id, (item) => ({...item, callDelayMin: delay}));
}

/** Whether any of the member's own destinations receives something: confirmed, with categories. */
export function receivesAlerts(list: readonly NotifyEndpoint[], uid: string | null | undefined): boolean {
  if (!uid) return false;
  return list.some((entry) => entry.memberUid === uid && entry.verified === true && entry.categories.length > 0);
}

export function findMemberEndpoint(
  list: readonly NotifyEndpoint[],
  uid: string | null | undefined,
  channel: Channel,
): NotifyEndpoint | undefined {
  if (!uid) return undefined;
  return list.find((entry) => entry.channel === channel && entry.memberUid === uid);
}

/** The destinations that are not the member's own channels: every voice entry, and other people's. */
export function othersEndpoints(list: readonly NotifyEndpoint[], uid: string | null | undefined) {
  if (!uid) return [...list];
  return list.filter((entry) => entry.channel === 'voice' || entry.memberUid !== uid);
}

export function ensureAccountPushEndpoint(
  list: readonly NotifyEndpoint[],
  uid: string,
  label = 'This account',
  categories: readonly string[] = ALL_CATEGORY_KEYS,
): NotifyEndpoint[] {
  const id = `push:${uid}`;
  if (list.some((entry) => entry.id === id)) return [...list];
  return [
    ...list,
    {id, channel: 'push', address: uid, label, categories: [...categories], verified: true, memberUid: uid},
  ];
}

export interface OwnChannel {
  uid: string;
  channel: Channel;
  address: string | null;
  verified?: boolean;
}

function addOwn(list: readonly NotifyEndpoint[], own: OwnChannel, categories: string[]): ListChange {
  const missing = own.channel === 'push' ? SIGN_IN_FOR_PUSH : ADD_TO_ACCOUNT_FIRST;
  if (!own.address || normalizeDestinationAddress(own.channel, own.address) === null) {
    return {endpoints: [...list], error: missing};
  }
  const added = addNotifyEndpoint(list, {channel: own.channel, address: own.address, label: 'Me', categories});
  if (added.error !== null) return added;
  const verified = own.verified ?? (own.channel === 'push' || own.channel === 'email');
  const endpoints = added.endpoints.map((entry, index) => {
    if (index !== added.endpoints.length - 1) return entry;
    const {verified: _, ...rest} = entry;
    return {...rest, memberUid: own.uid, ...(verified ? {verified: true as const} : {})};
  });
  return {endpoints, error: null};
}

export function setOwnChannel(list: readonly NotifyEndpoint[], own: OwnChannel, on: boolean): ListChange {
  const entry = findMemberEndpoint(list, own.uid, own.channel);
  if (!on) {
    if (!entry) return {endpoints: [...list], error: null};
    if (own.channel === 'push') return {endpoints: setEndpointCategories(list, entry.id, []), error: null};
    return {endpoints: removeNotifyEndpoint(list, entry.id), error: null};
  }
  if (entry && entry.categories.length > 0) return {endpoints: [...list], error: null};
  if (entry) return {endpoints: setEndpointCategories(list, entry.id, defaultCategoriesFor(own.channel)), error: null};
  return addOwn(list, own, defaultCategoriesFor(own.channel));
}

export function toggleOwnCategory(
  list: readonly NotifyEndpoint[],
  own: OwnChannel,
  key: string,
  on: boolean,
): ListChange {
  const entry = findMemberEndpoint(list, own.uid, own.channel);
  if (!entry) return on ? addOwn(list, own, [key]) : {endpoints: [...list], error: null};
  const toggled = toggleEndpointCategory(list, entry.id, key, on);
  const after = toggled.find((item) => item.id === entry.id);
  if (after && own.channel !== 'push' && after.categories.length === 0) {
    return {endpoints: removeNotifyEndpoint(toggled, entry.id), error: null};
  }
  return {endpoints: toggled, error: null};
}
