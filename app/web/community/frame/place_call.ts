// The place service's call: marinas, docks, boards, events, alarm sharing, stays and marina
// services share `/api/docks/{operation}`, over the community services' convention. A call the
// service does not offer yet reads "Available with the next server update.".

import type {JsonRecord} from '../../base/json';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {NOT_YET_OFFERED, notYetOffered, ServiceError, serviceCall} from './service_call';

/** One place call; a call not offered yet fails with its sentence. */
export async function placeCall(
  operation: string,
  payload: JsonRecord,
  options: CloudCallOptions & {method?: 'GET' | 'POST'} = {},
): Promise<JsonRecord> {
  try {
    return await serviceCall(`/api/docks/${operation}`, payload, options);
  } catch (reason) {
    if (notYetOffered(reason)) {
      const r = reason as ServiceError;
      throw new ServiceError(NOT_YET_OFFERED, r.status, r.code, r.serviceError);
    }
    throw reason;
  }
}
