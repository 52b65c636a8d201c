// The page's side of the routing worker: asks for plans and carries the worker's HTTP requests
// over the page's own road.

import type {RoutePlan} from '../build/plan_route';
import {type ChartHttp, loadPageHttp} from '../charts/chart_env';
import {errorText} from '../charts/common';
import {type PlannerHosts, plannerHosts} from '../hosts';
import type {Waypoint} from '../route/route_model';
import type {FromWorker, PortLike, ToWorker, WorkerLegOptions} from './protocol';

export interface RoutingClient {
  planRoute(placed: readonly Waypoint[], options: WorkerLegOptions): Promise<RoutePlan | null>;
  close(): void;
}

export function connectRouting(port: PortLike, options: {http?: ChartHttp; hosts?: PlannerHosts} = {}): RoutingClient {
  const hosts = options.hosts ?? plannerHosts;
  const road = async () => options.http ?? loadPageHttp();
  let nextPlan = 0;
  const plans = new Map<number, {resolve: (plan: RoutePlan | null) => void; reject: (error: Error) => void}>();
  const send = (message: ToWorker) => port.postMessage(message);

  const listener = (event: MessageEvent) => {
    const message = event.data as FromWorker;
    if (message.type === 'http') {
      void (async () => {
        try {
          const http = await road();
          if (message.kind === 'text') {
            const answer = await http.text(message.url, message.request);
            send({type: 'http-answer', id: message.id, ok: true, status: answer.status, text: answer.text});
          } else {
            const answer = await http.bytes(message.url, message.request);
            send({type: 'http-answer', id: message.id, ok: true, status: answer.status, bytes: answer.body});
          }
        } catch (error) {
          send({type: 'http-answer', id: message.id, ok: false, error: errorText(error)});
        }
      })();
      return;
    }
    const waiting = plans.get(message.id);
    plans.delete(message.id);
    if (!waiting) return;
    if (message.type === 'plan-done') waiting.resolve(message.plan);
    else waiting.reject(new Error(message.error));
  };
  port.addEventListener('message', listener);

  return {
    planRoute(placed, legOptions) {
      return new Promise((resolve, reject) => {
        const id = ++nextPlan;
        plans.set(id, {resolve, reject});
        send({type: 'plan', id, placed: placed.map((w) => ({...w})), options: legOptions, hosts});
      });
    },
    close() {
      port.removeEventListener('message', listener);
      for (const waiting of plans.values()) waiting.reject(new Error('The routing worker was stopped.'));
      plans.clear();
    },
  };
}
