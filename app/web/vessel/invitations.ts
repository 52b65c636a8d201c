// Invitations aboard a vessel: their documents as the front end reads them (a pending one past
// its expiry reads "expired"), the signed-in user's pending invitations watched live, and the
// invitation an e-mail link names, which is taken from the address into the session and watched
// by id until it is answered.

import {useEffect, useState} from 'react';

import type {JsonRecord} from '../base/json';
import {sessionStore} from '../base/storage';
import {onFeedQuerySnapshot, onFeedSnapshot} from '../cloud/listeners';
import type {Query} from '../cloud/query';
import {INVITATIONS_FAILED, INVITE_LINK_FAILED} from './texts';

export const PENDING_INVITE_KEY = 'lt_pending_invite_id';
export const INVITE_ID = /^[A-Za-z0-9_-]{1,64}$/;

export interface Invitation {
  id: string;
  vehicleId: string;
  vehicleName: string;
  role: string;
  invitedBy: string;
  invitedByEmail: string;
  inviteeEmail: string;
  /** "pending", "accepted", "declined", "cancelled", "expired", … */
  status: string;
  createdAt: number | null;
  expiresAt: number | null;
  /** "ownership" for a marina handing the boat over. */
  kind: string | null;
  marinaId: string | null;
  marinaName: string | null;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const textOrNull = (value: unknown) => (typeof value === 'string' && value !== '' ? value : null);
const time = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : null);

export function readInvitation(id: string, data: JsonRecord | undefined, now: number = Date.now()): Invitation {
  const doc = data ?? {};
  const expiresAt = time(doc.expiresAt);
  const stored = text(doc.status);
  return {
    id,
    vehicleId: text(doc.vehicleId),
    vehicleName: text(doc.vehicleName),
    role: text(doc.role),
    invitedBy: text(doc.invitedBy),
    invitedByEmail: text(doc.invitedByEmail),
    inviteeEmail: text(doc.inviteeEmail),
    status: stored === 'pending' && (expiresAt === null || expiresAt <= now) ? 'expired' : stored,
    createdAt: time(doc.createdAt),
    expiresAt,
    kind: textOrNull(doc.kind),
    marinaId: textOrNull(doc.marinaId),
    marinaName: textOrNull(doc.marinaName),
  };
}

export function myInvitationsQuery(email: string): Query {
  return {
    collection: 'invites',
    where: [
      {field: 'inviteeEmail', op: '==', value: email.trim().toLowerCase()},
      {field: 'status', op: '==', value: 'pending'},
    ],
  };
}

/**
 * Takes the `invite` value of the page's query into the session (a valid id only) and removes it
 * from the address; answers the invitation id waiting in the session, if any.
 */
export function takeInviteLink(location: Location = window.location, history: History = window.history): string | null {
  const url = new URL(location.href);
  const linked = url.searchParams.get('invite');
  if (linked !== null) {
    if (INVITE_ID.test(linked)) sessionStore.setText(PENDING_INVITE_KEY, linked);
    url.searchParams.delete('invite');
    history.replaceState(history.state, '', `${url.pathname}${url.search}${url.hash}`);
  }
  const pending = sessionStore.text(PENDING_INVITE_KEY);
  return pending !== null && INVITE_ID.test(pending) ? pending : null;
}

export function forgetInviteLink(): void {
  sessionStore.remove(PENDING_INVITE_KEY);
}

export interface MyInvitations {
  loading: boolean;
  invitations: Invitation[];
  /** The sentence to show when the invitations could not be read. */
  error: string | null;
}

/** Watches the user's pending invitations and the one a link named; answers the function that stops. */
export function watchMyInvitations(
  email: string,
  linkedId: string | null,
  changed: (state: MyInvitations) => void,
): () => void {
  let listed: Invitation[] | null = null;
  let linked: Invitation | null = null;
  let linkedDone = linkedId === null;
  let error: string | null = null;
  const report = () => {
    const pending = (listed ?? []).filter((invite) => invite.status === 'pending');
    const first = linked && !pending.some((invite) => invite.id === linked?.id) ? [linked] : [];
    changed({loading: listed === null && error === null, invitations: [...first, ...pending], error});
  };
  const stops = [
    onFeedQuerySnapshot(
      myInvitationsQuery(email),
      (snapshot) => {
        listed = snapshot.docs.map((doc) => readInvitation(doc.id, doc.data()));
        error = null;
        report();
      },
      () => {
        if (listed !== null) return;
        error = INVITATIONS_FAILED;
        report();
      },
    ),
  ];
  if (linkedId !== null) {
    stops.push(
      onFeedSnapshot(
        `invites/${linkedId}`,
        (snapshot) => {
          const invite = snapshot.exists() ? readInvitation(linkedId, snapshot.data()) : null;
          linked = invite?.status === 'pending' ? invite : null;
          if (!linked) forgetInviteLink();
          linkedDone = true;
          report();
        },
        () => {
          if (linkedDone) return;
          linkedDone = true;
          error = INVITE_LINK_FAILED;
          report();
        },
      ),
    );
  }
  return () => {
    for (const stop of stops) stop();
  };
}

/** The first-run list: the user's pending invitations, the linked one first. */
export function useMyInvitations(email: string | null): MyInvitations {
  const [state, setState] = useState<MyInvitations>({loading: true, invitations: [], error: null});
  useEffect(() => {
    if (!email) {
      setState({loading: false, invitations: [], error: null});
      return;
    }
    return watchMyInvitations(email, takeInviteLink(), setState);
  }, [email]);
  return state;
}
