// The members of the service's and the marinas' records as the stays and requests read them: a
// text, else ""; a number, else 0.

import {asFiniteNumber} from '../../base/json';

export const text = (value: unknown) => (typeof value === 'string' ? value : '');
export const n = (value: unknown) => asFiniteNumber(value) ?? 0;
