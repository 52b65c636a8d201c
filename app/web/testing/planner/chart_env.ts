// Chart environments for tests: the page's real road to loopback fakes, on a virtual clock.

import type {ChartEnv} from '../../planner/charts/chart_env';
import {pageChartHttp} from '../../planner/charts/page_http';
import {type PlannerHosts, plannerHosts} from '../../planner/hosts';
import {VirtualClock} from './virtual_clock';

export function testChartEnv(
  hosts: Partial<PlannerHosts>,
  clock = new VirtualClock(),
): ChartEnv & {clock: VirtualClock} {
  return {http: pageChartHttp, hosts: {...plannerHosts, ...hosts}, clock};
}
