// The Trip Settings page: the way back to the Trips view and the planner settings.

import {PlannerSettingsCard} from './PlannerSettingsCard';

export function TripSettingsScreen({onBack}: {onBack: () => void}) {
  return (
    <section className="planner-screen" aria-label="Trip Settings">
      <button type="button" onClick={onBack}>
        ← Trips
      </button>
      <h2>Trip Settings</h2>
      <PlannerSettingsCard />
    </section>
  );
}
