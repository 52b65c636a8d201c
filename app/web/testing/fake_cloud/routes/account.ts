// The account's calls: the account document (PATCH /api/me merges into users/{uid}), the codes that
// verify a contact or the sign-in address (a confirmed alternative address also lands in
// verifiedContacts/{uid}), the welcome e-mail, the password-reset link, which is asked for without
// a token, and the password the cloud sets for the confirmed alternative address. Codes are six
// random digits; a test reads the one sent with sentCode().

import {randomInt} from 'node:crypto';

import {asRecord, isRecord, type JsonRecord} from '../../../base/json';
import {CloudFailure} from '../reply';
import type {FakeCloud, Route} from '../server';

export const MAX_CODE_ATTEMPTS = 5;

interface PendingCode {
  code: string;
  attempts: number;
  address: string | null;
}

const codes = (cloud: FakeCloud) => cloud.area('verification codes', () => new Map<string, PendingCode>());
const welcomed = (cloud: FakeCloud) => cloud.area('welcome emails', () => new Set<string>());
const codeKey = (uid: string, channel: string) => `${uid} ${channel}`;

/** The code last sent to `uid` on `channel`, for a test to type. */
export function sentCode(cloud: FakeCloud, uid: string, channel: string): string | undefined {
  return codes(cloud).get(codeKey(uid, channel))?.code;
}

const CHANNELS = new Set(['email', 'sms', 'whatsapp', 'altEmail', 'voice']);

function accountDocument(cloud: FakeCloud, uid: string): JsonRecord {
  return cloud.documents.read(uid, `users/${uid}`) ?? {};
}

function destination(cloud: FakeCloud, uid: string, channel: string, address: unknown): string {
  if (channel === 'email') {
    const email = cloud.signIn.byUid(uid)?.email;
    if (!email) throw new CloudFailure(400, 'no_email', 'This account has no email address.');
    return email;
  }
  if (channel === 'sms' || channel === 'whatsapp') {
    const mobile = asRecord(accountDocument(cloud, uid).contact).mobile;
    if (typeof mobile !== 'string' || mobile === '') {
      throw new CloudFailure(400, 'no_mobile', 'Save a mobile number first.');
    }
    return mobile;
  }
  if (typeof address !== 'string' || address.trim() === '') {
    throw new CloudFailure(400, 'no_address', 'An address is needed for this channel.');
  }
  return address.trim();
}

function confirmed(cloud: FakeCloud, uid: string, channel: string, address: string | null): void {
  if (channel === 'email') {
    const user = cloud.signIn.byUid(uid);
    if (user) user.emailVerified = true;
    return;
  }
  const doc = accountDocument(cloud, uid);
  const contact = asRecord(doc.contact);
  if (channel === 'altEmail') {
    const kept = cloud.documents.read(uid, `verifiedContacts/${uid}`) ?? {};
    cloud.documents.seed(`verifiedContacts/${uid}`, {...kept, altEmail: address?.toLowerCase() ?? null});
  }
  cloud.documents.seed(`users/${uid}`, {
    ...doc,
    contact: {...contact, verified: {...asRecord(contact.verified), [channel]: address}},
  });
}

export const routes: Route[] = [
  {
    method: 'PATCH',
    path: '/api/me',
    handle: ({uid, body}, cloud) => {
      if (!isRecord(body)) throw new CloudFailure(400, 'bad_request', 'The body must be an object.');
      const doc = accountDocument(cloud, uid);
      const contact = isRecord(body.contact) ? {...asRecord(doc.contact), ...body.contact} : body.contact;
      cloud.documents.seed(`users/${uid}`, {...doc, ...body, ...(body.contact === undefined ? {} : {contact})});
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/verify/start',
    handle: ({uid, body}, cloud) => {
      const {channel, address} = asRecord(body);
      if (typeof channel !== 'string' || !CHANNELS.has(channel)) {
        throw new CloudFailure(400, 'bad_channel', 'That is not a channel this account can verify.');
      }
      const sentTo = destination(cloud, uid, channel, address);
      const code = String(randomInt(0, 1000000)).padStart(6, '0');
      codes(cloud).set(codeKey(uid, channel), {code, attempts: 0, address: channel === 'email' ? null : sentTo});
      return {ok: true, sentTo};
    },
  },
  {
    method: 'POST',
    path: '/api/verify/confirm',
    handle: ({uid, body}, cloud) => {
      const {channel, code} = asRecord(body);
      const key = codeKey(uid, typeof channel === 'string' ? channel : '');
      const pending = codes(cloud).get(key);
      if (!pending) throw new CloudFailure(400, 'no_code', 'No code was sent for this channel.');
      if (pending.attempts >= MAX_CODE_ATTEMPTS) {
        throw new CloudFailure(429, 'too_many_attempts', 'Too many wrong codes.');
      }
      if (code !== pending.code) {
        pending.attempts++;
        throw new CloudFailure(400, 'mismatch', 'The code does not match.');
      }
      codes(cloud).delete(key);
      confirmed(cloud, uid, channel as string, pending.address);
      return {ok: true};
    },
  },
  {
    method: 'POST',
    path: '/api/auth/welcome',
    handle: ({uid}, cloud) => {
      if (welcomed(cloud).has(uid)) return {sent: false, reason: 'already sent'};
      welcomed(cloud).add(uid);
      return {sent: true};
    },
  },
  {
    method: 'POST',
    path: '/api/auth/password-reset',
    public: true,
    handle: ({body}, cloud) => {
      const email = asRecord(body).email;
      if (typeof email !== 'string' || !/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email)) {
        throw new CloudFailure(400, 'invalid_email', 'The address is not valid.');
      }
      if (!cloud.signIn.byEmail(email)) throw new CloudFailure(404, 'user_not_found', 'No account uses that address.');
      return {sent: true};
    },
  },
  {
    method: 'POST',
    path: '/api/auth/set-password',
    handle: ({uid, body}, cloud) => {
      const {email, password} = asRecord(body);
      const confirmedAddress = cloud.documents.read(uid, `verifiedContacts/${uid}`)?.altEmail;
      // Only the address this account proved it receives may become its sign-in.
      if (
        typeof email !== 'string' ||
        typeof confirmedAddress !== 'string' ||
        email.trim().toLowerCase() !== confirmedAddress.toLowerCase()
      ) {
        throw new CloudFailure(400, 'not_confirmed', 'That address has not been confirmed for this account.');
      }
      if (typeof password !== 'string' || password.length < 6) {
        throw new CloudFailure(400, 'weak_password', 'Password should be at least 6 characters.');
      }
      const holder = cloud.signIn.byEmail(email);
      if (holder && holder.uid !== uid) {
        throw new CloudFailure(409, 'email_in_use', 'Another account already signs in with that address.');
      }
      const user = cloud.signIn.byUid(uid);
      if (!user) throw new CloudFailure(404, 'user_not_found', 'No such account.');
      user.email = confirmedAddress.toLowerCase();
      user.password = password;
      return {ok: true};
    },
  },
];
