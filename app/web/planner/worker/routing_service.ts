// The worker's side: plans routes over the same pure modules as the page, sending each HTTP
// request back to the page and waiting for its answer.

import {planRoute} from '../build/plan_route';
import {type ChartEnv, type ChartHttp, realClock} from '../charts/chart_env';
import {errorText} from '../charts/common';
import type {FromWorker, PortLike, ToWorker} from './protocol';

type HttpAnswer = Extract<ToWorker, {type: 'http-answer'; ok: true}>;

export function serveRouting(port: PortLike): () => void {
  let nextRequest = 0;
  const pending = new Map<number, {resolve: (answer: HttpAnswer) => void; reject: (error: Error) => void}>();
  const send = (message: FromWorker) => port.postMessage(message);
  const ask = (message: Omit<Extract<FromWorker, {type: 'http'}>, 'id'>) =>
    new Promise<HttpAnswer>((resolve, reject) => {
      const id = ++nextRequest;
      pending.set(id, {resolve, reject});
      send({...message, id} as FromWorker);
    });
  const http: ChartHttp = {
    text: async (url, request) => {
      const answer = await ask({type: 'http', kind: 'text', url, request});
      return {status: answer.status, text: answer.text ?? ''};
    },
    bytes: async (url, request) => {
      const answer = await ask({type: 'http', kind: 'bytes', url, request});
      return {status: answer.status, body: answer.bytes ?? new Uint8Array()};
    },
  };

  const listener = (event: MessageEvent) => {
    const message = event.data as ToWorker;
    if (message.type === 'http-answer') {
      const waiting = pending.get(message.id);
      pending.delete(message.id);
      if (!waiting) return;
      if (message.ok) waiting.resolve(message);
      else waiting.reject(new Error(message.error));
      return;
    }
    if (message.type === 'plan') {
      const env: ChartEnv = {http, hosts: message.hosts, clock: realClock};
      planRoute(message.placed, {...message.options, env}).then(
        (plan) => send({type: 'plan-done', id: message.id, plan}),
        (error: unknown) => send({type: 'plan-failed', id: message.id, error: errorText(error)}),
      );
    }
  };
  port.addEventListener('message', listener);
  return () => port.removeEventListener('message', listener);
}
