// The dashboard's notice that the signed-in member gets no alerts from the active vessel: a member
// who is not an owner or co-owner starts with every own destination off, and one whose role never
// receives alerts is told so, with no way to turn on what cannot be.

import {emitWindowEvent} from '../../base/events';
import {useStoredText} from '../../base/use_stored';
import {roleCannot} from '../../vessel/role_limits';
import {can, isCoOwner} from '../../vessel/roles';
import {useStanding} from '../../vessel/use_standing';
import {parseNotifyEndpoints, receivesAlerts} from '../notify_endpoints';
import {ENDPOINTS_KEY} from '../notify_settings';

export const NO_ALERTS_YET = '🔕 You get no alerts from this vessel until you turn them on.';
export const TURN_ON_MY_ALERTS = 'Turn on my alerts';

export function AlertsOffNotice({uid}: {uid: string | null}) {
  const standing = useStanding();
  const endpoints = parseNotifyEndpoints(useStoredText(ENDPOINTS_KEY));
  if (!uid || isCoOwner(standing)) return null;
  if (!can(standing, 'receive_alerts')) {
    return (
      <p className="alerts-off-notice" role="status">
        🔕 {roleCannot(standing, 'receive its alerts')}
      </p>
    );
  }
  if (receivesAlerts(endpoints, uid)) return null;
  return (
    <p className="alerts-off-notice" role="status">
      {NO_ALERTS_YET}{' '}
      <button type="button" className="btn-secondary" onClick={() => emitWindowEvent('navigate_view', 'notifications')}>
        {TURN_ON_MY_ALERTS}
      </button>
    </p>
  );
}
