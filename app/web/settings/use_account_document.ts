// The signed-in account's document (`users/{uid}`), live from the feed; null until it arrives and
// while nobody is signed in.

import {useEffect, useState} from 'react';

import {type AccountDocument, readAccountDocument} from '../cloud/account_document';
import {onFeedSnapshot} from '../cloud/listeners';

export function useAccountDocument(uid: string | null): AccountDocument | null {
  const [doc, setDoc] = useState<{uid: string; doc: AccountDocument} | null>(null);
  useEffect(() => {
    setDoc(null);
    if (!uid) return;
    return onFeedSnapshot(`users/${uid}`, (snapshot) => setDoc({uid, doc: readAccountDocument(snapshot.data() ?? {})}));
  }, [uid]);
  return doc && doc.uid === uid ? doc.doc : null;
}
