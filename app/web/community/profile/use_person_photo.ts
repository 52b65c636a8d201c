// A person's photo for a view: its object address once the cloud has given it, null before, for
// nobody, and for a person without one.

import {useEffect, useState} from 'react';

import {useCommunityCloud} from '../frame/community_cloud';
import {personPhoto} from './profile_api';

export function usePersonPhoto(uid: string | null): string | null {
  const cloud = useCommunityCloud();
  const [photo, setPhoto] = useState<{uid: string; url: string | null} | null>(null);
  useEffect(() => {
    if (!uid) return;
    let live = true;
    void personPhoto(uid, cloud).then((url) => live && setPhoto({uid, url}));
    return () => {
      live = false;
    };
  }, [uid, cloud]);
  // Another person's photo is never shown while this one's is asked for.
  return uid && photo?.uid === uid ? photo.url : null;
}
