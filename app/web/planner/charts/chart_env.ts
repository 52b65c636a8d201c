// What every chart client needs from outside: an HTTP road, the hosts and a clock. Passed in
// rather than imported, so that the routing worker can carry requests back to the page (which
// alone can reach the desktop shell) and tests can pace and time out without waiting.

import {type PlannerHosts, plannerHosts} from '../hosts';
import type {ChartHttp} from './chart_http';

export type {ChartBytesAnswer, ChartHttp, ChartHttpAnswer, ChartHttpRequest} from './chart_http';

export interface PlannerTimer {
  fired: Promise<void>;
  clear(): void;
}

export interface PlannerClock {
  now(): number;
  sleep(ms: number): Promise<void>;
  timer(ms: number): PlannerTimer;
}

export interface ChartEnv {
  http: ChartHttp;
  hosts: PlannerHosts;
  clock: PlannerClock;
}

export const realClock: PlannerClock = {
  now: () => Date.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, Math.max(0, ms))),
  timer(ms) {
    let handle: ReturnType<typeof setTimeout> | undefined;
    const fired = new Promise<void>((resolve) => {
      handle = setTimeout(resolve, ms);
    });
    return {fired, clear: () => clearTimeout(handle)};
  },
};

let pageHttp: ChartHttp | null = null;

/** The page's road; loaded on first use so the routing worker never touches the shell's modules. */
export async function loadPageHttp(): Promise<ChartHttp> {
  if (pageHttp === null) pageHttp = (await import('./page_http')).pageChartHttp;
  return pageHttp;
}

const lazyPageHttp: ChartHttp = {
  text: async (url, request) => (await loadPageHttp()).text(url, request),
  bytes: async (url, request) => (await loadPageHttp()).bytes(url, request),
};

export function pageChartEnv(): ChartEnv {
  return {http: lazyPageHttp, hosts: plannerHosts, clock: realClock};
}
