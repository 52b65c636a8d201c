// The vessel's published float plan as the library sees it, read once per visit, and its
// withdrawal: a route deleted from the library takes its plan with it, and a plan whose route is
// gone stays where it can be withdrawn.

import {useEffect, useState} from 'react';

import type {CloudCallOptions} from '../../cloud/cloud_write';
import {isDemoVessel} from '../../vessel/demo';
import type {Route} from '../route/route_model';
import {readFloatPlan, withdrawFloatPlan} from './api';

export interface PublishedPlan {
  /** The published plan; null when there is none, or it could not be read. */
  plan: Route | null;
  /** Withdraws it; rejects with the cloud's error. */
  withdraw: () => Promise<void>;
}

export function usePublishedPlan(vid: string | null, cloud: CloudCallOptions = {}): PublishedPlan {
  const [plan, setPlan] = useState<Route | null>(null);
  // biome-ignore lint/correctness/useExhaustiveDependencies: read once per vessel
  useEffect(() => {
    setPlan(null);
    if (vid === null || isDemoVessel(vid)) return;
    let gone = false;
    readFloatPlan(vid, cloud).then(
      (read) => {
        if (!gone) setPlan(read);
      },
      () => undefined,
    );
    return () => {
      gone = true;
    };
  }, [vid]);
  return {
    plan,
    withdraw: async () => {
      if (vid === null) return;
      await withdrawFloatPlan(vid, cloud);
      setPlan(null);
    },
  };
}
