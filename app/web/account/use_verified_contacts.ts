// The account's confirmed contact addresses (`verifiedContacts/{uid}`), live; only the cloud writes
// them. Missing or unreadable reads as nothing confirmed.

import {useEffect, useState} from 'react';

import {onFeedSnapshot} from '../cloud/listeners';

export interface VerifiedContacts {
  /** The confirmed alternative address, trimmed and in lower case; "" when none. */
  altEmail: string;
}

export const normalEmail = (value: string | null | undefined): string => (value ?? '').trim().toLowerCase();

export function useVerifiedContacts(uid: string | null): VerifiedContacts {
  const [state, setState] = useState<{uid: string; altEmail: string} | null>(null);
  useEffect(() => {
    setState(null);
    if (!uid) return;
    return onFeedSnapshot(
      `verifiedContacts/${uid}`,
      (snapshot) => {
        const altEmail = snapshot.data()?.altEmail;
        setState({uid, altEmail: typeof altEmail === 'string' ? normalEmail(altEmail) : ''});
      },
      () => setState({uid, altEmail: ''}),
    );
  }, [uid]);
  return {altEmail: state && state.uid === uid ? state.altEmail : ''};
}
