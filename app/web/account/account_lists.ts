// The account's own entries on the vessels' lists: the API tokens kept on the vessel, muting a
// shared vessel (the member's app-notification entry with no categories), and moving the
// member's message destinations between SMS and WhatsApp when the account's choice changes.

import type {JsonRecord} from '../base/json';
import {
  ensureAccountPushEndpoint,
  findMemberEndpoint,
  type NotifyEndpoint,
  parseNotifyEndpoints,
  setOwnChannel,
} from '../settings/notify_endpoints';

export const API_TOKENS_KEY = 'sh_api_tokens';

export interface ApiToken {
  token: string;
  label: string;
  createdAt: number;
}

export function parseApiTokens(text: string | null | undefined): ApiToken[] {
  let value: unknown;
  try {
    value = JSON.parse(text ?? '');
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.flatMap((item) => {
    if (typeof item !== 'object' || item === null) return [];
    const entry = item as JsonRecord;
    if (typeof entry.token !== 'string' || entry.token === '') return [];
    const createdAt = typeof entry.createdAt === 'number' && Number.isFinite(entry.createdAt) ? entry.createdAt : 0;
    return [
      {token: entry.token, label: typeof entry.label === 'string' ? entry.label : String(entry.label ?? ''), createdAt},
    ];
  });
}

/** A token as the list shows it: its first 9 characters, "…" and its last 4. */
export function shortToken(token: string): string {
  return token.length > 9 ? `${token.slice(0, 9)}…${token.slice(-4)}` : token;
}

/** Muted: the member's app-notification entry exists and carries no category. */
export function isMuted(list: readonly NotifyEndpoint[], uid: string): boolean {
  const entry = findMemberEndpoint(list, uid, 'push');
  return entry !== undefined && entry.categories.length === 0;
}

/**
 * The vessel's list after muting or unmuting for `uid`. Muting a vessel whose list is empty first
 * gives every allowed member their app notifications, so they keep hearing about it.
 */
export function muteList(
  list: readonly NotifyEndpoint[],
  uid: string,
  allowedUsers: readonly string[],
  mute: boolean,
): NotifyEndpoint[] {
  let next = [...list];
  if (mute && next.length === 0) for (const member of allowedUsers) next = ensureAccountPushEndpoint(next, member);
  next = ensureAccountPushEndpoint(next, uid);
  return setOwnChannel(next, {uid, channel: 'push', address: uid}, !mute).endpoints;
}

export type MessagingTransport = 'sms' | 'whatsapp';

/**
 * Moves the member's message destinations onto `transport`: all of them on the other messaging
 * channel, with the one already on `transport`, become one entry standing where the first of them
 * stood, with the union of their categories. Unchanged when nothing is on the other channel.
 */
export function moveOnList(
  list: readonly NotifyEndpoint[],
  uid: string,
  transport: MessagingTransport,
  verified: boolean,
): NotifyEndpoint[] {
  const other: MessagingTransport = transport === 'sms' ? 'whatsapp' : 'sms';
  const mine = (entry: NotifyEndpoint) =>
    entry.memberUid === uid && (entry.channel === other || entry.channel === transport);
  if (!list.some((entry) => entry.memberUid === uid && entry.channel === other)) return [...list];
  const current = list.find((entry) => entry.memberUid === uid && entry.channel === transport);
  const base = current ?? list.find((entry) => entry.memberUid === uid && entry.channel === other);
  if (!base) return [...list];
  const moving = [...(current ? [current] : []), ...list.filter((e) => e.memberUid === uid && e.channel === other)];
  const categories = [...new Set(moving.flatMap((entry) => entry.categories))];
  const {verified: _, ...rest} = base;
  const merged: NotifyEndpoint = {
    ...rest,
    channel: transport,
    id: `${transport}:${base.address}`,
    categories,
    ...(verified ? {verified: true as const} : {}),
  };
  const firstIndex = list.findIndex(mine);
  const out: NotifyEndpoint[] = [];
  list.forEach((entry, index) => {
    if (index === firstIndex) out.push(merged);
    else if (!mine(entry)) out.push(entry);
  });
  const seen = new Set<string>();
  return out.filter((entry) => {
    if (seen.has(entry.id)) return false;
    seen.add(entry.id);
    return true;
  });
}

/** The move applied to a list stored as text; null when it changes nothing. */
export function moveOnText(text: string, uid: string, transport: MessagingTransport, verified: boolean): string | null {
  const list = parseNotifyEndpoints(text);
  const moved = moveOnList(list, uid, transport, verified);
  return JSON.stringify(moved) === JSON.stringify(list) ? null : JSON.stringify(moved);
}
