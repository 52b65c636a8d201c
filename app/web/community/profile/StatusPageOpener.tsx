// Opens a status page from a start-up link once the user is signed in: the held token is taken,
// a view ticket asked for, and the app goes to the ticket's address. A failure leaves it where it is.

import {useEffect} from 'react';

import {sessionStore} from '../../base/storage';
import {useCommunityCloud} from '../frame/community_cloud';
import {statusPageViewTicket} from './profile_api';
import {PENDING_STATUSPAGE_KEY} from './start_links';

export function StatusPageOpener({
  uid,
  go = (url) => window.location.replace(url),
}: {
  uid: string | null;
  go?: (url: string) => void;
}) {
  const cloud = useCommunityCloud();
  useEffect(() => {
    if (!uid) return;
    const token = sessionStore.text(PENDING_STATUSPAGE_KEY);
    if (!token) return;
    sessionStore.remove(PENDING_STATUSPAGE_KEY);
    statusPageViewTicket(token, cloud).then(
      (ticket) => go(ticket.url),
      () => {},
    );
  }, [uid, cloud, go]);
  return null;
}
