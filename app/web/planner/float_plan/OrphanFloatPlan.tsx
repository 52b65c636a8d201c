// A float plan still published for a route no longer in the library (deleted here, or on another
// device), with the way to withdraw it for a member who may.

import {useState} from 'react';

import {useSettingsRights} from '../../vessel/use_settings_rights';
import {type Route, routeDisplayName} from '../route/route_model';
import {refusedForRole} from './api';
import * as T from './texts';
import type {PublishedPlan} from './use_published_plan';

export interface OrphanFloatPlanProps {
  plan: Route;
  published: PublishedPlan;
  onWithdrawn: () => void;
}

export function OrphanFloatPlan({plan, published, onWithdrawn}: OrphanFloatPlanProps) {
  const rights = useSettingsRights(T.PLAN_ACTIONS);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  return (
    <section className="glass-card float-plan float-plan-orphan" aria-label={T.FLOAT_PLAN_TITLE}>
      <h3>{T.FLOAT_PLAN_TITLE}</h3>
      <p>{T.orphanPlan(routeDisplayName(plan))}</p>
      {rights.mayChange ? (
        <div className="float-plan-actions">
          <button
            type="button"
            disabled={busy}
            onClick={async () => {
              setBusy(true);
              setMessage(null);
              try {
                await published.withdraw();
                onWithdrawn();
              } catch (error) {
                setMessage(
                  refusedForRole(error) ? `${T.WITHDRAW_FAILED} ${(error as Error).message}` : T.WITHDRAW_FAILED,
                );
              } finally {
                setBusy(false);
              }
            }}
          >
            {T.WITHDRAW}
          </button>
        </div>
      ) : (
        <p className="planner-muted">{rights.refusal}</p>
      )}
      {message && <p role="status">{message}</p>}
    </section>
  );
}
