// The place service's stay and marina-service calls.

import {asList, isRecord, type JsonRecord} from '../../base/json';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {placeCall} from '../frame/place_call';
import {readService, type Service} from './request_form';
import {requestsOf} from './service_request';
import {readStay, type Stay} from './stays';

const GET = (o: CloudCallOptions) => ({...o, method: 'GET' as const});

export const requestStay = (body: JsonRecord, o: CloudCallOptions = {}) => placeCall('stays/request', body, o);
export const cancelStay = (vid: string, marinaId: string, stayId: string, o: CloudCallOptions = {}) =>
  placeCall('stays/cancel', {vid, marinaId, stayId}, o);
export const markAway = (vid: string, marinaId: string, arrive: string, depart: string, o: CloudCallOptions = {}) =>
  placeCall('stays/away', {vid, marinaId, arrive, depart}, o);
export const cancelAway = (vid: string, marinaId: string, stayId: string, o: CloudCallOptions = {}) =>
  placeCall('stays/away-cancel', {vid, marinaId, stayId}, o);

export async function myStays(vid: string, o: CloudCallOptions = {}): Promise<Stay[]> {
  const answer = await placeCall('stays/mine', {vid}, GET(o));
  return asList(answer.stays)
    .filter(isRecord)
    .map((s) => readStay(typeof s.id === 'string' ? s.id : '', s));
}

export async function marinaServices(
  vid: string,
  marinaId: string,
  o: CloudCallOptions = {},
): Promise<{available: boolean; marinaName: string; services: Service[]}> {
  const answer = await placeCall('services', {vid, marinaId}, GET(o));
  return {
    available: answer.available !== false,
    marinaName: typeof answer.marinaName === 'string' ? answer.marinaName : '',
    services: asList(answer.services)
      .filter(isRecord)
      .map(readService)
      .filter((s): s is Service => s !== null),
  };
}

export const createRequest = async (body: JsonRecord, o: CloudCallOptions = {}) => {
  const answer = await placeCall('requests/create', body, o);
  return typeof answer.requestId === 'string' ? answer.requestId : '';
};
export const cancelRequest = (vid: string, marinaId: string, requestId: string, o: CloudCallOptions = {}) =>
  placeCall('requests/cancel', {vid, marinaId, requestId}, o);
export const readRequestMessages = (vid: string, marinaId: string, requestId: string, o: CloudCallOptions = {}) =>
  placeCall('requests/read', {vid, marinaId, requestId}, o);
export const messageRequest = (
  vid: string,
  marinaId: string,
  requestId: string,
  body: string,
  o: CloudCallOptions = {},
) => placeCall('requests/message', {vid, marinaId, requestId, body}, o);
export const myRequests = async (vid: string, o: CloudCallOptions = {}) =>
  requestsOf((await placeCall('requests/mine', {vid}, GET(o))).requests);
