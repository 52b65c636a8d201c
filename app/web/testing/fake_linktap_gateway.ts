// A LinkTap gateway on the virtual LAN, speaking its local API: JSON commands posted to
// "/api.shtml", answered with the gateway id, the command and a numeric "ret" (0 for success, the
// gateway's error codes otherwise). Command 0 is the search's probe, 3 a valve's status, 6 and 7
// start and stop watering, 16 the gateway's information. Older firmware lists its valves only when
// command 16 names the gateway; some wrap every answer in an HTML page.

import {asRecord, parseJson} from '../base/json';
import type {LanDevice, LanReply} from './virtual_lan';

export interface FakeValve {
  id: string;
  name: string;
  watering: boolean;
}

export class FakeLinkTapGateway {
  gwId: string;
  valves: FakeValve[];
  volUnit = 'Litre';
  /** Answers inside an HTML page, as some firmware does. */
  htmlWrapped = false;
  /** Lists the valves only when command 16 carries the gateway id. */
  listsOnlyWhenAsked = false;
  /** A "ret" the next command answers with instead of running. */
  refuseNext: number | null = null;
  /** A "ret" every command of a number answers with instead of running, until deleted. */
  readonly refuses = new Map<number, number>();
  /** Every command received, parsed. */
  readonly commands: Record<string, unknown>[] = [];

  constructor(gwId = 'GW00AA11BB', valves: FakeValve[] = []) {
    this.gwId = gwId;
    this.valves = valves;
  }

  readonly device: LanDevice = (request) => {
    if (request.method !== 'POST' || request.path !== '/api.shtml') return {status: 404, body: 'Not Found'};
    const body = asRecord(parseJson(request.body));
    this.commands.push(body);
    return this.reply(this.answer(body));
  };

  private reply(answer: Record<string, unknown>): LanReply {
    const json = JSON.stringify(answer);
    return {
      status: 200,
      headers: {'content-type': 'text/html'},
      body: this.htmlWrapped ? `<html><body><p>${json}</p></body></html>` : json,
    };
  }

  private answer(body: Record<string, unknown>): Record<string, unknown> {
    const cmd = Number(body.cmd);
    const head = {cmd, gw_id: this.gwId};
    if (this.refuseNext !== null) {
      const ret = this.refuseNext;
      this.refuseNext = null;
      return {...head, ret};
    }
    if (!Number.isInteger(cmd)) return {...head, ret: 1};
    const refused = this.refuses.get(cmd);
    if (refused !== undefined) return {...head, ret: refused};
    if (cmd === 0) return {...head, ret: 0};
    if (cmd === 16) {
      if (this.listsOnlyWhenAsked && body.gw_id === undefined) return {...head, ret: 0, ver: '1.0'};
      if (body.gw_id !== undefined && body.gw_id !== this.gwId) return {...head, ret: 3};
      return {
        ...head,
        ret: 0,
        end_dev: this.valves.map((v) => v.id),
        dev_name: this.valves.map((v) => v.name),
        vol_unit: this.volUnit,
      };
    }
    if (body.gw_id !== this.gwId) return {...head, ret: 3};
    const valve = this.valves.find((v) => v.id === body.dev_id);
    if (typeof body.dev_id !== 'string' || body.dev_id === '') return {...head, ret: 4};
    if (!valve) return {...head, ret: 5};
    const device = {dev_id: valve.id};
    switch (cmd) {
      case 3:
        return {...head, ret: 0, dev_stat: [{...device, is_watering: valve.watering}]};
      case 6:
        valve.watering = true;
        return {...head, ...device, ret: 0};
      case 7:
        valve.watering = false;
        return {...head, ...device, ret: 0};
      default:
        return {...head, ret: 2};
    }
  }
}
