// The account's calls: the account document (PATCH /api/me merges into users/{uid}), the codes that
// verify a contact or the sign-in address, the welcome e-mail, and the password-reset link, which
// is asked for without a token. Codes are six random digits; a test reads the one sent with
// sentCode().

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
];
