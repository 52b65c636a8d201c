// The marina search as the screens run it: by name, 300 ms after the last keystroke once 3
// characters are typed; a failed search reads as nothing found.

import {useEffect, useState} from 'react';

import type {CloudCallOptions} from '../../cloud/cloud_write';
import {type FoundMarina, searchMarinas} from './places_api';

export const SEARCH_DELAY_MS = 300;
const SHORTEST_QUERY = 3;

export type MarinaSearch = {results: FoundMarina[]; attribution: string} | null;

export function useMarinaSearch(q: string, cloud: CloudCallOptions): MarinaSearch {
  const query = q.trim();
  const [found, setFound] = useState<MarinaSearch>(null);
  useEffect(() => {
    setFound(null);
    if (query.length < SHORTEST_QUERY) return;
    let live = true;
    const timer = setTimeout(() => {
      searchMarinas(query, cloud).then(
        (answer) => live && setFound(answer),
        () => live && setFound({results: [], attribution: ''}),
      );
    }, SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [query, cloud]);
  return found;
}
