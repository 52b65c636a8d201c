// The chart clients' road on the page: the native-aware fetch (through the desktop shell in the
// app) for the JSON services, the page's own fetch for binary vector tiles.

import {nativeFetch} from '../../platform/lan_fetch';
import {fetchBytes} from '../../platform/page_bytes';
import type {ChartHttp} from './chart_http';

export const pageChartHttp: ChartHttp = {
  async text(url, request) {
    const options: Parameters<typeof nativeFetch>[1] = {method: request.method, timeoutMs: request.timeoutMs};
    if (request.headers) options.headers = request.headers;
    if (request.body !== undefined) options.body = request.body;
    const response = await nativeFetch(url, options);
    return {status: response.status, text: await response.text()};
  },
  bytes: (url, request) => fetchBytes(url, request),
};
