// The Hub Service page: the background service on this computer (install, start, stop, auto-start,
// removal) and the hub's signing to the vessel, with its recent activity and where this app
// reaches it. Its tabs: ServiceStatusTab.tsx, ServiceConfigurationTab.tsx; what it checks:
// service_checks.ts.

import {useCallback, useRef, useState} from 'react';
import {useVisibleInterval} from '../base/visible_interval';
import {ResultLine} from '../ui/ResultLine';
import {can} from '../vessel/roles';
import {useStanding} from '../vessel/use_standing';
import {defaultHubName} from './claiming';
import type {HubCallOptions} from './hub_client';
import {ServiceConfigurationTab} from './ServiceConfigurationTab';
import {ServiceStatusTab} from './ServiceStatusTab';
import {checkHubService, type HubServiceChecks} from './service_checks';
import {SERVICE_TEXTS as T} from './texts';
import {type ActionResult, useHubAction} from './use_hub_action';

export const SERVICE_POLL_MS = 5000;

export interface HubServicePageProps {
  vesselName: string;
  /** The vessel ids of the signed-in account, to find keys of vessels that are gone. */
  accountVesselIds: readonly string[];
  onBack: () => void;
  /** The vessel and cloud the calls go to; the active ones by default. */
  cloud?: HubCallOptions;
}

export function HubServicePage({vesselName, accountVesselIds, onBack, cloud = {}}: HubServicePageProps) {
  const options = useRef(cloud).current;
  const [checks, setChecks] = useState<HubServiceChecks | null>(null);
  const [tab, setTab] = useState<'status' | 'configuration'>('status');
  const [name, setName] = useState(defaultHubName());
  const standing = useStanding();
  const mayAdd = can(standing, 'add_device');

  const check = useCallback(async () => {
    setChecks(await checkHubService(options));
  }, [options]);

  const action = useHubAction(check);
  const {running} = action;
  // The page's checks feed only what is on screen: they pause while the page is hidden.
  const poll = useCallback(() => {
    if (!running.current) void check();
  }, [check, running]);
  useVisibleInterval(poll, SERVICE_POLL_MS);

  return (
    <section className="hub-service-page">
      <button type="button" onClick={onBack}>
        ← Back
      </button>
      <h2>Hub Service</h2>
      <div role="tablist">
        <button type="button" role="tab" aria-selected={tab === 'status'} onClick={() => setTab('status')}>
          Status
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'configuration'}
          onClick={() => setTab('configuration')}
        >
          Configuration
        </button>
      </div>
      {checks === null ? (
        <p>{T.checking}</p>
      ) : tab === 'status' ? (
        <ServiceStatusTab
          checks={checks}
          vesselName={vesselName}
          accountVesselIds={accountVesselIds}
          mayAdd={mayAdd}
          name={name}
          setName={setName}
          action={action}
          retry={check}
          cloud={options}
        />
      ) : (
        <ServiceConfigurationTab checks={checks} action={action} cloud={options} />
      )}
      {action.result && <ResultLineOf result={action.result} />}
    </section>
  );
}

function ResultLineOf({result}: {result: ActionResult}) {
  return (
    <ResultLine outcome={result.ok ? {ok: true, value: null} : {ok: false, error: result.text}} done={result.text} />
  );
}
