// The flood alarm as a screen reads it: the view of the store, re-read on every change.

import {useSyncExternalStore} from 'react';

import {type FloodView, floodView, subscribeFlood} from './flood_alarm';

export const useFloodView = (): FloodView => useSyncExternalStore(subscribeFlood, floodView);
