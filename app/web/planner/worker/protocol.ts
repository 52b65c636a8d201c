// Messages between the page and the routing worker. The worker computes; every request it needs
// travels back to the page, which alone can reach the desktop shell's HTTP road.

import type {RoutePlan} from '../build/plan_route';
import type {LegOptions} from '../build/route_leg';
import type {ChartHttpRequest} from '../charts/chart_env';
import type {PlannerHosts} from '../hosts';
import type {Waypoint} from '../route/route_model';

/** What of a leg's options can cross to the worker: everything but the environment and the id maker. */
export type WorkerLegOptions = Omit<LegOptions, 'env' | 'makeId'>;

export type ToWorker =
  | {type: 'plan'; id: number; placed: Waypoint[]; options: WorkerLegOptions; hosts: PlannerHosts}
  | {type: 'http-answer'; id: number; ok: true; status: number; text?: string; bytes?: Uint8Array}
  | {type: 'http-answer'; id: number; ok: false; error: string};

export type FromWorker =
  | {type: 'http'; id: number; kind: 'text'; url: string; request: ChartHttpRequest}
  | {type: 'http'; id: number; kind: 'bytes'; url: string; request: {timeoutMs: number}}
  | {type: 'plan-done'; id: number; plan: RoutePlan | null}
  | {type: 'plan-failed'; id: number; error: string};

/** The part of a worker, a worker's own scope or a message port that the two ends use. */
export interface PortLike {
  postMessage(message: unknown): void;
  addEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
  removeEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
}
