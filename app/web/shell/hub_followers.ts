// What keeps something about the vessel's hub and must ask again once another hub is signed or the
// hub is removed: the sensors' reporting target, so they report to the new hub (or the cloud).

import {resetSensorReportTarget} from '../devices/shelly/report_target';
import {onHubReplaced} from '../hub/claiming';

export function followHubReplacements(): () => void {
  return onHubReplaced(resetSensorReportTarget);
}
