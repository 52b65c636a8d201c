// The cloud options every Community call is made with: the page's session by default; a test or
// the start-up may give others (another API base, another token) for the whole view.

import {createContext, useContext} from 'react';

import type {CloudCallOptions} from '../../cloud/cloud_write';

export const CommunityCloud = createContext<CloudCallOptions>({});

export const useCommunityCloud = (): CloudCallOptions => useContext(CommunityCloud);
